#pragma once

#include <QImage>

#include <optional>
#include <string>

// JPEG files read through libjpeg, with the resolution their header records.
struct TJpegImage {
    QImage Image; // 32-bit, opaque
    float HorizontalDpi = 0; // 0 when the file records no resolution
    float VerticalDpi = 0;
};

// Nothing for a file that is missing, is no JPEG, is damaged or is larger than
// MaxJpegPixels.
std::optional<TJpegImage> ReadJpegFile(const std::string& FileName);

constexpr long long MaxJpegPixels = 1LL << 28;
