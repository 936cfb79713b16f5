#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

// Strict parsing of decimal integers and floats.
namespace plat {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view TrimSpaces(std::string_view text)
{
    size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Copies the digits at `i` to `out`; returns how many there were.
size_t TakeDigits(std::string_view text, size_t& i, std::string& out)
{
    size_t start = i;
    while (i < text.size() && IsDigit(text[i]))
        out += text[i++];
    return i - start;
}

// The decimal exponent of the text's exponent part, held within +-1e9 so that any
// length of digits can be taken.
int64_t ClampedExponent(std::string_view digits, bool negative)
{
    int64_t exponent = 0;
    for (char c : digits)
        exponent = std::min<int64_t>(exponent * 10 + (c - '0'), 1000000000);
    return negative ? -exponent : exponent;
}

// Checks the number's form and rewrites it with '.' for the conversion; also tells
// whether the value lies below 1 in magnitude, which marks an out-of-range result as
// an underflow rather than an overflow.
struct TNumberForm {
    std::string text;
    bool negative = false;
    bool belowOne = false;
};

std::optional<TNumberForm> CheckNumberForm(std::string_view text)
{
    TNumberForm form;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        form.negative = text[i] == '-';
        if (form.negative)
            form.text += '-';
        ++i;
    }
    std::string mantissa;
    size_t integerDigits = TakeDigits(text, i, mantissa);
    size_t fractionDigits = 0;
    if (i < text.size() && text[i] == DecimalSeparator()) {
        ++i;
        mantissa += '.';
        fractionDigits = TakeDigits(text, i, mantissa);
    }
    if (integerDigits + fractionDigits == 0)
        return std::nullopt;
    form.text += mantissa;
    std::string exponentDigits;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        if (TakeDigits(text, i, exponentDigits) == 0)
            return std::nullopt;
        form.text += negativeExponent ? "e-" : "e";
        form.text += exponentDigits;
    }
    if (i != text.size())
        return std::nullopt;
    // The power of ten of the first significant digit, plus one.
    size_t first = mantissa.find_first_not_of("0.");
    int64_t magnitude = first == std::string::npos ? 0
        : first < integerDigits                    ? static_cast<int64_t>(integerDigits - first)
                                                   : -static_cast<int64_t>(first - integerDigits - 1);
    form.belowOne = magnitude + ClampedExponent(exponentDigits, negativeExponent) <= 0;
    return form;
}

template <typename T> bool TryStrToFloatOf(std::string_view text, T& value)
{
    std::optional<TNumberForm> form = CheckNumberForm(TrimSpaces(text));
    if (!form)
        return false;
    T result {};
    const char* end = form->text.data() + form->text.size();
    auto [ptr, error] = std::from_chars(form->text.data(), end, result, std::chars_format::general);
    if (ptr != end)
        return false;
    if (error == std::errc::result_out_of_range) {
        // A huge exponent on a value below one, or a tiny value: it underflows to zero.
        if (!form->belowOne)
            return false;
        result = form->negative ? -T(0) : T(0);
    } else if (error != std::errc() || !std::isfinite(result)) {
        return false;
    }
    value = result;
    return true;
}

} // namespace

bool TryStrToInt64(std::string_view text, int64_t& value)
{
    bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    if (text.empty() || !IsDigit(text[0]))
        return false;
    uint64_t magnitude = 0;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, magnitude);
    if (error != std::errc() || ptr != end)
        return false;
    uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    if (magnitude > limit)
        return false;
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool TryStrToInt(std::string_view text, int32_t& value)
{
    int64_t wide = 0;
    if (!TryStrToInt64(text, wide))
        return false;
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(wide);
    return true;
}

bool TryStrToFloat(std::string_view text, double& value)
{
    return TryStrToFloatOf(text, value);
}

bool TryStrToFloat(std::string_view text, float& value)
{
    return TryStrToFloatOf(text, value);
}

} // namespace plat
