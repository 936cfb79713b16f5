#pragma once

#include "Bitmap32.h"
#include "LabelCutJobController.h"
#include "MarqDataMaker.h"
#include "MatrixClass.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TSlabPrinter;

// The developer tools of the main window's hidden debug page, on the current packing
// and the current slab. Texts are memo lines; pictures are drawn into bitmaps that
// the window shows, through view transforms from millimetres to pixels.

// The resolution a packing is rendered at, and the picture's size.
struct TRenderSize {
    double PixelsPerMM = 0;
    int Width = 0;
    int Height = 0;
};
// Starts at 4 pixels per millimetre and halves the resolution until the picture of a
// Width x Height mm packing has at most MaxRenderPixels pixels; sizes that are not
// finite give an empty picture.
constexpr int64_t MaxRenderPixels = 19999999;
TRenderSize FitRenderSize(double Width, double Height);

// The segment contours of a cut check over the slab, View mapping slab millimetres
// (from the mark box's top-left corner) to pixels: lines as lines, quadratic segments
// as cubics, with a 1-pixel pen, dark green for odd zones and blue for even ones.
constexpr uint32_t OddZoneColor = 0xFF007F00;
constexpr uint32_t EvenZoneColor = 0xFF0000FF;
void DrawCutCheckContours(TBitmap32& Bitmap, const TCutfileData& Contours, const IMatrix& View);

class TDebugPageController {
public:
    explicit TDebugPageController(TLabelCutJobController& Main);

    // "do pack": a copy of the batch packed on 200 mm with 2 mm spacing and the block
    // height setting, leaving the batch and the current packing alone; the memo lines
    // with the packing's height, the repeat count and the length of media all repeats
    // take.
    std::vector<std::string> DoPack() const;

    // The current slab's millimetres from its mark box's top-left corner to view
    // pixels; null without a slab.
    TRef<IMatrix> SlabMatrix(const IMatrix& View) const;

    // The zone ends of the current packing, one line each, then the mark positions
    // they give; empty without a packing.
    std::vector<std::string> ZoneEndLines() const;
    // The sample mark layout (the measuring marks on a 1000 mm square) drawn through
    // View.
    void DrawSampleMarks(TBitmap32& Bitmap, const IMatrix& View) const;

    // The copies of the current packing sorted by job number and width.
    std::vector<TPackedFile*> SortedCopies() const;
    // One line per sorted copy: job, size, place and zone.
    std::vector<std::string> SortedCopyLines() const;
    // The sorted copies at their places, View mapping packing millimetres to pixels:
    // each preview, then its frame in red.
    void DrawSortedCopies(TBitmap32& Bitmap, const IMatrix& View) const;

    // The current packing's previews on white, sized by FitRenderSize; an empty bitmap
    // without a packing.
    TBitmap32 RenderPacking() const;

    // "build cf": the cut check text of the current slab (nothing without one).
    std::optional<TMarqDataMaker::TCutCheck> BuildCutFile() const;

    // "Tiff": the current slab written as TIFF at 300 dpi, unturned; on success the
    // slab records the file and is saved. False without a slab or on failure; a slab
    // file that cannot be written is told through the main controller's OnFileFailures
    // and the slab keeps its print file as it was.
    bool SaveTiff(TSlabPrinter& Printer, const std::string& FileName) const;
    // The window caption after "Tiff".
    static std::string TiffCaption(bool Result);

private:
    TLabelCutJobController& FMain;
};
