/*
 * Checks the colour layer against worked numbers: the fill kind taken from a fill value's top
 * nibble, packing to 8-bit RGB, the Neugebauer CMYK mix, the standard converter's model-to-model
 * conversions, colour distance, and the stored colour object's naming, cloning, matching and
 * record bytes. Ink colours are built by a helper that puts two extra ink amounts beside a CMYK
 * part. Every comparison covers all six components, so a conversion must also leave the unused
 * ones at zero.
 */
#include "UniColorClass.h"

#include "NeutralFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using plat::TMemoryStream;
using TBytes = std::vector<uint8_t>;
using TValues = std::vector<float>;

namespace {

// Allowed error per component in ExpectComponents, wide enough for the rounding in the Lab and
// sRGB transfer cases.
constexpr float Tol = 2e-4f;

// The first four components are the CMYK part, SubCode names the two extra inks and A1, A2 are
// their amounts. In the table below, sub-code 0xA5 with A1 0.5 and A2 1 goes with ink 10 at half
// and ink 5 in full, so the high nibble pairs with A1.
TUniColor Inks(float C, float M, float Y, float K, uint8_t SubCode, float A1, float A2)
{
    TUniColor Color = MakeCMYK(C, M, Y, K);
    Color.Model = cmCMYKInks;
    Color.SubCode = SubCode;
    Color.Components[4] = A1;
    Color.Components[5] = A2;
    return Color;
}

TRef<TStandardColorConverter> Converter()
{
    return MakeRef<TStandardColorConverter>();
}

// Checks the model and all six components; entries past the end of Expected must be zero, so a
// grey result is checked as one value followed by five zeros.
void ExpectComponents(const TUniColor& Color, uint8_t Model, const TValues& Expected, const std::string& Name)
{
    EXPECT_EQ(Color.Model, Model) << Name;
    for (size_t I = 0; I < 6; ++I)
        EXPECT_NEAR(Color.Components[I], I < Expected.size() ? Expected[I] : 0.0f, Tol) << Name << " component " << I;
}

} // namespace

// The top nibble alone picks the kind: 0x0 library colour, 0x1 direct, 0x2 mark, 0x4 gradient, 0x6
// texture, 0x7 kind 5, 0xC clip and 0xD kind 7, while 0x3, 0x5, 0x8 to 0xB and 0xE give none.
// Within a nibble the cases pair tails of zeros with tails of ones to show the low bits do not
// matter.
TEST(FillValue, KindByTopNibble)
{
    struct TCase {
        uint32_t Value;
        TFillKind Kind;
    };
    const std::vector<TCase> Cases = {
        { 0x00FFFFFFu, fkLibraryColor },
        { 0x0FFFFFFFu, fkLibraryColor },
        { 0x10FF8040u, fkDirectColor },
        { 0x1F000000u, fkDirectColor },
        { 0x20000001u, fkMark },
        { 0x3ABCDEF0u, fkNone },
        { 0x40000000u, fkGradient },
        { 0x5FFFFFFFu, fkNone },
        { 0x6FFFFFFFu, fkTexture },
        { 0x70000000u, fkKind5 },
        { 0x80000000u, fkNone },
        { 0x9FFFFFFFu, fkNone },
        { 0xAFFFFFFFu, fkNone },
        { 0xBFFFFFFFu, fkNone },
        { ClipFillValue, fkClip },
        { 0xCFFFFFFFu, fkClip },
        { 0xD0000000u, fkKind7 },
        { 0xE0000000u, fkNone },
        { NoFillValue, fkNone },
    };
    for (const TCase& Case : Cases)
        EXPECT_EQ(GetFillKind(Case.Value), Case.Kind) << std::hex << Case.Value;
}

TEST(ColorFunctions, PackedColours)
{
    EXPECT_EQ(RgbToPackedColor({ 1, 0.5f, 0 }), 0xFF8000u); // 127.5 rounds to even
    // Each channel is scaled by 255 and rounded: 0.002 and 0.51/255 both give 0.51, which rounds
    // to 1, and 0.49/255 gives 0.49, which rounds to 0, so red and green are 1 and blue 0.
    EXPECT_EQ(RgbToPackedColor({ 0.002f, 0.51f / 255, 0.49f / 255 }), 0x010100u);
    // Out-of-range channels clamp: 2 gives 255 and -1 gives 0, and NaN also ends as 0.
    EXPECT_EQ(RgbToPackedColor({ 2, -1, std::nanf("") }), 0xFF0000u);
    // Unpacking ignores the top byte 0xAA and divides each channel by 255, so 0x80 comes back as
    // 128/255.
    EXPECT_EQ(PackedColorToRgb(0xAAFF8000u), (TRgbF { 1, 128 / 255.0f, 0 }));
    // With no ink at all the packed result is white.
    EXPECT_EQ(CmykToPackedRGB({ 0, 0, 0, 0 }), 0xFFFFFFu);
}

TEST(ColorFunctions, NeugebauerMix)
{
    struct TCase {
        TCmykF Cmyk;
        TRgbF Rgb;
    };
    // The mix interpolates between printed corners of the ink cube, linearly in each ink. Half
    // cyan lands midway between white and full cyan: G is (1 + 0.6784) / 2 = 0.8392 and B is (1 +
    // 0.9373) / 2 = 0.96865. At half magenta and half yellow each of the four corners with those
    // inks at 0 or 1 weighs 0.25.
    const std::vector<TCase> Cases = {
        { { 0, 0, 0, 0 }, { 1, 1, 1 } },
        { { 1, 0, 0, 0 }, { 0, 0.6784f, 0.9373f } },
        { { 1, 1, 1, 1 }, { 0, 0, 0 } },
        { { 0, 1, 0, 1 }, { 0.1412f, 0, 0 } },
        { { 1, 1, 1, 0 }, { 0.2118f, 0.2119f, 0.2235f } },
        { { 0.5f, 0, 0, 0 }, { 0.5f, 0.8392f, 0.96865f } },
        { { 0, 0.5f, 0.5f, 0 },
            { 0.25f * (1 + 0.9255f + 1 + 0.9294f), 0.25f * (1 + 0 + 0.949f + 0.1098f),
                0.25f * (1 + 0.549f + 0 + 0.1412f) } },
    };
    for (const TCase& Case : Cases) {
        const TRgbF Rgb = CmykToRgbNeugebauer(Case.Cmyk);
        EXPECT_NEAR(Rgb.R, Case.Rgb.R, 1e-5f);
        EXPECT_NEAR(Rgb.G, Case.Rgb.G, 1e-5f);
        EXPECT_NEAR(Rgb.B, Case.Rgb.B, 1e-5f);
    }
}

TEST(ColorFunctions, RgbToCmykAndTransfer)
{
    // Black gives K = 1 with C, M and Y at 0, the case where 1 - K is zero.
    EXPECT_EQ(RgbToCmyk({ 0, 0, 0 }), (TCmykF { 0, 0, 0, 1 }));
    // K = 1 - max(R, G, B) = 0.5, and each ink is (1 - channel - K) / (1 - K): cyan (1 - 0.5 -
    // 0.5) / 0.5 = 0, magenta (1 - 0.25 - 0.5) / 0.5 = 0.5, yellow (1 - 0 - 0.5) / 0.5 = 1.
    EXPECT_EQ(RgbToCmyk({ 0.5f, 0.25f, 0 }), (TCmykF { 0, 0.5f, 1, 0.5f }));
    // 0.5 lies above the sRGB linear segment and goes through the power curve; 0.04 lies on the
    // linear segment, 0.04 / 12.92 = 0.0030960, and likewise 0.002 x 12.92 = 0.02584 going back.
    EXPECT_NEAR(SrgbToLinear(0.5f), 0.214041f, 1e-6f);
    EXPECT_NEAR(SrgbToLinear(0.04f), 0.0030960f, 1e-7f);
    EXPECT_NEAR(LinearToSrgb(0.5f), 0.735357f, 1e-6f);
    EXPECT_NEAR(LinearToSrgb(0.002f), 0.02584f, 1e-7f);
    // Values outside 0..1 pass through both transfers unchanged, which the white Lab case in the
    // table depends on.
    EXPECT_EQ(SrgbToLinear(1.5f), 1.5f);
    EXPECT_EQ(LinearToSrgb(-0.1f), -0.1f);
}

// Worked values per source model, from the conversion rules and constants.
TEST(ColorConverter, ConversionTable)
{
    // Grey and Lab exchange the level unscaled: grey 0.5 becomes L 0.5 and L 50 becomes grey 50,
    // whereas RGB white gives L 100. Lab to CMY is 1 minus Lab to RGB, 1 - 0.496341 = 0.503659,
    // and its CMYK takes K = 0.333191, the smallest of the three, from each.
    const auto C = Converter();
    struct TCase {
        const char* Name;
        TUniColor Source;
        uint8_t Target;
        TValues Expected;
    };
    // RGB (0.2, 0.4, 0.6) to grey weighs 0.3, 0.59 and 0.11: 0.06 + 0.236 + 0.066 = 0.362. To
    // CMYK, CMY (0.8, 0.6, 0.4) gives K 0.4 and (0.4, 0.2, 0). CMYK to RGB is 1 - ink - K clamped
    // at 0, so (0.7, 0, 0, 0.5) gives red 0 rather than -0.2. CMYK to CMY adds K and clamps: 0.3 +
    // 0.7 = 1.
    const std::vector<TCase> Cases = {
        { "grey to RGB", MakeGrey(0.25f), cmRGB, { 0.25f, 0.25f, 0.25f } },
        { "grey to Lab keeps the level as L", MakeGrey(0.5f), cmLab, { 0.5f, 0, 0 } },
        { "grey to CMY", MakeGrey(0.25f), cmCMY, { 0.75f, 0.75f, 0.75f } },
        { "grey to CMYK", MakeGrey(0.25f), cmCMYK, { 0, 0, 0, 0.75f } },
        { "grey to inks", MakeGrey(0.25f), cmCMYKInks, { 0, 0, 0, 0.75f, 0, 0 } },
        { "RGB to grey", MakeRGB(0.2f, 0.4f, 0.6f), cmGrey, { 0.362f } },
        { "RGB to Lab", MakeRGB(0.2f, 0.4f, 0.6f), cmLab, { 42.00999f, -0.14737f, -32.84460f } },
        { "grey RGB to Lab", MakeRGB(0.5f, 0.5f, 0.5f), cmLab, { 53.38896f, 0, 0 } },
        { "white RGB to Lab", MakeRGB(1, 1, 1), cmLab, { 100, 0, 0 } },
        { "red RGB to Lab", MakeRGB(1, 0, 0), cmLab, { 53.23288f, 80.10533f, 67.22278f } },
        { "RGB to CMY", MakeRGB(0.2f, 0.4f, 0.6f), cmCMY, { 0.8f, 0.6f, 0.4f } },
        { "RGB to CMYK", MakeRGB(0.2f, 0.4f, 0.6f), cmCMYK, { 0.4f, 0.2f, 0, 0.4f } },
        { "RGB to inks", MakeRGB(0.2f, 0.4f, 0.6f), cmCMYKInks, { 0.4f, 0.2f, 0, 0.4f, 0, 0 } },
        { "Lab to grey", MakeLab(50, 20, -30), cmGrey, { 50 } },
        { "Lab to RGB", MakeLab(50, 20, -30), cmRGB, { 0.496341f, 0.429277f, 0.666809f } },
        // Beyond 0..1 the transfer function leaves linear values as they are.
        { "white Lab to RGB", MakeLab(100, 0, 0), cmRGB, { 1.0000149f, 1.0000541f, 1.0000158f } },
        { "Lab to CMY", MakeLab(50, 20, -30), cmCMY, { 0.503659f, 0.570723f, 0.333191f } },
        { "Lab to CMYK", MakeLab(50, 20, -30), cmCMYK, { 0.170468f, 0.237532f, 0, 0.333191f } },
        { "CMY to grey", MakeCMY(0.1f, 0.2f, 0.3f), cmGrey, { 0.819f } },
        { "CMY to RGB", MakeCMY(0.1f, 0.2f, 0.3f), cmRGB, { 0.9f, 0.8f, 0.7f } },
        { "CMY to Lab", MakeCMY(0.1f, 0.2f, 0.3f), cmLab, { 83.52680f, 4.98631f, 15.98133f } },
        { "CMY to CMYK", MakeCMY(0.1f, 0.2f, 0.3f), cmCMYK, { 0.1f, 0.2f, 0.3f, 0 } },
        { "CMYK to grey", MakeCMYK(0.1f, 0.2f, 0.3f, 0.4f), cmGrey, { 0.419f } },
        { "dark CMYK to grey", MakeCMYK(1, 1, 1, 0.5f), cmGrey, { 0 } },
        { "CMYK to RGB", MakeCMYK(0.1f, 0.2f, 0.3f, 0.4f), cmRGB, { 0.5f, 0.4f, 0.3f } },
        { "saturated CMYK to RGB", MakeCMYK(0.7f, 0, 0, 0.5f), cmRGB, { 0, 0.5f, 0.5f } },
        { "CMYK to Lab", MakeCMYK(0.1f, 0.2f, 0.3f, 0.4f), cmLab, { 45.05634f, 6.42527f, 18.28774f } },
        { "CMYK to CMY", MakeCMYK(0.1f, 0.2f, 0.3f, 0.7f), cmCMY, { 0.8f, 0.9f, 1 } },
        { "CMYK to inks", MakeCMYK(0.1f, 0.2f, 0.3f, 0.4f), cmCMYKInks, { 0.1f, 0.2f, 0.3f, 0.4f, 0, 0 } },
        // Ink 10 absorbs (0, 0.5, 1) at half its amount, ink 5 absorbs (0.6, 0, 0) in full.
        { "inks to RGB", Inks(0, 0, 0, 0, 0xA5, 0.5f, 1), cmRGB, { 0.4f, 0.75f, 0.5f } },
        { "inks to grey", Inks(0, 0, 0, 0, 0xA5, 0.5f, 1), cmGrey, { 0.6175f } },
        { "inks to CMY", Inks(0, 0, 0, 0, 0xA5, 0.5f, 1), cmCMY, { 0.6f, 0.25f, 0.5f } },
        { "inks to CMYK", Inks(0, 0, 0, 0, 0xA5, 0.5f, 1), cmCMYK, { 0.35f, 0, 0.25f, 0.25f } },
        { "inks on a CMYK part to RGB", Inks(0.1f, 0.2f, 0.3f, 0.4f, 0xA5, 0.5f, 1), cmRGB,
            { 0.5f * 0.4f, 0.4f * 0.75f, 0.3f * 0.5f } },
    };
    // For inks the absorbed amounts add: ink 10 at 0.5 gives (0, 0.25, 0.5) and ink 5 gives (0.6,
    // 0, 0), so CMY is (0.6, 0.25, 0.5), RGB (0.4, 0.75, 0.5) and grey 0.12 + 0.4425 + 0.055 =
    // 0.6175. With a CMYK part the two RGB results multiply.
    for (const TCase& Case : Cases)
        ExpectComponents(C->ConvertColor(Case.Source, Case.Target), Case.Target, Case.Expected, Case.Name);
}

TEST(ColorConverter, CodedModelsAndUnknownModelsConvertToNothing)
{
    const auto C = Converter();
    TUniColor Coded;
    Coded.Model = cmCodedColor;
    Coded.SubCode = 9;
    Coded.Components[0] = 0.3f;
    // A coded colour has no conversion to RGB, so ConvertColor hands it back unchanged and GetRGB
    // gives all zeros; the conversion of a model to itself still exists.
    EXPECT_EQ(C->GetConversion(cmCodedColor, cmRGB), nullptr);
    EXPECT_EQ(C->ConvertColor(Coded, cmRGB), Coded);
    EXPECT_EQ(C->GetRGB(Coded), (TRgbF {}));
    EXPECT_NE(C->GetConversion(cmCodedColor, cmCodedColor), nullptr);

    // Bit 7 of the model is a flag; a model past the table has no conversions at all.
    TUniColor Flagged = MakeCMY(0.1f, 0.2f, 0.3f);
    // With the flag set the CMY components still convert, 1 - (0.1, 0.2, 0.3) = (0.9, 0.8, 0.7),
    // and the result carries the plain RGB model.
    Flagged.Model |= ColorModelFlag;
    ExpectComponents(C->ConvertColor(Flagged, cmRGB), cmRGB, { 0.9f, 0.8f, 0.7f }, "flagged CMY");
    // 0x88 and 0xFF are 8 and 0x7F once bit 7 is dropped, so all four land past the table: every
    // lookup in either direction gives null, conversion returns the input, distance is
    // incomparable and the component count is 0.
    for (uint8_t Model : { uint8_t { 8 }, uint8_t { 0x7F }, uint8_t { 0x88 }, uint8_t { 0xFF } }) {
        TUniColor Unknown = MakeRGB(0.5f, 0.5f, 0.5f);
        Unknown.Model = Model;
        EXPECT_EQ(C->GetConversion(Model, cmRGB), nullptr);
        EXPECT_EQ(C->GetConversion(cmRGB, Model), nullptr);
        EXPECT_EQ(C->ConvertColor(Unknown, cmGrey), Unknown);
        EXPECT_EQ(C->GetRGB(Unknown), (TRgbF {}));
        EXPECT_EQ(ColorDistance(Unknown, Unknown), IncomparableDistance);
        EXPECT_EQ(ColorComponentCount(Model), 0);
    }
}

TEST(ColorConverter, DisplayRgbMixesCmykButConvertsOthers)
{
    const auto C = Converter();
    const TUniColor Cyan = MakeCMYK(1, 0, 0, 0);
    // For display a CMYK colour goes through the Neugebauer mix, so cyan shows the cyan corner's G
    // and B, while ConvertColor does the plain subtractive sum and gives (0, 1, 1).
    const TRgbF Shown = C->GetRGB(Cyan);
    EXPECT_NEAR(Shown.G, 0.6784f, 1e-6f);
    EXPECT_NEAR(Shown.B, 0.9373f, 1e-6f);
    ExpectComponents(C->ConvertColor(Cyan, cmRGB), cmRGB, { 0, 1, 1 }, "subtractive cyan");
    // Ink colours do not go through that mix: their display RGB matches the table's (0.4, 0.75,
    // 0.5), and an RGB colour comes back as it is.
    const TRgbF FromInks = C->GetRGB(Inks(0, 0, 0, 0, 0xA5, 0.5f, 1));
    EXPECT_NEAR(FromInks.R, 0.4f, 1e-6f);
    EXPECT_NEAR(FromInks.G, 0.75f, 1e-6f);
    EXPECT_EQ(C->GetRGB(MakeRGB(0.1f, 0.2f, 0.3f)), (TRgbF { 0.1f, 0.2f, 0.3f }));
}

TEST(ColorDistance, ComparableModelsOnly)
{
    // Distance is the sum of squared component differences with no square root: 0.1² + 0 + 0.2² =
    // 0.05.
    EXPECT_NEAR(ColorDistance(MakeRGB(0.1f, 0.2f, 0.3f), MakeRGB(0.2f, 0.2f, 0.5f)), 0.05f, 1e-6f);
    // RGB and CMY colours do not compare, even with all components zero.
    EXPECT_EQ(ColorDistance(MakeRGB(0, 0, 0), MakeCMY(0, 0, 0)), IncomparableDistance);
    // Ink colours with an extra ink amount set do not compare, even against themselves.
    EXPECT_EQ(
        ColorDistance(Inks(0.1f, 0, 0, 0, 0x12, 0.1f, 0), Inks(0.1f, 0, 0, 0, 0x12, 0.1f, 0)), IncomparableDistance);
    // With both extra amounts zero they compare on the CMYK part alone, whatever the sub-codes:
    // 0.3² + 0.4² = 0.25.
    EXPECT_NEAR(ColorDistance(Inks(0.1f, 0, 0, 0, 0x12, 0, 0), Inks(0.4f, 0, 0, 0.4f, 0x34, 0, 0)), 0.25f, 1e-6f);
    // Two default colours differ here only in sub-code and component 0; once the sub-codes match,
    // the 0.5 difference gives 0.25.
    TUniColor A, B;
    A.SubCode = 1;
    B.SubCode = 2;
    B.Components[0] = 0.5f;
    EXPECT_EQ(ColorDistance(A, B), IncomparableDistance);
    B.SubCode = 1;
    EXPECT_NEAR(ColorDistance(A, B), 0.25f, 1e-7f);
}

TEST(StoredColor, NamesFromTheModel)
{
    TNeutralFloatScope Neutral;
    struct TCase {
        TUniColor Color;
        std::string Name;
    };
    // With no name given, the model decides the text: CMYK and CMY as percentages with one
    // decimal, RGB as 0..255 integers (0.5 gives 128), and Lab with two decimals; ink and default
    // colours give an empty name.
    const std::vector<TCase> Cases = {
        { MakeCMYK(0.1f, 0.2f, 0.3f, 0.4f), "CMYK (10.0,20.0,30.0,40.0)" },
        { MakeGrey(0.5f), "Gray: (0.50" },
        { MakeRGB(1, 0.5f, 0), "RGB: (255,128,0)" },
        { MakeLab(53.389f, -0.5f, 12), "LAB (53.39,-0.50,12.00)" },
        { MakeCMY(0.125f, 0, 1), "CMY (12.5,0.0,100.0)" },
        { Inks(0, 0, 0, 0, 0, 0, 0), "" },
        { TUniColor {}, "" },
    };
    for (const TCase& Case : Cases) {
        TRef<TuniColorObj> Color = MakeRef<TuniColorObj>(Case.Color, "");
        EXPECT_EQ(Color->GetName(), Case.Name);
    }
    // A given name takes the place of the one made from the model.
    EXPECT_EQ(MakeRef<TuniColorObj>(MakeGrey(0), "Ink")->GetName(), "Ink");
}

TEST(StoredColor, SameCloneAndDistance)
{
    auto A = MakeRef<TuniColorObj>(MakeRGB(0.1f, 0.2f, 0.3f), "Spot");
    A->SetID(3);
    A->SetOwnerID(4);
    A->SetSecondValue(5);
    A->SetStoredValue(6);
    A->SetCopiedValue(7);
    // The clone keeps ID, owner, second and copied values but not the stored value, which the
    // checks below expect as 0.
    auto B = TRef<TStorageItem>::Adopt(A->Clone());
    auto* Copy = dynamic_cast<TuniColorObj*>(B.get());
    ASSERT_NE(Copy, nullptr);
    EXPECT_EQ(Copy->GetID(), 3);
    EXPECT_EQ(Copy->OwnerValue(), 4);
    EXPECT_EQ(Copy->SecondValue(), 5);
    EXPECT_EQ(Copy->StoredValue(), 0);
    EXPECT_EQ(Copy->CopiedValue(), 7);
    // IsSame allows a small colour difference: blue 0.0005 off (squared 2.5e-7) still matches and
    // 0.002 off (4e-6) does not, while a different name fails even with equal colours.
    EXPECT_TRUE(A->IsSame(Copy));
    Copy->SetColor(MakeRGB(0.1f, 0.2f, 0.3005f));
    EXPECT_TRUE(A->IsSame(Copy));
    Copy->SetColor(MakeRGB(0.1f, 0.2f, 0.302f));
    EXPECT_FALSE(A->IsSame(Copy));
    EXPECT_FALSE(A->IsSame(MakeRef<TuniColorObj>(MakeRGB(0.1f, 0.2f, 0.3f), "Other").get()));

    // DistanceWithin takes the limit by reference. A distance equal to the limit, 0.1² = 0.01,
    // matches and leaves it as it is; 0.01 + 0.01 = 0.02 is over it; 0.05² = 0.0025 matches and
    // narrows the limit to that distance, so later calls must come closer.
    float Limit = 0.01f;
    EXPECT_TRUE(A->DistanceWithin(MakeRGB(0.1f, 0.2f, 0.4f), Limit));
    EXPECT_NEAR(Limit, 0.01f, 1e-6f);
    EXPECT_FALSE(A->DistanceWithin(MakeRGB(0.1f, 0.3f, 0.4f), Limit));
    EXPECT_TRUE(A->DistanceWithin(MakeRGB(0.1f, 0.2f, 0.35f), Limit));
    EXPECT_NEAR(Limit, 0.0025f, 1e-6f);
}

TEST(StoredColor, RecordBytes)
{
    TUniColor Black = MakeCMYK(0, 0, 0, 1);
    auto Color = MakeRef<TuniColorObj>(Black, "\xC3\xA9");
    Color->SetID(5);
    Color->SetOwnerID(2);
    Color->SetStoredValue(7);
    // 12 + 4 + 24 bytes of fixed fields, then a 4-byte name length and the 2 name bytes: 46 bytes
    // in all.
    const TBytes Expected = { 5, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, // ID, owner value, stored value
        5, 0, 0, 0, // model CMYK, sub-code, two zero bytes
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, // six singles
        2, 0, 0, 0, 0xC3, 0xA9 };
    TMemoryStream Memory;
    TDataStream Stream(Memory);
    Color->SaveToStream(Stream);
    EXPECT_EQ(Memory.Data(), Expected);

    // The record comes back whole, sub-code and reserved bytes included.
    TBytes Flagged = Expected;
    // Offsets 12 to 14 are the model, the sub-code and the first reserved byte; the model byte
    // gets bit 7, and all three must come back in the rewritten bytes.
    Flagged[12] = 0x86;
    Flagged[13] = 0xA5;
    Flagged[14] = 0x11;
    for (const TBytes& Bytes : { Expected, Flagged }) {
        TMemoryStream In;
        In.WriteBuffer(Bytes.data(), Bytes.size());
        In.SetPosition(0);
        TDataStream Reader(In);
        auto Loaded = TRef<TuniColorObj>::Adopt(TuniColorObj::LoadFromStream(&Reader));
        ASSERT_TRUE(Loaded);
        EXPECT_EQ(Loaded->GetID(), 5);
        EXPECT_EQ(Loaded->OwnerValue(), 2);
        EXPECT_EQ(Loaded->StoredValue(), 7);
        EXPECT_EQ(Loaded->Name(), "\xC3\xA9");
        TMemoryStream Out;
        TDataStream Writer(Out);
        Loaded->SaveToStream(Writer);
        EXPECT_EQ(Out.Data(), Bytes);
    }

    // Every prefix of the record, from empty up to one byte short of the name, must load as null
    // rather than as a part-filled object.
    for (size_t Length = 0; Length < Expected.size(); ++Length) {
        TMemoryStream In;
        In.WriteBuffer(Expected.data(), Length);
        In.SetPosition(0);
        TDataStream Reader(In);
        EXPECT_EQ(TuniColorObj::LoadFromStream(&Reader), nullptr) << Length;
    }
    EXPECT_EQ(TuniColorObj::LoadFromStream(nullptr), nullptr);
}
