#include "FuzzSupport.h"

#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <optional>
#include <string>
#include <vector>

// Any bytes sent to the single-instance listener by a peer that then hangs up: a
// message that is whole and valid by its own header is handed over with exactly its
// argument, anything else is handed over not at all, and the listener keeps working.
namespace {

struct THandOver {
    bool HasArgument;
    std::string Argument;
};

// The hand-over the bytes spell: one byte 0 or 1, a 32-bit big-endian length and
// that many bytes; what follows is never looked at.
std::optional<THandOver> Expected(std::string_view bytes)
{
    if (bytes.size() < 5 || uint8_t(bytes[0]) > 1)
        return std::nullopt;
    uint32_t length = 0;
    for (int i = 1; i < 5; ++i)
        length = length << 8 | uint8_t(bytes[i]);
    if (length > uint32_t(plat::TSingleInstance::MaxArgumentBytes) || bytes.size() - 5 < length)
        return std::nullopt;
    return THandOver { bytes[0] == 1, std::string(bytes.substr(5, length)) };
}

struct TListener {
    TListener()
    {
        qputenv("XDG_RUNTIME_DIR", Runtime.path().toLocal8Bit());
        Instance = std::make_unique<plat::TSingleInstance>("TFuzzHandOverFrm");
        fuzz::Check(Instance->Listen([this](bool has, const std::string& arg) {
            Received.push_back({ has, arg });
        }),
            "the listener starts");
    }

    QTemporaryDir Runtime;
    std::unique_ptr<plat::TSingleInstance> Instance;
    std::vector<THandOver> Received;
};

void Pump(int ms, const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    static TListener listener;
    listener.Received.clear();
    const std::string_view bytes = fuzz::AsText(data, size);

    QLocalSocket peer;
    peer.connectToServer(QString::fromStdString(listener.Instance->ServerPath()));
    fuzz::Check(peer.waitForConnected(1000), "the listener takes connections");
    peer.write(bytes.data(), qint64(bytes.size()));
    peer.flush();
    peer.disconnectFromServer();

    const std::optional<THandOver> expected = Expected(bytes);
    if (expected) {
        Pump(2000, [&] { return !listener.Received.empty(); });
        fuzz::Check(listener.Received.size() == 1, "a whole message is handed over once");
        fuzz::Check(listener.Received[0].HasArgument == expected->HasArgument
                && listener.Received[0].Argument == expected->Argument,
            "the hand-over carries exactly the message's argument");
    } else {
        Pump(20, [] { return false; });
        fuzz::Check(listener.Received.empty(), "no hand-over from a broken message");
    }
    return 0;
}
