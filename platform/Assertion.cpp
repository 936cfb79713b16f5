#include "Assertion.h"

namespace plat {

// "Assertion failure (Unit, line N)", with the message after the words when one is given.
static std::string AssertionText(std::string_view unit, int line, std::string_view message)
{
    std::string text = "Assertion failure";
    if (!message.empty()) {
        text += ": ";
        text += message;
    }
    text += " (";
    text += unit;
    text += ", line ";
    text += std::to_string(line);
    text += ")";
    return text;
}

EAssertionFailed::EAssertionFailed(std::string_view unit, int line, std::string_view message)
    : std::logic_error(AssertionText(unit, line, message))
    , unit_(unit)
    , line_(line)
{
}

void AssertionFailure(std::string_view unit, int line, std::string_view message)
{
    throw EAssertionFailed(unit, line, message);
}

} // namespace plat
