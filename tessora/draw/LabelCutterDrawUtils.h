#pragma once

#include "Affine2D_Utils.h"
#include "Bitmap32.h"
#include "IntGeometry.h"

#include <QRgb>

#include <cstdint>
#include <memory>
#include <string>

class IMatrix;
class QPainter;
class TPackedFile;
class TRipfileData;

// Drawing routines below the windows: job previews, the packed copies of jobs and
// their cut lines, and a view's rulers, shadow and border. The packing view, slab
// building and the import view draw with them. Lengths are millimetres; view
// transforms map them to the bitmap's pixels.

// The picture file of a preview, decoded: JPEG through libjpeg, other formats
// through Qt's image readers. Null when the file is missing or no readable image.
std::unique_ptr<TBitmap32> ReadPictureFile(const std::string& FileName);

// Where a copy's picture lies (mm): its top-left, top-right and bottom-left corners.
// A rotated copy is the picture turned a quarter clockwise into a rectangle H wide
// and W high.
TFrame2D PlacedFrame(float X, float Y, float W, float H, bool Rotated);

// One placed copy's preview in the view: a grey square when it is at most 3 pixels
// across, the thumbnail when it covers fewer than 4097 pixels, else the picture.
void DrawPlacedJobPreview(const TPackedFile* Copy, TBitmap32* Bitmap, const IMatrix* ViewTransform);
// One placed copy's cut curves in the view.
void DrawPlacedJobCutLines(const TPackedFile* Copy, TBitmap32* Bitmap, const IMatrix* ViewTransform);
// Strokes the job's cut curves through Transform with a 1-pixel pen of 0xFF0080FF.
void DrawJobCutCurves(QPainter* Graphics, TRipfileData* Job, const IMatrix* Transform);

// Redraws the two ruler bitmaps of a view: each cleared to Color (0: the button
// face) with the ruler over the document range that the view's pixels along it
// show, in the workspace's display unit.
void DrawViewRulers(TBitmap32& TopRuler, TBitmap32& LeftRuler, const IMatrix& ViewTransform, QRgb Color);
// The packing view's names of the frame helpers (DrawInsetShadow, DrawSunkenFrame).
void DrawViewShadow(TBitmap32& Bitmap);
void DrawSunkenBorder(TBitmap32& Bitmap);
// The rectangle (inclusive corners, clipped to the bitmap) brightened halfway to white.
void LightenRect(TBitmap32& Bitmap, const TRect& Rect);
