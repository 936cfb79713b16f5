/*
 * TFormatter walks the format once, copying plain text and turning "%%" into "%". Each other item
 * is read as an optional index with ':', a '-' for left alignment, a width, a '.' precision and a
 * type letter. Arguments are used in order from next_; an index moves that cursor, and later items
 * continue from it. Fail throws EFormatError on any malformed item, a missing argument or an
 * argument of the wrong kind.
 */
#include "FloatText.h"
#include "NumberText.h"

#include <algorithm>
#include <optional>
#include <string>

// Format's "%" items over typed arguments.
namespace plat {

using namespace floattext;

namespace {

// Widths and precisions beyond this are taken as a broken format rather than as a
// request for a huge text.
constexpr int MaxFormatCount = 4096;

class TFormatter {
public:
    // Keeps a pointer into the initializer list, which lives only until the end of the full
    // expression; Format builds and runs the formatter in that one expression.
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

    // Gives '\0' at the end, so every digit and character test after it fails.
    char Peek() const { return pos_ < format_.size() ? format_[pos_] : '\0'; }

    const FormatArg& NextArg()
    {
        // Too few arguments for the items is an error, not an empty item.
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
            // A '*' takes an integer argument from 0 to MaxFormatCount.
            if (arg.GetKind() != FormatArg::Kind::Integer || arg.Integer() < 0 || arg.Integer() > MaxFormatCount)
                Fail();
            return static_cast<int>(arg.Integer());
        }
        if (Peek() < '0' || Peek() > '9')
            return std::nullopt;
        int count = 0;
        while (Peek() >= '0' && Peek() <= '9') {
            count = count * 10 + (format_[pos_++] - '0');
            // Checked on each digit, so a long digit run fails before the int can overflow.
            if (count > MaxFormatCount)
                Fail();
        }
        return count;
    }

    void WriteItem()
    {
        std::optional<int> count = ParseCount();
        // "%2:d" sets the cursor to argument 2. A bad index is caught only when NextArg reads it.
        if (Peek() == ':') {
            ++pos_;
            if (!count)
                Fail();
            next_ = static_cast<size_t>(*count);
            count.reset();
        }
        bool leftAligned = false;
        // A '-' is looked for only when no width has been read yet.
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
            // A '.' with no digits after it means a precision of 0.
            precision = ParseCount().value_or(0);
        }
        // A format that ends right after the '%' or its modifiers is an error.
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
        // OR-ing with 0x20 folds ASCII capitals to lower case, so "%D" and "%d" are the same.
        switch (type | 0x20) {
        case 'd':
            // For integers the precision is a minimum digit count that excludes the sign: "%.3d"
            // on -5 gives "-005".
            return SignedText(Integer(arg), precision);
        case 'u':
            return ZeroPadded(UnsignedDigits(Unsigned(arg)), precision);
        case 'x':
            return ZeroPadded(UnsignedDigits(Unsigned(arg), 16), precision);
        case 'f':
            // Fixed and grouped numbers default to 2 decimals.
            return FixedText(Float(arg), precision < 0 ? 2 : precision, false);
        case 'n':
            return FixedText(Float(arg), precision < 0 ? 2 : precision, true);
        case 'e':
            return ExponentText(Float(arg), precision < 0 ? GeneralPrecision : precision);
        case 'g':
            // A precision of 0 is raised to 1 significant digit.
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
        // A 32-bit argument is read as its own unsigned width: -1 gives FFFFFFFF rather than
        // sixteen Fs.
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
        // Backs up over UTF-8 continuation bytes (10xxxxxx), so the cut falls just before a lead
        // byte; text[length] is the first byte that would be dropped.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
        return std::string(text.substr(0, length));
    }

    static std::string SignedText(int64_t value, int precision)
    {
        // The negation is done in unsigned arithmetic, so the most negative int64 gives 2^63
        // without overflow.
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

} // namespace

std::string Format(std::string_view format, std::initializer_list<FormatArg> args)
{
    return TFormatter(format, args).Run();
}

} // namespace plat
