#include "DesktopShell.h"

#include "Paths.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace plat {

namespace {

// How long the file manager may take to answer.
constexpr int FileManagerTimeoutMs = 2000;

QString Text(const std::string& Value)
{
    return QString::fromStdString(Value);
}

QUrl FileUrl(const std::string& FileName)
{
    return QUrl::fromLocalFile(Text(FileName));
}

bool AskFileManager(const std::string& FileName)
{
    const std::string& Service = DesktopPrograms().FileManagerService;
    if (Service.empty())
        return false;
    QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Bus.isConnected())
        return false;
    QDBusInterface FileManager(Text(Service), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), Bus);
    if (!FileManager.isValid())
        return false;
    FileManager.setTimeout(FileManagerTimeoutMs);
    const QDBusMessage Reply =
        FileManager.call(QStringLiteral("ShowItems"), QStringList { FileUrl(FileName).toString() }, QString());
    return Reply.type() == QDBusMessage::ReplyMessage;
}

bool Start(const std::string& Program, const QStringList& Arguments, const TDesktopFailure&)
{
    return QProcess::startDetached(Text(Program), Arguments);
}

} // namespace

TDesktopPrograms& DesktopPrograms()
{
    static TDesktopPrograms Programs;
    return Programs;
}

bool ShowFileInFileManager(const std::string& FileName, const TDesktopFailure& OnFailure)
{
    return AskFileManager(FileName) || OpenWithDesktop(ExtractFilePath(FileName), OnFailure);
}

bool OpenWithDesktop(const std::string& FileName, const TDesktopFailure& OnFailure)
{
    return !FileName.empty() && Start(DesktopPrograms().Opener, { FileUrl(FileName).toString() }, OnFailure);
}

bool CanPrintFiles()
{
    return !QStandardPaths::findExecutable(Text(DesktopPrograms().Printer)).isEmpty();
}

bool PrintFile(const std::string& FileName, const TDesktopFailure& OnFailure)
{
    // "--" ends the options, so that no file name is read as one.
    return CanPrintFiles() && Start(DesktopPrograms().Printer, { QStringLiteral("--"), Text(FileName) }, OnFailure);
}

} // namespace plat
