#pragma once

#include <string>

// The desktop's calls on a file the program wrote, each telling the user in a message
// box when its program cannot be started or ends in failure (which may be after the
// call has returned). False when the program could not be started.
bool ShowFileOrReport(const std::string& FileName);
bool OpenFileOrReport(const std::string& FileName);
bool PrintFileOrReport(const std::string& FileName);
// Tells the user that nothing of FileName was printed, the system having no print
// command.
void ReportNoPrintCommand(const std::string& FileName);

// Held while a packing or a print handles the window's events itself: a message box
// inside such a loop would stop it until the user closed the box. The reports that
// come meanwhile wait, and show in the order they came from the event loop once the
// last hold has ended, after the command that held them has finished.
class TDesktopReportHold {
public:
    TDesktopReportHold();
    ~TDesktopReportHold();
    TDesktopReportHold(const TDesktopReportHold&) = delete;
    TDesktopReportHold& operator=(const TDesktopReportHold&) = delete;
};
