#include "TessoraStartup.h"

#include "CrashHandler.h"
#include "DebuggerDetect.h"
#include "DoubleClickGuard.h"
#include "FileSizeLimit.h"
#include "LabelCutterGuiDlg.h"
#include "LabelRipJobManagerClass.h"
#include "LabelSplashDlg.h"
#include "NamedMutex.h"
#include "NeutralFloat.h"
#include "Paths.h"
#include "ProgramLook.h"
#include "SingleInstance.h"
#include "SystemPaths.h"
#include "TerminationRequests.h"
#include "TransManClass.h"

#include <QApplication>
#include <QElapsedTimer>

#include <clocale>
#include <cstdio>
#include <memory>

bool HandOverToRunningTessora(plat::TSingleInstance& Instance, const QStringList& Arguments)
{
    if (plat::IsDebuggerPresent() || Instance.Claim())
        return false;
    const bool hasArgument = Arguments.size() > 1;
    const std::string argument = hasArgument ? Arguments.at(1).toStdString() : std::string();
    if (!Instance.HandOverToRunning(hasArgument, argument))
        std::fprintf(stderr, "Tessora is running but did not take the hand-over in time.\n");
    return true;
}

std::string SplashImagePath()
{
    if (plat::IsDebuggerPresent())
        return {};
    const std::string settingsFile = GetSystemPath(SystemSettingsPathIndex);
    if (!settingsFile.empty()) {
        const std::string path = plat::ExtractFilePath(settingsFile) + SplashFileName;
        if (plat::FileExists(path))
            return path;
    }
    const std::string beside = plat::ProgramFolder() + SplashFileName;
    return plat::FileExists(beside) ? beside : std::string();
}

std::string TessoraCrashReportPath()
{
    std::string Folder = GetJobsFolder();
    if (Folder.empty())
        Folder = plat::ProgramFolder();
    return Folder + "TessoraCrash.log";
}

namespace {

// Keeps the splash up, handling events, until it has shown for its time after the
// main window was made.
void WaitForSplash(const QElapsedTimer& SinceMainWindow)
{
    while (SinceMainWindow.elapsed() <= SplashMilliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

int TessoraMain(int argc, char** argv)
{
    plat::FailWritesPastFileSizeLimit();
    QApplication App(argc, argv);
    // Qt switches the C library to the user's locale; number text never goes through it.
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setApplicationName("Tessora");
    const plat::TDoubleClickGuard DoubleClicks;

    plat::TSingleInstance Instance(TessoraMainWindowClass);
    if (HandOverToRunningTessora(Instance, QApplication::arguments()))
        return 0;

    SaveSystemSeparators();
    RestoreSystemSeparators();
    // Held for the whole run; nothing tests it.
    const plat::TNamedMutex Mutex(TessoraMutexName);
    plat::InstallCrashHandler("Tessora", TessoraCrashReportPath());
    // The button drawer for the desktop's style and the menu theme, for the whole run.
    const TProgramLook Look;

    std::unique_ptr<TLabelSplashFrm> Splash;
    if (const std::string path = SplashImagePath(); !path.empty()) {
        Splash = std::make_unique<TLabelSplashFrm>();
        Splash->SetImageFile(path);
        Splash->show();
        QApplication::processEvents();
    }
    LoadProgramTranslation();

    TLabelCutJobGui Window(GetJobsFolder());
    QElapsedTimer sinceMainWindow;
    sinceMainWindow.start();
    const bool Listening = Instance.Listen([&Window](bool, const std::string&) { Window.Activate(); });
    if (!Listening)
        std::fprintf(stderr, "Tessora cannot listen for later starts; they will not reach this one.\n");
    if (Splash) {
        WaitForSplash(sinceMainWindow);
        Splash.reset();
    }
    // From its showing on, a kill, the session's end or a shutdown closes the window as
    // File > Exit does.
    const plat::TTerminationRequests Requests(Window);
    Window.show();
    return App.exec();
}
