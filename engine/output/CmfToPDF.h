#pragma once

#include "Affine2D_Utils.h"
#include "PdfOut.h"
#include "ReleaseObjClass.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TBitmap32;
class TGeoCurve;
class TPrintMarks;
class TStandardColorConverter;
class TcmfFile;
class TcmfGeneric;
class TcmfGeo;
class TcmfGroup;
class TcmfImage;

// Writes label artwork into PDF: a page sized to a slab with its print marks, cmf
// documents drawn into millimetre frames on it, every node turned into path, colour,
// clip and image operators. Cut lines become strokes in the "CutContour" and
// "PerfCutContour" separations; fills PDF cannot express (gradients, textures,
// transparency) become images with soft masks. Colours are written as RGB.
class TCmfToPdfMaker {
public:
    // Millimetres to PDF points.
    static constexpr double PointsPerMM = 2.8346456692913385826;
    // The largest side, in pixels, of the raster a gradient or texture fill becomes.
    static constexpr double RasterSide = 3000.0;

    explicit TCmfToPdfMaker(TPdfClock Clock = {});
    ~TCmfToPdfMaker();
    TCmfToPdfMaker(const TCmfToPdfMaker&) = delete;
    TCmfToPdfMaker& operator=(const TCmfToPdfMaker&) = delete;

    // Adds a page showing PageBounds (slab millimetres, y down) united with the print
    // marks that MarkCmdText builds on MarkArea, and writes the marks. Turn shows it all
    // by a half turn. Invalid page bounds add no page, and drawing then writes nothing.
    void BeginPage(const TBounds2D& PageBounds, const TBounds2D& MarkArea, bool Turn, std::string_view MarkCmdText);
    // Draws the root's children so that the document's bounds land on Frame (top-left,
    // top-right and bottom-left corners in page millimetres). Failures propagate after
    // the previous document and transform are restored.
    void DrawDocument(TcmfFile& Document, const TFrame2D& Frame);
    // Forgets the image-object names kept on the document's image nodes, so that the
    // next drawing embeds them in this maker's PDF document.
    static void ResetImageNames(TcmfFile& Document);
    // False: RGB colours and the RGB transparency group; true: the CMYK group (colours
    // stay RGB).
    void SetCMYKMode(bool On);

    TPdfDocument& Document() { return *FDocument; }
    bool HasPage() const { return FPage != nullptr; }
    // Page millimetres to points on the current page.
    const TAffine2D& PageTransform() const { return FPageTransform; }
    const TBounds2D& PageBounds() const { return FPageBounds; }

    // Images are embedded as JPEG (DCT) data; otherwise as raw RGB.
    bool JpegImages = true;
    // Images keep the "Interpolate" entry.
    bool Interpolation = true;
    // Shapes marked as cut contour are left out.
    bool SuppressCutContour = false;

    // Red, green and blue, 0 to 1.
    using TRgbD = std::array<double, 3>;

private:
    void WriteMarks(TPrintMarks& Marks);
    void DrawNode(TcmfGeneric& Node);
    void DrawGroup(TcmfGroup& Group);
    void DrawShape(TcmfGeo& Shape);
    bool DrawMainCurve(TcmfGeo& Shape, TGeoCurve& Curve);
    void DrawOutline(TcmfGeo& Shape);
    void DrawImageNode(TcmfImage& Image);
    void DrawBitmap(const TBitmap32& Bitmap, const TFrame2D& Placement, TGeoCurve* Clip, std::string& Name);
    std::string EmbedBitmap(const TBitmap32& Bitmap);
    void RasteriseFill(TcmfGeo& Shape, TGeoCurve& Curve);
    void StrokeCutLine(TGeoCurve& Curve, std::string_view ColorSpace);
    void UsePerforationColorSpace();

    bool SetColor(uint32_t Value, bool Fill);
    bool FillColor(uint32_t Value, TRgbD& Rgb) const;
    bool LibraryColor(uint32_t Index, TRgbD& Rgb) const;
    bool PenColor(uint32_t Value, TRgbD& Rgb) const;
    void WritePath(TGeoCurve& Curve);
    void Write(std::string_view Text);
    std::string NextImageName();

    TRef<TStandardColorConverter> FConverter;
    std::unique_ptr<TPdfDocument> FDocument;
    TcmfFile* FCurrentDocument = nullptr;
    TPdfPage* FPage = nullptr;
    TBounds2D FPageBounds = EmptyBounds2D;
    TAffine2D FPageTransform;
    TAffine2D FTransform;
    int FImageCounter = 1;
    std::string FPerforationSpace;
    TPdfPage* FPerforationPage = nullptr;
};
