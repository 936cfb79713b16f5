#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace plat {

// One running instance per user and main window class. The first start listens on a
// local socket named after the class and the user; a second start finds it, hands over
// its argument (bounded by the received length) and ends.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // Called in the first instance when a second start arrives: activation only when
    // hasArgument is false, else with the argument text the second start was given.
    using THandOverProc = std::function<void(bool hasArgument, const std::string& argument)>;

    explicit TSingleInstance(std::string windowClass, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // The socket name: the window class and the user, so that two users never meet.
    const std::string& ServerName() const { return serverName_; }

    // Second start: true when a running instance took the hand-over (the caller ends).
    bool HandOverToRunning(bool hasArgument, const std::string& argument, int timeoutMs = 2000) const;

    // First start: listens for later starts; false when the socket cannot be created.
    bool Listen(THandOverProc onHandOver);

    // The largest argument a hand-over carries; longer ones are refused.
    static constexpr int MaxArgumentBytes = 64 * 1024;

private:
    void AcceptConnections();

    std::string serverName_;
    std::unique_ptr<QLocalServer> server_;
    THandOverProc onHandOver_;
};

} // namespace plat
