#pragma once

#include "RasterPicture.h"

#include <optional>
#include <string>

// The first image of a TIFF file read through libtiff, its pixels premultiplied,
// with the resolution the file records (none when it gives no unit).
//
// Nothing, and the reason in Error, for a file that is missing, is no TIFF, is
// damaged, is of a kind libtiff cannot turn into colours, is compressed in a way
// other than none, PackBits, LZW, Deflate, JPEG or CCITT, holds more than
// TBitmap32::MaxPixels pixels, or whose strips or tiles are too few bytes to hold the
// pixels they claim (the last three refused before the pixels are allocated). An
// image whose pixels would take memory out of proportion to the bytes its file
// stores has all its data decoded first, a row or a part of a tile at a time, and is
// refused before its pixels are allocated when libtiff fails or complains on the way.
std::optional<TRasterPicture> ReadTiffFile(const std::string& FileName, std::string& Error);
