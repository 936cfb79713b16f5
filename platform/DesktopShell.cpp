#include "DesktopShell.h"

#include "Paths.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>

namespace plat {

namespace {

// How long the file manager may take to answer, and a program to start.
constexpr int FileManagerTimeoutMs = 2000;
constexpr int StartTimeoutMs = 5000;
// How much of a program's error output is kept for the report of its failure.
constexpr qsizetype ErrorTailBytes = 2000;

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

void Report(const TDesktopFailure& OnFailure, const std::string& Reason)
{
    if (!OnFailure)
        return;
    // The report may arrive from the event loop, which no exception may leave.
    try {
        OnFailure(Reason);
    } catch (const std::exception&) {
    }
}

// Why a program ended in failure: the last line it wrote to its error output, else its
// exit code.
std::string FailureReason(
    const std::string& Program, int ExitCode, QProcess::ExitStatus Status, const QByteArray& Errors)
{
    const QList<QByteArray> Lines = Errors.trimmed().split('\n');
    if (!Lines.back().trimmed().isEmpty())
        return Lines.back().trimmed().toStdString();
    if (Status == QProcess::CrashExit)
        return Program + " stopped unexpectedly";
    return Program + " ended with exit code " + std::to_string(ExitCode);
}

// A program started for the user. While the application runs, its end is watched, so
// that a failure can be told. Once the application begins to end, the program is let
// go to run on: its end is no longer watched, and its process object goes without
// killing it, as a QProcess destroyed while its program runs would. Its error output
// goes to a file for that reason: a pipe would close with the application, and the
// program's next write to it would end the program.
class TStartedProgram final : public QProcess {
public:
    TStartedProgram()
    {
        setStandardInputFile(nullDevice());
        setStandardOutputFile(nullDevice());
        setStandardErrorFile(FErrors.open() ? FErrors.fileName() : nullDevice());
        if (QCoreApplication::instance())
            connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &TStartedProgram::LetGo);
    }

    // The last bytes the program wrote to its error output.
    QByteArray ErrorTail()
    {
        if (!FErrors.isOpen() || !FErrors.seek(std::max<qint64>(0, FErrors.size() - ErrorTailBytes)))
            return {};
        return FErrors.readAll();
    }

private:
    void LetGo()
    {
        disconnect(this, nullptr, nullptr, nullptr);
        setProcessState(NotRunning);
        delete this;
    }

    // The program's error output; the program keeps writing to it after its name has
    // gone with this object.
    QTemporaryFile FErrors;
};

// Starts Program and watches it until it ends, telling OnFailure when it cannot be
// started or ends in failure while the application runs.
bool Start(const std::string& Program, const QStringList& Arguments, const TDesktopFailure& OnFailure)
{
    // The object goes when the program ends, or when the application begins to end.
    auto* Process = new TStartedProgram;
    Process->start(Text(Program), Arguments);
    if (!Process->waitForStarted(StartTimeoutMs)) {
        const std::string Reason = Program + " could not be started: " + Process->errorString().toStdString();
        delete Process;
        Report(OnFailure, Reason);
        return false;
    }
    QObject::connect(Process, &QProcess::finished, Process,
        [Process, Program, OnFailure](int ExitCode, QProcess::ExitStatus Status) {
            Process->deleteLater();
            if (Status == QProcess::NormalExit && ExitCode == 0)
                return;
            Report(OnFailure, FailureReason(Program, ExitCode, Status, Process->ErrorTail()));
        });
    return true;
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
    return Start(DesktopPrograms().Printer, { QStringLiteral("--"), Text(FileName) }, OnFailure);
}

} // namespace plat
