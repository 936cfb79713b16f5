/*
 * Turns a double into a string of significant decimal digits with a point position. Digit-string
 * rounding and digit extraction on that form build the fixed, general and exponent texts. Rounding
 * works on the digit string, half away from zero, so no binary arithmetic can move a result. The
 * radix and padding helpers are shared with the "%" formatting and the pattern formatter.
 */
#include "FloatText.h"

#include "NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace plat::floattext {

namespace {

void StripTrailingZeros(TDecimal& d)
{
    // Digits that are all zeros become the empty zero form, with exponent 0.
    size_t last = d.digits.find_last_not_of('0');
    d.digits.erase(last == std::string::npos ? 0 : last + 1);
    if (d.digits.empty())
        d.exponent = 0;
}

int ParseExponent(std::string_view text)
{
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    int exponent = 0;
    // from_chars does not take a leading '+', which is why it is removed first.
    std::from_chars(text.data(), text.data() + text.size(), exponent);
    return exponent;
}

void Increment(TDecimal& d)
{
    // Adds one in the last place with carry: "199" becomes "200", and "99" (0.99) becomes "100"
    // with the exponent raised by one, which is 1.00.
    for (size_t i = d.digits.size(); i-- > 0;) {
        if (d.digits[i] != '9') {
            ++d.digits[i];
            return;
        }
        d.digits[i] = '0';
    }
    d.digits.insert(d.digits.begin(), '1');
    ++d.exponent;
}

std::string Grouped(std::string_view digits)
{
    char separator = ThousandSeparator();
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit whose remaining count is a multiple of three:
        // "1234567" gives "1,234,567".
        if (i > 0 && separator != 0 && (digits.size() - i) % 3 == 0)
            text += separator;
        text += digits[i];
    }
    return text;
}

std::string NonFiniteText(double value)
{
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

std::string SignText(const TDecimal& d)
{
    return d.negative && !d.IsZero() ? "-" : "";
}

} // namespace

TDecimal ToDecimal(double value)
{
    TDecimal d;
    // signbit keeps the sign of -0.0; every zero returns with no digits.
    d.negative = std::signbit(value);
    if (value == 0)
        return d;
    char buffer[64];
    // Forty digits after the point give 41 significant digits; the longest text, such as 1.(40
    // digits)e+308, fits the buffer.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 40);
    std::string_view text(buffer, result.ptr - buffer); // "d.ddd...e+xx"
    size_t e = text.find('e');
    d.digits.assign(1, text[0]);
    d.digits.append(text.substr(2, e - 2));
    // The point sits before the first digit, so 1.5e+02 becomes digits "15" with exponent 3, that
    // is 0.15 × 10^3.
    d.exponent = ParseExponent(text.substr(e + 1)) + 1;
    StripTrailingZeros(d);
    return d;
}

void RoundToDigits(TDecimal& d, int count)
{
    if (static_cast<int>(d.digits.size()) <= count)
        return;
    // A negative count means the value lies wholly below the last place kept, so it rounds to
    // zero. A count of 0 still rounds: 0.006 to 2 decimals has digits "6" and exponent -2, rounds
    // up from nothing to "1" and gives exponent -1, which is 0.01.
    if (count < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    // Only the first dropped digit decides; the digits hold the magnitude, so rounding up moves
    // away from zero.
    bool up = d.digits[count] >= '5';
    d.digits.resize(count);
    if (up)
        Increment(d);
    StripTrailingZeros(d);
}

void RoundToDecimals(TDecimal& d, int decimals)
{
    // Decimals are turned into a count of significant digits: 1.2345 (exponent 1) to 2 decimals
    // keeps 3 digits.
    RoundToDigits(d, d.exponent + decimals);
}

std::string IntegerDigits(const TDecimal& d)
{
    std::string text;
    // DigitAt pads with '0' past the stored digits, so "12" with exponent 4 gives "1200"; an
    // exponent of zero or below gives an empty string.
    for (int i = 0; i < d.exponent; ++i)
        text += d.DigitAt(i);
    return text;
}

std::string FractionDigits(const TDecimal& d, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += d.DigitAt(d.exponent + i);
    return text;
}

std::string UnsignedDigits(uint64_t value, int base)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, base);
    std::string text(buffer, result.ptr);
    for (char& c : text)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string ZeroPadded(std::string digits, int minimum)
{
    if (static_cast<int>(digits.size()) < minimum)
        digits.insert(0, minimum - digits.size(), '0');
    return digits;
}

std::string FixedText(double value, int decimals, bool grouped)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    TDecimal d = ToDecimal(value);
    RoundToDecimals(d, decimals);
    std::string integer = IntegerDigits(d);
    // Values below one show a single "0" before the point.
    if (integer.empty())
        integer = "0";
    std::string text = SignText(d) + (grouped ? Grouped(integer) : integer);
    if (decimals > 0) {
        text += DecimalSeparator();
        text += FractionDigits(d, decimals);
    }
    return text;
}

std::string GeneralText(double value, int precision)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    TDecimal d = ToDecimal(value);
    RoundToDigits(d, precision);
    if (d.IsZero())
        return "0";
    std::string text = SignText(d);
    int size = static_cast<int>(d.digits.size());
    // Scientific form is used when the integer part has more digits than the precision or the
    // value is below 0.0001. For example 1e-5 (exponent -4) gives "1E-5", while 0.0001 (exponent
    // -3) stays "0.0001".
    if (d.exponent > precision || d.exponent < -3) {
        text += d.digits[0];
        if (size > 1) {
            text += DecimalSeparator();
            text += d.digits.substr(1);
        }
        return text + "E" + IntToStr(d.exponent - 1);
    }
    std::string integer = IntegerDigits(d);
    text += integer.empty() ? "0" : integer;
    // Only the digits that remain after rounding are shown, so 2.50 prints as "2.5".
    if (size > d.exponent) {
        text += DecimalSeparator();
        text += FractionDigits(d, size - d.exponent);
    }
    return text;
}

std::string ExponentText(double value, int digits)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    // At least one significant digit is always shown.
    digits = std::max(digits, 1);
    TDecimal d = ToDecimal(value);
    RoundToDigits(d, digits);
    std::string text = SignText(d);
    text += d.DigitAt(0);
    if (digits > 1) {
        text += DecimalSeparator();
        for (int i = 1; i < digits; ++i)
            text += d.DigitAt(i);
    }
    // Zero gets exponent 0, so ExponentText(0, 3) gives "0.00E+000".
    int exponent = d.IsZero() ? 0 : d.exponent - 1;
    text += exponent < 0 ? "E-" : "E+";
    return text + ZeroPadded(UnsignedDigits(std::abs(exponent)), 3);
}

} // namespace plat::floattext

namespace plat {

// Fifteen significant digits in general form.
std::string FloatToStr(double value)
{
    return floattext::GeneralText(value, floattext::GeneralPrecision);
}

} // namespace plat
