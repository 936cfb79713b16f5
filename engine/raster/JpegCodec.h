#pragma once

#include "Bitmap32.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// JPEG in memory through libjpeg: the encoded form of texture bitmaps.

// The JPEG bytes of the bitmap's colours (alpha is not stored) at the given quality
// (1..100); a straight-alpha bitmap gives its colours as they are, a premultiplied
// one its colours taken out of premultiplied form. False for an empty bitmap.
bool EncodeJpeg(const TBitmap32& Bitmap, int Quality, std::vector<uint8_t>& Jpeg);
// An opaque straight-alpha bitmap from JPEG bytes, CMYK data through their inks; null
// for data that are no JPEG, are damaged (libjpeg finds them cut short or corrupt,
// where it would make up the rest), whose size is 0 or above MaxPixels, or that are
// stored in several Huffman-coded scans with too few bytes for the coefficients they
// claim. The
// pixels take memory as their rows decode, so damaged data take memory for what
// decoded, not for what their header claims.
std::unique_ptr<TBitmap32> DecodeJpeg(const uint8_t* Data, size_t Size, int64_t MaxPixels);
