/*
 * Writes CMF documents into PDF pages. BeginPage starts a page sized to the page bounds plus any
 * print marks and sets the millimetre-to-points transform; DrawDocument then walks a document's
 * node tree through DrawNode into groups, shapes and images. Shapes become PDF paths through
 * WritePath, which maps every point with the current transform FTransform and turns conics into
 * cubics. Colours come from the kind of each fill value through FillColor and PenColor, with
 * library colours looked up in the document being drawn. Cut and perforation contours are stroked
 * in named colour spaces, translucent or patterned fills are rasterised and drawn as clipped
 * images, and bitmaps are embedded under a name that later draws reuse.
 */
#include "CmfToPDF.h"

#include "Bitmap32.h"
#include "GeoCurveClass.h"
#include "JpegCodec.h"
#include "MatrixClass.h"
#include "UniColorClass.h"
#include "cmfRender.h"
#include "cmf_class.h"
#include "kxRipMarkClass.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Squared distance, in square points, a cubic may stray from the conic it stands for.
constexpr float ConicTolerance = 0.5f;
// Print marks are curves of the marks' paths within this tolerance (millimetres).
constexpr float MarkTolerance = 0.0001f;
// A solid fill with transparency becomes a raster of this many pixels a side.
constexpr int SolidRasterSide = 8;
// The quality bitmaps are encoded at as JPEG: the usual one when the document keeps
// its images' own, else a near-lossless one that the writer encodes again at its own.
constexpr int DefaultJpegQuality = 90;
constexpr int RecodedJpegQuality = 100;

// The perforation cut's spot colour and the CMYK colour its full tint shows as.
constexpr std::string_view PerforationSpaceName = "CS_BC";
// The separation colour space that UsePerforationColorSpace adds to a page refers to this spot
// name; the tint values are passed to it as they stand.
constexpr std::string_view PerforationSpotName = "PerfCutContour";
constexpr std::array<double, 4> PerforationTint = { 0.57, 0.56, 0.01, 0.5 };

// Masks the low 24 bits: the packed RGB of a direct colour, the index of a library colour, or the
// sub code of a mark fill.
constexpr uint32_t LowBits = 0xFFFFFF;

using TRgbD = TCmfToPdfMaker::TRgbD;

// Converts packed 0xRRGGBB to three values in 0..1; 0xFF8000 gives (1, 128/255, 0). Bits above the
// low 24 are ignored.
TRgbD PackedRgb(uint32_t Rgb)
{
    return { ((Rgb >> 16) & 0xFF) / 255.0, ((Rgb >> 8) & 0xFF) / 255.0, (Rgb & 0xFF) / 255.0 };
}

uint32_t SubCode(uint32_t Value)
{
    return Value & LowBits;
}

// A value with the high bit set has no colour in FillColor or PenColor.
bool IsNegative(uint32_t Value)
{
    return static_cast<int32_t>(Value) < 0;
}

TGPPointF MapPoint(const TAffine2D& A, const TGPPointF& P)
{
    return Affine2DTransformPoint(A, P);
}

// Any pixel whose alpha byte is not 255 means the bitmap needs a soft mask.
bool HasTransparentPixel(const TBitmap32& Bitmap)
{
    const uint32_t* Bits = Bitmap.Bits();
    return std::any_of(Bits, Bits + Bitmap.PixelCount(), [](uint32_t Pixel) { return (Pixel >> 24) != 0xFF; });
}

// One grey byte per pixel holding the alpha channel, used as the soft mask.
QImage AlphaMap(const TBitmap32& Bitmap)
{
    QImage Alpha(Bitmap.Width(), Bitmap.Height(), QImage::Format_Grayscale8);
    for (int Y = 0; Y < Bitmap.Height(); ++Y) {
        const uint32_t* Line = Bitmap.ScanLine(Y);
        uchar* Out = Alpha.scanLine(Y);
        for (int X = 0; X < Bitmap.Width(); ++X)
            Out[X] = static_cast<uchar>(Line[X] >> 24);
    }
    return Alpha;
}

// Divides each channel by alpha with rounding and clamps at 255: alpha 128 with channel 64 gives
// (64·255 + 64) / 128 = 128. Fully transparent pixels become 0.
uint32_t Unpremultiplied(uint32_t Pixel)
{
    const uint32_t A = Pixel >> 24;
    if (A == 0)
        return 0;
    auto Channel = [A](uint32_t C) { return std::min<uint32_t>(255, (C * 255 + A / 2) / A); };
    return (A << 24) | (Channel((Pixel >> 16) & 0xFF) << 16) | (Channel((Pixel >> 8) & 0xFF) << 8)
        | Channel(Pixel & 0xFF);
}

// The bitmap's colours out of premultiplied form (alpha 0 gives black); a bitmap
// already in straight form is shared as it is.
TBitmap32 StraightColors(const TBitmap32& Bitmap)
{
    if (Bitmap.Form() == TAlphaForm::Straight)
        return Bitmap;
    TBitmap32 Straight(Bitmap.Width(), Bitmap.Height(), TAlphaForm::Straight);
    std::transform(Bitmap.Bits(), Bitmap.Bits() + Bitmap.PixelCount(), Straight.Bits(), Unpremultiplied);
    return Straight;
}

// Recursive walk that clears the cached PDF resource name of every image node, so DrawBitmap
// embeds each image again.
void ClearImageNames(TcmfGeneric& Node)
{
    if (Node.GetKind() == cmfKindImage)
        static_cast<TcmfImage&>(Node).PdfResourceName.clear();
    for (int I = 0; I < Node.ChildCount(); ++I)
        ClearImageNames(*Node.GetChild(I));
}

} // namespace

// Library colours are converted to RGB through a standard colour converter; the clock is handed to
// the document.
TCmfToPdfMaker::TCmfToPdfMaker(TPdfClock Clock)
    : FConverter(MakeRef<TStandardColorConverter>())
    , FDocument(std::make_unique<TPdfDocument>(std::move(Clock)))
{
}

TCmfToPdfMaker::~TCmfToPdfMaker() = default;

void TCmfToPdfMaker::SetCMYKMode(bool On)
{
    FDocument->GroupMode = On ? 2 : 1;
}

// For a document drawn before, so its images are embedded again instead of being looked up under
// old names.
void TCmfToPdfMaker::ResetImageNames(TcmfFile& Document)
{
    if (Document.Root())
        ClearImageNames(*Document.Root());
}

// ---------------------------------------------------------------- pages

void TCmfToPdfMaker::BeginPage(
    const TBounds2D& PageBounds, const TBounds2D& MarkArea, bool Turn, std::string_view MarkCmdText)
{
    // Cleared first: with invalid page bounds there is no page, and DrawDocument and DrawBitmap
    // write nothing until a later BeginPage succeeds.
    FPage = nullptr;
    if (!Bounds2DIsValid(PageBounds))
        return;
    TRef<TPrintMarks> Marks;
    TBounds2D Area = PageBounds;
    // The marks are built for MarkArea and may reach beyond the page bounds, in which case the
    // page grows to their union. Marks with no valid bounds leave the page size as it is.
    if (!MarkCmdText.empty()) {
        Marks = MakeRef<TPrintMarks>();
        Marks->BuildFromCmdStr(MarkArea, MarkCmdText);
        if (Bounds2DIsValid(Marks->GetBounds()))
            Area = Bounds2DUnion(Area, Marks->GetBounds());
    }
    // The page size is the area in points, rounded to the nearest whole point.
    const double Width = Bounds2DWidth(Area) * PointsPerMM;
    const double Height = Bounds2DHeight(Area) * PointsPerMM;
    TPdfPage& Page = FDocument->AddPage();
    Page.SetPageWidth(static_cast<int32_t>(std::lrint(Width)));
    Page.SetPageHeight(static_cast<int32_t>(std::lrint(Height)));
    FPage = &Page;
    FPageBounds = Area;

    // Millimetres with y down onto points with y up.
    const float K = static_cast<float>(PointsPerMM);
    // Maps x to K·(x − MinX) and y to K·(MaxY − y): the area's top-left corner lands at (0, page
    // height) and its bottom-left corner at (0, 0).
    FPageTransform = MakeAffine2D(-Area.MinX * K, static_cast<float>(Area.MaxY * PointsPerMM), K, 0.0f, 0.0f, -K);
    // The half turn maps x to MinX + MaxX − x and y to MinY + MaxY − y, turning the content about
    // the centre of PageBounds rather than of the area widened by the marks.
    if (Turn) {
        const TAffine2D HalfTurn = MakeAffine2D(
            PageBounds.MinX + PageBounds.MaxX, PageBounds.MinY + PageBounds.MaxY, -1.0f, 0.0f, 0.0f, -1.0f);
        FPageTransform = Affine2DMultiply(HalfTurn, FPageTransform);
    }
    // Every page starts from the page transform; DrawDocument composes document frames onto it.
    FTransform = FPageTransform;
    // Marks are written as soon as the transform is set, before any document content.
    if (Marks)
        WriteMarks(*Marks);
}

void TCmfToPdfMaker::WriteMarks(TPrintMarks& Marks)
{
    TPdfCanvas& Canvas = FDocument->Canvas();
    for (int I = 0; I < Marks.Count(); ++I) {
        const TPrintMark* Mark = Marks.GetMark(I);
        // A mark without a path is skipped. Every other mark sets the fill colour from its packed
        // RGB, with alpha dropped, and is filled with the even-odd rule.
        if (!Mark->Path())
            continue;
        const uint32_t Argb = Mark->ARGB();
        const TRgbD Rgb = PackedRgb(Argb);
        Canvas.SetRGBColor(true, Rgb[0], Rgb[1], Rgb[2]);
        TGeoCurve Curve;
        // The curve follows the mark's path within MarkTolerance and is written through the page
        // transform, because FTransform still equals it here.
        Curve.BeginPath(MarkTolerance);
        Curve.AddGPPath(*Mark->Path());
        Curve.EndPath();
        WritePath(Curve);
        Canvas.EoFill();
    }
}

// ---------------------------------------------------------------- documents and nodes

void TCmfToPdfMaker::DrawDocument(TcmfFile& Document, const TFrame2D& Frame)
{
    // Needs both a page and a root. The root node itself is not drawn, only its children.
    if (!FPage || !Document.Root())
        return;
    // Restores the caller's document and transform on every way out.
    struct TRestore {
        TCmfToPdfMaker& Maker;
        TcmfFile* Document;
        TAffine2D Transform;
        ~TRestore()
        {
            Maker.FCurrentDocument = Document;
            Maker.FTransform = Transform;
        }
    } Restore { *this, FCurrentDocument, FTransform };

    // The document is kept current so that library colours and fill brushes resolve against it
    // while its nodes are drawn.
    FCurrentDocument = &Document;
    // Maps the document's bounds onto Frame and then applies the current transform, so nested
    // calls compose.
    const TAffine2D ToFrame = Affine2DFromFrames(Bounds2DToFrame2D(Document.Bounds), Frame);
    FTransform = Affine2DMultiply(ToFrame, FTransform);
    TcmfGeneric& Root = *Document.Root();
    for (int I = 0; I < Root.ChildCount(); ++I)
        DrawNode(*Root.GetChild(I));
}

// Node kinds other than group, shape and image draw nothing.
void TCmfToPdfMaker::DrawNode(TcmfGeneric& Node)
{
    switch (Node.GetKind()) {
    case cmfKindGroup:
        DrawGroup(static_cast<TcmfGroup&>(Node));
        break;
    case cmfKindGeo:
        DrawShape(static_cast<TcmfGeo&>(Node));
        break;
    case cmfKindImage:
        DrawImageNode(static_cast<TcmfImage&>(Node));
        break;
    default:
        break;
    }
}

void TCmfToPdfMaker::DrawGroup(TcmfGroup& Group)
{
    // A group whose clip mode is not 1 draws its children in order, without saving the graphics
    // state.
    if (Group.ClipMode != 1) {
        for (int I = 0; I < Group.ChildCount(); ++I)
            DrawNode(*Group.GetChild(I));
        return;
    }
    // Clip shapes first, so that several of them clip to their intersection.
    FDocument->Canvas().GSave();
    for (int I = 0; I < Group.ChildCount(); ++I)
        if (Group.GetChild(I)->IsClipShape())
            DrawNode(*Group.GetChild(I));
    for (int I = 0; I < Group.ChildCount(); ++I)
        if (!Group.GetChild(I)->IsClipShape())
            DrawNode(*Group.GetChild(I));
    FDocument->Canvas().GRestore();
}

void TCmfToPdfMaker::DrawShape(TcmfGeo& Shape)
{
    // A shape flagged as not printed writes nothing, and this includes clip shapes.
    if (Shape.GetCommonBlock().Flags & cmfFlagNotPrinted)
        return;
    // The outline is drawn when there is no main curve or when DrawMainCurve leaves the outline to
    // be drawn.
    if (Shape.MainCurve() && DrawMainCurve(Shape, *Shape.MainCurve()))
        return;
    DrawOutline(Shape);
}

// True when the shape is done and its outline is not written.
bool TCmfToPdfMaker::DrawMainCurve(TcmfGeo& Shape, TGeoCurve& Curve)
{
    const TcmfCommonBlock& Common = Shape.GetCommonBlock();
    const uint32_t Fill = Common.FillValue;
    const TFillKind Kind = GetFillKind(Fill);
    // A clip shape only adds its path to the clip with the nonzero rule (W) and ends the path
    // without painting it (n).
    if (Shape.IsClipShape()) {
        WritePath(Curve);
        Write("W n\n");
        return true;
    }
    // Mark sub code 1, a cut contour, is stroked in the CS1 colour space unless SuppressCutContour
    // is set; in either case nothing else is drawn.
    if (Kind == fkMark && SubCode(Fill) == 1) {
        if (!SuppressCutContour)
            StrokeCutLine(Curve, "CS1");
        return true;
    }
    // Sub code 3, a perforation cut, is always stroked in the separation colour space, which is
    // first added to the page's resources.
    if (Kind == fkMark && SubCode(Fill) == 3) {
        UsePerforationColorSpace();
        StrokeCutLine(Curve, FPerforationSpace);
        return true;
    }
    TPdfCanvas& Canvas = FDocument->Canvas();
    // When the shape is not stroke-only, the fill is drawn and false is returned, so an outline is
    // drawn after it.
    if (!(Common.Flags & cmfFlagStrokeOnly)) {
        // Direct and library colours count as translucent when Transparency is above 1. With the
        // white-fill flag set, even gradients and textures go to SetColor instead, which gives
        // them no colour.
        const bool Translucent = (Kind == fkDirectColor || Kind == fkLibraryColor) && Common.Transparency > 1;
        const bool Patterned = Kind == fkGradient || Kind == fkTexture;
        if ((Translucent || Patterned) && !(Common.Flags & cmfFlagWhiteFill)) {
            // A library colour the document does not hold writes nothing, translucent or not.
            TRgbD Rgb;
            // FillColor is called only to check that a library colour resolves; the raster takes
            // its colours from the brush.
            if (Patterned || FillColor(Fill, Rgb))
                RasteriseFill(Shape, Curve);
        } else if (SetColor(Fill, true)) {
            WritePath(Curve);
            Canvas.EoFill();
        }
        return false;
    }
    // For a stroke-only shape with an outline whose value has the high bit clear, the outline is
    // drawn in place of the main curve.
    if (Shape.OutlineCurve() && !IsNegative(Common.OutlineValue))
        return false;
    TRgbD Pen;
    // Otherwise the main curve itself is stroked with line width 1 in the pen colour, and the
    // outline still follows.
    if (PenColor(Fill, Pen)) {
        Canvas.SetRGBColor(false, Pen[0], Pen[1], Pen[2]);
        Canvas.SetLineWidth(1);
        WritePath(Curve);
        Canvas.Stroke();
    }
    return false;
}

void TCmfToPdfMaker::DrawOutline(TcmfGeo& Shape)
{
    TGeoCurve* Outline = Shape.OutlineCurve();
    if (!Outline)
        return;
    const uint32_t Value = Shape.GetCommonBlock().OutlineValue;
    TPdfCanvas& Canvas = FDocument->Canvas();
    // A filled outline is painted with the nonzero rule (Fill), unlike main-curve fills, which are
    // even-odd.
    if (Outline->Filled) {
        if (SetColor(Value, true)) {
            WritePath(*Outline);
            Canvas.Fill();
        }
        return;
    }
    if (SetColor(Value, false)) {
        // Set each time: the width of an earlier cut line or pen stroke must not carry over.
        Canvas.SetLineWidth(1);
        WritePath(*Outline);
        Canvas.Stroke();
    }
}

// Selects the named colour space for stroking at full tint, then strokes with line width 0, which
// PDF draws as the thinnest line the device can render.
void TCmfToPdfMaker::StrokeCutLine(TGeoCurve& Curve, std::string_view ColorSpace)
{
    Write("/");
    Write(ColorSpace);
    Write(" CS 1.00 SCN\n");
    FDocument->Canvas().SetLineWidth(0);
    WritePath(Curve);
    FDocument->Canvas().Stroke();
}

void TCmfToPdfMaker::UsePerforationColorSpace()
{
    // Every page that strokes a perforation cut carries the colour space.
    if (FPerforationPage == FPage)
        return;
    FPerforationPage = FPage;
    FPerforationSpace = PerforationSpaceName;
    // Resources is taken to be present on the page. A ColorSpace dictionary is created when the
    // page has none yet.
    auto* Resources = FPage->GetValueAs<TPdfDictionary>("Resources");
    auto* Spaces = Resources->GetValueAs<TPdfDictionary>("ColorSpace");
    if (!Spaces) {
        Resources->AddItem("ColorSpace", std::make_unique<TPdfDictionary>(&FDocument->Xref()));
        Spaces = Resources->GetValueAs<TPdfDictionary>("ColorSpace");
    }
    Spaces->AddItem(
        PerforationSpaceName, MakeSeparationColorSpace(&FDocument->Xref(), PerforationSpotName, PerforationTint));
}

// ---------------------------------------------------------------- colours

bool TCmfToPdfMaker::LibraryColor(uint32_t Index, TRgbD& Rgb) const
{
    // An index beyond the colour list, no current document, or an entry that is not a TuniColorObj
    // gives no colour.
    if (!FCurrentDocument || Index >= FCurrentDocument->ColorList().size())
        return false;
    const auto* Color = dynamic_cast<const TuniColorObj*>(FCurrentDocument->ColorList()[Index]);
    if (!Color)
        return false;
    const TRgbF Converted = FConverter->GetRGB(Color->Color());
    // The converter's output is clamped to 0..1 in each channel.
    Rgb = { std::clamp<double>(Converted.R, 0, 1), std::clamp<double>(Converted.G, 0, 1),
        std::clamp<double>(Converted.B, 0, 1) };
    return true;
}

bool TCmfToPdfMaker::FillColor(uint32_t Value, TRgbD& Rgb) const
{
    // The high bit overrides the kind: a value with it set never has a colour.
    if (IsNegative(Value))
        return false;
    switch (GetFillKind(Value)) {
    case fkDirectColor:
        // Direct colours carry RGB in the low 24 bits; library colours carry an index into the
        // document's colour list.
        Rgb = PackedRgb(Value & LowBits);
        return true;
    case fkLibraryColor:
        return LibraryColor(Value & LowBits, Rgb);
    case fkMark:
        // Of the mark sub codes, only 2 (black) and 3 (white) have a fill colour; sub code 1 and
        // all others give none.
        if (SubCode(Value) == 2) {
            Rgb = { 0, 0, 0 };
            return true;
        }
        if (SubCode(Value) == 3) {
            Rgb = { 1, 1, 1 };
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Sets the fill or stroke colour only when FillColor gives one; false tells the caller to write no
// path.
bool TCmfToPdfMaker::SetColor(uint32_t Value, bool Fill)
{
    TRgbD Rgb;
    if (!FillColor(Value, Rgb))
        return false;
    FDocument->Canvas().SetRGBColor(Fill, Rgb[0], Rgb[1], Rgb[2]);
    return true;
}

bool TCmfToPdfMaker::PenColor(uint32_t Value, TRgbD& Rgb) const
{
    // Values that are negative, are not marks, or are mark sub codes 2 or 3 use the fill colour.
    // Sub code 1 gives no pen, and any other mark sub code strokes in light grey 0xC0C0C0.
    if (IsNegative(Value) || GetFillKind(Value) != fkMark || SubCode(Value) == 2 || SubCode(Value) == 3)
        return FillColor(Value, Rgb);
    if (SubCode(Value) == 1)
        return false;
    Rgb = PackedRgb(0xC0C0C0);
    return true;
}

// ---------------------------------------------------------------- paths

void TCmfToPdfMaker::WritePath(TGeoCurve& Curve)
{
    TPdfCanvas& Canvas = FDocument->Canvas();
    for (int I = 0; I < Curve.ContourCount(); ++I) {
        TGeoContour& Contour = *Curve.GetContour(I);
        // A contour without splines is skipped, and no move is written for it.
        const std::vector<TQRSpline> Splines = Contour.MakeSplines();
        if (Splines.empty())
            continue;
        // Points are mapped before a conic is split, so ConicTolerance applies in page units
        // rather than document units.
        const TGPPointF Start = MapPoint(FTransform, Splines.front().S());
        Canvas.MoveTo(Start.X, Start.Y);
        for (const TQRSpline& Spline : Splines) {
            const TGPPointF S = MapPoint(FTransform, Spline.S());
            const TGPPointF E = MapPoint(FTransform, Spline.E());
            // A line spline, or a conic for which ConicToCubics gives no cubics, becomes a
            // straight LineTo to its end point.
            const TBzrArray Cubics = Spline.IsLine()
                ? TBzrArray()
                : ConicToCubics(S, MapPoint(FTransform, Spline.C()), E, Spline.Weight(), ConicTolerance);
            if (Cubics.empty())
                Canvas.LineTo(E.X, E.Y);
            for (const TBzr& Z : Cubics)
                Canvas.CurveTo(Z.P1.X, Z.P1.Y, Z.P2.X, Z.P2.Y, Z.P3.X, Z.P3.Y);
        }
        // Only closed contours get a ClosePath; open ones stay open when stroked.
        if (Contour.IsClosed())
            Canvas.ClosePath();
    }
}

void TCmfToPdfMaker::Write(std::string_view Text)
{
    // Without a content stream the text is dropped.
    if (TPdfStream* Contents = FDocument->Canvas().Contents())
        Contents->Writer().WriteText(Text);
}

// ---------------------------------------------------------------- images

std::string TCmfToPdfMaker::NextImageName()
{
    // Names run Img0, Img1 and so on. The counter runs across every page of the maker, so names
    // never repeat within its document; each soft mask takes a number too.
    return "Img" + std::to_string(FImageCounter++);
}

void TCmfToPdfMaker::DrawImageNode(TcmfImage& Image)
{
    const TcmfImageLock Lock(Image);
    // An image whose lock yields no bitmap draws nothing. The node's cached name is passed in, so
    // later draws reuse the embedded image.
    if (Lock.Bitmap())
        DrawBitmap(*Lock.Bitmap(), Image.Placement, Image.ClipCurve(), Image.PdfResourceName);
}

void TCmfToPdfMaker::DrawBitmap(const TBitmap32& Bitmap, const TFrame2D& Placement, TGeoCurve* Clip, std::string& Name)
{
    if (Bitmap.Empty() || !FPage)
        return;
    // A name from another PDF document (the node was not reset) is not trusted.
    if (Name.empty() || !FDocument->FindXObject(Name))
        Name = EmbedBitmap(Bitmap);
    TPdfCanvas& Canvas = FDocument->Canvas();
    Canvas.GSave();
    // The clip uses the even-odd rule and ends at GRestore, together with the image's matrix.
    if (Clip) {
        WritePath(*Clip);
        Canvas.EoClip();
        Canvas.NewPath();
    }
    // The unit square's (0, 1) is the image's top-left corner.
    const TGPPointF O = MapPoint(FTransform, Placement.Origin);
    const TGPPointF X = MapPoint(FTransform, Placement.XCorner);
    const TGPPointF Y = MapPoint(FTransform, Placement.YCorner);
    // Maps the unit square point (u, v) to Y + u·(X − O) + v·(O − Y). So (0, 0) goes to YCorner
    // and (1, 1) to XCorner, which makes XCorner the top-right and YCorner the bottom-left corner
    // of the image.
    Canvas.ConcatMatrix(X.X - O.X, X.Y - O.Y, O.X - Y.X, O.Y - Y.Y, Y.X, Y.Y);
    Canvas.UseXObject(Name);
    Canvas.DoXObject(Name);
    Canvas.GRestore();
}

std::string TCmfToPdfMaker::EmbedBitmap(const TBitmap32& Bitmap)
{
    int32_t MaskNumber = 0;
    TBitmap32 Colors = Bitmap;
    // A bitmap with any pixel that is not fully opaque gets a grey soft mask of its alpha,
    // registered under its own name. Its colours are then taken out of premultiplied form.
    if (HasTransparentPixel(Bitmap)) {
        TPdfImage& Mask = TPdfImage::CreateFromByteMap(*FDocument, AlphaMap(Bitmap));
        if (!Interpolation)
            Mask.Attributes().RemoveItem("Interpolate");
        FDocument->RegisterXObject(&Mask, NextImageName());
        MaskNumber = Mask.ObjectNumber();
        Colors = StraightColors(Bitmap);
    }
    TPdfImage* Image = nullptr;
    if (JpegImages) {
        std::vector<uint8_t> Jpeg;
        const int Quality = FDocument->JpegQuality != 0 ? RecodedJpegQuality : DefaultJpegQuality;
        // An encoding failure throws EPdfInvalidValue rather than falling back to an uncompressed
        // image.
        if (!EncodeJpeg(Colors, Quality, Jpeg))
            throw EPdfInvalidValue("an image could not be encoded as JPEG");
        Image = &TPdfImage::CreateFromJPEG(*FDocument, MaskNumber, Jpeg);
    } else
        Image = &TPdfImage::CreateFromBitmap(*FDocument, MaskNumber, Colors);
    // Without Interpolation the attribute is removed from both the image and its mask.
    if (!Interpolation)
        Image->Attributes().RemoveItem("Interpolate");
    std::string Name = NextImageName();
    FDocument->RegisterXObject(Image, Name);
    return Name;
}

void TCmfToPdfMaker::RasteriseFill(TcmfGeo& Shape, TGeoCurve& Curve)
{
    const TBounds2D Bounds = Curve.GetBounds();
    if (!Bounds2DIsValid(Bounds))
        return;
    const TFillKind Kind = GetFillKind(Shape.GetCommonBlock().FillValue);
    // A solid translucent fill has a single colour, so an 8 by 8 raster that the image stretches
    // over the bounds is enough.
    int Width = SolidRasterSide;
    int Height = SolidRasterSide;
    if (Kind == fkGradient || Kind == fkTexture) {
        const double Largest = std::max({ double(Bounds2DWidth(FPageBounds)), double(Bounds2DHeight(FPageBounds)),
            double(Bounds2DWidth(Bounds)), double(Bounds2DHeight(Bounds)) });
        // The largest of the page's and the shape's sides gets RasterSide pixels: with a page 200
        // square and a shape 200 by 100, Largest is 200 and the raster is RasterSide by RasterSide
        // / 2.
        const double Scale = RasterSide / Largest;
        Width = static_cast<int>(std::lrint(Bounds2DWidth(Bounds) * Scale));
        Height = static_cast<int>(std::lrint(Bounds2DHeight(Bounds) * Scale));
    }
    // A sliver that rounds to less than one pixel in either direction draws nothing.
    if (Width < 1 || Height < 1)
        return;

    // The brush's coordinates map the curve's bounds onto the raster rectangle.
    const TAffine2D ToRaster =
        Affine2DFromBounds(Bounds, MakeBounds2D(0, 0, static_cast<float>(Width), static_cast<float>(Height)));
    const TRef<IMatrix> Matrix = TMatrixObj::CreateFromElements(Affine2DToElements(ToRaster));
    const TRef<TcmfBrush> Brush =
        MakeRef<TcmfRender>()->MakeFillBrush(FCurrentDocument, Shape, *Matrix, { 0, 0, Width, Height });
    // When there is no brush for the fill, nothing is drawn.
    if (!Brush)
        return;
    TBitmap32 Raster(Width, Height);
    {
        // The painter is scoped so that it is destroyed before the raster is embedded.
        QPainter Painter(&Raster.Image());
        QPainterPath Whole;
        Whole.addRect(0, 0, Width, Height);
        Brush->FillPath(Painter, Whole);
    }
    // A fresh raster every time: the name is not kept.
    std::string Name;
    // The raster is placed over the curve's bounds and clipped by the curve itself.
    DrawBitmap(Raster, Bounds2DToFrame2D(Bounds), &Curve, Name);
}
