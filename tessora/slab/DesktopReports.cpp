#include "DesktopReports.h"

#include "DesktopShell.h"
#include "TransDialogs.h"
#include "TransManClass.h"

#include <QCoreApplication>
#include <QTimer>

#include <vector>

namespace {

constexpr const char* PrintFailure = "(__Unable to print [FILE]: [REASON]__)";
// Says nothing of the opening, which the opener's own report tells of should it fail.
constexpr const char* NoPrintCommand = "(__there is no print command ([PROGRAM]), so nothing was printed__)";

// The reports waiting for the holds to end.
struct THeldReports {
    int Holds = 0;
    std::vector<std::string> Texts;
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

void ShowHeldReports()
{
    THeldReports& Held = HeldReports();
    // A hold that began before the event loop came round keeps them waiting.
    if (Held.Holds > 0)
        return;
    const std::vector<std::string> Texts = std::move(Held.Texts);
    Held.Texts.clear();
    for (const std::string& Text : Texts)
        ShowError(Text);
}

void Report(const std::string& Text)
{
    THeldReports& Held = HeldReports();
    if (Held.Holds > 0)
        Held.Texts.push_back(Text);
    else
        ShowError(Text);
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
    if (--Held.Holds > 0 || Held.Texts.empty())
        return;
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), ShowHeldReports);
    else
        ShowHeldReports();
}
