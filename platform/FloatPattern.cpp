/*
 * FormatFloat splits a pattern at unquoted semicolons into positive, negative and zero sections,
 * picks one by the value's sign and formats the magnitude with it. AnalysePattern first walks the
 * section to count placeholders, the decimal point, grouping and exponent digits. PatternNumber
 * then rounds the value to exactly those digits. TPatternWriter walks the same section a second
 * time, copying literal and quoted text and putting digits, separators and the exponent where the
 * placeholders stand. A minus sign is added outside the section unless the negative section itself
 * was used.
 */
#include "FloatText.h"
#include "NumberText.h"

#include <cmath>
#include <string>
#include <vector>

// FormatFloat's patterns: sections, placeholders, exponents and quoted text.
namespace plat {

using namespace floattext;

namespace {

bool IsQuote(char c)
{
    return c == '\'' || c == '"';
}

// The index just past the quoted text that starts at `start`.
size_t SkipQuoted(std::string_view text, size_t start)
{
    // The search is for the same quote character that opened, so a ' inside "..." is literal; with
    // no closing quote the quoted text runs to the end of the text.
    size_t close = text.find(text[start], start + 1);
    return close == std::string_view::npos ? text.size() : close + 1;
}

bool IsExponentAt(std::string_view text, size_t i)
{
    // E or e counts as an exponent only when a sign follows at once; a bare E is literal text.
    return (text[i] == 'E' || text[i] == 'e') && i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-');
}

std::vector<std::string_view> SplitSections(std::string_view pattern)
{
    std::vector<std::string_view> sections;
    size_t start = 0;
    for (size_t i = 0; i < pattern.size();) {
        if (IsQuote(pattern[i])) {
            i = SkipQuoted(pattern, i);
            continue;
        }
        // Only the first two semicolons split, so a later one stays inside the zero section as
        // literal text: "0;(0);nil;x" gives "0", "(0)" and "nil;x".
        if (pattern[i] == ';' && sections.size() < 2) {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
        ++i;
    }
    // The remainder always becomes a section, so there are one to three; a trailing semicolon
    // yields an empty last section.
    sections.push_back(pattern.substr(start));
    return sections;
}

// What one section of a pattern asks for.
struct TPatternLayout {
    int integerPlaces = 0;
    int minIntegerDigits = 0;
    int decimalPlaces = 0;
    int minDecimals = 0;
    bool grouped = false;
    bool scientific = false;
    int exponentDigits = 0;
};

TPatternLayout AnalysePattern(std::string_view section)
{
    TPatternLayout layout;
    bool afterPoint = false;
    // Index, among the integer placeholders, of the first '0'. For "#,#00.0#" it is 2 of 4, so
    // minIntegerDigits is 2, decimalPlaces 2 and minDecimals 1.
    int firstForcedInteger = -1;
    for (size_t i = 0; i < section.size();) {
        char c = section[i];
        if (IsQuote(c)) {
            i = SkipQuoted(section, i);
            continue;
        }
        // After the exponent only '0's count, as exponent digits, and at most four of them; a '#'
        // or '.' there does not change the layout.
        if (layout.scientific) {
            if (c == '0' && layout.exponentDigits < 4)
                ++layout.exponentDigits;
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                ++layout.decimalPlaces;
                if (c == '0')
                    layout.minDecimals = layout.decimalPlaces;
            } else {
                if (c == '0' && firstForcedInteger < 0)
                    firstForcedInteger = layout.integerPlaces;
                ++layout.integerPlaces;
            }
        } else if (c == '.') {
            afterPoint = true;
        } else if (c == ',') {
            layout.grouped = true;
        } else if (IsExponentAt(section, i)) {
            layout.scientific = true;
            // Steps over the exponent's sign as well as the E.
            ++i;
        }
        ++i;
    }
    // With no '0' before the point nothing is forced, so "#.##" on 0.5 shows ".5" with no integer
    // digit.
    if (firstForcedInteger >= 0)
        layout.minIntegerDigits = layout.integerPlaces - firstForcedInteger;
    return layout;
}

// The digits a section shows of a non-negative value.
struct TPatternNumber {
    std::string integer;
    std::string fraction;
    int exponent = 0;
    bool zero = true;
};

TPatternNumber PatternNumber(const TPatternLayout& layout, double magnitude)
{
    TPatternNumber number;
    TDecimal d = ToDecimal(magnitude);
    if (layout.scientific) {
        // Scientific patterns keep at least one integer digit. The value is rounded to that many
        // digits plus the decimals, then the point is moved so exactly those digits precede it.
        // For "0.00E+00" on 1234.5: 3 digits give "123" with exponent 4, so number.exponent is 3
        // and the text is "1.23E+03".
        int integerDigits = std::max(layout.integerPlaces, 1);
        RoundToDigits(d, integerDigits + layout.decimalPlaces);
        number.exponent = d.IsZero() ? 0 : d.exponent - integerDigits;
        d.exponent = d.IsZero() ? 0 : integerDigits;
    } else {
        // Fixed patterns round at the last decimal placeholder instead.
        RoundToDecimals(d, layout.decimalPlaces);
    }
    // Zero is judged after rounding, so 0.004 under "0.00" counts as zero: it takes the zero
    // section and gets no minus sign.
    number.zero = d.IsZero();
    number.integer = ZeroPadded(IntegerDigits(d), layout.minIntegerDigits);
    number.fraction = FractionDigits(d, layout.decimalPlaces);
    // Trailing zeros are dropped only down to the last forced decimal: "0.0##" on 2.5 gives
    // fraction "5", and on 2 gives "0".
    while (static_cast<int>(number.fraction.size()) > layout.minDecimals && number.fraction.back() == '0')
        number.fraction.pop_back();
    return number;
}

// Writes a section with the number's digits in place of its placeholders.
class TPatternWriter {
public:
    // Keeps references, so the layout and number must outlive the writer; FormatSection uses all
    // three within one statement.
    TPatternWriter(const TPatternLayout& layout, const TPatternNumber& number)
        : layout_(layout)
        , number_(number)
    {
    }

    std::string Write(std::string_view section)
    {
        for (size_t i = 0; i < section.size();) {
            char c = section[i];
            if (IsQuote(c)) {
                size_t end = SkipQuoted(section, i);
                // Copies the text between the quotes without the quotes. A lone quote at the very
                // end gives end - i of 1, which the max turns into an empty copy instead of an
                // unsigned underflow.
                text_ += section.substr(i + 1, std::max<size_t>(end - i, 2) - 2);
                i = end;
                continue;
            }
            i = WriteItem(section, i);
        }
        return text_;
    }

private:
    // Writes the item at `i` and returns the index after it.
    size_t WriteItem(std::string_view section, size_t i)
    {
        char c = section[i];
        // Once the exponent is written, and for every character that is not a placeholder, point,
        // comma or exponent, the character is copied as it stands. A comma writes nothing itself,
        // because grouping is done as digits are written.
        if (exponentDone_ || !(c == '0' || c == '#' || c == '.' || c == ',' || IsExponentAt(section, i))) {
            text_ += c;
            return i + 1;
        }
        if (c == '0' || c == '#')
            WritePlaceholder();
        else if (c == '.')
            WritePoint();
        else if (c != ',')
            return WriteExponent(section, i);
        return i + 1;
    }

    void WritePlaceholder()
    {
        if (afterPoint_) {
            if (fractionIndex_ < static_cast<int>(number_.fraction.size()))
                text_ += number_.fraction[fractionIndex_];
            ++fractionIndex_;
            return;
        }
        // Positions count integer placeholders from the right: of three, the first has position 2
        // and the last 0.
        int position = layout_.integerPlaces - 1 - integerIndex_++;
        // For "00" on 12345 the first placeholder (position 1) writes "1234", and the second
        // writes "5".
        if (integerIndex_ == 1)
            WriteIntegerDigits(position);
        else
            WriteIntegerDigit(position);
    }

    // The first placeholder also writes every digit that has no placeholder of its own.
    void WriteIntegerDigits(int fromPosition)
    {
        for (int p = static_cast<int>(number_.integer.size()) - 1; p > fromPosition; --p)
            WriteIntegerDigit(p);
        WriteIntegerDigit(fromPosition);
    }

    void WriteIntegerDigit(int position)
    {
        int size = static_cast<int>(number_.integer.size());
        // Positions beyond the number's digits write nothing, which is how '#' drops leading
        // zeros; '0' places still show because ZeroPadded already padded the integer to
        // minIntegerDigits.
        if (position >= size)
            return;
        text_ += number_.integer[size - 1 - position];
        // A separator follows the digit at each position that is a multiple of 3, so it lands
        // before the next lower group of three; a zero separator turns grouping off.
        if (layout_.grouped && position > 0 && position % 3 == 0 && ThousandSeparator() != 0)
            text_ += ThousandSeparator();
    }

    void WritePoint()
    {
        // Only the first point counts; later ones write nothing.
        if (afterPoint_)
            return;
        // With no integer placeholders the point writes the integer digits itself, so ".00" on
        // 12.5 gives "12.50".
        if (layout_.integerPlaces == 0)
            WriteIntegerDigits(0);
        afterPoint_ = true;
        // The separator appears only when fraction digits are left after trimming, so "0.##" on 3
        // gives "3".
        if (!number_.fraction.empty())
            text_ += DecimalSeparator();
    }

    size_t WriteExponent(std::string_view section, size_t i)
    {
        // IsExponentAt has already checked that a sign follows the E.
        bool signAlways = section[i + 1] == '+';
        text_ += section[i];
        if (number_.exponent < 0)
            text_ += '-';
        else if (signAlways)
            text_ += '+';
        // Pads to the '0's counted after the sign; with none, as in "E+", the exponent shows only
        // the digits it needs.
        text_ += ZeroPadded(UnsignedDigits(std::abs(number_.exponent)), layout_.exponentDigits);
        i += 2;
        // Skips the same up to four zeros that AnalysePattern counted as exponent digits.
        for (int n = 0; n < 4 && i < section.size() && section[i] == '0'; ++n)
            ++i;
        afterPoint_ = true;
        exponentDone_ = true;
        return i;
    }

    const TPatternLayout& layout_;
    const TPatternNumber& number_;
    std::string text_;
    // How many integer placeholders have been written so far; only the first one writes the digits
    // that have no place of their own.
    int integerIndex_ = 0;
    int fractionIndex_ = 0;
    bool afterPoint_ = false;
    bool exponentDone_ = false;
};

struct TSectionText {
    std::string text;
    bool zero;
};

// Returns the section's text and whether the value rounded to zero under it.
TSectionText FormatSection(std::string_view section, double magnitude)
{
    TPatternLayout layout = AnalysePattern(section);
    TPatternNumber number = PatternNumber(layout, magnitude);
    return { TPatternWriter(layout, number).Write(section), number.zero };
}

} // namespace

std::string FormatFloat(std::string_view pattern, double value)
{
    // An empty pattern, NaN and infinities fall back to the general text.
    if (pattern.empty() || !std::isfinite(value))
        return FloatToStr(value);
    std::vector<std::string_view> sections = SplitSections(pattern);
    bool negative = value < 0;
    // An empty negative section, as in "0;;nil", means the positive section with a leading minus.
    bool ownNegativeSection = negative && sections.size() > 1 && !sections[1].empty();
    TSectionText result = FormatSection(ownNegativeSection ? sections[1] : sections[0], std::fabs(value));
    // A non-empty zero section replaces any result that rounds to zero, for either sign:
    // "0.0;-0.0;nil" on -0.01 gives "nil".
    if (result.zero && sections.size() > 2 && !sections[2].empty())
        return FormatSection(sections[2], 0).text;
    // The minus is added only when the rounded value is not zero, so -0.001 under "0.00" gives
    // "0.00".
    if (negative && !ownNegativeSection && !result.zero)
        return "-" + result.text;
    return result.text;
}

} // namespace plat
