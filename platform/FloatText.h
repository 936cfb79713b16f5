#pragma once

#include <cstdint>
#include <string>

// The decimal digits of binary floats, and the fixed, general and exponent texts made
// from them, that FloatToStr, FormatFloat and Format share. Separators are the
// process-wide ones of NumberText.
namespace plat::floattext {

// Significant digits of the general text.
constexpr int GeneralPrecision = 15;

// A decimal number 0.d1d2d3... x 10^exponent without leading or trailing zero
// digits; zero has no digits.
struct TDecimal {
    std::string digits;
    int exponent = 0;
    bool negative = false;

    bool IsZero() const { return digits.empty(); }
    char DigitAt(int index) const
    {
        return index >= 0 && index < static_cast<int>(digits.size()) ? digits[index] : '0';
    }
};

// The digits of a finite binary value, correct to 41 places: more than any text asks
// for, and enough to tell an exact tie from a value just beside it.
TDecimal ToDecimal(double value);
// Keeps `count` significant digits, rounding half away from zero.
void RoundToDigits(TDecimal& d, int count);
void RoundToDecimals(TDecimal& d, int decimals);
std::string IntegerDigits(const TDecimal& d);
std::string FractionDigits(const TDecimal& d, int count);

// Upper-case digits of the value in the base.
std::string UnsignedDigits(uint64_t value, int base = 10);
std::string ZeroPadded(std::string digits, int minimum);

// "-ddd.ddd" with the given number of decimals, thousands separators when asked.
std::string FixedText(double value, int decimals, bool grouped);
// The shortest text of up to `precision` significant digits: fixed where the value
// has no more integer digits than that and is not below 0.0001, else "d.dddE-x".
std::string GeneralText(double value, int precision);
// "-d.ddddE+ddd" with `digits` significant digits.
std::string ExponentText(double value, int digits);

} // namespace plat::floattext
