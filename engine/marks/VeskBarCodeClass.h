#pragma once

#include "Vector2D_Utils.h"

#include <cstdint>
#include <string>
#include <string_view>

// Numbers as printable geometry: the vertical strip code that the cutter's mark
// sensor reads beside the first registration mark, the older bar-and-digit code and
// the small seven-segment digits that number the registration marks. Every shape is
// a rectangle in millimetres (y down); only valid rectangles are appended.
// Both programs use this unit: Tessora draws the codes, Dravik re-encodes the number
// it decoded from the strip to check it.

// The base-4 digits of N, most significant first; "0" for N <= 0.
std::string IntToBase4(int32_t N);

// The check digit of a base-4 digit text (a Damm check over a quasigroup of order
// 4): characters other than "0" to "3" are skipped. A text followed by its own check
// digit checks to "0".
std::string Base4TableCheck(std::string_view Text);

// The digit text of the vertical strip code: the base-4 digits of N padded to at
// least seven, followed by five check digits. Slab numbers give exactly 12 digits.
std::string EncodeVBarcode(int32_t N);

// N * 100 followed by its two-digit MOD-97 check number, in 32-bit signed arithmetic
// (the products wrap around as the printed codes always have).
int32_t Mod97CheckNumber(int32_t N);

// The vertical strip for a digit text, its frame hanging at (X, Y).
void AddVBarcodeRects(std::string_view Text, TBounds2DArray& Rects, float X, float Y);

// The bar-and-digit code of a number (at least seven digits), turned by 180 degrees.
void AddBarDigitRects(int32_t Number, TBounds2DArray& Rects, float X, float Y);

// The decimal digits of a number as small turned seven-segment glyphs, stacked
// downward 3 mm apart from (X, Y).
void AddNumberGlyphRects(int32_t Number, TBounds2DArray& Rects, float X, float Y);
