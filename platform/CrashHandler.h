#pragma once

#include <string>

namespace plat {

// Installs a handler for the fatal signals that writes a crash report (program name,
// signal and a backtrace) to reportPath and then lets the signal end the process as it
// would have. The report folder is usually the program's log folder.
void InstallCrashHandler(const std::string& programName, const std::string& reportPath);

} // namespace plat
