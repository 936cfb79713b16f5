/*
 * Implements the single-precision helpers, most of them computing in double and converting back
 * only when the result fits a single. Tolerance tests go through OrderKey, which maps bit patterns
 * to integers in value order, so a difference of keys counts the singles in between. The only
 * shared state is the calling thread's floating-point rounding mode, read and set through <cfenv>:
 * SetFpuRoundMode and SetRoundUp change it, and RoundHalfDownInUpMode requires rmUp to be set
 * first.
 */
#include "General_Utils.h"

#include "Assertion.h"

#include <QGuiApplication>
#include <array>
#include <bit>
#include <cfenv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// The order key of a single: grows with the value, and +0 and -0 share key 0.
int32_t OrderKey(float X)
{
    // Positive patterns already grow with the value. For negatives, -0 (pattern INT32_MIN) maps to
    // 0 and the smallest negative denormal (INT32_MIN + 1) maps to -1, so keys keep falling as the
    // magnitude grows.
    const int32_t bits = std::bit_cast<int32_t>(X);
    if (bits >= 0)
        return bits;
    // INT32_MIN - bits cannot overflow for a negative pattern.
    return std::numeric_limits<int32_t>::min() - bits;
}

// Smallest magnitude that no longer rounds to a finite single (FLT_MAX plus half
// a unit in its last place).
const double SingleOverflowLimit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);

bool FitsSingle(double X)
{
    return std::isfinite(X) && std::fabs(X) < SingleOverflowLimit;
}

template <typename Int> Int SaturatedToInt(double X)
{
    // NaN fails every comparison below, so it is handled first.
    if (std::isnan(X))
        return 0;
    constexpr Int lo = std::numeric_limits<Int>::min();
    constexpr Int hi = std::numeric_limits<Int>::max();
    // Both bounds are powers of two (or one below), so these comparisons are exact.
    if (X <= static_cast<double>(lo))
        return lo;
    // -lo is 2^31, one above hi. Values in between are cast by truncation, which leaves them
    // unchanged because every caller passes a value already made integral by ceil or floor.
    if (X >= -static_cast<double>(lo))
        return hi;
    return static_cast<Int>(X);
}

constexpr std::array<uint8_t, 256> MakeBitCountTable()
{
    std::array<uint8_t, 256> table {};
    // The count of i is its low bit plus the count of i / 2. Example: 6 gives 0 + table[3], and
    // table[3] is 1 + table[1] = 2.
    for (int i = 1; i < 256; ++i)
        table[i] = static_cast<uint8_t>((i & 1) + table[i / 2]);
    return table;
}

constexpr std::array<uint8_t, 256> BitCountTable = MakeBitCountTable();

// Indexed by TFpuRoundMode, so the order must match the enum values 0 to 3.
constexpr std::array<int, 4> RoundingByMode = { FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO };

// The control word the rounding bits are merged into: precision 64 bits, the
// inexact, underflow and denormal exceptions masked.
constexpr uint16_t BaseControlWord = 0x1332;

double RoundHalfDownDouble(float X)
{
    // X - 0.5 is exact in double for every single that fits an integer, so the
    // result does not depend on the rounding mode.
    return std::ceil(static_cast<double>(X) - 0.5);
}

} // namespace

int64_t FloatUlpDistance(float A, float B)
{
    // Computed in 64 bits because two keys can differ by nearly 2^32. Example: 1.0f and the next
    // larger single give 1.
    const int64_t diff = static_cast<int64_t>(OrderKey(B)) - OrderKey(A);
    return diff < 0 ? -diff : diff;
}

bool SameSingle(float A, float B)
{
    return FloatUlpDistance(A, B) <= 5;
}

bool IsAlmostZero(float X)
{
    const int64_t key = OrderKey(X);
    // Keys -2 to 2: both zeros and the two smallest denormals of each sign.
    return (key < 0 ? -key : key) < 3;
}

float SafeDivide(float A, float B)
{
    // Also catches -0, since -0.0f == 0.0f.
    if (B == 0.0f)
        return SafeDivideFailure;
    const double quotient = static_cast<double>(A) / B;
    // Rejects infinities, NaN (from a NaN operand) and quotients too large for a single.
    if (!FitsSingle(quotient))
        return SafeDivideFailure;
    return static_cast<float>(quotient);
}

float ClampSingle(float Value, float Min, float Max)
{
    // A NaN Value fails both tests and is returned unchanged.
    if (Value < Min)
        return Min;
    if (Value > Max)
        return Max;
    return Value;
}

int32_t MinOfInt(int32_t A, int32_t B)
{
    return A < B ? A : B;
}

int32_t MaxOfInt(int32_t A, int32_t B)
{
    return A > B ? A : B;
}

float MinOfSingle(float A, float B)
{
    // If either argument is NaN, MinOfSingle gives A and MaxOfSingle gives B.
    return B < A ? B : A;
}

float MaxOfSingle(float A, float B)
{
    return A > B ? A : B;
}

void SwapSingle(float& A, float& B)
{
    const float t = A;
    A = B;
    B = t;
}

int32_t CeilSingle(float X)
{
    return SaturatedToInt<int32_t>(std::ceil(static_cast<double>(X)));
}

int32_t FloorSingle(float X)
{
    return SaturatedToInt<int32_t>(std::floor(static_cast<double>(X)));
}

double IntPowerSingle(float Base, int32_t Exponent)
{
    // Widened first so that abs(INT32_MIN) is representable.
    uint64_t bits = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(Exponent)));
    double square = Base;
    double result = 1.0;
    // Each set bit of the exponent multiplies in the current square. Example: Base 3, Exponent 5
    // (binary 101) gives 3 * 81 = 243.
    while (bits != 0) {
        if (bits & 1)
            result *= square;
        square *= square;
        bits >>= 1;
    }
    if (Exponent >= 0)
        return result;
    // A zero base, or a result that underflowed to zero, gives an infinity carrying the sign of
    // result.
    if (result == 0.0)
        return std::copysign(std::numeric_limits<double>::infinity(), result);
    return 1.0 / result;
}

float PowerSingle(float Base, float Exponent)
{
    // Checked first, so any base, zero and NaN included, gives 1.
    if (Exponent == 0.0f)
        return 1.0f;
    if (Base == 0.0f) {
        if (Exponent > 0.0f)
            return 0.0f;
        throw std::domain_error("Floating point division by zero");
    }
    double result;
    // Integral exponents beyond the 32-bit range go to the logarithm branch, so a negative base
    // with such an exponent also throws.
    if (std::trunc(Exponent) == Exponent && std::fabs(Exponent) <= 2147483647.0) {
        result = IntPowerSingle(Base, static_cast<int32_t>(Exponent));
    } else {
        if (Base < 0.0f)
            throw std::domain_error("Invalid floating point operation");
        result = std::exp(static_cast<double>(Exponent) * std::log(static_cast<double>(Base)));
    }
    // Reached with a NaN base and returned as a single rather than reported as overflow.
    if (std::isnan(result))
        return std::numeric_limits<float>::quiet_NaN();
    if (!FitsSingle(result))
        throw std::overflow_error("Floating point overflow");
    return static_cast<float>(result);
}

uint16_t GetFPUControlWord()
{
    // Clears bits 10 and 11 (mask 0x0C00) and places the mode there; rmUp (2) gives 0x0800.
    return static_cast<uint16_t>((BaseControlWord & ~0x0C00) | (GetFpuRoundMode() << 10));
}

TFpuRoundMode GetFpuRoundMode()
{
    const int rounding = std::fegetround();
    // A rounding value outside the table is reported as rmNearest.
    for (int mode = 0; mode < 4; ++mode) {
        if (RoundingByMode[mode] == rounding)
            return static_cast<TFpuRoundMode>(mode);
    }
    return rmNearest;
}

TFpuRoundMode SetFpuRoundMode(TFpuRoundMode Mode)
{
    const TFpuRoundMode previous = GetFpuRoundMode();
    // Mode & 3 keeps an out-of-range mode inside the table.
    std::fesetround(RoundingByMode[Mode & 3]);
    return previous;
}

TFpuRoundMode SetRoundUp()
{
    return SetFpuRoundMode(rmUp);
}

int32_t RoundHalfDown(float X)
{
    return SaturatedToInt<int32_t>(RoundHalfDownDouble(X));
}

int64_t RoundHalfDownInUpMode(float X)
{
    plat::Assert(GetFpuRoundMode() == rmUp, "General_Utils", 603, "RoundMode not set to rmUp");
    return SaturatedToInt<int64_t>(RoundHalfDownDouble(X));
}

int CountBits(uint32_t V)
{
    // Adds the counts of the four bytes looked up in the table.
    return BitCountTable[V & 0xFF] + BitCountTable[(V >> 8) & 0xFF] + BitCountTable[(V >> 16) & 0xFF]
        + BitCountTable[V >> 24];
}

bool RectHasExtent(const TRect& R)
{
    // Widened to 64 bits so that, for example, Right = INT32_MAX with Left = -1 does not overflow.
    return static_cast<int64_t>(R.Right) - R.Left > 0 || static_cast<int64_t>(R.Bottom) - R.Top > 0;
}

bool IsLeftButtonDown()
{
    // Without an application object the mouse state is not queried.
    if (QGuiApplication::instance() == nullptr)
        return false;
    return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}
