/*
 * Converts colours between the models of the TUniColor record and measures how far two colours of
 * one model lie apart. File-local functions each convert one pair of models and build their
 * results with Record. TStandardColorConverter's constructor fills a source-by-target table with
 * them, and ConvertColor and GetRGB look conversions up after clearing the model flag. Lab passes
 * through sRGB-to-XYZ with the D65 white, while the ink model reaches the others through RGB or
 * CMYK. The file also reads the kind of a fill value from its top four bits, packs RGB into 24-bit
 * integers, and stores named colours in TuniColorObj, which a stream reads back in the order it
 * was written.
 */
#include "UniColorClass.h"

#include "NumberText.h"

#include <algorithm>
#include <cmath>

namespace {

// Narrows the double arithmetic of the conversions to the record's float components.
float F(double Value)
{
    return static_cast<float>(Value);
}

double Clamp01(double Value)
{
    return std::clamp(Value, 0.0, 1.0);
}

// Components in use per model, indexed by model number; ColorComponentCount gives 0 for numbers
// outside it, so loops over components then run no times.
constexpr std::array<int, ColorModelCount> ComponentCounts { 1, 1, 3, 3, 3, 4, 6, 1 };

// Per-channel RGB absorption of the 16 extra inks a cmCMYKInks colour can name; each nibble of
// SubCode indexes it, so any nibble is in range.
constexpr TInkTable InkTable { {
    { 0, 0, 0 },
    { 0.6f, 0.6f, 0.6f },
    { 0.3f, 0.3f, 0.3f },
    { 0.2f, 0.2f, 0.2f },
    { 0.5f, 0, 0 },
    { 0.6f, 0, 0 },
    { 0.3f, 0, 0 },
    { 0, 0.6f, 0 },
    { 0, 0.3f, 0 },
    { 0, 0.2f, 0 },
    { 0, 0.5f, 1 },
    { 1, 0, 1 },
    { 0, 1, 1 },
    { 1, 1, 0 },
    { 0, 0, 0 },
    { 0.5f, 0.5f, 0.5f },
} };

// The sixteen primaries of the CMYK mix, indexed by the inks present: bit 0 cyan,
// bit 1 magenta, bit 2 yellow, bit 3 black.
constexpr std::array<TRgbF, 16> NeugebauerPrimaries { {
    { 1, 1, 1 }, // paper
    { 0, 0.6784f, 0.9373f }, // C
    { 0.9255f, 0, 0.549f }, // M
    { 0.1804f, 0.1922f, 0.5725f }, // C+M
    { 1, 0.949f, 0 }, // Y
    { 0, 0.651f, 0.3137f }, // C+Y
    { 0.9294f, 0.1098f, 0.1412f }, // M+Y
    { 0.2118f, 0.2119f, 0.2235f }, // C+M+Y
    { 0.1373f, 0.1216f, 0.1255f }, // K
    { 0, 0.0588f, 0.1412f }, // C+K
    { 0.1412f, 0, 0 }, // M+K
    { 0, 0, 0.0078f }, // C+M+K
    { 0.1098f, 0.102f, 0 }, // Y+K
    { 0, 0.0745f, 0 }, // C+Y+K
    { 0.1333f, 0, 0 }, // M+Y+K
    { 0, 0, 0 }, // C+M+Y+K
} };

// CIE L*a*b* with the D65 white point X 0.9505, Y 1.0, Z 1.089.
constexpr double WhiteX = 0.9505;
constexpr double WhiteZ = 1.089;
// Reciprocals of WhiteX and WhiteZ, so XyzToLab multiplies instead of dividing.
constexpr double InverseWhiteX = 1.0520779;
constexpr double InverseWhiteZ = 0.9182736;
// LabEpsilon is LabDelta cubed, the point where LabF switches from the cube root to the linear
// segment; LabFInverse tests the matching point LabDelta on the other side.
constexpr double LabEpsilon = 0.008856451679;
constexpr double LabDelta = 6.0 / 29.0;

double LabF(double T)
{
    return T > LabEpsilon ? std::cbrt(T) : 7.787037 * T + 16.0 / 116.0;
}
// The linear branch undoes LabF's 7.787037 * T + 16/116, and 0.1284185 is the reciprocal of that
// slope.
double LabFInverse(double T)
{
    return T > LabDelta ? T * T * T : (T - 16.0 / 116.0) * 0.1284185;
}

// Fills components in list order and sets the model; SubCode and components past the list stay as
// a default TUniColor has them, so converted colours do not carry the source's SubCode.
TUniColor Record(uint8_t Model, std::initializer_list<double> Components)
{
    TUniColor Color;
    Color.Model = Model;
    int I = 0;
    for (double Value : Components)
        Color.Components[I++] = F(Value);
    return Color;
}

TRgbF RgbOf(const TUniColor& C)
{
    return { C.Components[0], C.Components[1], C.Components[2] };
}
TUniColor FromRgb(const TRgbF& Rgb)
{
    return Record(cmRGB, { Rgb.R, Rgb.G, Rgb.B });
}

// ---- The conversions of the table ----------------------------------------------

TUniColor Copy(const TUniColor& C)
{
    // The identity conversion on the table's diagonal keeps the whole record, SubCode and unused
    // components included.
    return C;
}

TUniColor GreyToRgb(const TUniColor& C)
{
    const double G = C.Components[0];
    return Record(cmRGB, { G, G, G });
}
TUniColor GreyToLab(const TUniColor& C)
{
    // The grey level goes into L unscaled, with a and b zero.
    return Record(cmLab, { C.Components[0], 0, 0 });
}
TUniColor GreyToCmy(const TUniColor& C)
{
    const double V = 1.0 - C.Components[0];
    return Record(cmCMY, { V, V, V });
}
TUniColor GreyToCmyk(const TUniColor& C)
{
    // Grey becomes black ink alone: level 0.25 gives K 0.75 and no colour inks.
    return Record(cmCMYK, { 0, 0, 0, 1.0 - C.Components[0] });
}

TUniColor RgbToGrey(const TUniColor& C)
{
    // Luminance weights 0.3, 0.59 and 0.11 sum to 1, so white stays at 1.
    return Record(cmGrey, { 0.3 * C.Components[0] + 0.59 * C.Components[1] + 0.11 * C.Components[2] });
}
TUniColor RgbToLab(const TUniColor& C)
{
    const TLabF Lab = XyzToLab(RgbToXyz(RgbOf(C)));
    return Record(cmLab, { Lab.L, Lab.A, Lab.B });
}
TUniColor RgbToCmy(const TUniColor& C)
{
    return Record(cmCMY, { 1.0 - C.Components[0], 1.0 - C.Components[1], 1.0 - C.Components[2] });
}
TUniColor RgbToCmykRecord(const TUniColor& C)
{
    const double R = C.Components[0], G = C.Components[1], B = C.Components[2];
    // K is the smallest complement and the remainder is not divided by 1 - K as RgbToCmyk does:
    // RGB (0.5, 0.25, 0) gives C 0, M 0.25, Y 0.5, K 0.5 here, but M 0.5 and Y 1 there.
    const double K = std::min({ 1.0 - R, 1.0 - G, 1.0 - B });
    return Record(cmCMYK, { Clamp01(1.0 - R - K), Clamp01(1.0 - G - K), Clamp01(1.0 - B - K), Clamp01(K) });
}

TUniColor LabToGrey(const TUniColor& C)
{
    return Record(cmGrey, { C.Components[0] });
}
TUniColor LabToRgb(const TUniColor& C)
{
    return FromRgb(XyzToRgb(LabToXyz({ C.Components[0], C.Components[1], C.Components[2] })));
}

TUniColor CmyToGrey(const TUniColor& C)
{
    return Record(
        cmGrey, { 0.3 * (1.0 - C.Components[0]) + 0.59 * (1.0 - C.Components[1]) + 0.11 * (1.0 - C.Components[2]) });
}
TUniColor CmyToRgb(const TUniColor& C)
{
    return Record(cmRGB, { 1.0 - C.Components[0], 1.0 - C.Components[1], 1.0 - C.Components[2] });
}
TUniColor CmyToCmyk(const TUniColor& C)
{
    return Record(cmCMYK, { C.Components[0], C.Components[1], C.Components[2], 0 });
}

TUniColor CmykToGrey(const TUniColor& C)
{
    // Ink coverage weighted like RgbToGrey plus all of K, capped at 1: C 0.5 with K 0.2 gives
    // coverage 0.35 and grey 0.65.
    const double Ink = 0.3 * C.Components[0] + 0.59 * C.Components[1] + 0.11 * C.Components[2] + C.Components[3];
    return Record(cmGrey, { 1.0 - std::min(1.0, Ink) });
}
TUniColor CmykToRgb(const TUniColor& C)
{
    const double K = C.Components[3];
    // Each ink adds K and is capped at 1 before the complement, so C 0.7 with K 0.5 gives R 0.
    return Record(cmRGB,
        { 1.0 - std::min(C.Components[0] + K, 1.0), 1.0 - std::min(C.Components[1] + K, 1.0),
            1.0 - std::min(C.Components[2] + K, 1.0) });
}
TUniColor CmykToCmy(const TUniColor& C)
{
    const double K = C.Components[3];
    return Record(cmCMY,
        { std::min(C.Components[0] + K, 1.0), std::min(C.Components[1] + K, 1.0), std::min(C.Components[2] + K, 1.0) });
}
TUniColor CmykToInks(const TUniColor& C)
{
    // Copies the four CMYK components; the two extra-ink amounts stay at the record's defaults.
    return Record(cmCMYKInks, { C.Components[0], C.Components[1], C.Components[2], C.Components[3] });
}

// Each channel of the CMYK part is darkened by what the two extra inks absorb.
TUniColor InksToRgb(const TUniColor& C)
{
    TUniColor Rgb = CmykToRgb(C);
    // The high nibble of SubCode picks the first extra ink, the low nibble the second.
    const TRgbF& First = InkTable[C.SubCode >> 4];
    const TRgbF& Second = InkTable[C.SubCode & 0x0F];
    const double A1 = C.Components[4], A2 = C.Components[5];
    const std::array<double, 3> Absorb1 { First.R * A1, First.G * A1, First.B * A1 };
    const std::array<double, 3> Absorb2 { Second.R * A2, Second.G * A2, Second.B * A2 };
    for (int I = 0; I < 3; ++I)
        Rgb.Components[I] = F(Rgb.Components[I] * (1.0 - Absorb1[I]) * (1.0 - Absorb2[I]));
    return Rgb;
}

// Conversions that pass through another model.
TUniColor LabToCmy(const TUniColor& C)
{
    // Lab reaches CMY and the ink models through RGB, so they inherit whatever LabToRgb returns,
    // including channels outside 0 to 1.
    return RgbToCmy(LabToRgb(C));
}
TUniColor LabToCmyk(const TUniColor& C)
{
    return RgbToCmykRecord(LabToRgb(C));
}
TUniColor CmyToLab(const TUniColor& C)
{
    return RgbToLab(CmyToRgb(C));
}
TUniColor CmykToLab(const TUniColor& C)
{
    return RgbToLab(CmykToRgb(C));
}
TUniColor GreyToInks(const TUniColor& C)
{
    return CmykToInks(GreyToCmyk(C));
}
TUniColor RgbToInks(const TUniColor& C)
{
    return CmykToInks(RgbToCmykRecord(C));
}
TUniColor LabToInks(const TUniColor& C)
{
    return CmykToInks(LabToCmyk(C));
}
TUniColor CmyToInks(const TUniColor& C)
{
    return CmykToInks(CmyToCmyk(C));
}
TUniColor InksToGrey(const TUniColor& C)
{
    return RgbToGrey(InksToRgb(C));
}
TUniColor InksToLab(const TUniColor& C)
{
    return RgbToLab(InksToRgb(C));
}
TUniColor InksToCmy(const TUniColor& C)
{
    return RgbToCmy(InksToRgb(C));
}
TUniColor InksToCmyk(const TUniColor& C)
{
    return RgbToCmykRecord(InksToRgb(C));
}

bool KnownModel(uint8_t Model)
{
    // Models are numbered from 0, so one comparison rules out any unknown model.
    return Model < ColorModelCount;
}

} // namespace

// ---- Fill values ---------------------------------------------------------------

TFillKind GetFillKind(uint32_t Value)
{
    // Only the top four bits choose the kind: 0x6000001A is a texture, and nibbles not listed (3,
    // 5, 8 to B, E, F) give fkNone.
    switch (Value >> 28) {
    case 0x0:
        return fkLibraryColor;
    case 0x1:
        return fkDirectColor;
    case 0x2:
        return fkMark;
    case 0x4:
        return fkGradient;
    case 0x6:
        return fkTexture;
    case 0x7:
        return fkKind5;
    case 0xC:
        return fkClip;
    case 0xD:
        return fkKind7;
    default:
        return fkNone;
    }
}

// ---- The record ----------------------------------------------------------------

int ColorComponentCount(uint8_t Model)
{
    return KnownModel(Model) ? ComponentCounts[Model] : 0;
}

TUniColor MakeGrey(float Level)
{
    return Record(cmGrey, { Level });
}
TUniColor MakeRGB(float R, float G, float B)
{
    return Record(cmRGB, { R, G, B });
}
TUniColor MakeLab(float L, float A, float B)
{
    return Record(cmLab, { L, A, B });
}
TUniColor MakeCMY(float C, float M, float Y)
{
    return Record(cmCMY, { C, M, Y });
}
TUniColor MakeCMYK(float C, float M, float Y, float K)
{
    return Record(cmCMYK, { C, M, Y, K });
}

// ---- Colour functions ----------------------------------------------------------

uint32_t RgbToPackedColor(const TRgbF& Rgb)
{
    const auto Channel = [](float X) -> uint32_t {
        // Rounds to the nearest step of 0 to 255 and clamps: 0.5 gives 127.5, which nearbyint in
        // the default rounding mode makes 128.
        const double Scaled = std::nearbyint(static_cast<double>(X) * 255.0);
        // A NaN gives 0, like a channel below the range.
        return Scaled > 0 ? static_cast<uint32_t>(std::min(Scaled, 255.0)) : 0;
    };
    // Red takes bits 16 to 23, green 8 to 15 and blue 0 to 7; the top byte stays 0.
    return Channel(Rgb.R) << 16 | Channel(Rgb.G) << 8 | Channel(Rgb.B);
}

TRgbF PackedColorToRgb(uint32_t Color)
{
    // The top byte is ignored.
    return { F(((Color >> 16) & 0xFF) / 255.0), F(((Color >> 8) & 0xFF) / 255.0), F((Color & 0xFF) / 255.0) };
}

TRgbF CmykToRgbNeugebauer(const TCmykF& Cmyk)
{
    const std::array<double, 4> Inks { Cmyk.C, Cmyk.M, Cmyk.Y, Cmyk.K };
    double R = 0, G = 0, B = 0;
    // Each of the 16 primaries is weighted by the product of each ink's amount when its bit is in
    // the mask, or its complement when not; for amounts in 0 to 1 the weights sum to 1. Example: C
    // 0.5 alone splits evenly between paper and cyan and gives (0.5, 0.8392, 0.96865).
    for (unsigned Mask = 0; Mask < 16; ++Mask) {
        double Weight = 1.0;
        for (unsigned I = 0; I < 4; ++I)
            Weight *= (Mask & (1u << I)) != 0 ? Inks[I] : 1.0 - Inks[I];
        R += Weight * NeugebauerPrimaries[Mask].R;
        G += Weight * NeugebauerPrimaries[Mask].G;
        B += Weight * NeugebauerPrimaries[Mask].B;
    }
    return { F(R), F(G), F(B) };
}

uint32_t CmykToPackedRGB(const TCmykF& Cmyk)
{
    return RgbToPackedColor(CmykToRgbNeugebauer(Cmyk));
}

TCmykF RgbToCmyk(const TRgbF& Rgb)
{
    const double K = 1.0 - std::max({ Rgb.R, Rgb.G, Rgb.B });
    // Near black, dividing by Rest would divide by almost 0, so pure K is returned.
    if (K >= 0.9999)
        return { 0, 0, 0, F(K) };
    const double Rest = 1.0 - K;
    return { F((1.0 - Rgb.R - K) / Rest), F((1.0 - Rgb.G - K) / Rest), F((1.0 - Rgb.B - K) / Rest), F(K) };
}

float SrgbToLinear(float X)
{
    // Values outside 0 to 1 are returned unchanged rather than clamped. Example: 0.5 takes the
    // power branch and gives about 0.214.
    if (X < 0.0f || X > 1.0f)
        return X;
    return X <= 0.04045f ? F(X / 12.92) : F(std::pow((X + 0.055) / 1.055, 2.4));
}

float LinearToSrgb(float X)
{
    if (X < 0.0f || X > 1.0f)
        return X;
    return X <= 0.0031308f ? F(X * 12.92) : F(1.055 * std::pow(static_cast<double>(X), 1.0 / 2.4) - 0.055);
}

TXyzF RgbToXyz(const TRgbF& Rgb)
{
    // Each row of the matrix sums to a coordinate of the D65 white, so RGB (1, 1, 1) becomes XYZ
    // (0.9505, 1.0, 1.089).
    const double R = SrgbToLinear(Rgb.R), G = SrgbToLinear(Rgb.G), B = SrgbToLinear(Rgb.B);
    return { F(0.4124 * R + 0.3576 * G + 0.1805 * B), F(0.2126 * R + 0.7152 * G + 0.0722 * B),
        F(0.0193 * R + 0.1192 * G + 0.9505 * B) };
}

TRgbF XyzToRgb(const TXyzF& Xyz)
{
    const double X = Xyz.X, Y = Xyz.Y, Z = Xyz.Z;
    // Nothing is clamped: colours outside sRGB give channels below 0 or above 1.
    return { LinearToSrgb(F(3.2406 * X - 1.5372 * Y - 0.4986 * Z)),
        LinearToSrgb(F(-0.9689 * X + 1.8758 * Y + 0.0415 * Z)), LinearToSrgb(F(0.0557 * X - 0.2040 * Y + 1.0570 * Z)) };
}

TLabF XyzToLab(const TXyzF& Xyz)
{
    // White XYZ scales to (1, 1, 1) and LabF gives 1 for each, so L is 100 and a and b are 0.
    const double FX = LabF(Xyz.X * InverseWhiteX);
    const double FY = LabF(Xyz.Y);
    const double FZ = LabF(Xyz.Z * InverseWhiteZ);
    return { F(116.0 * FY - 16.0), F(500.0 * (FX - FY)), F(200.0 * (FY - FZ)) };
}

TXyzF LabToXyz(const TLabF& Lab)
{
    // Reverses XyzToLab: the f values are recovered from L, a and b first, then un-cubed and
    // scaled by the white point.
    const double FY = (Lab.L + 16.0) / 116.0;
    const double FX = FY + Lab.A / 500.0;
    const double FZ = FY - Lab.B / 200.0;
    return { F(LabFInverse(FX) * WhiteX), F(LabFInverse(FY)), F(LabFInverse(FZ) * WhiteZ) };
}

bool ColorsComparable(const TUniColor& A, const TUniColor& B)
{
    const uint8_t Model = ColorModelOf(A);
    // Colours of different models are never comparable, and unknown models never are.
    if (Model != ColorModelOf(B) || !KnownModel(Model))
        return false;
    // Coded models are comparable only when their SubCode matches.
    if (Model == cmPlainCode || Model == cmCodedColor)
        return A.SubCode == B.SubCode;
    if (Model == cmCMYKInks)
        return A.Components[4] <= 0 && A.Components[5] <= 0 && B.Components[4] <= 0 && B.Components[5] <= 0;
    return true;
}

float ColorDistance(const TUniColor& A, const TUniColor& B)
{
    if (!ColorsComparable(A, B))
        return IncomparableDistance;
    // Squared Euclidean distance over the model's components with no square root: RGB (1, 0, 0)
    // against (0, 0, 0) gives 1.
    double Sum = 0;
    for (int I = 0; I < ColorComponentCount(ColorModelOf(A)); ++I) {
        const double D = static_cast<double>(A.Components[I]) - B.Components[I];
        Sum += D * D;
    }
    return F(Sum);
}

// ---- TStandardColorConverter ---------------------------------------------------

TStandardColorConverter::TStandardColorConverter()
    : FInks(InkTable)
{
    // Every model converts to itself through Copy; cmPlainCode and cmCodedColor get no other
    // entries here.
    for (int I = 0; I < ColorModelCount; ++I)
        FTable[I][I] = Copy;
    auto& T = FTable;
    T[cmGrey][cmRGB] = GreyToRgb;
    T[cmGrey][cmLab] = GreyToLab;
    T[cmGrey][cmCMY] = GreyToCmy;
    T[cmGrey][cmCMYK] = GreyToCmyk;
    T[cmGrey][cmCMYKInks] = GreyToInks;
    T[cmRGB][cmGrey] = RgbToGrey;
    T[cmRGB][cmLab] = RgbToLab;
    T[cmRGB][cmCMY] = RgbToCmy;
    T[cmRGB][cmCMYK] = RgbToCmykRecord;
    T[cmRGB][cmCMYKInks] = RgbToInks;
    T[cmLab][cmGrey] = LabToGrey;
    T[cmLab][cmRGB] = LabToRgb;
    T[cmLab][cmCMY] = LabToCmy;
    T[cmLab][cmCMYK] = LabToCmyk;
    T[cmLab][cmCMYKInks] = LabToInks;
    T[cmCMY][cmGrey] = CmyToGrey;
    T[cmCMY][cmRGB] = CmyToRgb;
    T[cmCMY][cmLab] = CmyToLab;
    T[cmCMY][cmCMYK] = CmyToCmyk;
    T[cmCMY][cmCMYKInks] = CmyToInks;
    T[cmCMYK][cmGrey] = CmykToGrey;
    T[cmCMYK][cmRGB] = CmykToRgb;
    T[cmCMYK][cmLab] = CmykToLab;
    T[cmCMYK][cmCMY] = CmykToCmy;
    T[cmCMYK][cmCMYKInks] = CmykToInks;
    T[cmCMYKInks][cmGrey] = InksToGrey;
    T[cmCMYKInks][cmRGB] = InksToRgb;
    T[cmCMYKInks][cmLab] = InksToLab;
    T[cmCMYKInks][cmCMY] = InksToCmy;
    T[cmCMYKInks][cmCMYK] = InksToCmyk;
}

TStandardColorConverter::TConversion TStandardColorConverter::GetConversion(
    uint8_t SourceModel, uint8_t TargetModel) const
{
    // The flag bit is no part of the model; anything beyond the models has no row.
    SourceModel &= ~ColorModelFlag;
    TargetModel &= ~ColorModelFlag;
    if (!KnownModel(SourceModel) || !KnownModel(TargetModel))
        return nullptr;
    return FTable[SourceModel][TargetModel];
}

TUniColor TStandardColorConverter::ConvertColor(const TUniColor& Color, uint8_t TargetModel) const
{
    const TConversion Conversion = GetConversion(Color.Model, TargetModel);
    // Without a conversion the colour comes back unchanged and still in its source model, which
    // callers can tell from its Model.
    return Conversion != nullptr ? Conversion(Color) : Color;
}

TRgbF TStandardColorConverter::GetRGB(const TUniColor& Color) const
{
    // CMYK takes the Neugebauer mix rather than the table's CmykToRgb, so GetRGB and ConvertColor
    // to RGB differ: C 0.5 alone gives (0.5, 0.8392, 0.96865) here and (0.5, 1, 1) through the
    // table.
    if (ColorModelOf(Color) == cmCMYK) {
        const float* C = Color.Components;
        return CmykToRgbNeugebauer({ C[0], C[1], C[2], C[3] });
    }
    const TConversion Conversion = GetConversion(Color.Model, cmRGB);
    // Models with no RGB conversion give a default TRgbF.
    return Conversion != nullptr ? RgbOf(Conversion(Color)) : TRgbF {};
}

// ---- TuniColorObj --------------------------------------------------------------

TuniColorObj::TuniColorObj(const TUniColor& Color, std::string Name)
    : FColor(Color)
    , FName(std::move(Name))
{
}

bool TuniColorObj::IsSame(const TStorageItem* Item) const
{
    const auto* Other = dynamic_cast<const TuniColorObj*>(Item);
    // Equal names and a squared distance of at most 1e-6 are needed: RGB channels each 0.001 apart
    // total 3e-6 and do not count as the same.
    return Other != nullptr && Other->FName == FName && ColorDistance(Other->FColor, FColor) <= 1e-6f;
}

TStorageItem* TuniColorObj::Clone() const
{
    auto* Copy = new TuniColorObj(FColor, FName);
    AssignTo(*Copy);
    // FCopiedValue is carried over here, apart from the base-class state AssignTo copies.
    Copy->FCopiedValue = FCopiedValue;
    return Copy;
}

std::string TuniColorObj::GetName() const
{
    // A stored name wins; otherwise a label is built from the components: RGB scaled to 0 to 255
    // without decimals, CMY and CMYK as percentages, and other models give an empty name.
    if (!FName.empty())
        return FName;
    const float* C = FColor.Components;
    switch (ColorModelOf(FColor)) {
    case cmGrey:
        return plat::Format("Gray: (%.2f", { C[0] });
    case cmRGB:
        return plat::Format("RGB: (%.0f,%.0f,%.0f)", { C[0] * 255.0, C[1] * 255.0, C[2] * 255.0 });
    case cmLab:
        return plat::Format("LAB (%.2f,%.2f,%.2f)", { C[0], C[1], C[2] });
    case cmCMY:
        return plat::Format("CMY (%.1f,%.1f,%.1f)", { C[0] * 100.0, C[1] * 100.0, C[2] * 100.0 });
    case cmCMYK:
        return plat::Format("CMYK (%.1f,%.1f,%.1f,%.1f)", { C[0] * 100.0, C[1] * 100.0, C[2] * 100.0, C[3] * 100.0 });
    default:
        return {};
    }
}

bool TuniColorObj::DistanceWithin(const TUniColor& Color, float& Limit) const
{
    const float Distance = ColorDistance(FColor, Color);
    // Suited to a nearest-colour search: each match tightens Limit to its distance, so later
    // candidates must be at least as close, and a tie still matches.
    if (Distance > Limit)
        return false;
    Limit = Distance;
    return true;
}

void TuniColorObj::SaveToStream(TDataStream& Stream) const
{
    // LoadFromStream reads these fields in this order; the colour record goes out as raw bytes, so
    // its memory layout is part of the format.
    Stream.WriteInt(GetID());
    Stream.WriteInt(OwnerValue());
    Stream.WriteInt(FStoredValue);
    Stream.WriteBuffer(&FColor, sizeof(FColor));
    Stream.WriteWideString(FName);
}

TuniColorObj* TuniColorObj::LoadFromStream(TDataStream* Stream)
{
    if (Stream == nullptr)
        return nullptr;
    int32_t ID = 0, Owner = 0, Stored = 0;
    TUniColor Color;
    std::string Name;
    // Any failed read returns null before an object is created.
    if (!Stream->TryReadInt(ID) || !Stream->TryReadInt(Owner) || !Stream->TryReadInt(Stored)
        || !Stream->ReadBuffer(&Color, sizeof(Color)) || !Stream->TryReadWideString(Name))
        return nullptr;
    auto* Result = new TuniColorObj(Color, std::move(Name));
    Result->SetOwnerID(Owner);
    Result->SetID(ID);
    // The third value read goes back into FStoredValue, the field SaveToStream wrote in that
    // place.
    Result->FStoredValue = Stored;
    return Result;
}
