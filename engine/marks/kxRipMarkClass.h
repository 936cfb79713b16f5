#pragma once

#include "GPPath.h"
#include "MarkCmdText.h"
#include "ReleaseObjClass.h"
#include "UniColorClass.h"
#include "Vector2D_Utils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class IMatrix;
class QPainter;

// Print marks: filled shapes in millimetres (y down) that slabs and label jobs carry
// beside their copies: registration marks, the slab barcode, the number column, crop
// marks and text. A slab keeps its marks as a mark command text that is interpreted
// again wherever the marks are needed; every mark is a path of the system's path
// class, so the screen, PDF and TIFF output all draw the same shapes.

constexpr TCmykF MarkBlack { 0, 0, 0, 1 };
constexpr TCmykF MarkWhite { 0, 0, 0, 0 };

// Quads equal component by component within a few units in the last place.
bool SameCmyk(const TCmykF& A, const TCmykF& B);

class TPrintMark : public TRefObj {
public:
    TPrintMark(std::unique_ptr<TGPPath> Path, const TCmykF& Color);

    const TGPPath* Path() const { return FPath.get(); }
    // Replaces the path; the previous one is freed unless it is the same object.
    void SetPath(std::unique_ptr<TGPPath> Path);
    const TCmykF& Color() const { return FColor; }
    // Opaque black or white for those two colours, else the packed RGB of the colour.
    uint32_t ARGB() const { return FARGB; }
    // The path's bounds, computed on the first request; empty bounds without a path.
    const TBounds2D& GetBounds();

protected:
    ~TPrintMark() override = default;

private:
    std::unique_ptr<TGPPath> FPath;
    TCmykF FColor;
    uint32_t FARGB;
    TBounds2D FBounds = EmptyBounds2D;
    bool FBoundsValid = false;
};

class TPrintMarks : public TRefObj {
public:
    // A loop whose bounds come from a file (a column of squares, a column of marks)
    // stops after this many shapes.
    static constexpr int MaxRepeats = 10000;
    // A command text stops being interpreted once it has added this many marks.
    static constexpr int MaxMarksPerText = 200000;

    TPrintMarks() = default;

    int Count() const { return static_cast<int>(FMarks.size()); }
    // The mark, or null when the index is out of range.
    TPrintMark* GetMark(int Index) const;
    // The union of the bounds of every mark whose bounds are valid; empty when none is.
    const TBounds2D& GetBounds();
    const TBounds2D& LayoutBounds() const { return FLayoutBounds; }

    // Appends a mark owning the path; a null path adds nothing.
    void AddPath(std::unique_ptr<TGPPath> Path, const TCmykF& Color);
    // Fills and outlines (hairline) every mark in its colour, with Matrix (when given)
    // applied before the painter's own transform, which is restored afterwards.
    void Draw(QPainter& Painter, const IMatrix* Matrix) const;

    static TMarkCmdParts SplitCmdStr(std::string_view Text) { return SplitMarkCmdText(Text); }
    // Interprets a mark command text for a layout box and appends its marks (the marks
    // already in the list stay). What cannot be interpreted is skipped: a command whose
    // operand is missing or is no number does nothing, a parameter that cannot be read
    // keeps its default. The result lists each of those, naming the command or
    // parameter; it is empty for a text that was interpreted whole.
    std::vector<std::string> BuildFromCmdStr(const TBounds2D& Box, std::string_view Text);

    // Crop marks 5 to 20 mm outside each corner of the box.
    void AddCropMarks(const TBounds2D& Box);
    // A line of text (UTF-8) in Arial, 8 mm, above or below the box.
    void AddTextMark(const TBounds2D& Box, std::string_view Text, bool Above);

protected:
    ~TPrintMarks() override { FMarks.ReleaseAll(); }

private:
    friend class TMarkCmdInterpreter;

    void AddBar(float X, float Y, float W, float H, const TCmykF& Color);
    void AddRects(const TBounds2DArray& Rects, const TCmykF& Color);
    void AddText(std::string_view Text, float EmSize, const TGPPointF& Origin, bool Turned);

    void AddVeskMarks(const TMarkParams& P, std::vector<std::string>& Errors);
    void AddVeskLabel();
    void AddVeskMini();
    void AddVeskBarcode(const TMarkParams& P, float X, float Y, std::vector<std::string>& Errors);
    void AddVeskVBarcode(const TMarkParams& P, float X, float Y, std::vector<std::string>& Errors);
    void AddVeskLabelEx(const TMarkParams& P, std::vector<std::string>& Errors);

    TReleaseList FMarks;
    TBounds2D FBounds = EmptyBounds2D;
    bool FBoundsValid = false;
    TBounds2D FLayoutBounds = EmptyBounds2D;
};
