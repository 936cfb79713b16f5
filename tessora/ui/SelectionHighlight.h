#pragma once

#include "Bitmap32.h"

#include <cstdint>

// The highlight the main window's trees draw over a selected row: a glassy vertical
// gradient, light blue above a sharp split at half height and darker blue below,
// framed in grey and laid faintly over what the row shows.

constexpr uint32_t SelectionFrameColor = 0xFFBDBDBD;
// The highlight's weight when laid over the row, out of 255.
constexpr int SelectionOpacity = 54;

// The opaque colour of row Row of a highlight Height rows high.
uint32_t SelectionGradientColor(int Row, int Height);
// The highlight of a row of the given size: its rows run the gradient, its outermost
// pixels are the frame.
TBitmap32 SelectionHighlight(int Width, int Height);
// Lays the highlight of Row's size over Row's pixels at SelectionOpacity. Row's
// pixels must be opaque.
void BlendSelectionHighlight(TBitmap32& Row);
