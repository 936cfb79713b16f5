#pragma once

#include <functional>
#include <string>

namespace plat {

// True when a debugger is attached to this process: a non-zero TracerPid in the
// process status text.
bool IsDebuggerPresent();

// The parsing rule on its own, for a given status text.
bool StatusShowsTracer(const std::string& statusText);

// Tests replace the answer; an empty function restores the real test.
void SetDebuggerPresentOverride(std::function<bool()> answer);

} // namespace plat
