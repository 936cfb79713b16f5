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
// TBitmap32::MaxPixels pixels, has rows wider than a picture can hold, or whose strips
// or tiles are too few bytes to hold the pixels they claim (the last four refused
// before anything is decoded).
//
// An image whose pixels would take memory out of proportion to the bytes its file
// stores has all its data decoded first, once, into memory that grows with what
// decodes and then holds the pixels; it is refused before the pixels' memory is taken
// when libtiff fails or complains on the way (but for PackBits' word that a run went
// past the end of its strip, which libtiff's own reading takes). An image whose tiles,
// or strips of sample planes apart, are so large that decoding each whole beside the
// pixels would take far more memory (as one in a single tile) is decoded first too,
// but read past libtiff's warnings, as libtiff's own reading reads it. Any other image
// is read into its pixels a few rows at a time, as libtiff's own reading reads it. The
// picture holds no more memory than its pixels.
std::optional<TRasterPicture> ReadTiffFile(const std::string& FileName, std::string& Error);
