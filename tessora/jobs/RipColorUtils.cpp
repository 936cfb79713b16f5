/*
 * Reads and writes two ini sections of a job: the RGB correction values and the spot flags. The
 * correction reader takes each field's current value as its default, so missing keys leave that
 * field unchanged. The spot reader first resets all flags, and spot values are written and read in
 * a '$'-prefixed hexadecimal form.
 */
#include "RipColorUtils.h"

#include "NumberText.h"

#include <charconv>
#include <string>

namespace {

constexpr const char* CorrectionSection = "RGBCorrection";
constexpr const char* SpotSection = "SpotFlags";

// Stem plus the decimal index with no padding: ("HueShift", 3) gives "HueShift3".
std::string IndexedKey(const char* Stem, size_t Index)
{
    return Stem + std::to_string(Index);
}

float ReadSingle(const TkxInifile& Ini, const std::string& Key, float Current)
{
    return Ini.ReadSingle(CorrectionSection, Key, Current);
}

// "$" marks hexadecimal, otherwise decimal; anything else is 0.
int64_t SpotValue(const std::string& Text)
{
    // Hex text after '$': "$1F" gives 31, while "$" alone or "$1G" gives 0 because nothing, or not
    // all of the text, was consumed.
    if (Text.starts_with('$')) {
        uint64_t Bits = 0;
        const char* First = Text.data() + 1;
        const char* Last = Text.data() + Text.size();
        auto [End, Error] = std::from_chars(First, Last, Bits, 16);
        if (First == Last || Error != std::errc() || End != Last)
            return 0;
        // Values above the int64 range come back negative: "$FFFFFFFFFFFFFFFF" gives -1.
        return static_cast<int64_t>(Bits);
    }
    int64_t Value = 0;
    return plat::TryStrToInt64(Text, Value) ? Value : 0;
}

} // namespace

void ReadRGBCorrection(const TkxInifile& Ini, TRGBCorrection& Correction)
{
    TRGBCorrection& C = Correction;
    C.Enabled = Ini.ReadBool(CorrectionSection, "Enabled", C.Enabled);
    C.HueAdjust = ReadSingle(Ini, "HueAdjust", C.HueAdjust);
    C.Saturation = ReadSingle(Ini, "Saturation", C.Saturation);
    C.Brightness = ReadSingle(Ini, "Brightness", C.Brightness);
    C.Gamma = ReadSingle(Ini, "Gamma", C.Gamma);
    C.Contrast = ReadSingle(Ini, "Contrast", C.Contrast);
    // One key per array entry, numbered from 0: HueShift0, HueShift1, and so on.
    for (size_t I = 0; I < C.HueShift.size(); ++I)
        C.HueShift[I] = ReadSingle(Ini, IndexedKey("HueShift", I), C.HueShift[I]);
    for (size_t I = 0; I < C.HueLevel.size(); ++I)
        C.HueLevel[I] = ReadSingle(Ini, IndexedKey("HueLevel", I), C.HueLevel[I]);
}

void WriteRGBCorrection(TkxInifile& Ini, const TRGBCorrection& Correction)
{
    const TRGBCorrection& C = Correction;
    Ini.WriteBool(CorrectionSection, "Enabled", C.Enabled);
    Ini.WriteFloat(CorrectionSection, "HueAdjust", C.HueAdjust);
    Ini.WriteFloat(CorrectionSection, "Saturation", C.Saturation);
    Ini.WriteFloat(CorrectionSection, "Brightness", C.Brightness);
    Ini.WriteFloat(CorrectionSection, "Gamma", C.Gamma);
    Ini.WriteFloat(CorrectionSection, "Contrast", C.Contrast);
    for (size_t I = 0; I < C.HueShift.size(); ++I)
        Ini.WriteFloat(CorrectionSection, IndexedKey("HueShift", I), C.HueShift[I]);
    for (size_t I = 0; I < C.HueLevel.size(); ++I)
        Ini.WriteFloat(CorrectionSection, IndexedKey("HueLevel", I), C.HueLevel[I]);
}

void ReadSpotFlags(const TkxInifile& Ini, TSpotFlags& Flags)
{
    // Reset first, so nothing of the earlier flags survives a read.
    Flags = TSpotFlags {};
    Flags.SpotCount = Ini.ReadInteger(SpotSection, "SpotCount", 0);
    // With no spots declared the Spot entries stay zero; for any other count every entry is read,
    // whatever the count is.
    if (Flags.SpotCount == 0)
        return;
    for (size_t I = 0; I < Flags.Spot.size(); ++I)
        Flags.Spot[I] = SpotValue(Ini.ReadString(SpotSection, IndexedKey("Spot", I + 1), ""));
}

void WriteSpotFlags(TkxInifile& Ini, const TSpotFlags& Flags)
{
    Ini.WriteInteger(SpotSection, "SpotCount", Flags.SpotCount);
    for (size_t I = 0; I < Flags.Spot.size(); ++I)
        Ini.WriteString(SpotSection, IndexedKey("Spot", I + 1), plat::Format("$%.16x", { Flags.Spot[I] }));
}
