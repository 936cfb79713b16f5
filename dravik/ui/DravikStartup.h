#pragma once

#include "DravikClock.h"

#include <QStringList>

#include <memory>
#include <string>

namespace plat {
class TSingleInstance;
}
struct TDravikRelease;
class TFQVVeskMarqDetFrm;
class TQVMarqMainFrm;

// How the controller starts: one instance per user, a second start handing its
// argument (the Marq job file the label job program wants cut) to the first; the
// translation files beside the program; a crash report beside the job log; then the
// detection window and the job window.

// The main window class the single instance is named after.
constexpr const char* DravikMainWindowClass = "TFQVVeskMarqDetFrm";

// The application's title.
constexpr const char* DravikApplicationTitle = "Vesk QVMARQ Controller";

// The application object as the controller needs it: its title, and the end of the
// program left to the detection window.
void SetupDravikApplication();

// The one optional argument: a Marq job file path, or "x" when there is none.
struct TDravikArguments {
    bool HasArgument = false;
    std::string Argument;
};
TDravikArguments DravikArguments(const QStringList& Arguments);

// A second start: true when another instance runs, so this start ends after handing
// its argument over; false when this start is the first (it then holds the instance's
// mutex). Under a debugger a running instance is ignored.
bool HandOverToRunningDravik(plat::TSingleInstance& Instance, const TDravikArguments& Args);

// Loads the language file and the visibility map beside the program, when there is one.
void SetupDravikTranslation();

// Where a crash report is written: beside the job log.
std::string DravikCrashReportPath();

// The windows of a running controller: the detection window first, then the job
// window, which the detection window hands the detector to.
class TDravikProgram {
public:
    explicit TDravikProgram(TDravikArguments Args, IDravikClock& Clock = SystemDravikClock());
    ~TDravikProgram();
    TDravikProgram(const TDravikProgram&) = delete;
    TDravikProgram& operator=(const TDravikProgram&) = delete;

    TFQVVeskMarqDetFrm& DetectWindow() { return *FDetect; }
    TQVMarqMainFrm& JobWindow() { return *FJob; }

    // With an argument the job window comes up at once (after "Detect Now") and the
    // detection window stays out of sight; without, the detection window shows.
    void Show();

private:
    TDravikArguments FArgs;
    std::unique_ptr<TFQVVeskMarqDetFrm> FDetect;
    std::unique_ptr<TQVMarqMainFrm> FJob;
};

// The program of a release: the application object, the single instance and the
// event loop.
int DravikMain(int argc, char** argv, const TDravikRelease& Release);
