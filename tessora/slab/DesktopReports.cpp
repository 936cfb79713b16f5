#include "DesktopReports.h"

#include "DesktopShell.h"
#include "TransDialogs.h"
#include "TransManClass.h"

namespace {

// An error box of Key with its placeholders [FILE] and [REASON] filled in.
plat::TDesktopFailure ErrorBox(const char* Key, const std::string& FileName)
{
    return [Key, FileName](const std::string& Reason) {
        TransMessageDlgW(TranslateMsgFmt(Key, { FileName, Reason }), TMsgDlgType::mtError, mbOK);
    };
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
    return plat::PrintFile(FileName, ErrorBox("(__Unable to print [FILE]: [REASON]__)", FileName));
}
