/*
 * Checks that a false plat::Assert throws EAssertionFailed with its unit name and line, how what()
 * lays them out with and without a message, and that a true condition throws nothing.
 */
#include "Assertion.h"

#include <gtest/gtest.h>

TEST(Assertion, NamesUnitAndLine)
{
    try {
        plat::Assert(false, "ReleaseObjClass", 184);
        FAIL() << "no exception";
    } catch (const plat::EAssertionFailed& e) {
        EXPECT_EQ(e.Unit(), "ReleaseObjClass");
        EXPECT_EQ(e.Line(), 184);
        EXPECT_STREQ(e.what(), "Assertion failure (ReleaseObjClass, line 184)");
    }
}

TEST(Assertion, CarriesMessage)
{
    EXPECT_NO_THROW(plat::Assert(true, "General_Utils", 603));
    try {
        // A message goes after a colon, ahead of the unit and line in parentheses.
        plat::Assert(false, "General_Utils", 603, "RoundMode not set to rmUp");
        FAIL() << "no exception";
    } catch (const plat::EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "Assertion failure: RoundMode not set to rmUp (General_Utils, line 603)");
    }
}
