/*
 * Reports whether a tracer is attached by reading the process status text and looking for a
 * non-zero TracerPid. When a test has set an override, its answer replaces the file read.
 */
#include "DebuggerDetect.h"

#include <fstream>
#include <sstream>

namespace plat {

namespace {

std::function<bool()>& Override()
{
    static std::function<bool()> answer;
    return answer;
}

} // namespace

bool StatusShowsTracer(const std::string& statusText)
{
    std::istringstream lines(statusText);
    std::string line;
    const std::string key = "TracerPid:";
    while (std::getline(lines, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        // Any digit from 1 to 9 after the key makes the value non-zero: "TracerPid:\t0" gives
        // false, and "TracerPid:\t10" gives true at its '1'. Only the first TracerPid line is
        // looked at.
        for (size_t i = key.size(); i < line.size(); ++i) {
            if (line[i] >= '1' && line[i] <= '9')
                return true;
        }
        return false;
    }
    return false;
}

bool IsDebuggerPresent()
{
    if (Override())
        return Override()();
    std::ifstream file("/proc/self/status");
    std::stringstream text;
    text << file.rdbuf();
    return StatusShowsTracer(text.str());
}

void SetDebuggerPresentOverride(std::function<bool()> answer)
{
    Override() = std::move(answer);
}

} // namespace plat
