#include "SingleInstance.h"

#include <QByteArray>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace plat {

namespace {

// Message: one byte 0 (activate) or 1 (argument follows), then a 32-bit big-endian
// byte count and the argument's bytes.
QByteArray EncodeHandOver(bool hasArgument, const std::string& argument)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint8(hasArgument ? 1 : 0) << quint32(argument.size());
    out.writeRawData(argument.data(), int(argument.size()));
    return bytes;
}

bool WaitForBytes(QLocalSocket& socket, qint64 count, int timeoutMs)
{
    while (socket.bytesAvailable() < count) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return true;
}

} // namespace

TSingleInstance::TSingleInstance(std::string windowClass, QObject* parent)
    : QObject(parent)
    , serverName_(windowClass + "." + std::to_string(::getuid()))
{
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::HandOverToRunning(bool hasArgument, const std::string& argument, int timeoutMs) const
{
    if (argument.size() > size_t(MaxArgumentBytes))
        return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(serverName_));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(EncodeHandOver(hasArgument, argument));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running instance answers one byte once it has taken the hand-over, as the
    // sender of the original hand-over waited for it to be handled.
    if (!WaitForBytes(socket, 1, timeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}

bool TSingleInstance::Listen(THandOverProc onHandOver)
{
    onHandOver_ = std::move(onHandOver);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QString::fromStdString(serverName_);
    if (!server_->listen(name)) {
        // A socket left behind by a crashed instance: nobody answered on it, so take it over.
        QLocalServer::removeServer(name);
        if (!server_->listen(name))
            return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &TSingleInstance::AcceptConnections);
    return true;
}

void TSingleInstance::AcceptConnections()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const int timeoutMs = 2000;
        if (!WaitForBytes(*socket, 5, timeoutMs)) {
            socket->abort();
            continue;
        }
        QDataStream in(socket);
        quint8 kind = 0;
        quint32 length = 0;
        in >> kind >> length;
        if (kind > 1 || length > quint32(MaxArgumentBytes) || !WaitForBytes(*socket, length, timeoutMs)) {
            socket->abort();
            continue;
        }
        const QByteArray payload = socket->read(length);
        socket->write("\x01", 1);
        socket->flush();
        if (onHandOver_)
            onHandOver_(kind == 1, payload.toStdString());
    }
}

} // namespace plat
