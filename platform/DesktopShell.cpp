#include "DesktopShell.h"

#include "Paths.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace plat {

namespace {

// The print command of the system's spooler.
const QString PrintCommand = QStringLiteral("lp");
// How long the file manager may take to answer.
constexpr int FileManagerTimeoutMs = 2000;

QUrl FileUrl(const std::string& FileName)
{
    return QUrl::fromLocalFile(QString::fromStdString(FileName));
}

bool AskFileManager(const std::string& FileName)
{
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected())
        return false;
    QDBusInterface FileManager(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"), Bus);
    if (!FileManager.isValid())
        return false;
    FileManager.setTimeout(FileManagerTimeoutMs);
    const QDBusMessage Reply =
        FileManager.call(QStringLiteral("ShowItems"), QStringList { FileUrl(FileName).toString() }, QString());
    return Reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

bool ShowFileInFileManager(const std::string& FileName)
{
    return AskFileManager(FileName) || OpenWithDesktop(ExtractFilePath(FileName));
}

bool OpenWithDesktop(const std::string& FileName)
{
    return !FileName.empty() && QDesktopServices::openUrl(FileUrl(FileName));
}

bool CanPrintFiles()
{
    return !QStandardPaths::findExecutable(PrintCommand).isEmpty();
}

bool PrintFile(const std::string& FileName)
{
    // "--" ends the options, so that no file name is read as one.
    return CanPrintFiles()
        && QProcess::startDetached(PrintCommand, { QStringLiteral("--"), QString::fromStdString(FileName) });
}

} // namespace plat
