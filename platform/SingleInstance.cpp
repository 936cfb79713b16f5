#include "SingleInstance.h"

#include "NamedMutex.h"
#include "Paths.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

namespace plat {

namespace {

// Message: one byte 0 (activate) or 1 (argument follows), then a 32-bit big-endian
// byte count and the argument's bytes. The answer is one byte 1.
constexpr qint64 HeaderBytes = 5;

QByteArray EncodeHandOver(bool hasArgument, const std::string& argument)
{
    const auto length = static_cast<uint32_t>(argument.size());
    QByteArray bytes;
    bytes += char(hasArgument ? 1 : 0);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char((length >> shift) & 0xFF);
    bytes.append(argument.data(), qsizetype(argument.size()));
    return bytes;
}

// The size of the whole message whose first bytes these are: the header's size until
// the header is complete, -1 when the header is not that of a hand-over.
qint64 MessageSize(const QByteArray& start)
{
    if (start.size() < HeaderBytes)
        return HeaderBytes;
    if (uint8_t(start[0]) > 1)
        return -1;
    uint32_t length = 0;
    for (int i = 1; i < HeaderBytes; ++i)
        length = length << 8 | uint8_t(start[i]);
    return length > uint32_t(TSingleInstance::MaxArgumentBytes) ? -1 : HeaderBytes + qint64(length);
}

// True when the process at the other end of the connected local socket runs as this
// user.
bool PeerIsThisUser(qintptr descriptor)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

int Remaining(const QDeadlineTimer& deadline)
{
    return int(std::max<qint64>(deadline.remainingTime(), 0));
}

// A socket file that refuses connections was left by an instance that ended.
bool IsStaleSocket(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500)) {
        probe.abort();
        return false;
    }
    return probe.error() == QLocalSocket::ConnectionRefusedError;
}

} // namespace

TSingleInstance::TSingleInstance(std::string windowClass, QObject* parent)
    : QObject(parent)
    , FName(windowClass + "." + std::to_string(::getuid()))
{
    const std::string folder = PrivateRuntimeFolder();
    if (!folder.empty())
        FServerPath = folder + windowClass;
}

TSingleInstance::~TSingleInstance()
{
    for (const auto& [socket, message] : FIncoming)
        socket->disconnect(this);
    FServer.reset();
}

bool TSingleInstance::Claim()
{
    if (!FMutex)
        FMutex = std::make_unique<TNamedMutex>(FName);
    if (!FMutex->Acquired())
        FMutex.reset();
    return FMutex != nullptr;
}

bool TSingleInstance::HandOverToRunning(bool hasArgument, const std::string& argument, int timeoutMs) const
{
    if (argument.size() > size_t(MaxArgumentBytes) || FServerPath.empty())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(FServerPath));
    while (!socket.waitForConnected(Remaining(deadline))) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
        socket.connectToServer(QString::fromStdString(FServerPath));
    }
    if (!PeerIsThisUser(socket.socketDescriptor()))
        return false;
    socket.write(EncodeHandOver(hasArgument, argument));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(Remaining(deadline)))
            return false;
    }
    // The running instance answers once it has taken the hand-over.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(Remaining(deadline)))
            return false;
    }
    return socket.read(1) == QByteArray(1, '\x01');
}

bool TSingleInstance::Listen(THandOverProc onHandOver)
{
    if (FServerPath.empty() || !Claim())
        return false;
    FOnHandOver = std::move(onHandOver);
    // No socket options: they make the server bind elsewhere and rename its socket
    // over whatever is there. The folder already keeps others out.
    FServer = std::make_unique<QLocalServer>();
    const QString path = QString::fromStdString(FServerPath);
    if (!FServer->listen(path)) {
        if (!IsStaleSocket(path))
            return false;
        QLocalServer::removeServer(path);
        if (!FServer->listen(path))
            return false;
    }
    connect(FServer.get(), &QLocalServer::newConnection, this, &TSingleInstance::AcceptConnections);
    return true;
}

void TSingleInstance::AcceptConnections()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        if (FIncoming.size() >= size_t(MaxOpenConnections) || !PeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        FIncoming[socket];
        socket->setReadBufferSize(HeaderBytes + MaxArgumentBytes);
        // One deadline for the whole message, however it trickles in.
        QTimer::singleShot(HandOverTimeoutMs, socket, [this, socket] { Drop(socket, false); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadHandOver(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { Drop(socket, false); });
        ReadHandOver(socket);
    }
}

void TSingleInstance::ReadHandOver(QLocalSocket* socket)
{
    auto found = FIncoming.find(socket);
    if (found == FIncoming.end())
        return;
    QByteArray& message = found->second;
    qint64 size = MessageSize(message);
    while (size > message.size() && socket->bytesAvailable() > 0) {
        message += socket->read(size - message.size());
        size = MessageSize(message);
    }
    if (size < 0) {
        Drop(socket, false);
        return;
    }
    if (message.size() < size)
        return;
    // Copied out before the connection goes; bytes after the message are never read.
    const bool hasArgument = message[0] == 1;
    const std::string argument = message.mid(HeaderBytes).toStdString();
    socket->write("\x01", 1);
    socket->flush();
    Drop(socket, true);
    if (FOnHandOver)
        FOnHandOver(hasArgument, argument);
}

void TSingleInstance::Drop(QLocalSocket* socket, bool afterReply)
{
    if (FIncoming.erase(socket) == 0)
        return;
    socket->disconnect(this);
    if (afterReply)
        socket->disconnectFromServer();
    else
        socket->abort();
    socket->deleteLater();
}

} // namespace plat
