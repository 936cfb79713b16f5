#pragma once

#include <functional>
#include <string>

// What the desktop does with a file the program wrote: show it in the file manager,
// open it in the user's program for its type, print it. Nothing here waits for the
// other program to finish: each is watched from the event loop, and one that cannot be
// started, or later ends in failure, is reported to the caller's OnFailure. One still
// running when the application begins to end is left running, and nothing more is
// reported of it.
namespace plat {

// The programs and the service behind the desktop's calls; tests point them elsewhere.
struct TDesktopPrograms {
    // The file manager's service on the session bus; empty asks none.
    std::string FileManagerService = "org.freedesktop.FileManager1";
    // Opens a file or folder in the desktop's program for it.
    std::string Opener = "xdg-open";
    // The system's print command.
    std::string Printer = "lp";
};
TDesktopPrograms& DesktopPrograms();

// Told why, once, when a program of the desktop could not be started or ended in
// failure.
using TDesktopFailure = std::function<void(const std::string& Reason)>;

// Shows the file selected in the file manager (its ShowItems call over the session
// bus); where no file manager answers, opens the file's folder. False when neither
// started.
bool ShowFileInFileManager(const std::string& FileName, const TDesktopFailure& OnFailure = {});
// Opens the file (or folder) in the desktop's program for it; false when none started.
bool OpenWithDesktop(const std::string& FileName, const TDesktopFailure& OnFailure = {});
// The system's print command is installed.
bool CanPrintFiles();
// Hands the file to the default printer through the system's print command, started
// with an argument vector; false when it could not be started.
bool PrintFile(const std::string& FileName, const TDesktopFailure& OnFailure = {});

} // namespace plat
