#pragma once

#include "DeviceChannel.h"
#include "DravikClock.h"
#include "UsbPrinterPorts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Environment variables that point discovery at another sysfs and /dev, e.g. at a
// simulated cutter.
constexpr const char* SysfsRootVariable = "DRAVIK_SYSFS_ROOT";
constexpr const char* DevRootVariable = "DRAVIK_DEV_ROOT";

// /sys and /dev unless the environment names other roots.
plat::TDeviceRoots DeviceRootsFromEnvironment();

// The ports the cutter may be on: USB printer interfaces that pass the filter, and
// the serial ports.
class TPortExState {
public:
    enum class TPortKind { None, Serial, Usb };
    enum class TFlowControl { None, Hardware, Software };

    TPortExState();

    // Rebuild a list; true when it differs from the old one (another count, or an
    // old entry missing from the new list).
    bool RefreshUsbPorts();
    bool RefreshComPorts();

    // The port setting is never set, so applying it only restores the defaults.
    void ApplySetting();

    // False for an empty path; true when the filter is empty; else whether the path
    // contains the filter, ignoring case.
    bool MatchesFilter(const std::string& path) const;

    std::string UsbFilter;
    std::vector<std::string> UsbPorts;
    std::vector<std::string> ComPorts;
    plat::TDeviceRoots Roots;

    std::string PortName;
    std::string PortSetting;
    TPortKind Kind = TPortKind::None;
    std::string ComDevice;
    int BaudRate = 9600;
    TFlowControl FlowControl = TFlowControl::Hardware;
};

// Opens the device a device path names (an identity text from the port list, or a
// device node); null and an error text on failure.
using TDeviceOpener = std::function<std::unique_ptr<plat::IDeviceChannel>(const std::string& path, std::string& error)>;

// The character device itself. The node of an identity text is opened only while the
// sysfs under the environment's roots still announces that identity there: once the
// cutter is unplugged, another device may take its node.
std::unique_ptr<plat::IDeviceChannel> OpenDeviceFile(const std::string& path, std::string& error);

// Markers the transport gives in place of a device reply.
constexpr const char* ReplySendFail = "SENDFAIL;";
constexpr const char* ReplyTimeout = "TIMEOUT;";
constexpr const char* ReplyAborted = "ABORTED;";

// Carries command texts to the cutter and its short replies back, on one device
// descriptor that stays open between commands (the kernel's printer driver admits
// one open). The reply is read by the waiting thread itself, a look every 30 ms
// with the program's events processed in between, so no reader outlives a wait.
class TUSBReadController {
public:
    // The command layer waits this long for a mark read.
    static constexpr int ReplyTimeoutMs = 360000;
    // A reply is at most one read of this many bytes.
    static constexpr size_t MaxReplyBytes = 64;
    // A write that moves no byte within this time has failed.
    static constexpr int DefaultWriteTimeoutMs = 30000;
    // The pause between two looks for reply bytes, in which the program's events are processed.
    static constexpr int PollSliceMs = 30;
    // A reply that arrives in pieces is complete at its ';'; without one, it is
    // taken as it stands once no more bytes came for this long.
    static constexpr int ReplyGapMs = 250;

    explicit TUSBReadController(TDeviceOpener opener = OpenDeviceFile, IDravikClock& clock = SystemDravikClock());
    // Ends a wait in progress (from the events it processes) with "ABORTED;" and
    // closes the device.
    ~TUSBReadController();
    TUSBReadController(const TUSBReadController&) = delete;
    TUSBReadController& operator=(const TUSBReadController&) = delete;

    // A device path is an identity text from the port list or a device node.
    void SetDevicePath(const std::string& path);
    const std::string& DevicePath() const { return FDevicePath; }

    // Writes the whole text; an empty text succeeds at once, a missing path fails. A
    // write that failed before any byte went out opens the device again and tries
    // once more. Each write waits up to the time-out for the device to take data.
    bool Write(const std::string& text) { return Write(text, WriteTimeoutMs); }
    bool Write(const std::string& text, int timeoutMs);
    // Opens the device and discards input waiting there; always true, as a device
    // that cannot be opened shows itself in the first exchange.
    bool Open();
    // Writes the text (one resend of what a failed write left) and waits for the
    // reply: "SENDFAIL;", "TIMEOUT;" or "ABORTED;" in place of a reply, an empty
    // reply when the device cannot be read. A timeout of 0 or less waits a day.
    void SendAndWait(const std::string& text, int timeoutMs, std::string& reply);
    // The last text of Write or SendAndWait stopped partway through a command: the
    // bytes that went out end inside one, so the cutter may hold part of it.
    bool LastWriteBrokeOff() const { return FBrokeOff; }

    // Ends a wait in progress with "ABORTED;"; callable from any thread.
    void Abort();
    // Asked while waiting; true ends the wait with "ABORTED;" (the job's Stop).
    std::function<bool()> AbortRequested;

    // The open device for the long send, opened when needed.
    std::shared_ptr<plat::IDeviceChannel> AcquireChannel(std::string& error);
    // Lets the device go: the next write or exchange opens it afresh (after a write
    // failed on it, as on a cutter switched off and on).
    void Close();

    // How long a write may wait for the device to take its first byte.
    int WriteTimeoutMs = DefaultWriteTimeoutMs;

private:
    struct TWaitState {
        plat::TCancelHandle Cancel;
        bool Destroyed = false;
    };

    // Writes as much of the text as the device takes; the count written.
    size_t WriteSome(std::string_view text, int timeoutMs);
    // Collects one reply, or the marker of a time-out or abort.
    void CollectReply(const std::shared_ptr<TWaitState>& state, const std::shared_ptr<plat::IDeviceChannel>& channel,
        int64_t deadline, std::string& reply);
    bool AbortedWhileWaiting(const std::shared_ptr<TWaitState>& state);

    TDeviceOpener FOpener;
    IDravikClock* FClock;
    std::string FDevicePath;
    std::shared_ptr<plat::IDeviceChannel> FChannel;
    std::shared_ptr<TWaitState> FWait;
    bool FBrokeOff = false;
};
