#pragma once

#include <string>

// The desktop's calls on a file the program wrote, each telling the user in a message
// box when its program cannot be started or ends in failure (which may be after the
// call has returned). False when the program could not be started.
bool ShowFileOrReport(const std::string& FileName);
bool OpenFileOrReport(const std::string& FileName);
bool PrintFileOrReport(const std::string& FileName);
