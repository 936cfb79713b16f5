#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reading the mark command text that a slab keeps and its Marq job file repeats:
// commands between "<" and ">", parameters between "[" and "]", and a part between
// "(" and ")" that is recognised and ignored. Tessora draws the marks from it and
// Dravik reads the mark positions out of its parameters; both read the parameters
// through TMarkParams.

struct TMarkCmdParts {
    std::string Paren;
    std::string Square;
    std::string Angle;
    // Set each time an angle part closes: true when the angle text collected so far
    // is not empty.
    bool HasAngle = false;
};

// One scan with a nesting depth per part: inside a part, its own opening bracket is
// copied and nests, its closing bracket at depth 0 ends the part, and every other
// character (brackets of the other kinds included) is copied. Characters outside
// every part are dropped; several parts of one kind are joined.
TMarkCmdParts SplitMarkCmdText(std::string_view Text);

// The parameter text as name=value lines: every blank (and every line break) ends a
// line, so a value holds no blank. Names match regardless of letter case; the first
// line with the name wins.
class TMarkParams {
public:
    TMarkParams() = default;
    explicit TMarkParams(std::string_view Text);
    // Lines cut otherwise (the text command cuts at blanks outside quotes).
    explicit TMarkParams(std::vector<std::string> Lines)
        : FLines(std::move(Lines))
    {
    }

    bool Has(std::string_view Name) const;
    // The text after the first "=" of the name's line; empty when there is none.
    std::string_view Value(std::string_view Name) const;
    // The value when it is a valid integer or number ('.' decimals); otherwise the
    // target keeps its value (its default) and the result is false.
    bool ReadInt(std::string_view Name, int32_t& Value) const;
    bool ReadFloat(std::string_view Name, float& Value) const;

    const std::vector<std::string>& Lines() const { return FLines; }

private:
    int IndexOfName(std::string_view Name) const;

    std::vector<std::string> FLines;
};

// A position list ("0,,100.00,,250.00") as lines: commas and line breaks end a line,
// empty lines are kept (a break at the very end adds none).
std::vector<std::string> SplitMarkPositions(std::string_view Value);
