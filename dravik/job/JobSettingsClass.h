#pragma once

#include "MarqJobRunnerClass.h"

#include <string>

namespace plat {
class TSettingsStore;
}

// The job window's settings in the per-user store shared with the label job program,
// each program in its own section.
constexpr const char* DravikSettingsKey = "Software\\NorwendCorp\\QVMarqController";
constexpr const char* DravikSettingsSection = "MarqParams";

// Reads the laser offsets, sensitivity, blade compensation and overcut; missing values
// keep the options' values. A value of the wrong kind abandons the whole read, so the
// options stay as they were.
void LoadJobSettings(const plat::TSettingsStore& Store, TJobRunOptions& Options);
// Writes them; a store that cannot be written is left as it is, and why is returned
// (empty when written).
std::string SaveJobSettings(plat::TSettingsStore& Store, const TJobRunOptions& Options);
