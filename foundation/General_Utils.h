#pragma once

#include "IntGeometry.h"

#include <cstdint>

// Single-precision helpers used by all geometry: tolerance comparisons counted in
// units in the last place, a division that never fails, clamps, ceiling, floor,
// powers, rounding and a few small utilities.

// Distance in units in the last place between two singles: the count of
// representable singles between them (+0 and -0 count as one value).
int64_t FloatUlpDistance(float A, float B);
// True when A and B are 5 or fewer units in the last place apart.
bool SameSingle(float A, float B);
// True when X lies within 2 units in the last place of zero.
bool IsAlmostZero(float X);

// The value SafeDivide gives for a division that cannot produce a finite single.
constexpr float SafeDivideFailure = 2147483648.0f;
// A / B rounded to single; a zero divisor, a non-finite quotient or one beyond the
// single range gives SafeDivideFailure whatever the signs.
float SafeDivide(float A, float B);

// Min when Value < Min, else Max when Value > Max, else Value.
float ClampSingle(float Value, float Min, float Max);
int32_t MinOfInt(int32_t A, int32_t B);
int32_t MaxOfInt(int32_t A, int32_t B);
float MinOfSingle(float A, float B);
float MaxOfSingle(float A, float B);
void SwapSingle(float& A, float& B);

// The float-to-integer conversions below saturate: values beyond the 32-bit range
// (infinities included) give INT32_MIN or INT32_MAX, and NaN gives 0.
int32_t CeilSingle(float X);
int32_t FloorSingle(float X);

// Base raised to an integer power by repeated squaring; the reciprocal for a
// negative exponent (an infinity for base 0).
double IntPowerSingle(float Base, int32_t Exponent);
// Base raised to Exponent. An integral exponent goes through IntPowerSingle, any
// other through exp(Exponent * ln(Base)). Base 0 with a negative exponent or a
// negative base with a fractional exponent throws std::domain_error; a result
// beyond the single range throws std::overflow_error.
float PowerSingle(float Base, float Exponent);

// Rounding modes as the two rounding bits of the floating-point control word.
enum TFpuRoundMode : int {
    rmNearest = 0,
    rmDown = 1,
    rmUp = 2,
    rmTruncate = 3,
};

// A control word whose rounding bits (10 and 11) reflect the current rounding mode.
uint16_t GetFPUControlWord();
TFpuRoundMode GetFpuRoundMode();
// Selects the rounding mode of the calling thread; returns the previous mode.
TFpuRoundMode SetFpuRoundMode(TFpuRoundMode Mode);
TFpuRoundMode SetRoundUp();

// Nearest integer with ties going down (2.5 -> 2, -2.5 -> -3), whatever the
// current rounding mode; saturates like CeilSingle.
int32_t RoundHalfDown(float X);
// The same rounding for loops that have set rmUp once with SetRoundUp; raises an
// assertion failure when the mode is not rmUp. Saturates to the 64-bit range.
int64_t RoundHalfDownInUpMode(float X);

int CountBits(uint32_t V);
// True when the rectangle has a positive width or a positive height.
bool RectHasExtent(const TRect& R);
// True while the left mouse button is held.
bool IsLeftButtonDown();
