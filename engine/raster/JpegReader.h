#pragma once

#include "RasterPicture.h"

#include <optional>
#include <string>

// JPEG files read through libjpeg (opaque pixels), with the resolution their header
// records.
using TJpegImage = TRasterPicture;

// Nothing, and the reason in Error, for a file that is missing, is no JPEG, is
// damaged (libjpeg finds its data cut short or corrupt, where it would make up the
// rest), is larger than MaxJpegPixels, or is stored in several Huffman-coded scans
// whose coefficients, all held at once, would take memory out of proportion to the
// bytes the file stores. The pixels' memory is made usable as the rows decode, so a
// file refused on the way has taken memory only for what decoded.
std::optional<TJpegImage> ReadJpegFile(const std::string& FileName, std::string& Error);

constexpr long long MaxJpegPixels = 1LL << 28;
