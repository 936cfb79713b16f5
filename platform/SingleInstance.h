#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace plat {

class TNamedMutex;

// One running instance per user and main window class. The first start takes a
// named mutex, which it holds while it runs, and listens on a local socket in the
// user's private runtime folder; a later start finds the mutex taken, hands its
// argument over through the socket and ends. Only peers of the same user are heard.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // Called in the first instance when a second start arrives: activation only when
    // hasArgument is false, else with the argument text the second start was given.
    // The connection is closed before the call.
    using THandOverProc = std::function<void(bool hasArgument, const std::string& argument)>;

    explicit TSingleInstance(std::string windowClass, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // The socket: the window class in the user's private runtime folder; empty when
    // the user has no such folder.
    const std::string& ServerPath() const { return FServerPath; }

    // Takes the mutex that makes this start the first: false when another instance
    // holds it (or there is no private folder to keep it in).
    bool Claim();

    // Second start: true when the running instance took the hand-over within the
    // time (it may still be starting up, so connecting is tried again meanwhile).
    bool HandOverToRunning(bool hasArgument, const std::string& argument, int timeoutMs = 2000) const;

    // First start: claims the mutex and listens for later starts; false when another
    // instance runs or the socket cannot be made. A socket left by an instance that
    // ended is replaced; one that still answers is not.
    bool Listen(THandOverProc onHandOver);

    // The largest argument a hand-over carries; longer ones are refused.
    static constexpr int MaxArgumentBytes = 64 * 1024;
    // Connections being read at once; more are closed at once.
    static constexpr int MaxOpenConnections = 8;
    // The time a peer has for its whole message.
    static constexpr int HandOverTimeoutMs = 2000;

private:
    void AcceptConnections();
    void ReadHandOver(QLocalSocket* socket);
    void Drop(QLocalSocket* socket, bool afterReply);

    std::string FName;
    std::string FServerPath;
    std::unique_ptr<TNamedMutex> FMutex;
    THandOverProc FOnHandOver;
    // The bytes of each connection being read, up to the largest valid message.
    std::map<QLocalSocket*, QByteArray> FIncoming;
    std::unique_ptr<QLocalServer> FServer;
};

} // namespace plat
