#pragma once

#include "RasterPicture.h"

#include <optional>
#include <string>

// JPEG files read through libjpeg (opaque pixels), with the resolution their header
// records.
using TJpegImage = TRasterPicture;

// Nothing for a file that is missing, is no JPEG, is damaged or is larger than
// MaxJpegPixels.
std::optional<TJpegImage> ReadJpegFile(const std::string& FileName);

constexpr long long MaxJpegPixels = 1LL << 28;
