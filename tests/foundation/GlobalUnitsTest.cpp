/*
 * Tests the measuring units of a TWorkSpace: lengths and sizes formatted in the current unit,
 * scale and decimal separator, and nice ruler steps picked per unit family through StepOfKind and
 * NiceStep. It also covers fraction and feet-and-inches text, and unit changes with their
 * notifications. Each space is moved into its unit through SpaceIn, and TDecimalSeparatorScope
 * undoes separator changes so state does not leak from one test into the next. The codes used here
 * are 0 for millimetres, 1 for centimetres, 3 for inches and 5 for feet and inches.
 */
#include "GlobalUnits.h"

#include "Assertion.h"
#include "NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>

namespace {

// One NiceStep expectation: the unit code and the step requested in that unit, then the step, the
// subdivision count and the StepDecimals the unit must report.
struct TStepCase {
    uint8_t UnitCode;
    double Request;
    double Step;
    int32_t Subdivisions;
    int32_t StepDecimals;
};

struct TTextCase {
    double Value;
    const char* Text;
};

// Switches the decimal separator for one test and puts the old one back.
class TDecimalSeparatorScope {
public:
    // Saves the separator in force before changing it, so the destructor can put it back even when
    // the test returns early.
    explicit TDecimalSeparatorScope(char Separator)
        : FSaved(plat::DecimalSeparator())
    {
        plat::SetDecimalSeparator(Separator);
    }
    ~TDecimalSeparatorScope() { plat::SetDecimalSeparator(FSaved); }

private:
    char FSaved;
};

// Values just beside X, clear of the last bits that a unit conversion leaves.
double Below(double X)
{
    // Below(10) is 10 - 1e-11, far beyond one-ulp noise yet clearly under 10, so a case tests the
    // side of a threshold rather than rounding.
    return X * (1 - 1e-12);
}

double Above(double X)
{
    return X * (1 + 1e-12);
}

TWorkSpace SpaceIn(uint8_t Code)
{
    TWorkSpace space;
    // SetUnitSystem reacts only to a real change, so the space is first moved to another code;
    // switching to Code afterwards then takes effect, even for 0.
    space.SetUnitSystem(Code == 0 ? 1 : 0); // the new space is already in millimetres
    space.SetUnitSystem(Code);
    return space;
}

} // namespace

TEST(GlobalUnits, WholeMillimetreLengthsAndSizes)
{
    TWorkSpace space;
    UseWholeMillimetres(space);
    // Whole millimetres round 12.6 up to 13, and the flag decides whether the " mm" suffix
    // follows.
    EXPECT_EQ(space.FormatLength(flAddSuffix, 12.6), "13 mm");
    EXPECT_EQ(space.FormatLength(0, 12.6), "13");
    // A size formats each side on its own and joins them with " x ".
    EXPECT_EQ(space.FormatSize({ 210, 297 }, flAddSuffix), "210 mm x 297 mm");
    // The document scale multiplies into every length.
    space.SetScale(0.5);
    EXPECT_EQ(space.FormatLength(flAddSuffix, 100), "50 mm");
}

TEST(GlobalUnits, FixedLengthsUseTheCurrentSeparatorAndUnitFactor)
{
    TDecimalSeparatorScope comma(',');
    TWorkSpace space = SpaceIn(3);
    // Inches divide by 25.4 and show three decimals with the comma in force, so 25.4 gives 1,000
    // and 63.5 gives 2,500.
    EXPECT_EQ(space.FormatLength(flAddSuffix, 25.4), "1,000 in");
    EXPECT_EQ(space.FormatLength(0, 63.5), "2,500");
    TWorkSpace cm = SpaceIn(1);
    // 123.45 mm is 12.345 cm, shown with two decimals as 12,35.
    EXPECT_EQ(cm.FormatLength(flAddSuffix, 123.45), "12,35 cm");
}

TEST(GlobalUnits, NiceStepsOfEachUnitFamily)
{
    // Unit 0 steps through 1-2-5 values with 10 subdivisions, and unit 3 uses 8 or 6 subdivisions
    // depending on the step. A negative request gets the step of its magnitude, and a request
    // already on a nice value, such as 5 or 0.05, is kept. StepDecimals counts the decimals the
    // step needs: 0.5 needs 1 and 0.05 needs 2.
    const TStepCase cases[] = {
        { 0, 0.3, 0.5, 10, 1 },
        { 0, 3, 5, 10, 0 },
        { 0, 10, 20, 10, 0 },
        { 0, 0.02, 0.02, 10, 2 },
        { 0, 0.021, 0.05, 10, 2 },
        { 0, -3, 5, 10, 0 },
        { 0, 5, 5, 10, 0 },
        { 0, 0.05, 0.05, 10, 2 },
        { 3, 0.3, 0.5, 8, 1 },
        { 3, 3, 6, 6, 0 },
        { 3, 7, 12, 6, 0 }, // raised to the range's minimum 11 first
        { 3, 1, 1, 8, 0 },
        { 4, 4, 6, 6, 0 },
        { 4, 7, 12, 6, 0 },
        { 4, 18, 18, 6, 0 },
        { 6, 4, 6, 6, 0 },
    };
    for (const TStepCase& c : cases) {
        // Each case builds its own space, so StepDecimals left over from one case cannot satisfy
        // the next.
        TWorkSpace space = SpaceIn(c.UnitCode);
        // Both outputs start at -1, so a NiceStep that writes nothing fails the checks.
        double step = -1;
        int32_t subdivisions = -1;
        space.Unit().NiceStep(c.Request, step, subdivisions);
        SCOPED_TRACE(testing::Message() << "unit " << int(c.UnitCode) << " request " << c.Request);
        EXPECT_NEAR(step, c.Step, 1e-12);
        EXPECT_EQ(subdivisions, c.Subdivisions);
        EXPECT_EQ(space.Unit().StepDecimals, c.StepDecimals);
    }
}

TEST(GlobalUnits, StepKindsOnAndBesideEachThreshold)
{
    // A value on a member of its sequence keeps it, the next double up takes the
    // next member; an exact power of the base takes the first threshold's member.
    const struct {
        uint8_t Kind;
        double X;
        double Step;
    } cases[] = {
        { 1, Below(1), 1 },
        { 1, 1, 2 },
        { 1, 2, 2 },
        { 1, Above(2), 5 },
        { 1, 5, 5 },
        { 1, Above(5), 10 },
        { 1, Below(10), 10 },
        { 1, 10, 20 },
        { 1, 20, 20 },
        { 1, Above(20), 50 },
        { 1, 0.2, 0.2 },
        { 1, Above(0.2), 0.5 },
        { 1, 0.05, 0.05 },
        { 1, Above(0.05), 0.1 },
        { 1, Below(0.001), 0.001 },
        { 1, 0.001, 0.002 },
        { 3, 2, 2 },
        { 3, Above(2), 3 },
        { 3, Below(3), 3 },
        { 3, 3, 6 },
        { 3, 6, 6 },
        { 3, Above(6), 9 },
        { 3, 2.0 / 3, 2.0 / 3 },
        { 3, Above(2.0 / 3), 1 },
        { 4, 2, 2 },
        { 4, Above(2), 3 },
        { 4, 3, 3 },
        { 4, Above(3), 6 },
        { 4, Below(6), 6 },
        { 4, 6, 12 },
        { 4, 12, 12 },
        { 4, Above(12), 18 },
        { 4, 18, 18 },
        { 4, Above(18), 36 },
        { 4, 0.5, 0.5 },
        { 4, Above(0.5), 1 },
        { 5, 4.0 / 3, 4.0 / 3 },
        { 5, Above(4.0 / 3), 8.0 / 3 },
        { 5, 12, 12 },
        { 5, Above(12), 24 },
        { 5, 24, 24 },
        { 5, Above(24), 36 },
        { 5, Below(27), 36 },
        { 5, 27, 36 },
        { 5, 36, 36 },
        { 5, Above(36), 72 },
        // A value off a member by its last bit only is on it.
        { 1, std::nextafter(5.0, 10.0), 5 },
        { 3, 76.2 / 25.4, 6 },
        { 4, std::nextafter(6.0, 0.0), 12 },
    };
    // A trace for kind 1: 2 is a member and stays 2, Above(2) moves to 5, and 10, a power of the
    // base, moves to 20. EXPECT_DOUBLE_EQ allows four ulps, and printing 17 digits shows the exact
    // double that failed.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StepOfKind(c.Kind, c.X), c.Step)
            << "kind " << int(c.Kind) << " of " << std::setprecision(17) << c.X;
}

TEST(GlobalUnits, NoStepForZeroNeedsNoDecimals)
{
    TWorkSpace space;
    double step = -1;
    int32_t subdivisions = -1;
    // A zero request must still give a step of 0 and StepDecimals of 0; the subdivisions are left
    // unchecked here.
    space.Unit().NiceStep(0, step, subdivisions);
    EXPECT_EQ(step, 0);
    EXPECT_EQ(space.Unit().StepDecimals, 0);
}

TEST(GlobalUnits, RulerStepAndLabelGoThroughTheDisplayUnit)
{
    TWorkSpace space = SpaceIn(1); // centimetres
    double step = 0;
    int32_t subdivisions = 0;
    space.GetRulerStep(3, step, subdivisions); // 0.3 cm asked, 0.5 cm given
    // Ruler steps come back in document millimetres, so 0.5 cm is returned as 5.
    EXPECT_NEAR(step, 5, 1e-9);
    EXPECT_EQ(subdivisions, 10);
    // FormatRulerValue converts back to the display unit, so 15 mm reads 1.5 in centimetres.
    EXPECT_EQ(space.FormatRulerValue(15), "1.5");

    TWorkSpace feet = SpaceIn(5);
    // Three inches are asked for in millimetres. The feet-and-inches unit rounds this up to six
    // inches and returns 152.4 mm.
    feet.GetRulerStep(25.4 * 3, step, subdivisions);
    EXPECT_NEAR(step, 25.4 * 6, 1e-9);
    // 30 inches read as 2 feet 6 inches.
    EXPECT_EQ(feet.FormatRulerValue(25.4 * 30), "2' 6\"");
}

TEST(GlobalUnits, Fractions)
{
    TWorkSpace space = SpaceIn(3);
    // Denominators up to 32 print as mixed fractions, with the sign leading the whole part.
    // 2.00001 collapses to a plain 2, and thousands separators still apply to the whole part.
    const TTextCase cases[] = {
        { 0.25, "1/4" },
        { 2.5, "2 1/2" },
        { 0.3, "3/10" },
        { 2.00001, "2" },
        { -2.25, "-2 1/4" },
        { -0.25, "-1/4" },
        { 0.1234, "0.123" }, // a denominator of 73 is above 32
        { 1234.5, "1,234 1/2" },
    };
    for (const TTextCase& c : cases)
        EXPECT_EQ(space.Unit().FormatFraction(c.Value), c.Text) << c.Value;
}

TEST(GlobalUnits, ContinuedFractionLimits)
{
    double num = 0;
    double den = 0;
    // The arguments are the largest allowed denominator, the tolerance and the value. The result
    // must lie within the tolerance with a denominator no bigger than the limit.
    EXPECT_TRUE(ApproximateFraction(1000, 0.0001, 0.1234, num, den));
    EXPECT_NEAR(num / den, 0.1234, 0.0001);
    EXPECT_LE(den, 1000);
    // A whole number yields 3/1 but returns false, and so does a value as small as 1e-20.
    EXPECT_FALSE(ApproximateFraction(32, 0.0001, 3, num, den));
    EXPECT_EQ(num, 3);
    EXPECT_EQ(den, 1);
    EXPECT_FALSE(ApproximateFraction(32, 0.0001, 1e-20, num, den));
}

TEST(GlobalUnits, FeetAndInches)
{
    TWorkSpace space = SpaceIn(5);
    TUserUnit& unit = space.Unit();
    const TTextCase withFractions[] = {
        { 30, "2' 6\"" },
        { 30.5, "2' 6 1/2\"" },
        { 6, "6\"" },
        { -30, "-2' 6\"" },
        { 24, "2' " },
    };
    for (const TTextCase& c : withFractions)
        EXPECT_EQ(unit.FormatValue(3, true, c.Value, true), c.Text) << c.Value;
    // Without fractions, the inch part shows the three requested decimals.
    EXPECT_EQ(unit.FormatValue(3, false, 30.25, true), "2' 6.250\"");
    EXPECT_EQ(unit.FormatValue(3, false, 6.5, false), "6.500");
}

TEST(GlobalUnits, PreRoundingTakesNearTiesToEven)
{
    TWorkSpace space;
    // 0.125000005 lies on a tie at 8 decimals only up to its representation error.
    EXPECT_EQ(space.Unit().FormatValue(9, false, 0.125000005, false), "0.125000000");
    // A worked tie: at 9 decimals the value is first rounded to 8, so 0.12500001|5 goes to the
    // even 0.12500002.
    EXPECT_EQ(space.Unit().FormatValue(9, false, 0.125000015, false), "0.125000020");
}

TEST(GlobalUnits, UnitChangeNotifiesOnlyOnRealChange)
{
    TWorkSpace space;
    std::vector<std::string> calls;
    space.OnUnitChange = [&](TWorkSpace&) { calls.push_back("event"); };
    space.Observers().Add([&](TWorkSpace&) { calls.push_back("first"); });
    space.Observers().Add([&](TWorkSpace&) { calls.push_back("second"); });
    space.SetUnitSystem(0);
    EXPECT_TRUE(calls.empty());
    space.SetUnitSystem(3);
    // The OnUnitChange event runs first, then the observers from the last added to the first.
    EXPECT_EQ(calls, (std::vector<std::string> { "event", "second", "first" }));
    // Inches make the document-to-display factor 1/25.4 and its inverse 25.4.
    EXPECT_DOUBLE_EQ(space.DocToDisplayFactor(), 1 / 25.4);
    EXPECT_DOUBLE_EQ(space.DisplayToDoc(1), 25.4);
}

TEST(GlobalUnits, ScaleZeroIsAnAssertionAndFractionsSetTheScale)
{
    TWorkSpace space;
    try {
        space.SetScale(0);
        FAIL() << "no assertion";
    } catch (const plat::EAssertionFailed& e) {
        EXPECT_EQ(e.Unit(), "GlobalUnits");
        EXPECT_EQ(e.Line(), 1096);
    }
    // 100000 / 10000000 gives a scale of 0.01 and an inverse of 100.
    space.SetScaleDenominator(10000000);
    space.SetScaleNumerator(100000);
    EXPECT_DOUBLE_EQ(space.Scale(), 0.01);
    EXPECT_DOUBLE_EQ(space.InvScale(), 100);
}

TEST(GlobalUnits, TheProgramWorkspaceStartsInFeetAndInches)
{
    // This expects the global workspace untouched, so any test that changes its unit or scale
    // would break these checks.
    EXPECT_EQ(WorkSpace().UnitCode(), 5);
    EXPECT_DOUBLE_EQ(WorkSpace().Scale(), 0.01);
    EXPECT_EQ(WorkSpace().GetUnitSuffix(), "\"");
}
