#pragma once

#include "ParamClass.h"
#include "StreamLoader.h"

#include <array>
#include <cstdint>
#include <string>

// Fill values, the universal colour record, the conversions between its colour
// models and the stored library colour.

// ---- Fill values ---------------------------------------------------------------

// The kind of paint a 32-bit fill value stands for, decided by its top four bits.
enum TFillKind : int {
    fkNone = 0,
    fkDirectColor = 1, // bits 0-23: 0xRRGGBB
    fkLibraryColor = 2, // bits 0-23: index into the document's colour list
    fkGradient = 3, // bits 0-27: index into the document's gradient list
    fkTexture = 4, // bits 0-27: index into the document's texture list
    fkKind5 = 5, // carried, never drawn
    fkClip = 6, // 0xC0000000 marks a clip shape
    fkKind7 = 7, // carried, never drawn
    fkMark = 8, // bits 0-23: 1 cut contour, 2 black, 3 perforation cut contour
};

// The value that new nodes carry: no fill.
constexpr uint32_t NoFillValue = 0xFFFFFFFFu;
constexpr uint32_t ClipFillValue = 0xC0000000u;

// The kind by the top four bits alone, whatever the low bits hold.
TFillKind GetFillKind(uint32_t Value);

// ---- The universal colour record -----------------------------------------------

enum TColorModel : uint8_t {
    cmPlainCode = 0,
    cmGrey = 1,
    cmRGB = 2,
    cmLab = 3,
    cmCMY = 4,
    cmCMYK = 5,
    cmCMYKInks = 6, // CMYK with two extra inks chosen by the sub-code
    cmCodedColor = 7,
};

constexpr int ColorModelCount = 8;
// Bit 7 of the model byte is a flag, not part of the model.
constexpr uint8_t ColorModelFlag = 0x80;

// Stored unchanged in files: model, sub-code, two zero bytes, then six singles (the
// components; model 6 keeps the two extra ink amounts in the last two).
struct TUniColor {
    uint8_t Model = 0;
    // Model 6: high nibble the first extra ink, low nibble the second (ink table
    // indices); models 0 and 7: a code compared by equality.
    uint8_t SubCode = 0;
    uint8_t Reserved[2] {};
    float Components[6] {};

    friend bool operator==(const TUniColor&, const TUniColor&) = default;
};

static_assert(sizeof(TUniColor) == 28);

// The model with its flag bit cleared.
inline uint8_t ColorModelOf(const TUniColor& Color)
{
    return Color.Model & ~ColorModelFlag;
}
// Components of a model: 1, 1, 3, 3, 3, 4, 6, 1 for models 0 to 7; 0 for others.
int ColorComponentCount(uint8_t Model);

TUniColor MakeGrey(float Level);
TUniColor MakeRGB(float R, float G, float B);
TUniColor MakeLab(float L, float A, float B);
TUniColor MakeCMY(float C, float M, float Y);
TUniColor MakeCMYK(float C, float M, float Y, float K);

// ---- Colour functions ----------------------------------------------------------

struct TRgbF {
    float R = 0.0f;
    float G = 0.0f;
    float B = 0.0f;

    friend bool operator==(const TRgbF&, const TRgbF&) = default;
};

struct TCmykF {
    float C = 0.0f;
    float M = 0.0f;
    float Y = 0.0f;
    float K = 0.0f;

    friend bool operator==(const TCmykF&, const TCmykF&) = default;
};

struct TXyzF {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
};

struct TLabF {
    float L = 0.0f;
    float A = 0.0f;
    float B = 0.0f;
};

// 0x00RRGGBB, each channel round(x * 255) clamped to 0..255.
uint32_t RgbToPackedColor(const TRgbF& Rgb);
TRgbF PackedColorToRgb(uint32_t Color);
TRgbF CmykToRgbNeugebauer(const TCmykF& Cmyk);
uint32_t CmykToPackedRGB(const TCmykF& Cmyk);
TCmykF RgbToCmyk(const TRgbF& Rgb);
// The sRGB transfer functions; values outside 0..1 are returned unchanged.
float SrgbToLinear(float X);
float LinearToSrgb(float X);
TXyzF RgbToXyz(const TRgbF& Rgb);
TRgbF XyzToRgb(const TXyzF& Xyz);
TLabF XyzToLab(const TXyzF& Xyz);
TXyzF LabToXyz(const TLabF& Lab);

// Same model (and the same sub-code for models 0 and 7; no extra ink in use for
// model 6). Records of unknown models are never comparable.
bool ColorsComparable(const TUniColor& A, const TUniColor& B);
constexpr float IncomparableDistance = 2147483648.0f;
// The sum of the squared component differences, or IncomparableDistance.
float ColorDistance(const TUniColor& A, const TUniColor& B);

// ---- The converter -------------------------------------------------------------

// How much red, green and blue a full amount of an extra ink absorbs.
using TInkTable = std::array<TRgbF, 16>;

class TStandardColorConverter : public TRefObj {
public:
    // A conversion gives a fresh record of the target model.
    using TConversion = TUniColor (*)(const TUniColor&);

    TStandardColorConverter();

    // The conversion from one model to another (bit 7 of either ignored), or null
    // when there is none.
    TConversion GetConversion(uint8_t SourceModel, uint8_t TargetModel) const;
    // The colour in the target model; the colour unchanged when there is no conversion.
    TUniColor ConvertColor(const TUniColor& Color, uint8_t TargetModel) const;
    // The colour for display: CMYK through the mix of primaries, every other model
    // through its conversion to RGB; black when there is none.
    TRgbF GetRGB(const TUniColor& Color) const;
    const TInkTable& Inks() const { return FInks; }

protected:
    ~TStandardColorConverter() override = default;

private:
    std::array<std::array<TConversion, ColorModelCount>, ColorModelCount> FTable {};
    TInkTable FInks;
};

// ---- The stored library colour -------------------------------------------------

class TuniColorObj : public TStorageItem {
public:
    TuniColorObj(const TUniColor& Color, std::string Name);

    const TUniColor& Color() const { return FColor; }
    void SetColor(const TUniColor& Color) { FColor = Color; }
    const std::string& Name() const { return FName; }
    int32_t StoredValue() const { return FStoredValue; }
    void SetStoredValue(int32_t Value) { FStoredValue = Value; }
    int32_t CopiedValue() const { return FCopiedValue; }
    void SetCopiedValue(int32_t Value) { FCopiedValue = Value; }

    // Another stored colour of the same name whose colour lies within 1e-6.
    bool IsSame(const TStorageItem* Item) const override;
    TStorageItem* Clone() const override;
    // The name, or a text that describes the colour when there is none.
    std::string GetName() const override;

    // True, with Limit lowered to the distance, when the colour lies within Limit.
    bool DistanceWithin(const TUniColor& Color, float& Limit) const;

    // ID, owner value, stored value, the 28-byte record and the name.
    void SaveToStream(TDataStream& Stream) const;
    // Null when there is no stream or any read is short. The creator's reference is
    // the caller's.
    static TuniColorObj* LoadFromStream(TDataStream* Stream);

protected:
    ~TuniColorObj() override = default;

private:
    int32_t FStoredValue = 0;
    int32_t FCopiedValue = 0;
    TUniColor FColor;
    std::string FName;
};
