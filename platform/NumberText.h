#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

// Number text of the whole system. Every number written to or read from a file or
// shown to the user goes through here, with the process-wide separators below; the
// C library's locale, streams and Qt's locale are never used for number text.
namespace plat {

// A format text that is malformed or does not match its arguments.
class EFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A float that cannot become an integer (not finite or beyond the 64-bit range).
class EInvalidOp : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The process-wide separators, '.' and ',' until changed.
char DecimalSeparator();
void SetDecimalSeparator(char separator);
char ThousandSeparator();
void SetThousandSeparator(char separator);

// Takes the separators of the user's locale; needs the application object.
void LoadUserSeparators();

// General text: up to 15 significant digits, fixed notation where it fits, else an
// exponent such as "1E20" or "1.5E-7". Not finite values give "NAN", "INF", "-INF".
// There is deliberately no float overload, so a single is written as the double it
// widens to: 0.1f gives "0.100000001490116".
std::string FloatToStr(double value);

// Pattern formatting: '0' digit, '#' optional digit, '.' decimal point, ',' anywhere
// for thousands separators, "E+00"/"E-0" exponents, quoted text and other characters
// as they stand, up to three sections "positive;negative;zero". Decimals round half
// away from zero.
std::string FormatFloat(std::string_view pattern, double value);

// One argument of Format. Integers, floats and texts are kept apart because each
// conversion accepts only its own kind.
class FormatArg {
public:
    enum class Kind { Integer, Float, Text };

    FormatArg(int value)
        : kind_(Kind::Integer)
        , integer_(value)
        , bits_(32)
    {
    }
    FormatArg(unsigned value)
        : kind_(Kind::Integer)
        , integer_(value)
        , bits_(32)
    {
    }
    FormatArg(int64_t value)
        : kind_(Kind::Integer)
        , integer_(value)
        , bits_(64)
    {
    }
    FormatArg(uint64_t value)
        : kind_(Kind::Integer)
        , integer_(static_cast<int64_t>(value))
        , bits_(64)
    {
    }
    FormatArg(double value)
        : kind_(Kind::Float)
        , float_(value)
    {
    }
    FormatArg(float value)
        : kind_(Kind::Float)
        , float_(value)
    {
    }
    FormatArg(const char* value)
        : kind_(Kind::Text)
        , text_(value ? value : "")
    {
    }
    FormatArg(const std::string& value)
        : kind_(Kind::Text)
        , text_(value)
    {
    }
    FormatArg(std::string_view value)
        : kind_(Kind::Text)
        , text_(value)
    {
    }

    Kind GetKind() const { return kind_; }
    int64_t Integer() const { return integer_; }
    // 32 or 64: how many bits "%x" and "%u" show of a negative integer.
    int Bits() const { return bits_; }
    double Float() const { return float_; }
    std::string_view Text() const { return text_; }

private:
    Kind kind_;
    int64_t integer_ = 0;
    int bits_ = 0;
    double float_ = 0;
    std::string_view text_;
};

// Formats "%[index:][-][width][.precision]type" items, '*' taking width or precision
// from the arguments, "%%" a percent sign. Types: d (integer; precision = minimum
// digits), u, x (upper-case hex; precision = minimum digits), s (text; precision =
// maximum length), f (fixed, 2 decimals unless given), n (as f with thousands
// separators), e (exponent "-d.ddE+ddd", 15 digits unless given), g (general).
// Integers are not accepted by the float types nor floats by the integer types.
// Throws EFormatError on a malformed format or a missing or mismatched argument.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);

std::string IntToStr(int64_t value);

// Strict decimal integers: optional sign and digits only. On failure the value is
// left unchanged.
bool TryStrToInt(std::string_view text, int32_t& value);
bool TryStrToInt64(std::string_view text, int64_t& value);

// Strict decimal floats: optional sign, digits with at most one DecimalSeparator(),
// optional exponent. Leading and trailing spaces are skipped, as the number parsing
// of the system has always done; tabs and other junk fail. Values beyond the type's
// range fail; values too small for it become zero. On failure the value is left
// unchanged.
bool TryStrToFloat(std::string_view text, double& value);
bool TryStrToFloat(std::string_view text, float& value);

// Rounds to the nearest integer, ties to even, whatever the rounding mode. Throws
// EInvalidOp for values that are not finite or beyond the 64-bit range.
int64_t Round(double value);

} // namespace plat
