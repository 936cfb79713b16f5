#pragma once

#include <chrono>
#include <functional>
#include <string>

// The timing text of the debug page: how long passed since it was last asked.

using TSteadyClock = std::function<std::chrono::steady_clock::time_point()>;

class TElapsedText {
public:
    // Clock gives the current time; the steady clock when empty. Counting starts now.
    explicit TElapsedText(TSteadyClock Clock = {});

    // The milliseconds since the previous call (or since creation) as general number
    // text followed by " ms"; this call's time is kept for the next.
    std::string ElapsedText();

private:
    TSteadyClock FClock;
    std::chrono::steady_clock::time_point FLast;
};
