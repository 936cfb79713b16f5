#pragma once

#include "Bitmap32.h"
#include "FloatGeometry.h"
#include "IntGeometry.h"

#include <QTransform>

#include <memory>

// Small raster routines for previews and textures. Colours are 0xAARRGGBB; every
// routine works on either alpha form and keeps the bitmap's form.

// Fills the bitmap with 8 x 8 squares: white where bit 3 of XPhase + x differs from
// bit 3 of YPhase + y, light grey 0xFFE0E0E0 elsewhere.
void DrawCheckerboard(TBitmap32& Bitmap, int XPhase, int YPhase);

// Lightens every colour channel c to 128 + c div 2 (Mode 1), 192 + c div 4 (Mode 2)
// or 224 + c div 8 (Mode 3) and makes the pixel opaque; other modes change nothing.
void LightenBitmap32(TBitmap32& Bitmap, int Mode);

// An 8 x 8 black tile whose alpha at column j, row i falls off with
// S = A j^2 + B i^2 + C (j - 7)^2 + D (i - 7)^2 as 255 sqrt(0.03 exp(-r^2)) with
// r = 2.1003 sqrt(S) / 7: 44 where S is 0, 5 where S is 49.
TBitmap32 MakeShadowTile(int A, int B, int C, int D);

// An 8-pixel soft shadow to the right of and below the rectangle, blended over the
// bitmap, or copied as it is (Opaque) where the bitmap has nothing beneath.
void DrawSoftShadow(const TRect& Rect, TBitmap32& Bitmap, bool Opaque);

// The shadow that the view's frame casts inwards: the soft shadows of the rectangles
// (-32, -32, width + 32, 0) and (-32, -32, 0, height + 32), which shade the bitmap's
// top and left inner edges.
void DrawInsetShadow(TBitmap32& Bitmap);
// A two-pixel sunken border in the system's colours, opaque: row 0 and column 0 in
// the button shadow, row 1 and column 1 in the dark 3D shadow, the last row and the
// last column in the 3D light.
void DrawSunkenFrame(TBitmap32& Bitmap);

// Grey rows from level A to level B: with H the height, the rows r0 = round((H - 1) F0)
// to r1 = round((H - 1) F1) (ties to even), row r at t = (r - r0) / max(r1 - r0, 1) in
// the opaque grey round(B t + (1 - t) A) clamped to 0..255. Nothing when r1 < r0; rows
// outside the bitmap are left out.
void DrawGrayGradient(int A, int B, TBitmap32& Bitmap, float F1, float F0);

// A quarter of each side: every pixel the per-channel mean (truncated) of a 4 x 4
// block; columns and rows beyond the last whole block are left out. Null for a null
// bitmap or one narrower or lower than 4 pixels.
std::unique_ptr<TBitmap32> Downsample4(const TBitmap32* Bitmap);

// The map of a whole image of the given size onto the parallelogram of three
// corners (top-left, top-right, bottom-left).
QTransform ImageToParallelogram(const QSize& Size, TGPPointF TopLeft, TGPPointF TopRight, TGPPointF BottomLeft);
