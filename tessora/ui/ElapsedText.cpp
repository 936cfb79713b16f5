/*
 * Measures the time between calls with a clock that can be passed in, or the steady clock
 * otherwise, and returns each interval as millisecond text.
 */
#include "ElapsedText.h"

#include "NumberText.h"

TElapsedText::TElapsedText(TSteadyClock Clock)
    : FClock(Clock ? std::move(Clock) : TSteadyClock([] { return std::chrono::steady_clock::now(); }))
    , FLast(FClock())
{
}

std::string TElapsedText::ElapsedText()
{
    const std::chrono::steady_clock::time_point now = FClock();
    const std::chrono::duration<double, std::milli> elapsed = now - FLast;
    FLast = now;
    return plat::FloatToStr(elapsed.count()) + " ms";
}
