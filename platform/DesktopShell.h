#pragma once

#include <string>

// What the desktop does with a file the program wrote: show it in the file manager,
// open it in the user's program for its type, print it. Nothing here waits for the
// other program to finish.
namespace plat {

// Shows the file selected in the file manager (its ShowItems call over the session
// bus); where no file manager answers, opens the file's folder. False when neither
// worked.
bool ShowFileInFileManager(const std::string& FileName);
// Opens the file (or folder) in the desktop's program for it; false when none started.
bool OpenWithDesktop(const std::string& FileName);
// The system's print command is installed.
bool CanPrintFiles();
// Hands the file to the default printer through the system's print command, started
// with an argument vector; false when it could not be started.
bool PrintFile(const std::string& FileName);

} // namespace plat
