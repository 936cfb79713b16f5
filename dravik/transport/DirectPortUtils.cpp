#include "DirectPortUtils.h"

#include "CommandBoundary.h"
#include "DeviceFile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// True when the lists differ in count or an old entry is missing from the new list.
bool ListChanged(const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    if (before.size() != after.size())
        return true;
    return std::any_of(before.begin(), before.end(),
        [&](const std::string& old) { return std::find(after.begin(), after.end(), old) == after.end(); });
}

} // namespace

plat::TDeviceRoots DeviceRootsFromEnvironment()
{
    plat::TDeviceRoots roots;
    if (const char* sysfs = std::getenv(SysfsRootVariable); sysfs && *sysfs)
        roots.Sysfs = sysfs;
    if (const char* dev = std::getenv(DevRootVariable); dev && *dev)
        roots.Dev = dev;
    return roots;
}

TPortExState::TPortExState()
    : Roots(DeviceRootsFromEnvironment())
{
}

bool TPortExState::RefreshUsbPorts()
{
    std::vector<std::string> found;
    for (const auto& printer : plat::FindUsbPrinterInterfaces(Roots)) {
        if (MatchesFilter(printer.Identity))
            found.push_back(printer.Identity);
    }
    const bool changed = ListChanged(UsbPorts, found);
    UsbPorts = std::move(found);
    return changed;
}

bool TPortExState::RefreshComPorts()
{
    std::vector<std::string> found = plat::FindSerialPorts(Roots);
    const bool changed = ListChanged(ComPorts, found);
    ComPorts = std::move(found);
    return changed;
}

void TPortExState::ApplySetting()
{
    Kind = TPortKind::None;
    ComDevice.clear();
    BaudRate = 9600;
    FlowControl = TFlowControl::Hardware;
}

bool TPortExState::MatchesFilter(const std::string& path) const
{
    if (path.empty())
        return false;
    if (UsbFilter.empty())
        return true;
    return Lower(path).find(Lower(UsbFilter)) != std::string::npos;
}

std::unique_ptr<plat::IDeviceChannel> OpenDeviceFile(const std::string& path, std::string& error)
{
    const std::string node = plat::DeviceNodeOf(path);
    // A path that names a node other than itself is an identity text.
    if (node != path && !plat::UsbIdentityPresent(DeviceRootsFromEnvironment(), path)) {
        error = "the cutter is no longer at " + node;
        return nullptr;
    }
    return plat::TDeviceFile::Open(node, error);
}

namespace {

constexpr int64_t OneDayMs = 24LL * 60 * 60 * 1000;
// Pauses of the exchange: before a wait, and before the one resend of a failed write.
constexpr int SettleMs = 5;
// The pause after opening, in which the device settles (after a reset, say) and the
// program's events are processed; what arrived meanwhile is discarded.
constexpr int OpenSettleMs = 50;
constexpr int ResendPauseMs = 100;

} // namespace

TUSBReadController::TUSBReadController(TDeviceOpener opener, IDravikClock& clock)
    : FOpener(std::move(opener))
    , FClock(&clock)
    , FWait(std::make_shared<TWaitState>())
{
}

TUSBReadController::~TUSBReadController()
{
    FWait->Destroyed = true;
    FWait->Cancel.Signal();
}

void TUSBReadController::SetDevicePath(const std::string& path)
{
    if (path != FDevicePath)
        Close();
    FDevicePath = path;
}

void TUSBReadController::Close()
{
    FChannel.reset();
}

std::shared_ptr<plat::IDeviceChannel> TUSBReadController::AcquireChannel(std::string& error)
{
    if (FChannel)
        return FChannel;
    if (FDevicePath.empty()) {
        error = "no device chosen";
        return nullptr;
    }
    FChannel = FOpener(FDevicePath, error);
    return FChannel;
}

size_t TUSBReadController::WriteSome(std::string_view text, int timeoutMs)
{
    std::string error;
    const auto channel = AcquireChannel(error);
    if (!channel)
        return 0;
    size_t written = 0;
    while (written < text.size()) {
        const plat::TWriteResult result = channel->Write(text.substr(written), timeoutMs, nullptr);
        written += std::min(result.Written, text.size() - written);
        if (result.Status == plat::TIoStatus::Failed) {
            // The device may have gone and come back: the next attempt opens it afresh.
            Close();
            break;
        }
        if (result.Written == 0)
            break;
    }
    return written;
}

bool TUSBReadController::Write(const std::string& text, int timeoutMs)
{
    FBrokeOff = false;
    if (text.empty())
        return true;
    if (FDevicePath.empty())
        return false;
    size_t written = WriteSome(text, timeoutMs);
    // A cutter unplugged and plugged back fails the write on the descriptor held from
    // before, which is then closed; when nothing went out, the text goes once more to
    // the device opened afresh.
    if (written == 0 && !FChannel)
        written = WriteSome(text, timeoutMs);
    FBrokeOff = !EndsBetweenCommands(std::string_view(text).substr(0, written));
    return written == text.size();
}

bool TUSBReadController::Open()
{
    std::string error;
    AcquireChannel(error);
    // The events processed in the pause may destroy this controller.
    const std::shared_ptr<TWaitState> state = FWait;
    FClock->Sleep(OpenSettleMs);
    if (!state->Destroyed && FChannel)
        FChannel->Drain();
    return true;
}

void TUSBReadController::Abort()
{
    FWait->Cancel.Signal();
}

bool TUSBReadController::AbortedWhileWaiting(const std::shared_ptr<TWaitState>& state)
{
    // Nothing of the controller is touched once it is gone.
    if (state->Destroyed || state->Cancel.IsSignalled())
        return true;
    return AbortRequested && AbortRequested();
}

void TUSBReadController::SendAndWait(const std::string& text, int timeoutMs, std::string& reply)
{
    reply.clear();
    FBrokeOff = false;
    // Local references keep the wait's state alive should the events processed
    // below destroy this controller.
    const std::shared_ptr<TWaitState> state = FWait;
    state->Cancel.Reset();
    IDravikClock& clock = *FClock;
    const int64_t start = clock.NowMs();
    const int64_t deadline = start + (timeoutMs > 0 ? timeoutMs : OneDayMs);
    clock.Sleep(SettleMs);
    if (AbortedWhileWaiting(state)) {
        reply = ReplyAborted;
        return;
    }
    std::string error;
    const std::shared_ptr<plat::IDeviceChannel> channel = AcquireChannel(error);
    if (!text.empty()) {
        // Bytes still waiting belong to an earlier exchange (a reply that came after
        // its time-out) and must not be taken for this command's reply.
        if (channel)
            channel->Drain();
        size_t written = WriteSome(text, WriteTimeoutMs);
        if (written < text.size()) {
            clock.Sleep(ResendPauseMs);
            if (state->Destroyed) {
                reply = ReplyAborted;
                return;
            }
            written += WriteSome(std::string_view(text).substr(written), WriteTimeoutMs);
        }
        if (written < text.size()) {
            FBrokeOff = !EndsBetweenCommands(std::string_view(text).substr(0, written));
            reply = ReplySendFail;
            return;
        }
    }
    // The write may have reopened the device.
    const std::shared_ptr<plat::IDeviceChannel> reader = FChannel ? FChannel : channel;
    if (!reader)
        return;
    CollectReply(state, reader, deadline, reply);
}

void TUSBReadController::CollectReply(const std::shared_ptr<TWaitState>& state,
    const std::shared_ptr<plat::IDeviceChannel>& channel, int64_t deadline, std::string& reply)
{
    IDravikClock& clock = *FClock;
    std::string received;
    int64_t lastBytesAt = 0;
    for (;;) {
        const plat::TIoStatus status = channel->Read(received, MaxReplyBytes - received.size(), 0, &state->Cancel);
        if (status == plat::TIoStatus::Ok) {
            if (received.size() >= MaxReplyBytes || received.back() == ';')
                break;
            lastBytesAt = clock.NowMs();
            continue;
        }
        if (status == plat::TIoStatus::Failed) {
            if (!state->Destroyed)
                Close();
            break;
        }
        // The pause processes the program's events, which may abort the wait or even
        // destroy this controller.
        if (status == plat::TIoStatus::TimedOut)
            clock.Sleep(PollSliceMs);
        if (status == plat::TIoStatus::Cancelled || AbortedWhileWaiting(state)) {
            reply = ReplyAborted;
            return;
        }
        const int64_t now = clock.NowMs();
        if (!received.empty() && now - lastBytesAt >= ReplyGapMs)
            break;
        if (now >= deadline) {
            reply = received.empty() ? ReplyTimeout : received;
            return;
        }
    }
    reply = received;
}
