#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace plat {

// The failure raised when one of the system's own invariants is broken. Its text
// is "Assertion failure" followed by the source unit and line that detected it.
class EAssertionFailed : public std::logic_error {
public:
    EAssertionFailed(std::string_view unit, int line, std::string_view message = {});

    const std::string& Unit() const { return unit_; }
    int Line() const { return line_; }

private:
    std::string unit_;
    int line_;
};

[[noreturn]] void AssertionFailure(std::string_view unit, int line, std::string_view message = {});

// Raises the assertion failure of the given unit and line when the condition is false.
inline void Assert(bool condition, std::string_view unit, int line, std::string_view message = {})
{
    if (!condition)
        AssertionFailure(unit, line, message);
}

} // namespace plat
