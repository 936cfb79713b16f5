#include "GlobalUnits.h"

#include "Assertion.h"
#include "DataClass.h"
#include "General_Utils.h"
#include "NumberText.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

constexpr double NoLimit = 2147483647.0;
// The relative representation error of a double: a value this close to a tie is
// rounded as the tie, and one this close to a ruler step is taken as on it.
constexpr double RepresentationError = 5.481726184209375e-16;
// More decimals than a double holds only write noise.
constexpr int32_t MaxFixedDecimals = 20;

struct TTableRange {
    double MinStep;
    double UpTo;
    uint8_t Kind;
    int32_t Subdivisions;
};

// Multiplier × Base^Exponent as exactly as a double holds it: the whole power is
// built by multiplication, and a negative exponent divides by it, so that 5 × 10^-2
// is the double nearest 0.05, the same double as the literal.
double ScaledPower(double Multiplier, int Base, int Exponent)
{
    double power = 1;
    for (int i = 0; i < std::abs(Exponent); ++i)
        power *= Base;
    return Exponent >= 0 ? Multiplier * power : Multiplier / power;
}

// The bounds within which a value counts as on Limit > 0. A length converted to
// another unit may miss a round value by its last bits (76.2 mm / 25.4 is just under
// 3 inches) and still means it.
double LowerEdge(double Limit)
{
    return Limit - RepresentationError * Limit;
}

double UpperEdge(double Limit)
{
    return Limit + RepresentationError * Limit;
}

// The whole part k of the logarithm of X > 0: Base^k <= X < Base^(k+1). The
// logarithm only guesses k; the powers themselves decide, so that X on a power is
// never taken for the one below.
int WholeLog(int Base, double X)
{
    const int guess = static_cast<int>(std::floor(std::log(X) / std::log(Base)));
    if (X < LowerEdge(ScaledPower(1, Base, guess)))
        return guess - 1;
    if (X >= LowerEdge(ScaledPower(1, Base, guess + 1)))
        return guess + 1;
    return guess;
}

// One member of a step sequence: Multiplier × Base^(k + Shift), where Base^k <= x <
// Base^(k+1) for the value x being stepped.
struct TStepMember {
    double Multiplier;
    int Shift;
};

constexpr TStepMember FirstOfNextPower { 1, 1 };

// The step of X > 0 in a sequence of Base: the first of Members that X does not
// exceed (that X is below, when Strict), else Beyond.
double StepInSequence(int Base, std::initializer_list<TStepMember> Members, TStepMember Beyond, double X, bool Strict)
{
    const int k = WholeLog(Base, X);
    for (const TStepMember& m : Members) {
        const double member = ScaledPower(m.Multiplier, Base, k + m.Shift);
        if (Strict ? X < LowerEdge(member) : X <= UpperEdge(member))
            return member;
    }
    return ScaledPower(Beyond.Multiplier, Base, k + Beyond.Shift);
}

double StepOfPowersOfTwo(double X)
{
    const float shifted = static_cast<float>(std::log2(X) + 1000);
    return std::ldexp(1.0, CeilSingle(shifted) - 1000);
}

// Rounds to Decimals places, ties (and values within the representation error of
// a tie) to even. Values too large to carry those decimals stay as they are.
double RoundToDecimalsHalfEven(double Value, int Decimals)
{
    const double scale = std::pow(10.0, Decimals);
    const double scaled = Value * scale;
    if (!std::isfinite(scaled) || std::fabs(scaled) > 4503599627370496.0)
        return Value;
    const double below = std::floor(scaled);
    const double distanceFromTie = std::fabs(scaled - below - 0.5);
    double rounded;
    if (distanceFromTie <= RepresentationError * std::fabs(scaled))
        rounded = std::fmod(below, 2.0) == 0 ? below : below + 1;
    else
        rounded = std::nearbyint(scaled);
    return rounded / scale;
}

int IntegerDigitCount(double Value)
{
    const double magnitude = std::fabs(Value);
    return magnitude < 1 ? 1 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
}

std::string IntegerText(double Value)
{
    return plat::Format("%.0n", { Value });
}

void SetMetricDefaults(TUserUnit& Unit)
{
    Unit.MaxDenominator = 1000;
    Unit.InchesPerFoot = 0;
}

void SetImperialDefaults(TUserUnit& Unit)
{
    Unit.MaxDenominator = 32;
    Unit.InchesPerFoot = 12;
}

bool IsImperialCode(uint8_t Code)
{
    return Code >= 3 && Code <= 6;
}

} // namespace

double RoundToSignificant(double Value, int32_t Digits)
{
    double rounded = Value;
    // The precision of "%e" counts every significant digit.
    const std::string text = plat::Format("%.*e", { std::clamp(Digits, 1, 30), Value });
    plat::TryStrToFloat(text, rounded);
    return rounded;
}

double OneTwoFiveStep(double X, bool Strict)
{
    return StepInSequence(10, { { 2, 0 }, { 5, 0 } }, FirstOfNextPower, X, Strict);
}

// ---- TUserUnit -------------------------------------------------------------------

double StepOfKind(uint8_t Kind, double X)
{
    if (!(X > 0) || !std::isfinite(X))
        return 0;
    switch (Kind) {
    case 1:
        return OneTwoFiveStep(X, false);
    case 2:
        return StepOfPowersOfTwo(X);
    case 3:
        return StepInSequence(3, { { 2, 0 } }, FirstOfNextPower, X, false);
    case 4:
        return StepInSequence(6, { { 2, 0 }, { 3, 0 } }, FirstOfNextPower, X, false);
    case 5:
        // 4/3 and 8/3 times 3^k are 4 and 8 times 3^(k-1).
        return StepInSequence(3, { { 4, -1 }, { 8, -1 } }, { 4, 0 }, X, false);
    default:
        return 0;
    }
}

void TUserUnit::SetStepTable(uint8_t Kind)
{
    StepRanges.fill({});
    StepKinds.fill(0);
    Subdivisions.fill(0);
    StepTableKind = Kind;
    std::vector<TTableRange> ranges;
    switch (Kind) {
    case 1:
        ranges = { { -1, NoLimit, 1, 10 } };
        break;
    case 2:
        ranges = { { -1, 2, 2, 8 }, { 2, 6, 3, 6 }, { 11, NoLimit, 5, 6 } };
        break;
    case 3:
        ranges = { { -1, NoLimit, 4, 6 } };
        break;
    default:
        break;
    }
    for (size_t i = 0; i < ranges.size(); ++i) {
        StepRanges[i] = { ranges[i].MinStep, ranges[i].UpTo };
        StepKinds[i] = ranges[i].Kind;
        Subdivisions[i] = ranges[i].Subdivisions;
    }
}

void TUserUnit::NiceStep(double X, double& Step, int32_t& SubdivisionsOut)
{
    StepDecimals = 0;
    Step = 0;
    SubdivisionsOut = 0;
    double magnitude = std::fabs(X);
    int range = 1;
    if (magnitude <= StepRanges[0].UpTo)
        range = 0;
    else if (magnitude > StepRanges[1].UpTo)
        range = 2;
    magnitude = std::max(magnitude, StepRanges[range].MinStep);
    Step = StepOfKind(StepKinds[range], magnitude);
    SubdivisionsOut = Subdivisions[range];
    // No step (0) needs no decimals; its logarithm would ask for endless ones.
    if (Step > 0 && std::log10(Step) < 0)
        StepDecimals = CeilSingle(static_cast<float>(-std::log10(Step)));
}

std::string TUserUnit::FormatFixed(double Value, int32_t DecimalCount) const
{
    if (!std::isfinite(Value))
        return plat::FloatToStr(Value);
    const double rounded = RoundToSignificant(Value, Precision);
    // A number wider than the precision cannot be written in fixed notation.
    if (IntegerDigitCount(rounded) > Precision)
        return plat::FloatToStr(rounded);
    return plat::Format("%.*f", { std::clamp(DecimalCount, 0, MaxFixedDecimals), rounded });
}

std::string TUserUnit::FormatFraction(double Value) const
{
    if (!std::isfinite(Value))
        return plat::FloatToStr(Value);
    if (std::fabs(Value - std::nearbyint(Value)) < FractionTolerance)
        return IntegerText(Value);
    const double whole = std::trunc(Value);
    double num = 0;
    double den = 1;
    if (!ApproximateFraction(MaxDenominator, FractionTolerance, Value - whole, num, den))
        return plat::Format("%.*n", { std::clamp(Decimals, 0, MaxFixedDecimals), RoundToSignificant(Value, 8) });
    if (den == 1)
        return IntegerText(Value);
    if (whole != 0)
        return plat::Format("%.0n %.0n/%.0n", { whole, std::fabs(num), den });
    return plat::Format("%.0n/%.0n", { num, den });
}

std::string TUserUnit::FormatValue(int32_t DecimalCount, bool Fractions, double Value, bool AddSuffix) const
{
    Value = RoundToDecimalsHalfEven(Value, Precision);
    const std::string suffix = AddSuffix ? Suffix : std::string();
    if (!FeetInches)
        return (Fractions ? FormatFraction(Value) : FormatFixed(Value, DecimalCount)) + suffix;

    if (!std::isfinite(Value))
        return FormatFixed(Value, DecimalCount) + suffix;
    const int64_t perFoot = InchesPerFoot;
    // Inches are counted in twelfths of a foot before dividing.
    const double twelfths = std::clamp(std::trunc(perFoot * Value), -9e18, 9e18);
    const int64_t feet = perFoot == 0 ? 0 : static_cast<int64_t>(twelfths) / (perFoot * perFoot);
    double rest = 0;
    if (std::fabs(Value) <= perFoot * 10000.0)
        rest = Value >= 0 ? Value - perFoot * feet : -(std::fabs(Value) - std::fabs(double(perFoot * feet)));
    if (feet == 0)
        return (Fractions ? FormatFraction(rest) : FormatFixed(Value, DecimalCount)) + suffix;
    std::string text = FormatFixed(static_cast<double>(feet), 0) + MajorSuffix;
    if (std::fabs(rest) > FractionTolerance)
        text += (Fractions ? FormatFraction(std::fabs(rest)) : FormatFixed(std::fabs(rest), DecimalCount)) + suffix;
    return text;
}

bool ApproximateFraction(int32_t MaxDen, double Tol, double X, double& Num, double& Den)
{
    const double sign = X < 0 ? -1 : 1;
    const double a = std::fabs(X);
    if (a == std::trunc(a)) {
        Num = X;
        Den = 1;
        return false;
    }
    if (a < 1e-19 || a > 1e19)
        return false;
    double z = a;
    double prevDen = 0;
    Den = 1;
    for (;;) {
        z = 1 / (z - std::trunc(z));
        const double newDen = Den * std::trunc(z) + prevDen;
        prevDen = Den;
        Den = newDen;
        Num = std::trunc(a * Den + 0.5);
        if (Den > MaxDen)
            return false;
        if (std::fabs(a - Num / Den) < Tol || z == std::trunc(z) || !std::isfinite(z))
            break;
    }
    Num *= sign;
    return true;
}

// ---- TObserverList ---------------------------------------------------------------

int TObserverList::Add(TObserver Observer)
{
    const int handle = FNextHandle++;
    FEntries.emplace_back(handle, std::move(Observer));
    return handle;
}

void TObserverList::Remove(int Handle)
{
    std::erase_if(FEntries, [Handle](const auto& entry) { return entry.first == Handle; });
}

void TObserverList::NotifyAll(TWorkSpace& Sender) const
{
    // A copy, so that an observer may remove itself while being called.
    const auto entries = FEntries;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        it->second(Sender);
}

// ---- TWorkSpace ------------------------------------------------------------------

TWorkSpace::TWorkSpace()
    : FUnit(std::make_unique<TUserUnit>())
{
    ConfigureUnit(0);
    UpdateFactors();
}

void TWorkSpace::ConfigureUnit(uint8_t Code)
{
    TUserUnit& u = *FUnit;
    u = TUserUnit();
    if (IsImperialCode(Code))
        SetImperialDefaults(u);
    else
        SetMetricDefaults(u);
    struct TUnitRow {
        const char* LongName;
        const char* Suffix;
        double UnitsPerMM;
        int32_t Decimals;
        uint8_t Table;
    };
    static const TUnitRow rows[] = {
        { "millimeters", " mm", 1, 3, 1 },
        { "centimeters", " cm", 1 / 10.0, 2, 1 },
        { "meters", " m", 1 / 1000.0, 3, 1 },
        { "inches", " in", 1 / 25.4, 3, 2 },
        { "feet", " ft", 1 / 304.8, 3, 3 },
        { "inches", "\"", 1 / 25.4, 3, 2 },
        { "yards", " yd", 1 / 914.4, 3, 3 },
        { "pixels", " px", 1, 1, 1 },
        { "pixels", " px", 1, 6, 1 },
    };
    const TUnitRow& row = rows[Code];
    u.LongName = KeepText(row.LongName);
    u.Suffix = KeepText(row.Suffix);
    u.UnitsPerMM = Code == 8 ? 1 / FScale : row.UnitsPerMM;
    u.Decimals = row.Decimals;
    u.SetStepTable(row.Table);
    u.RulerFractions = IsImperialCode(Code);
    if (Code == 5) {
        u.MajorSuffix = KeepText("' ");
        u.FeetInches = true;
        u.AddSuffixOnRuler = true;
    } else {
        u.InchesPerFoot = 0;
    }
}

void TWorkSpace::UpdateFactors()
{
    FDocToDisplayFactor = FUnit->UnitsPerMM * FScale;
    FDisplayToDocFactor = 1 / FDocToDisplayFactor;
}

void TWorkSpace::SetUnitSystem(uint8_t Code)
{
    if (Code == FUnitCode || Code > 8)
        return;
    FUnitCode = Code;
    ConfigureUnit(Code);
    UpdateFactors();
    if (OnUnitChange)
        OnUnitChange(*this);
    FObservers.NotifyAll(*this);
}

void TWorkSpace::SetScale(double S)
{
    plat::Assert(S != 0, "GlobalUnits", 1096);
    FScale = S;
    FInvScale = 1 / S;
    UpdateFactors();
}

void TWorkSpace::SetScaleNumerator(double N)
{
    FScaleNumerator = N;
    SetScale(FScaleNumerator / FScaleDenominator);
}

void TWorkSpace::SetScaleDenominator(double D)
{
    FScaleDenominator = D;
    SetScale(FScaleNumerator / FScaleDenominator);
}

std::string TWorkSpace::FormatLength(uint32_t Flags, double Value) const
{
    const bool fractions = (Flags & flPlainDecimals) == 0 && FUnit->LengthFractions;
    return FUnit->FormatValue(FUnit->Decimals, fractions, DocToDisplay(Value), (Flags & flAddSuffix) != 0);
}

std::string TWorkSpace::FormatSize(QPointF Size, uint32_t Flags) const
{
    return SafeWideFormat("%s x %s", { FormatLength(Flags, Size.x()), FormatLength(Flags, Size.y()) });
}

void TWorkSpace::GetRulerStep(double Value, double& Step, int32_t& Subdivisions)
{
    FUnit->NiceStep(DocToDisplay(Value), Step, Subdivisions);
    Step = DisplayToDoc(Step);
}

std::string TWorkSpace::FormatRulerValue(double Value) const
{
    return FUnit->FormatValue(FUnit->StepDecimals, FUnit->RulerFractions, DocToDisplay(Value), FUnit->AddSuffixOnRuler);
}

TWorkSpace& WorkSpace()
{
    static const std::unique_ptr<TWorkSpace> space = [] {
        auto created = std::make_unique<TWorkSpace>();
        created->SetUnitSystem(5);
        created->SetScaleDenominator(10000000);
        created->SetScaleNumerator(100000);
        return created;
    }();
    return *space;
}

void UseWholeMillimetres(TWorkSpace& Space)
{
    Space.SetUnitSystem(0);
    Space.SetScaleDenominator(1000000);
    Space.SetScaleNumerator(1000000);
    Space.SetScale(1);
    Space.Unit().Decimals = 0;
}
