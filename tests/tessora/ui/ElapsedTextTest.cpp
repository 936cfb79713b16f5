/*
 * Tests the per-call millisecond text of TElapsedText, using a clock function that the test
 * controls or the default steady clock.
 */
#include "ElapsedText.h"

#include "NumberText.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono;

TEST(ElapsedText, MillisecondsSinceThePreviousCallAsGeneralNumberText)
{
    // Creation at 0, then calls at the listed times (microseconds).
    const std::vector<int64_t> times { 0, 1500, 1500, 1501500, 1501500 + 333 };
    size_t next = 0;
    // Each clock read takes the next listed time, so construction uses 0 and the four calls see
    // gaps of 1500, 0, 1500000 and 333 microseconds.
    TElapsedText timer([&] { return steady_clock::time_point(microseconds(times[next++])); });

    EXPECT_EQ(timer.ElapsedText(), "1.5 ms");
    EXPECT_EQ(timer.ElapsedText(), "0 ms");
    EXPECT_EQ(timer.ElapsedText(), "1500 ms");
    EXPECT_EQ(timer.ElapsedText(), "0.333 ms");
}

TEST(ElapsedText, WritesTheProcessDecimalSeparator)
{
    int64_t now = 0;
    TElapsedText timer([&] { return steady_clock::time_point(microseconds(now)); });
    now = 2250;
    // The separator is set back before the check, so a failing expectation cannot leave a comma
    // for later tests.
    plat::SetDecimalSeparator(',');
    const std::string text = timer.ElapsedText();
    plat::SetDecimalSeparator('.');
    EXPECT_EQ(text, "2,25 ms");
}

TEST(ElapsedText, SteadyClockByDefaultNeverGoesBack)
{
    TElapsedText timer;
    const std::string text = timer.ElapsedText();
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text.substr(text.size() - 3), " ms");
    // A negative gap would start the text with a minus sign.
    EXPECT_NE(text.front(), '-');
}
