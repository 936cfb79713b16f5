#include "NumberText.h"

#include <QLocale>
#include <QString>

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace plat {

namespace {

std::atomic<char> decimalSeparator{'.'};
std::atomic<char> thousandSeparator{','};

constexpr int GeneralPrecision = 15;
// Widths and precisions beyond this are taken as a broken format rather than as a
// request for a huge text.
constexpr int MaxFormatCount = 4096;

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

void StripTrailingZeros(TDecimal& d)
{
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
    std::from_chars(text.data(), text.data() + text.size(), exponent);
    return exponent;
}

// The digits of a finite binary value, correct to 41 places: more than any text asks
// for, and enough to tell an exact tie from a value just beside it.
TDecimal ToDecimal(double value)
{
    TDecimal d;
    d.negative = std::signbit(value);
    if (value == 0)
        return d;
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 40);
    std::string_view text(buffer, result.ptr - buffer); // "d.ddd...e+xx"
    size_t e = text.find('e');
    d.digits.assign(1, text[0]);
    d.digits.append(text.substr(2, e - 2));
    d.exponent = ParseExponent(text.substr(e + 1)) + 1;
    StripTrailingZeros(d);
    return d;
}

void Increment(TDecimal& d)
{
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

// Keeps `count` significant digits, rounding half away from zero.
void RoundToDigits(TDecimal& d, int count)
{
    if (static_cast<int>(d.digits.size()) <= count)
        return;
    if (count < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    bool up = d.digits[count] >= '5';
    d.digits.resize(count);
    if (up)
        Increment(d);
    StripTrailingZeros(d);
}

void RoundToDecimals(TDecimal& d, int decimals)
{
    RoundToDigits(d, d.exponent + decimals);
}

std::string IntegerDigits(const TDecimal& d)
{
    std::string text;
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

std::string Grouped(std::string_view digits)
{
    char separator = ThousandSeparator();
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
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

std::string UnsignedDigits(uint64_t value, int base = 10)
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

// "-ddd.ddd" with the given number of decimals, thousands separators when asked.
std::string FixedText(double value, int decimals, bool grouped)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    TDecimal d = ToDecimal(value);
    RoundToDecimals(d, decimals);
    std::string integer = IntegerDigits(d);
    if (integer.empty())
        integer = "0";
    std::string text = SignText(d) + (grouped ? Grouped(integer) : integer);
    if (decimals > 0) {
        text += DecimalSeparator();
        text += FractionDigits(d, decimals);
    }
    return text;
}

// The shortest text of up to `precision` significant digits: fixed where the value
// has no more integer digits than that and is not below 0.0001, else "d.dddE-x".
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
    if (size > d.exponent) {
        text += DecimalSeparator();
        text += FractionDigits(d, size - d.exponent);
    }
    return text;
}

// "-d.ddddE+ddd" with `digits` significant digits.
std::string ExponentText(double value, int digits)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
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
    int exponent = d.IsZero() ? 0 : d.exponent - 1;
    text += exponent < 0 ? "E-" : "E+";
    return text + ZeroPadded(UnsignedDigits(std::abs(exponent)), 3);
}

// ---- FormatFloat ---------------------------------------------------------------

bool IsQuote(char c)
{
    return c == '\'' || c == '"';
}

// The index just past the quoted text that starts at `start`.
size_t SkipQuoted(std::string_view text, size_t start)
{
    size_t close = text.find(text[start], start + 1);
    return close == std::string_view::npos ? text.size() : close + 1;
}

bool IsExponentAt(std::string_view text, size_t i)
{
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
        if (pattern[i] == ';' && sections.size() < 2) {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
        ++i;
    }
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
    int firstForcedInteger = -1;
    for (size_t i = 0; i < section.size();) {
        char c = section[i];
        if (IsQuote(c)) {
            i = SkipQuoted(section, i);
            continue;
        }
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
            ++i;
        }
        ++i;
    }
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
        int integerDigits = std::max(layout.integerPlaces, 1);
        RoundToDigits(d, integerDigits + layout.decimalPlaces);
        number.exponent = d.IsZero() ? 0 : d.exponent - integerDigits;
        d.exponent = d.IsZero() ? 0 : integerDigits;
    } else {
        RoundToDecimals(d, layout.decimalPlaces);
    }
    number.zero = d.IsZero();
    number.integer = ZeroPadded(IntegerDigits(d), layout.minIntegerDigits);
    number.fraction = FractionDigits(d, layout.decimalPlaces);
    while (static_cast<int>(number.fraction.size()) > layout.minDecimals && number.fraction.back() == '0')
        number.fraction.pop_back();
    return number;
}

// Writes a section with the number's digits in place of its placeholders.
class TPatternWriter {
public:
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
        int position = layout_.integerPlaces - 1 - integerIndex_++;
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
        if (position >= size)
            return;
        text_ += number_.integer[size - 1 - position];
        if (layout_.grouped && position > 0 && position % 3 == 0 && ThousandSeparator() != 0)
            text_ += ThousandSeparator();
    }

    void WritePoint()
    {
        if (afterPoint_)
            return;
        if (layout_.integerPlaces == 0)
            WriteIntegerDigits(0);
        afterPoint_ = true;
        if (!number_.fraction.empty())
            text_ += DecimalSeparator();
    }

    size_t WriteExponent(std::string_view section, size_t i)
    {
        bool signAlways = section[i + 1] == '+';
        text_ += section[i];
        if (number_.exponent < 0)
            text_ += '-';
        else if (signAlways)
            text_ += '+';
        text_ += ZeroPadded(UnsignedDigits(std::abs(number_.exponent)), layout_.exponentDigits);
        i += 2;
        for (int n = 0; n < 4 && i < section.size() && section[i] == '0'; ++n)
            ++i;
        afterPoint_ = true;
        exponentDone_ = true;
        return i;
    }

    const TPatternLayout& layout_;
    const TPatternNumber& number_;
    std::string text_;
    int integerIndex_ = 0;
    int fractionIndex_ = 0;
    bool afterPoint_ = false;
    bool exponentDone_ = false;
};

struct TSectionText {
    std::string text;
    bool zero;
};

TSectionText FormatSection(std::string_view section, double magnitude)
{
    TPatternLayout layout = AnalysePattern(section);
    TPatternNumber number = PatternNumber(layout, magnitude);
    return {TPatternWriter(layout, number).Write(section), number.zero};
}

// ---- Format --------------------------------------------------------------------

class TFormatter {
public:
    TFormatter(std::string_view format, std::initializer_list<FormatArg> args)
        : format_(format)
        , args_(args.begin())
        , count_(args.size())
    {
    }

    std::string Run()
    {
        while (pos_ < format_.size()) {
            char c = format_[pos_++];
            if (c != '%')
                text_ += c;
            else if (Peek() == '%')
                text_ += format_[pos_++];
            else
                WriteItem();
        }
        return text_;
    }

private:
    [[noreturn]] void Fail() const
    {
        throw EFormatError("Format '" + std::string(format_) + "' invalid or incompatible with argument");
    }

    char Peek() const { return pos_ < format_.size() ? format_[pos_] : '\0'; }

    const FormatArg& NextArg()
    {
        if (next_ >= count_)
            Fail();
        return args_[next_++];
    }

    // A run of digits or '*' (taken from the arguments); nothing when neither is there.
    std::optional<int> ParseCount()
    {
        if (Peek() == '*') {
            ++pos_;
            const FormatArg& arg = NextArg();
            if (arg.GetKind() != FormatArg::Kind::Integer || arg.Integer() < 0 || arg.Integer() > MaxFormatCount)
                Fail();
            return static_cast<int>(arg.Integer());
        }
        if (Peek() < '0' || Peek() > '9')
            return std::nullopt;
        int count = 0;
        while (Peek() >= '0' && Peek() <= '9') {
            count = count * 10 + (format_[pos_++] - '0');
            if (count > MaxFormatCount)
                Fail();
        }
        return count;
    }

    void WriteItem()
    {
        std::optional<int> count = ParseCount();
        if (Peek() == ':') {
            ++pos_;
            if (!count)
                Fail();
            next_ = static_cast<size_t>(*count);
            count.reset();
        }
        bool leftAligned = false;
        if (!count && Peek() == '-') {
            ++pos_;
            leftAligned = true;
        }
        if (!count)
            count = ParseCount();
        int width = count.value_or(0);
        int precision = -1;
        if (Peek() == '.') {
            ++pos_;
            precision = ParseCount().value_or(0);
        }
        if (pos_ >= format_.size())
            Fail();
        char type = format_[pos_++];
        std::string item = Convert(type, NextArg(), precision);
        if (static_cast<int>(item.size()) < width)
            item.insert(leftAligned ? item.size() : 0, width - item.size(), ' ');
        text_ += item;
    }

    std::string Convert(char type, const FormatArg& arg, int precision) const
    {
        switch (type | 0x20) {
        case 'd':
            return SignedText(Integer(arg), precision);
        case 'u':
            return ZeroPadded(UnsignedDigits(Unsigned(arg)), precision);
        case 'x':
            return ZeroPadded(UnsignedDigits(Unsigned(arg), 16), precision);
        case 'f':
            return FixedText(Float(arg), precision < 0 ? 2 : precision, false);
        case 'n':
            return FixedText(Float(arg), precision < 0 ? 2 : precision, true);
        case 'e':
            return ExponentText(Float(arg), precision < 0 ? GeneralPrecision : precision);
        case 'g':
            return GeneralText(Float(arg), precision < 0 ? GeneralPrecision : std::max(precision, 1));
        case 's':
            return Text(arg, precision);
        default:
            Fail();
        }
    }

    int64_t Integer(const FormatArg& arg) const
    {
        if (arg.GetKind() != FormatArg::Kind::Integer)
            Fail();
        return arg.Integer();
    }

    uint64_t Unsigned(const FormatArg& arg) const
    {
        uint64_t value = static_cast<uint64_t>(Integer(arg));
        return arg.Bits() == 32 ? static_cast<uint32_t>(value) : value;
    }

    double Float(const FormatArg& arg) const
    {
        if (arg.GetKind() != FormatArg::Kind::Float)
            Fail();
        return arg.Float();
    }

    std::string Text(const FormatArg& arg, int precision) const
    {
        if (arg.GetKind() != FormatArg::Kind::Text)
            Fail();
        std::string_view text = arg.Text();
        if (precision < 0 || static_cast<size_t>(precision) >= text.size())
            return std::string(text);
        // Never cut a multi-byte character in two.
        size_t length = static_cast<size_t>(precision);
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
        return std::string(text.substr(0, length));
    }

    static std::string SignedText(int64_t value, int precision)
    {
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        return (value < 0 ? "-" : "") + ZeroPadded(UnsignedDigits(magnitude), precision);
    }

    std::string_view format_;
    const FormatArg* args_;
    size_t count_;
    size_t next_ = 0;
    size_t pos_ = 0;
    std::string text_;
};

// ---- Parsing -------------------------------------------------------------------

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

template <typename T>
bool TryStrToFloatOf(std::string_view text, T& value)
{
    std::optional<TNumberForm> form = CheckNumberForm(TrimSpaces(text));
    if (!form)
        return false;
    T result{};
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

char SeparatorFrom(const QString& text, char fallback)
{
    if (text.size() != 1)
        return fallback;
    QChar c = text[0];
    if (c.isSpace())
        return ' ';
    if (c.unicode() < 0x80 && c.isPrint())
        return static_cast<char>(c.unicode());
    return fallback;
}

} // namespace

char DecimalSeparator()
{
    return decimalSeparator.load(std::memory_order_relaxed);
}

void SetDecimalSeparator(char separator)
{
    decimalSeparator.store(separator, std::memory_order_relaxed);
}

char ThousandSeparator()
{
    return thousandSeparator.load(std::memory_order_relaxed);
}

void SetThousandSeparator(char separator)
{
    thousandSeparator.store(separator, std::memory_order_relaxed);
}

void LoadUserSeparators()
{
    QLocale locale = QLocale::system();
    SetDecimalSeparator(SeparatorFrom(locale.decimalPoint(), DecimalSeparator()));
    SetThousandSeparator(SeparatorFrom(locale.groupSeparator(), ThousandSeparator()));
}

std::string FloatToStr(double value)
{
    return GeneralText(value, GeneralPrecision);
}

std::string FormatFloat(std::string_view pattern, double value)
{
    if (pattern.empty() || !std::isfinite(value))
        return FloatToStr(value);
    std::vector<std::string_view> sections = SplitSections(pattern);
    bool negative = value < 0;
    bool ownNegativeSection = negative && sections.size() > 1 && !sections[1].empty();
    TSectionText result = FormatSection(ownNegativeSection ? sections[1] : sections[0], std::fabs(value));
    if (result.zero && sections.size() > 2 && !sections[2].empty())
        return FormatSection(sections[2], 0).text;
    if (negative && !ownNegativeSection && !result.zero)
        return "-" + result.text;
    return result.text;
}

std::string Format(std::string_view format, std::initializer_list<FormatArg> args)
{
    return TFormatter(format, args).Run();
}

std::string IntToStr(int64_t value)
{
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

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

int64_t Round(double value)
{
    constexpr double Limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(value) || value >= Limit || value < -Limit)
        throw EInvalidOp("Invalid floating point operation");
    double lower = std::floor(value);
    double rest = value - lower;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(lower, 2.0) != 0))
        lower += 1;
    return static_cast<int64_t>(lower);
}

} // namespace plat
