/*
 * Pins the numeric helpers: ulp comparisons, a divide that returns SafeDivideFailure instead of
 * infinities or NaN, and clamps. It also covers ceil, floor and half-down rounding that saturate
 * to 32 bits, the FPU rounding-mode getters and setters, powers that throw standard exceptions,
 * bit counting and rectangle extent. Tests that change the rounding mode hold a RoundModeGuard so
 * later tests start in the mode they expect.
 */
#include "General_Utils.h"

#include "Assertion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Steps Count representable floats upward from X, giving a value exactly Count ulps above it.
float UlpsAbove(float X, int Count)
{
    for (int i = 0; i < Count; ++i)
        X = std::nextafter(X, Inf);
    return X;
}

// Restores the rounding mode a test changed, also when an expectation fails.
class RoundModeGuard {
public:
    RoundModeGuard()
        : saved_(GetFpuRoundMode())
    {
    }
    // Runs even when an assertion returns early from the test, so the saved mode always comes
    // back.
    ~RoundModeGuard() { SetFpuRoundMode(saved_); }

private:
    TFpuRoundMode saved_;
};

} // namespace

TEST(General_Utils, UlpComparisons)
{
    EXPECT_TRUE(SameSingle(1.0f, UlpsAbove(1.0f, 1)));
    EXPECT_TRUE(SameSingle(1.0f, UlpsAbove(1.0f, 5)));
    // SameSingle accepts values up to 5 ulps apart and rejects 6.
    EXPECT_FALSE(SameSingle(1.0f, UlpsAbove(1.0f, 6)));
    EXPECT_TRUE(SameSingle(0.0f, -0.0f));
    EXPECT_EQ(FloatUlpDistance(-0.0f, 0.0f), 0);
    // The smallest subnormals either side of zero are two units apart.
    const float tiny = std::numeric_limits<float>::denorm_min();
    EXPECT_EQ(FloatUlpDistance(-tiny, tiny), 2);
    EXPECT_EQ(FloatUlpDistance(tiny, -tiny), 2);
}

TEST(General_Utils, UlpDistanceOfHugeOppositeValuesDoesNotOverflow)
{
    const float big = std::numeric_limits<float>::max();
    const int64_t oneSide = FloatUlpDistance(0.0f, big);
    EXPECT_EQ(FloatUlpDistance(-big, big), 2 * oneSide);
    // The distance is twice the one-sided count and above the int32 maximum, so it must be
    // computed in 64 bits.
    EXPECT_GT(FloatUlpDistance(-big, big), int64_t { std::numeric_limits<int32_t>::max() });
    EXPECT_FALSE(SameSingle(-big, big));
    EXPECT_FALSE(SameSingle(-Inf, Inf));
}

TEST(General_Utils, AlmostZeroCountsTwoUlpsEitherSide)
{
    const float tiny = std::numeric_limits<float>::denorm_min();
    // Within 2 ulps of zero counts as zero, so 3 * denorm_min and even 1e-30 do not.
    for (float x : { 0.0f, -0.0f, tiny, -tiny, 2 * tiny, -2 * tiny })
        EXPECT_TRUE(IsAlmostZero(x)) << x;
    for (float x : { 3 * tiny, -3 * tiny, 1e-30f, -1.0f })
        EXPECT_FALSE(IsAlmostZero(x)) << x;
}

TEST(General_Utils, SafeDivide)
{
    struct Case {
        float a, b, expected;
    };
    const float big = std::numeric_limits<float>::max();
    const Case cases[] = {
        { 1, 0, SafeDivideFailure },
        { 0, 0, SafeDivideFailure },
        { -1, 0, SafeDivideFailure },
        { -1, -0.0f, SafeDivideFailure },
        { big, 0.5f, SafeDivideFailure }, // beyond the single range
        { -big, 0.5f, SafeDivideFailure }, // the failure value ignores signs
        { Inf, 2, SafeDivideFailure },
        { NaN, 2, SafeDivideFailure },
        { 1, Inf, 0 },
        { 6, 3, 2 },
        { -7, 2, -3.5f },
        { 1, 3, 1.0f / 3.0f },
        { big, 1, big },
    };
    // A zero divisor of either sign, or a non-finite or out-of-range result, gives the same
    // failure value whatever the signs. An infinite divisor gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(SafeDivide(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(General_Utils, ClampMinMaxSwap)
{
    EXPECT_EQ(ClampSingle(5, 0, 3), 3);
    EXPECT_EQ(ClampSingle(-1, 0, 3), 0);
    EXPECT_EQ(ClampSingle(2, 0, 3), 2);
    EXPECT_EQ(ClampSingle(4, 5, 1), 5); // inverted limits: below Min gives Min
    EXPECT_EQ(ClampSingle(7, 5, 1), 1); // at or above Min gives Max
    EXPECT_EQ(MinOfInt(-2, 3), -2);
    EXPECT_EQ(MaxOfInt(-2, 3), 3);
    EXPECT_EQ(MinOfSingle(2, -1), -1);
    EXPECT_EQ(MaxOfSingle(2, -1), 2);
    // Equal operands: the minimum keeps A and the maximum takes B (-0 and +0 tell them apart).
    EXPECT_TRUE(std::signbit(MinOfSingle(-0.0f, 0.0f)));
    EXPECT_FALSE(std::signbit(MaxOfSingle(-0.0f, 0.0f)));
    float a = 1, b = 2;
    SwapSingle(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
}

TEST(General_Utils, CeilFloorAndRoundHalfDown)
{
    struct Case {
        float x;
        int32_t ceil, floor, roundHalfDown;
    };
    constexpr int32_t lo = std::numeric_limits<int32_t>::min();
    constexpr int32_t hi = std::numeric_limits<int32_t>::max();
    // Ties round toward minus infinity: 0.5 gives 0, 2.5 gives 2 and -2.5 gives -3. 2.6 still
    // rounds to 3, and -1e-30 to 0.
    const Case cases[] = {
        { -1.5f, -1, -2, -2 },
        { 2.0f, 2, 2, 2 },
        { 0.5f, 1, 0, 0 },
        { 1.5f, 2, 1, 1 },
        { 2.5f, 3, 2, 2 },
        { -2.5f, -2, -3, -3 },
        { 2.6f, 3, 2, 3 },
        { -0.0f, 0, 0, 0 },
        { 1e-30f, 1, 0, 0 },
        { -1e-30f, 0, -1, 0 },
        { 8388607.5f, 8388608, 8388607, 8388607 },
        // Values beyond the 32-bit range saturate; NaN gives 0.
        { 3e9f, hi, hi, hi },
        { -3e9f, lo, lo, lo },
        { -2147483648.0f, lo, lo, lo },
        { Inf, hi, hi, hi },
        { -Inf, lo, lo, lo },
        { NaN, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CeilSingle(c.x), c.ceil) << c.x;
        EXPECT_EQ(FloorSingle(c.x), c.floor) << c.x;
        EXPECT_EQ(RoundHalfDown(c.x), c.roundHalfDown) << c.x;
    }
}

TEST(General_Utils, RoundHalfDownIgnoresAndKeepsTheRoundingMode)
{
    RoundModeGuard guard;
    // In every mode, RoundHalfDown must give the same results and leave the mode as it found it.
    for (TFpuRoundMode mode : { rmNearest, rmDown, rmUp, rmTruncate }) {
        SetFpuRoundMode(mode);
        EXPECT_EQ(RoundHalfDown(0.5f), 0) << mode;
        EXPECT_EQ(RoundHalfDown(1.5f), 1) << mode;
        EXPECT_EQ(RoundHalfDown(-2.5f), -3) << mode;
        EXPECT_EQ(RoundHalfDown(2.6f), 3) << mode;
        EXPECT_EQ(GetFpuRoundMode(), mode);
    }
}

TEST(General_Utils, RoundingModeApi)
{
    RoundModeGuard guard;
    SetFpuRoundMode(rmNearest);
    // The mode is held in bits 10 and 11 of the control word, as the shift below shows. Nearest
    // clears both bits and truncate sets both. Each setter returns the mode it replaced.
    EXPECT_EQ(GetFPUControlWord() & 0x0C00, 0);
    EXPECT_EQ(SetFpuRoundMode(rmTruncate), rmNearest);
    EXPECT_EQ(GetFpuRoundMode(), rmTruncate);
    EXPECT_EQ(GetFPUControlWord() & 0x0C00, 0x0C00);
    EXPECT_EQ(SetRoundUp(), rmTruncate);
    EXPECT_EQ(GetFpuRoundMode(), rmUp);
    EXPECT_EQ((GetFPUControlWord() >> 10) & 3, rmUp);
    EXPECT_EQ(SetFpuRoundMode(rmDown), rmUp);
}

TEST(General_Utils, RoundHalfDownInUpModeRequiresUpMode)
{
    RoundModeGuard guard;
    const TFpuRoundMode previous = SetRoundUp();
    // The result is 64-bit, so 3e9 comes back whole instead of saturating.
    EXPECT_EQ(RoundHalfDownInUpMode(2.5f), 2);
    EXPECT_EQ(RoundHalfDownInUpMode(-2.5f), -3);
    EXPECT_EQ(RoundHalfDownInUpMode(3e9f), 3000000000LL);
    EXPECT_EQ(RoundHalfDownInUpMode(NaN), 0);
    SetFpuRoundMode(previous);

    // Outside up mode the call raises EAssertionFailed carrying its unit and message, which the
    // catch inspects.
    SetFpuRoundMode(rmNearest);
    try {
        RoundHalfDownInUpMode(1.0f);
        FAIL() << "no assertion failure";
    } catch (const plat::EAssertionFailed& e) {
        EXPECT_EQ(e.Unit(), "General_Utils");
        EXPECT_EQ(e.Line(), 603);
        EXPECT_NE(std::string(e.what()).find("RoundMode not set to rmUp"), std::string::npos);
    }
}

TEST(General_Utils, Powers)
{
    EXPECT_EQ(PowerSingle(0, 0), 1);
    EXPECT_EQ(PowerSingle(NaN, 0), 1);
    EXPECT_EQ(PowerSingle(0, 3), 0);
    EXPECT_EQ(PowerSingle(2, -2), 0.25f);
    EXPECT_EQ(PowerSingle(-2, 3), -8);
    EXPECT_EQ(PowerSingle(-3, 2), 9);
    EXPECT_FLOAT_EQ(PowerSingle(2, 0.5f), std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(PowerSingle(10, 1.5f), 31.6227766f);
    EXPECT_EQ(IntPowerSingle(3, 0), 1.0);
    EXPECT_EQ(IntPowerSingle(3, 5), 243.0);
    EXPECT_EQ(IntPowerSingle(2, -3), 0.125);
    // A base of 1 gives 1 even for the most negative exponent. Zero to a negative integer power
    // gives infinity instead of throwing.
    EXPECT_EQ(IntPowerSingle(1, std::numeric_limits<int32_t>::min()), 1.0);
    EXPECT_TRUE(std::isinf(IntPowerSingle(0, -1)));
}

TEST(General_Utils, PowerErrorsReachTheCaller)
{
    // Unlike IntPowerSingle, PowerSingle throws. It raises domain_error for zero to a negative
    // power or a negative base to a fractional one, and overflow_error when the result leaves the
    // single range.
    EXPECT_THROW(PowerSingle(0, -1), std::domain_error);
    EXPECT_THROW(PowerSingle(0, -0.5f), std::domain_error);
    EXPECT_THROW(PowerSingle(-2, 0.5f), std::domain_error);
    EXPECT_THROW(PowerSingle(10, 40), std::overflow_error);
    EXPECT_THROW(PowerSingle(10, 40.5f), std::overflow_error);
    EXPECT_THROW(PowerSingle(1e-30f, -2), std::overflow_error);
}

TEST(General_Utils, CountBitsAndRectExtent)
{
    EXPECT_EQ(CountBits(0), 0);
    EXPECT_EQ(CountBits(0xFFFFFFFFu), 32);
    EXPECT_EQ(CountBits(0x80000001u), 2);
    EXPECT_EQ(CountBits(0x00F0F00Fu), 12);

    EXPECT_FALSE(RectHasExtent(TRect { 5, 5, 5, 5 }));
    // A positive width or a positive height is enough. An inverted rectangle has neither.
    EXPECT_TRUE(RectHasExtent(TRect { 5, 5, 6, 5 }));
    EXPECT_TRUE(RectHasExtent(TRect { 5, 5, 5, 6 }));
    EXPECT_FALSE(RectHasExtent(TRect { 5, 5, 4, 4 }));
    // Extents wider than the 32-bit range still count.
    EXPECT_TRUE(
        RectHasExtent(TRect { std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max(), 0 }));
}

TEST(General_Utils, NoButtonHeldWithoutUserInput)
{
    // With no real input during the test run, the left button reads as released.
    EXPECT_FALSE(IsLeftButtonDown());
}
