#include "DesktopReports.h"

#include "DesktopShell.h"
#include "TransDialogs.h"
#include "TransManClass.h"

#include <QCoreApplication>
#include <QTimer>

#include <deque>

namespace {

constexpr const char* PrintFailure = "(__Unable to print [FILE]: [REASON]__)";
// Says nothing of the opening, which the opener's own report tells of should it fail.
constexpr const char* NoPrintCommand = "(__there is no print command ([PROGRAM]), so nothing was printed__)";

// The reports not yet shown, in the order they came. They wait while a hold lasts, then
// until the delivery the last hold's end queued has run, and while one of them is on
// screen (its message box runs the event loop, which may bring further reports): a
// report never overtakes one that came before it.
struct THeldReports {
    int Holds = 0;
    bool DeliveryQueued = false;
    bool Showing = false;
    std::deque<std::string> Texts;
};

THeldReports& HeldReports()
{
    static THeldReports Held;
    return Held;
}

void ShowError(const std::string& Text)
{
    TransMessageDlgW(Text, TMsgDlgType::mtError, mbOK);
}

void ShowWaitingReports()
{
    THeldReports& Held = HeldReports();
    if (Held.Showing)
        return;
    Held.Showing = true;
    // A hold that begins while a report is on screen keeps the rest waiting.
    while (Held.Holds == 0 && !Held.Texts.empty()) {
        const std::string Text = std::move(Held.Texts.front());
        Held.Texts.pop_front();
        ShowError(Text);
    }
    Held.Showing = false;
}

void DeliverHeldReports()
{
    HeldReports().DeliveryQueued = false;
    ShowWaitingReports();
}

void Report(const std::string& Text)
{
    THeldReports& Held = HeldReports();
    Held.Texts.push_back(Text);
    if (Held.Holds == 0 && !Held.DeliveryQueued)
        ShowWaitingReports();
}

// Reports Key with its placeholders [FILE] and [REASON] filled in.
plat::TDesktopFailure ErrorBox(const char* Key, const std::string& FileName)
{
    return [Key, FileName](const std::string& Reason) { Report(TranslateMsgFmt(Key, { FileName, Reason })); };
}

} // namespace

bool ShowFileOrReport(const std::string& FileName)
{
    return plat::ShowFileInFileManager(
        FileName, ErrorBox("(__Unable to show [FILE] in the file manager: [REASON]__)", FileName));
}

bool OpenFileOrReport(const std::string& FileName)
{
    return plat::OpenWithDesktop(FileName, ErrorBox("(__Unable to open [FILE]: [REASON]__)", FileName));
}

bool PrintFileOrReport(const std::string& FileName)
{
    return plat::PrintFile(FileName, ErrorBox(PrintFailure, FileName));
}

void ReportNoPrintCommand(const std::string& FileName)
{
    ErrorBox(PrintFailure, FileName)(TranslateMsgFmt(NoPrintCommand, { plat::DesktopPrograms().Printer }));
}

TDesktopReportHold::TDesktopReportHold()
{
    ++HeldReports().Holds;
}

TDesktopReportHold::~TDesktopReportHold()
{
    THeldReports& Held = HeldReports();
    if (--Held.Holds > 0 || Held.Texts.empty() || Held.DeliveryQueued)
        return;
    if (!QCoreApplication::instance()) {
        ShowWaitingReports();
        return;
    }
    Held.DeliveryQueued = true;
    QTimer::singleShot(0, QCoreApplication::instance(), DeliverHeldReports);
}
