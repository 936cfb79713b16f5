#include "NumberText.h"

#include <QLocale>
#include <QString>

#include <atomic>
#include <charconv>
#include <cmath>

namespace plat {

namespace {

std::atomic<char> decimalSeparator { '.' };
std::atomic<char> thousandSeparator { ',' };

char SeparatorFrom(const QString& text, char fallback)
{
    // A separator of any other length, or outside ASCII, keeps the current value. A space
    // character such as a non-breaking group space becomes ' '.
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

// Holds the process-wide decimal and thousands separators, and also writes integers and rounds
// floats. LoadUserSeparators fills the separators from the system locale. They are atomics loaded
// and stored with relaxed order, so each read sees a whole stored char without ordering any other
// memory.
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

std::string IntToStr(int64_t value)
{
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

int64_t Round(double value)
{
    constexpr double Limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(value) || value >= Limit || value < -Limit)
        throw EInvalidOp("Invalid floating point operation");
    double lower = std::floor(value);
    double rest = value - lower;
    // Ties go to the even neighbour: 2.5 has floor 2 and stays 2, 3.5 becomes 4, and -2.5 has
    // floor -3 (fmod -1) and becomes -2.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(lower, 2.0) != 0))
        lower += 1;
    return static_cast<int64_t>(lower);
}

} // namespace plat
