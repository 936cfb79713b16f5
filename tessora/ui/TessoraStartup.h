#pragma once

#include <QStringList>

#include <string>

namespace plat {
class TSingleInstance;
}

// How the label job program starts: one instance per user, a second start bringing
// the first forward; the splash picture; the translation files beside the program;
// then the main window on the jobs folder.

// The main window class the single instance is named after.
constexpr const char* TessoraMainWindowClass = "TLabelCutJobGui";
constexpr const char* TessoraMutexName = "OrbanelMutex";
constexpr const char* SplashFileName = "splash.fp";
// How long the splash stays after the main window was made.
constexpr int SplashMilliseconds = 5000;

// A second start: true when another instance runs, so this start ends after handing
// its argument (if any) over; false when this start is the first. Under a debugger a
// running instance is ignored.
bool HandOverToRunningTessora(plat::TSingleInstance& Instance, const QStringList& Arguments);

// The splash picture: "splash.fp" in the folder of the system settings file, else
// beside the program; empty when there is none or a debugger is attached.
std::string SplashImagePath();

// Where a crash report is written: in the jobs folder, else beside the program.
std::string TessoraCrashReportPath();

// The program: the application object, the single instance, the splash and the
// main window.
int TessoraMain(int argc, char** argv);
