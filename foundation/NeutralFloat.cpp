/*
 * Switches the process-wide number separators between the neutral '.' and ',' pair and the saved
 * user pair, counting nested neutral levels in depth. The conversion helpers open one level
 * through a scope object around each conversion.
 */
#include "NeutralFloat.h"

#include "NumberText.h"

namespace {

constexpr char NeutralDecimal = '.';
constexpr char NeutralThousand = ',';

// The user's separators; the neutral pair until the program saves the user's.
char savedDecimal = NeutralDecimal;
char savedThousand = NeutralThousand;
int depth = 0;

void ForceNeutralSeparators()
{
    plat::SetDecimalSeparator(NeutralDecimal);
    plat::SetThousandSeparator(NeutralThousand);
}

} // namespace

void BeginNeutralFloat()
{
    ForceNeutralSeparators();
    ++depth;
}

void EndNeutralFloat()
{
    --depth;
    // The test is <= 0, so an unmatched End still restores the user's pair.
    // RestoreSystemSeparators then resets depth to 0.
    if (depth <= 0)
        RestoreSystemSeparators();
}

void RestoreSystemSeparators()
{
    plat::SetDecimalSeparator(savedDecimal);
    plat::SetThousandSeparator(savedThousand);
    depth = 0;
}

void SaveSystemSeparators()
{
    plat::LoadUserSeparators();
    SaveSeparatorsInForce();
}

void SaveSeparatorsInForce()
{
    savedDecimal = plat::DecimalSeparator();
    savedThousand = plat::ThousandSeparator();
    ForceNeutralSeparators();
}

std::string NeutralFloatToStr(double Value)
{
    TNeutralFloatScope neutral;
    return plat::FloatToStr(Value);
}

bool NeutralTryStrToFloat(std::string_view Text, float& Value)
{
    TNeutralFloatScope neutral;
    return plat::TryStrToFloat(Text, Value);
}

TkxInifile::TkxInifile(std::string FileName)
    : plat::TMemIniFile(std::move(FileName))
{
    // Only the decimal separator is forced here, and depth is left unchanged.
    plat::SetDecimalSeparator(NeutralDecimal);
}
