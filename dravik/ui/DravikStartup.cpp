#include "DravikStartup.h"

#include "CrashHandler.h"
#include "DebuggerDetect.h"
#include "DoubleClickGuard.h"
#include "DravikDlg.h"
#include "DravikRelease.h"
#include "FileSizeLimit.h"
#include "MarqJobRunnerClass.h"
#include "MarqJobViewDlg.h"
#include "NeutralFloat.h"
#include "Paths.h"
#include "ProgramLook.h"
#include "SingleInstance.h"
#include "TerminationRequests.h"
#include "TransManClass.h"

#include <QApplication>
#include <QTimer>

#include <clocale>
#include <cstdio>

TDravikArguments DravikArguments(const QStringList& Arguments)
{
    TDravikArguments Args;
    if (Arguments.size() > 1) {
        Args.HasArgument = true;
        Args.Argument = Arguments.at(1).toStdString();
    }
    return Args;
}

bool HandOverToRunningDravik(plat::TSingleInstance& Instance, const TDravikArguments& Args)
{
    if (plat::IsDebuggerPresent() || Instance.Claim())
        return false;
    if (!Instance.HandOverToRunning(Args.HasArgument, Args.Argument))
        std::fprintf(stderr, "Dravik is running but did not take the hand-over in time.\n");
    return true;
}

void SetupDravikTranslation()
{
    LoadProgramTranslation();
}

std::string DravikCrashReportPath()
{
    std::string Folder = TMarqJobRunner::GetJobsFolder();
    if (Folder.empty())
        Folder = plat::ProgramFolder();
    return Folder + "DravikCrash.log";
}

void SetupDravikApplication()
{
    // The application's title only: a display name would be added to every caption.
    QCoreApplication::setApplicationName(DravikApplicationTitle);
    // The detection window, a tool window, does not count as a last window for Qt: the
    // program ends when the detection window closes, and only then.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

TDravikProgram::TDravikProgram(TDravikArguments Args, IDravikClock& Clock)
    : FArgs(std::move(Args))
    , FDetect(std::make_unique<TFQVVeskMarqDetFrm>(std::make_unique<TDetectController>(OpenDeviceFile, Clock)))
    , FJob(std::make_unique<TQVMarqMainFrm>(nullptr, nullptr, Clock))
{
    FDetect->SetJobWindow(FJob.get());
    QObject::connect(FDetect.get(), &TFQVVeskMarqDetFrm::Closed, QCoreApplication::instance(), &QCoreApplication::quit,
        Qt::QueuedConnection);
}

TDravikProgram::~TDravikProgram()
{
    // The job window goes first: it works on the detection window's detector.
    FDetect->SetJobWindow(nullptr);
    FJob.reset();
    FDetect.reset();
}

void TDravikProgram::Show()
{
    if (!FArgs.HasArgument) {
        FDetect->show();
        return;
    }
    // The job to cut is found by the job window (barcode or "Select Job"); the
    // argument only says that a job is waiting.
    FDetect->stMarq->setEnabled(true);
    QTimer::singleShot(0, FDetect.get(), [this] { FDetect->DetectNowClick(); });
}

int DravikMain(int argc, char** argv, const TDravikRelease& Release)
{
    plat::FailWritesPastFileSizeLimit();
    UseDravikRelease(Release);
    QApplication App(argc, argv);
    // Qt switches the C library to the user's locale; number text never goes through it.
    std::setlocale(LC_NUMERIC, "C");
    SetupDravikApplication();
    const plat::TDoubleClickGuard DoubleClicks;

    const TDravikArguments Args = DravikArguments(QApplication::arguments());
    plat::TSingleInstance Instance(DravikMainWindowClass);
    if (HandOverToRunningDravik(Instance, Args))
        return 0;

    SaveSystemSeparators();
    RestoreSystemSeparators();
    plat::InstallCrashHandler("Dravik", DravikCrashReportPath());
    // The button drawer for the desktop's style and the menu theme, for the whole run.
    const TProgramLook Look;
    SetupDravikTranslation();

    TDravikProgram Program(Args);
    const bool Listening = Instance.Listen([&Program](bool HasArgument, const std::string& Argument) {
        Program.DetectWindow().HandOver(HasArgument, Argument);
    });
    if (!Listening)
        std::fprintf(stderr, "Dravik cannot listen for later starts; they will not reach this one.\n");
    // From its showing on, a kill, the session's end or a shutdown closes the detection
    // window, which ends the program as its close button does.
    const plat::TTerminationRequests Requests(Program.DetectWindow());
    Program.Show();
    return App.exec();
}
