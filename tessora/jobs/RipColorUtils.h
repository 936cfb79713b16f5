#pragma once

#include "NeutralFloat.h"

#include <array>
#include <cstdint>

// The colour settings a job file carries: the job program reads them, copies them
// with the job and writes them back unchanged.

struct TRGBCorrection {
    bool Enabled = false;
    float HueAdjust = 0.0f;
    float Saturation = 0.0f;
    float Brightness = 0.0f;
    float Gamma = 0.0f;
    float Contrast = 0.0f;
    std::array<float, 6> HueShift {};
    std::array<float, 6> HueLevel {};

    friend bool operator==(const TRGBCorrection&, const TRGBCorrection&) = default;
};

struct TSpotFlags {
    int32_t SpotCount = 0;
    std::array<int64_t, 4> Spot {};

    friend bool operator==(const TSpotFlags&, const TSpotFlags&) = default;
};

// The [RGBCorrection] section; every missing or unreadable value keeps what
// Correction holds.
void ReadRGBCorrection(const TkxInifile& Ini, TRGBCorrection& Correction);
void WriteRGBCorrection(TkxInifile& Ini, const TRGBCorrection& Correction);

// The [SpotFlags] section: the record is zeroed first; the spot keys are read only
// when SpotCount is not 0, and one that does not convert reads as 0.
void ReadSpotFlags(const TkxInifile& Ini, TSpotFlags& Flags);
// Spots as "$" and 16 upper-case hexadecimal digits.
void WriteSpotFlags(TkxInifile& Ini, const TSpotFlags& Flags);
