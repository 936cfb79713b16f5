/*
 * Splits mark command text into its bracketed parts in a single character scan. It also reads
 * parameter text as name=value lines and searches those lines linearly by name on each lookup.
 * Value, ReadInt and ReadFloat all find their line through IndexOfName.
 */
#include "MarkCmdText.h"

#include "FileText.h"
#include "NeutralFloat.h"
#include "NumberText.h"

#include <algorithm>

namespace {

enum class TPart { Outside, Paren, Square, Angle };

char OpeningOf(TPart Part)
{
    // Called only for a part, never for Outside, which would fall through to the angle brackets.
    return Part == TPart::Paren ? '(' : Part == TPart::Square ? '[' : '<';
}

char ClosingOf(TPart Part)
{
    return Part == TPart::Paren ? ')' : Part == TPart::Square ? ']' : '>';
}

TPart PartOpenedBy(char C)
{
    switch (C) {
    case '(':
        return TPart::Paren;
    case '[':
        return TPart::Square;
    case '<':
        return TPart::Angle;
    default:
        return TPart::Outside;
    }
}

std::string ReplaceAll(std::string_view Text, char From, char To)
{
    std::string Result(Text);
    std::replace(Result.begin(), Result.end(), From, To);
    return Result;
}

} // namespace

TMarkCmdParts SplitMarkCmdText(std::string_view Text)
{
    TMarkCmdParts Parts;
    TPart Part = TPart::Outside;
    int Depth = 0;
    const auto Collected = [&]() -> std::string& {
        return Part == TPart::Paren ? Parts.Paren : Part == TPart::Square ? Parts.Square : Parts.Angle;
    };
    for (const char C : Text) {
        // Outside a part, an opening bracket starts that part and every other character is
        // dropped; Depth restarts at 0 for each part.
        if (Part == TPart::Outside) {
            Part = PartOpenedBy(C);
            Depth = 0;
            continue;
        }
        if (C == ClosingOf(Part) && Depth == 0) {
            if (Part == TPart::Angle)
                Parts.HasAngle = !Parts.Angle.empty();
            Part = TPart::Outside;
            continue;
        }
        // Example: "[a[b]c]" opens a square part; the inner "[" raises Depth to 1 and its "]"
        // lowers it back, so Square gets "a[b]c". Text that ends inside a part keeps what was
        // collected.
        if (C == OpeningOf(Part))
            ++Depth;
        else if (C == ClosingOf(Part))
            --Depth;
        Collected() += C;
    }
    return Parts;
}

// Only blanks become line breaks; tabs stay inside lines.
TMarkParams::TMarkParams(std::string_view Text)
    : FLines(plat::SplitLines(ReplaceAll(Text, ' ', '\n')))
{
}

int TMarkParams::IndexOfName(std::string_view Name) const
{
    for (size_t I = 0; I < FLines.size(); ++I) {
        const std::string_view Line = FLines[I];
        const size_t Equals = Line.find('=');
        // A line without "=" never matches, and the name is compared only with the text before the
        // first "=".
        if (Equals != std::string_view::npos && plat::SameText(Line.substr(0, Equals), Name))
            return static_cast<int>(I);
    }
    return -1;
}

bool TMarkParams::Has(std::string_view Name) const
{
    return IndexOfName(Name) >= 0;
}

std::string_view TMarkParams::Value(std::string_view Name) const
{
    const int Index = IndexOfName(Name);
    if (Index < 0)
        return {};
    const std::string_view Line = FLines[Index];
    // IndexOfName only returns lines that hold "=", so the substring starts inside the line.
    return Line.substr(Line.find('=') + 1);
}

bool TMarkParams::ReadInt(std::string_view Name, int32_t& Value) const
{
    // Has and Value each scan the lines, so a read costs two searches.
    return Has(Name) && plat::TryStrToInt(this->Value(Name), Value);
}

bool TMarkParams::ReadFloat(std::string_view Name, float& Value) const
{
    return Has(Name) && NeutralTryStrToFloat(this->Value(Name), Value);
}

std::vector<std::string> SplitMarkPositions(std::string_view Value)
{
    // Uses the same splitting as the parameter lines, with commas in place of blanks.
    return plat::SplitLines(ReplaceAll(Value, ',', '\n'));
}
