/*
 * Draws a cmf document's node tree with QPainter, either through a given painter (Render) or into
 * a bitmap (RenderToBitmap), and builds the fill brush of a single node (MakeFillBrush). Each
 * entry point first sets the document, the device transform and the device clip rectangle that
 * every drawing method reads; the two drawing entries also set FGraphics through TPainterScope for
 * the length of one rendering. RenderObject skips nodes outside the clip bounds and hands groups,
 * shapes and images to their own drawing; a clipping group turns its clip shapes into a pixel
 * region before drawing its children. A shape's fill and outline brushes follow the kind its fill
 * value encodes, and an image is drawn from its decoded source stream or else from its stored
 * bitmap. TcmfBrush pairs a QBrush with an optional background and confining path, and
 * TFixStreamAdapter lets Qt's image readers read a plat stream.
 */
#include "cmfRender.h"

#include "ByteStream.h"
#include "GPPath.h"
#include "GeoCurveClass.h"
#include "JpegCodec.h"
#include "Texture32Class.h"
#include "TextureServer.h"
#include "cmf_class.h"
#include "kxGradServerClass.h"

#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>

// ---- TcmfBrush -----------------------------------------------------------------

namespace {

QColor ArgbColor(uint32_t Argb)
{
    // fromRgba reads the value as 0xAARRGGBB, the packing every colour constant in this file uses.
    return QColor::fromRgba(Argb);
}

} // namespace

TRef<TcmfBrush> TcmfBrush::CreateSolid(uint32_t Color, int Transparency)
{
    // Transparency is clamped to 0–255 and inverted into alpha, and the colour's top byte is
    // dropped: 0x112233 at transparency 64 gives 0xBF112233.
    const uint32_t alpha = uint32_t(255 - std::clamp(Transparency, 0, 255));
    return CreateArgb((alpha << 24) | (Color & 0xFFFFFFu));
}

TRef<TcmfBrush> TcmfBrush::CreateArgb(uint32_t Argb)
{
    return MakeRef<TcmfBrush>(QBrush(ArgbColor(Argb)));
}

TRef<TcmfBrush> TcmfBrush::CreateHatch(Qt::BrushStyle Style, uint32_t Fore, uint32_t Back)
{
    auto brush = MakeRef<TcmfBrush>(QBrush(ArgbColor(Fore), Style));
    // A background whose alpha is zero would add nothing, so none is kept; otherwise it shows
    // through the gaps of the hatch.
    if ((Back >> 24) != 0)
        brush->FBackground = QBrush(ArgbColor(Back));
    return brush;
}

void TcmfBrush::FillPath(QPainter& Painter, const QPainterPath& Path) const
{
    // The confining path is intersected with the painter's clip between save and restore, so later
    // drawing keeps the earlier clip.
    if (FConfine) {
        Painter.save();
        Painter.setClipPath(*FConfine, Qt::IntersectClip);
    }
    // The background goes first so the brush's pattern lies over it.
    if (FBackground.style() != Qt::NoBrush)
        Painter.fillPath(Path, FBackground);
    Painter.fillPath(Path, FBrush);
    if (FConfine)
        Painter.restore();
}

// ---- TFixStreamAdapter ---------------------------------------------------------

TFixStreamAdapter::TFixStreamAdapter(plat::TStream& Stream)
    : FStream(Stream)
{
    // The stream is rewound before the device opens, so Qt's own position and the stream's both
    // start at 0.
    FStream.SetPosition(0);
    open(QIODevice::ReadOnly);
}

qint64 TFixStreamAdapter::size() const
{
    try {
        // An exception from the stream becomes size 0, so Qt sees an empty device instead of a
        // thrown error.
        return FStream.Size();
    } catch (...) {
        return 0;
    }
}

bool TFixStreamAdapter::seek(qint64 Pos)
{
    try {
        // The stream moves first; only when it accepts the position does QIODevice update its own.
        FStream.SetPosition(Pos);
    } catch (...) {
        return false;
    }
    return QIODevice::seek(Pos);
}

qint64 TFixStreamAdapter::readData(char* Data, qint64 MaxSize)
{
    try {
        // A negative request is read as 0; the byte count returned is what the stream delivered,
        // and an exception becomes -1, which Qt treats as a read error.
        return qint64(FStream.Read(Data, size_t(std::max<qint64>(MaxSize, 0))));
    } catch (...) {
        return -1;
    }
}

qint64 TFixStreamAdapter::writeData(const char*, qint64)
{
    // The device is opened read-only; every write is refused.
    return -1;
}

// ---- Helpers -------------------------------------------------------------------

namespace {

// Hatch styles of the fills that mark cut lines and clip shapes.
constexpr Qt::BrushStyle CrossHatch = Qt::DiagCrossPattern;
constexpr Qt::BrushStyle HalfHatch = Qt::Dense4Pattern;

// Sub-codes of a mark fill value, held in its low 24 bits.
constexpr uint32_t MarkCutContour = 1;
constexpr uint32_t MarkBlack = 2;
constexpr uint32_t MarkPerforation = 3;

// The low 24 bits hold a direct colour, a library colour index or a mark sub-code.
uint32_t LowBits24(uint32_t Value)
{
    return Value & 0xFFFFFFu;
}

// The low 28 bits hold a gradient or texture index.
uint32_t LowBits28(uint32_t Value)
{
    return Value & 0x0FFFFFFFu;
}

bool AllZero(const TBounds2D& R)
{
    // Exact comparison: only bounds never computed, all four exactly zero, count.
    return R.MinX == 0.0f && R.MinY == 0.0f && R.MaxX == 0.0f && R.MaxY == 0.0f;
}

QPointF ToQPoint(const TGPPointF& P)
{
    return { P.X, P.Y };
}

TFrame2D MapFrame(const IMatrix& M, const TFrame2D& F)
{
    // An affine map is fixed by three corners, so only those are mapped.
    return { M.TransformPoint(F.Origin), M.TransformPoint(F.XCorner), M.TransformPoint(F.YCorner) };
}

// The map that takes a Width x Height picture's corners (0, 0), (Width, 0) and
// (0, Height) onto the frame's origin, X corner and Y corner.
QTransform PictureToFrame(int Width, int Height, const TFrame2D& F)
{
    // The edge vectors divided by the picture's size give the linear part: a 100 x 50 picture onto
    // origin (10, 20), X corner (210, 20) and Y corner (10, 120) gives scale 2 on both axes and
    // offset (10, 20).
    const double w = Width;
    const double h = Height;
    return { (F.XCorner.X - F.Origin.X) / w, (F.XCorner.Y - F.Origin.Y) / w, (F.YCorner.X - F.Origin.X) / h,
        (F.YCorner.Y - F.Origin.Y) / h, F.Origin.X, F.Origin.Y };
}

QPainterPath FrameArea(const TFrame2D& F)
{
    // The frame's parallelogram, used to keep an untiled picture to its placement.
    QPainterPath area;
    area.moveTo(ToQPoint(F.Origin));
    area.lineTo(ToQPoint(F.XCorner));
    area.lineTo(ToQPoint(Frame2DFourthCorner(F)));
    area.lineTo(ToQPoint(F.YCorner));
    area.closeSubpath();
    return area;
}

// The picture repeated for a tiling that flips every second tile in X, in Y or in
// both (Mode 1, 2, 3); Mode 0 repeats it as it is.
QImage FlippedTile(const QImage& Picture, int Mode)
{
    if (Mode == 0)
        return Picture;
    // Only the two low bits of Mode are read; a flipped axis doubles the tile so each tile meets a
    // mirror image of its neighbour, e.g. Mode 1 gives a 2w x h tile of the picture and its
    // left-right mirror.
    const bool flipX = (Mode & 1) != 0;
    const bool flipY = (Mode & 2) != 0;
    const int w = Picture.width();
    const int h = Picture.height();
    QImage tile(flipX ? 2 * w : w, flipY ? 2 * h : h, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    // Source mode copies pixels with their alpha as they are, without blending them over the
    // transparent fill.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, Picture);
    if (flipX)
        painter.drawImage(w, 0, Picture.mirrored(true, false));
    if (flipY)
        painter.drawImage(0, h, Picture.mirrored(false, true));
    if (flipX && flipY)
        painter.drawImage(w, h, Picture.mirrored(true, true));
    return tile;
}

// The picture of an image's source stream: JPEG through libjpeg alone, any other
// format through Qt's readers; null when it cannot be decoded, is damaged or is too
// large.
std::unique_ptr<TBitmap32> DecodeSourceStream(plat::TMemoryStream& Stream)
{
    // Rewound first because DecodeJpeg reads the memory from its start.
    Stream.SetPosition(0);
    if (auto jpeg = DecodeJpeg(Stream.Memory(), size_t(Stream.Size()), TcmfRender::MaxSourcePixels))
        return jpeg;
    // Any stream DecodeJpeg gives nothing for goes on to Qt's readers; the adapter rewinds it
    // again, and both decoders stop at MaxSourcePixels.
    TFixStreamAdapter device(Stream);
    return ReadImageCapped(device, TcmfRender::MaxSourcePixels);
}

// Device pixels of the bounds, kept within what a rectangle of 32-bit integers holds.
TRect DeviceRectOf(const IMatrix& M, const TBounds2D& R)
{
    // Floor and ceil take in every pixel the bounds touch: 10.3 to 20.1 gives 10 to 21.
    const TBounds2D mapped = M.TransformBounds(R);
    // The clamp keeps the conversion to int32_t within range, where an out-of-range value would be
    // undefined.
    auto whole = [](double V) { return int32_t(std::clamp(V, -1e9, 1e9)); };
    return { whole(std::floor(mapped.MinX)), whole(std::floor(mapped.MinY)), whole(std::ceil(mapped.MaxX)),
        whole(std::ceil(mapped.MaxY)) };
}

// One side of the polygon cut: the points on the inner side of the line, with the
// crossings of the edges that pass it.
template <typename TInside, typename TCross> QPolygonF CutBySide(const QPolygonF& Polygon, TInside Inside, TCross Cross)
{
    QPolygonF result;
    if (Polygon.isEmpty())
        return result;
    // Starting from the last point makes the closing edge take part like every other edge.
    QPointF previous = Polygon.last();
    for (const QPointF& point : Polygon) {
        // When an edge changes side its crossing with the line is emitted, then the point itself
        // if it is inside: a square with one corner outside keeps its three corners plus the two
        // crossings.
        if (Inside(point) != Inside(previous))
            result << Cross(previous, point);
        if (Inside(point))
            result << point;
        previous = point;
    }
    return result;
}

// The polygon cut to the window: what lies inside stays as it is, what lies outside
// runs along the window's edge, so the region inside the window is unchanged.
QPolygonF CutToWindow(QPolygonF Polygon, const QRectF& W)
{
    // Called only on an edge whose ends lie on opposite sides of x = X, so B.x differs from A.x
    // and the division is never by zero; atY holds the same for y.
    auto atX = [](double X) {
        return [X](const QPointF& A, const QPointF& B) {
            return QPointF(X, A.y() + (B.y() - A.y()) * (X - A.x()) / (B.x() - A.x()));
        };
    };
    auto atY = [](double Y) {
        return [Y](const QPointF& A, const QPointF& B) {
            return QPointF(A.x() + (B.x() - A.x()) * (Y - A.y()) / (B.y() - A.y()), Y);
        };
    };
    // Left, right, top and bottom in turn, each pass cutting the previous pass's result.
    Polygon = CutBySide(
        Polygon, [&](const QPointF& P) { return P.x() >= W.left(); }, atX(W.left()));
    Polygon = CutBySide(
        Polygon, [&](const QPointF& P) { return P.x() <= W.right(); }, atX(W.right()));
    Polygon = CutBySide(
        Polygon, [&](const QPointF& P) { return P.y() >= W.top(); }, atY(W.top()));
    return CutBySide(
        Polygon, [&](const QPointF& P) { return P.y() <= W.bottom(); }, atY(W.bottom()));
}

bool AllFinite(const QPolygonF& Polygon)
{
    // Figures reaching infinity or NaN through a degenerate transform are left out of the region.
    return std::all_of(
        Polygon.begin(), Polygon.end(), [](const QPointF& P) { return std::isfinite(P.x()) && std::isfinite(P.y()); });
}

// The pixels the path covers (alternate fill) within the window. Regions are
// built row by row, so the figures are cut to the window first: a figure far
// beyond it costs no more than one that fits.
QRegion RegionOf(const QPainterPath& Path, const QRectF& Window)
{
    QRegion region;
    // Each figure's region is xored in, so a figure inside another cuts a hole, as the alternate
    // fill of the path does.
    for (const QPolygonF& figure : Path.toSubpathPolygons()) {
        if (!AllFinite(figure))
            continue;
        const QPolygonF cut = CutToWindow(figure, Window);
        // toPolygon rounds to whole pixels; a cut with fewer than three points covers nothing.
        if (cut.size() >= 3)
            region = region.xored(QRegion(cut.toPolygon(), Qt::OddEvenFill));
    }
    return region;
}

// Restores the painter's state and the renderer's clipping-group flag on every
// way out of a clipping group.
class TClipScope {
public:
    TClipScope(QPainter& Painter, bool& Flag)
        : FPainter(Painter)
        , FFlag(Flag)
        , FWas(Flag)
    {
        // Saves the painter before the group sets its clip, and marks the renderer as inside a
        // clipping group.
        FPainter.save();
        FFlag = true;
    }
    ~TClipScope()
    {
        // The flag goes back to its value on entry, so a nested group leaves an outer one still
        // marked.
        FFlag = FWas;
        FPainter.restore();
    }
    TClipScope(const TClipScope&) = delete;
    TClipScope& operator=(const TClipScope&) = delete;

private:
    QPainter& FPainter;
    bool& FFlag;
    bool FWas;
};

// Forgets the painter when a rendering ends, also when drawing raises.
class TPainterScope {
public:
    TPainterScope(QPainter*& Slot, QPainter& Painter)
        : FSlot(Slot)
    {
        // Set for the length of one rendering; cleared at the end so no drawing method can reach a
        // painter that no longer exists.
        FSlot = &Painter;
    }
    ~TPainterScope() { FSlot = nullptr; }
    TPainterScope(const TPainterScope&) = delete;
    TPainterScope& operator=(const TPainterScope&) = delete;

private:
    QPainter*& FSlot;
};

void SetQualityHints(QPainter& Painter)
{
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.setRenderHint(QPainter::TextAntialiasing, true);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

} // namespace

// ---- TcmfRender ----------------------------------------------------------------

TcmfRender::TcmfRender()
    : DeviceTransform(TMatrixObj::Create())
    , ClipBounds(MakeBounds2D(-100000.0f, -100000.0f, 100000.0f, 100000.0f))
    , FColorConverter(MakeRef<TStandardColorConverter>())
{
}

// Every call starts from the given clip and transform, and always draws as final output.
void TcmfRender::Render(TcmfFile* Document, QPainter& Graphics, const TBounds2D& Clip, const IMatrix& Transform)
{
    FDocument = Document;
    ClipBounds = Clip;
    DeviceTransform = Transform.Clone();
    DeviceClipRect = DeviceRectOf(Transform, Clip);
    HighQuality = true;
    FinalOutput = true;
    // The scope is set before drawing starts, so FGraphics is cleared even if drawing throws.
    TPainterScope scope(FGraphics, Graphics);
    SetQualityHints(Graphics);
    if (Document != nullptr && Document->Root() != nullptr)
        DrawChildren(*Document->Root());
}

void TcmfRender::RenderToBitmap(TcmfFile* Document, TBitmap32& Bitmap, const IMatrix& Matrix)
{
    FDocument = Document;
    DeviceTransform = Matrix.Clone();
    TargetBitmap = &Bitmap;
    // The bitmap's area mapped back into document coordinates becomes the culling bounds, so nodes
    // outside the bitmap are skipped.
    ClipBounds = Matrix.InverseTransformRectXY(0.0f, 0.0f, float(Bitmap.Width()), float(Bitmap.Height()));
    DeviceClipRect = { 0, 0, Bitmap.Width(), Bitmap.Height() };
    // The state is set even when nothing is drawn; FinalOutput and HighQuality keep the values
    // they had.
    if (Bitmap.Empty() || Document == nullptr || Document->Root() == nullptr)
        return;
    QPainter painter(&Bitmap.Image());
    TPainterScope scope(FGraphics, painter);
    SetQualityHints(painter);
    DrawChildren(*Document->Root());
}

// Sets only what FillBrush reads: document, transform and the clip rectangle a gradient needs; no
// painter is used.
TRef<TcmfBrush> TcmfRender::MakeFillBrush(
    TcmfFile* Document, TcmfGeneric& Node, const IMatrix& Transform, const TRect& DeviceClip)
{
    FDocument = Document;
    DeviceTransform = Transform.Clone();
    DeviceClipRect = DeviceClip;
    return FillBrush(Node);
}

void TcmfRender::RenderObject(TcmfGeneric* Node)
{
    if (Node == nullptr || FGraphics == nullptr)
        return;
    const TBounds2D bounds = Node->GetBounds();
    // A group whose bounds are all zero has none computed yet: it is drawn.
    const bool unknown = Node->GetKind() == cmfKindGroup && AllZero(bounds);
    // Nodes whose bounds miss the clip bounds are skipped before any drawing work.
    if (!unknown && !Bounds2DOverlap(bounds, ClipBounds, 0.0f))
        return;
    // Other node kinds draw nothing.
    if (auto* group = dynamic_cast<TcmfGroup*>(Node))
        DrawGroup(*group);
    else if (auto* shape = dynamic_cast<TcmfGeo*>(Node))
        DrawShape(*shape);
    else if (auto* image = dynamic_cast<TcmfImage*>(Node))
        DrawImage(*image);
}

void TcmfRender::DrawChildren(TcmfGeneric& Node)
{
    // Children are drawn in index order, so later ones paint over earlier ones.
    for (int i = 0; i < Node.ChildCount(); ++i)
        RenderObject(Node.GetChild(i));
}

QPainterPath TcmfRender::DevicePath(const TGeoCurve& Curve) const
{
    TGPPath path = Curve.MakeGPPath(DeviceTransform.get(), 0.25f);
    // Alternate is even-odd filling, matching the even-odd regions RegionOf builds from the same
    // paths.
    path.SetFillMode(TGPFillMode::Alternate);
    return path.ToPainterPath();
}

// ---- Groups --------------------------------------------------------------------

void TcmfRender::DrawGroup(TcmfGroup& Group)
{
    // A group without a clip mode changes no painter state.
    if (Group.ClipMode <= 0) {
        DrawChildren(Group);
        return;
    }
    // The scope confines the clip set below to this group and makes DrawShape skip clip shapes and
    // PenColor give no pen.
    TClipScope scope(*FGraphics, InsideClippingGroup);
    const QRectF window = DrawingWindow();
    QRegion region;
    bool any = false;
    // Only direct children that are clip shapes form the clip; their regions are joined.
    for (int i = 0; i < Group.ChildCount(); ++i) {
        auto* shape = dynamic_cast<TcmfGeo*>(Group.GetChild(i));
        if (shape == nullptr || !shape->IsClipShape())
            continue;
        region = region.united(RegionOf(DevicePath(*shape->MainCurve()), window));
        any = true;
    }
    // Mode 2 xors with the current clip, any other positive mode intersects; a group without clip
    // shapes keeps the clip it had.
    if (any && Group.ClipMode == 2) {
        // Exclusive-or with the current clip; without one everything is inside it.
        const QRegion current = FGraphics->hasClipping() ? FGraphics->clipRegion() : QRegion(window.toAlignedRect());
        FGraphics->setClipRegion(current.xored(region), Qt::ReplaceClip);
    } else if (any) {
        FGraphics->setClipRegion(region, Qt::IntersectClip);
    }
    DrawChildren(Group);
}

// The painter's device in the painter's coordinates, with a margin.
QRectF TcmfRender::DrawingWindow() const
{
    const QPaintDevice* device = FGraphics->device();
    // A 2-pixel margin on each side puts the edges that cutting adds outside the visible pixels;
    // inverting the world transform expresses the window in the coordinates the paths are drawn
    // in.
    const QRectF pixels(-2.0, -2.0, device->width() + 4.0, device->height() + 4.0);
    return FGraphics->worldTransform().inverted().mapRect(pixels);
}

// ---- Shapes --------------------------------------------------------------------

void TcmfRender::DrawShape(TcmfGeo& Shape)
{
    // Inside a clipping group a clip shape has already become the clip.
    if (InsideClippingGroup && Shape.IsClipShape())
        return;
    const TcmfCommonBlock& common = Shape.GetCommonBlock();
    if (TGeoCurve* main = Shape.MainCurve()) {
        const QPainterPath path = DevicePath(*main);
        // A shape that is not stroke-only is filled with its fill brush; no brush means no fill.
        if ((common.Flags & cmfFlagStrokeOnly) == 0) {
            if (TRef<TcmfBrush> brush = FillBrush(Shape))
                brush->FillPath(*FGraphics, path);
        } else if (Shape.OutlineCurve() == nullptr || int32_t(common.OutlineValue) < 0) {
            if (const uint32_t color = PenColor(common.FillValue); color != 0)
                FGraphics->strokePath(path, QPen(ArgbColor(color), PenWidth));
        }
    }
    // The outline curve is an area of its own and is filled, not stroked.
    if (TGeoCurve* outline = Shape.OutlineCurve()) {
        if (TRef<TcmfBrush> brush = OutlineBrush(common.OutlineValue))
            brush->FillPath(*FGraphics, DevicePath(*outline));
    }
}

TRef<TcmfBrush> TcmfRender::FillBrush(TcmfGeneric& Node)
{
    const TcmfCommonBlock& common = Node.GetCommonBlock();
    // The white-fill flag overrides whatever the fill value holds.
    if ((common.Flags & cmfFlagWhiteFill) != 0)
        return TcmfBrush::CreateArgb(0xFFFFFFFFu);
    const uint32_t value = common.FillValue;
    switch (GetFillKind(value)) {
    case fkDirectColor:
        return TcmfBrush::CreateSolid(LowBits24(value), common.Transparency);
    case fkLibraryColor:
        return TcmfBrush::CreateSolid(LibraryColorRgb(LowBits24(value)), common.Transparency);
    case fkGradient:
        return GradientBrush(Node, LowBits28(value));
    case fkTexture:
        return TextureBrush(Node, LowBits28(value));
    case fkClip:
        return TcmfBrush::CreateHatch(CrossHatch, 0x80C0C0C0u, 0x80FFFFFFu);
    case fkMark:
        return MarkFillBrush(LowBits24(value));
    // An unknown fill kind draws no fill.
    default:
        return nullptr;
    }
}

// On screen cut lines show as hatches; in final output cut and perforation
// contours are left out, since they reach the cutter by other means.
TRef<TcmfBrush> TcmfRender::MarkFillBrush(uint32_t SubCode) const
{
    switch (SubCode) {
    case MarkCutContour:
        return FinalOutput ? nullptr : TcmfBrush::CreateHatch(CrossHatch, 0x800080FFu, 0x00FFFFFFu);
    case MarkBlack:
        return TcmfBrush::CreateArgb(FinalOutput ? 0xFF000000u : 0xFF808080u);
    case MarkPerforation:
        return FinalOutput ? nullptr : TcmfBrush::CreateHatch(HalfHatch, 0x80C0C0C0u, 0x00FFFFFFu);
    default:
        // An unknown sub-code gets a plain solid brush.
        return TcmfBrush::CreateArgb(0xFFC0C0C0u);
    }
}

TRef<TcmfBrush> TcmfRender::OutlineBrush(uint32_t Value)
{
    // A value with its top bit set means no outline; colours are drawn opaque.
    if (int32_t(Value) < 0)
        return nullptr;
    switch (GetFillKind(Value)) {
    case fkDirectColor:
        return TcmfBrush::CreateSolid(LowBits24(Value), 0);
    case fkLibraryColor:
        return TcmfBrush::CreateSolid(LibraryColorRgb(LowBits24(Value)), 0);
    case fkMark:
        break;
    default:
        return nullptr;
    }
    // Outline marks are hatched or solid whether or not FinalOutput is set.
    switch (LowBits24(Value)) {
    case MarkCutContour:
        return TcmfBrush::CreateHatch(CrossHatch, 0x800080FFu, 0x00FFFFFFu);
    case MarkBlack:
        return TcmfBrush::CreateArgb(0xFF808080u);
    case MarkPerforation:
        return TcmfBrush::CreateHatch(HalfHatch, 0x80C0C0C0u, 0x00FFFFFFu);
    default:
        return TcmfBrush::CreateArgb(0xFFC0C0C0u);
    }
}

uint32_t TcmfRender::PenColor(uint32_t Value) const
{
    // 0 means no pen; inside a clipping group no shape is stroked.
    if (InsideClippingGroup || int32_t(Value) < 0)
        return 0;
    switch (GetFillKind(Value)) {
    case fkDirectColor:
        // Direct and library colours are made opaque by adding full alpha.
        return 0xFF000000u | LowBits24(Value);
    case fkLibraryColor:
        return 0xFF000000u | LibraryColorRgb(LowBits24(Value));
    case fkMark:
        break;
    default:
        return 0;
    }
    switch (LowBits24(Value)) {
    case MarkCutContour:
        return FinalOutput ? 0 : 0x800080FFu;
    case MarkBlack:
        return 0xFF000000u;
    case MarkPerforation:
        return 0x80C0C0C0u;
    default:
        return 0xFFC0C0C0u;
    }
}

uint32_t TcmfRender::LibraryColorRgb(uint32_t Index) const
{
    // An index outside the list or an entry that is no colour gives 0, which the callers draw as
    // black.
    if (FDocument == nullptr || Index >= FDocument->ColorList().size())
        return 0;
    const auto* color = dynamic_cast<const TuniColorObj*>(FDocument->ColorList()[Index]);
    if (color == nullptr)
        return 0;
    return RgbToPackedColor(FColorConverter->GetRGB(color->Color()));
}

// ---- Textures and gradients ----------------------------------------------------

TRef<TcmfBrush> TcmfRender::TextureBrush(TcmfGeneric& Node, uint32_t Index)
{
    if (FDocument == nullptr || Index >= FDocument->TextureList().size())
        return nullptr;
    const auto* stored = dynamic_cast<const TStoredTexture32*>(FDocument->TextureList()[Index]);
    TFileTexture32* texture = stored != nullptr ? stored->Texture() : nullptr;
    // EnsureLoaded loads the texture's file when needed; a texture that cannot be loaded gives no
    // brush.
    if (texture == nullptr || !texture->EnsureLoaded())
        return nullptr;
    const TBitmap32* bitmap = texture->Full() ? texture->Full()->GetBitmap() : nullptr;
    if (bitmap == nullptr || bitmap->Empty())
        return nullptr;

    // The fill frame lies in unit coordinates of the texture rectangle.
    const TcmfCommonBlock& common = Node.GetCommonBlock();
    // The unit square is scaled to the rectangle's size and moved to its corner: for (10, 20)–(50,
    // 60), unit point (0.5, 0.5) becomes (30, 40).
    const TBounds2D& r = common.TextureRect;
    const TAffine2D unitToRect = MakeAffine2D(r.MinX, r.MinY, r.MaxX - r.MinX, 0.0f, 0.0f, r.MaxY - r.MinY);
    const TFrame2D placed = Frame2DTransform(common.FillTransform, Frame2DTransform(unitToRect, common.FillFrame));
    const TFrame2D device = MapFrame(*DeviceTransform, placed);
    const QTransform transform = PictureToFrame(bitmap->Width(), bitmap->Height(), device);
    // A degenerate frame gives a brush transform that cannot be inverted, so no brush is made.
    if (!transform.isInvertible())
        return nullptr;

    // The wrap mode sits in the bits above the wrap-given flag, hence the shift by one.
    const bool tiled = (common.Flags & cmfFlagWrapGiven) != 0;
    const int mode = int((common.Flags & cmfFlagWrapMask) >> 1);
    QBrush paint(tiled ? FlippedTile(bitmap->Image(), mode) : bitmap->Image());
    paint.setTransform(transform);
    auto brush = MakeRef<TcmfBrush>(paint);
    // A texture brush repeats without end, so an untiled texture is confined to its frame and
    // shows once.
    if (!tiled)
        brush->ConfineTo(FrameArea(device));
    return brush;
}

TRef<TcmfBrush> TcmfRender::GradientBrush(TcmfGeneric& Node, uint32_t Index)
{
    if (FDocument == nullptr || Index >= FDocument->GradientList().size())
        return nullptr;
    const auto* stored = dynamic_cast<const TStoredGradient*>(FDocument->GradientList()[Index]);
    if (stored == nullptr || stored->Range() == nullptr)
        return nullptr;
    const TcmfCommonBlock& common = Node.GetCommonBlock();
    // The fill transform is applied first, then the device transform.
    const TAffine2D fillToDevice = Affine2DMultiply(common.FillTransform, IMatrixToAffine2D(DeviceTransform.get()));
    const std::optional<TGradBrush> made = stored->Range()->MakeBrush(
        common.GradientRect, common.FillFrame, common.Transparency, DeviceClipRect, fillToDevice);
    if (!made)
        return nullptr;
    auto brush = MakeRef<TcmfBrush>(made->Brush);
    // A paint area from MakeBrush limits where the gradient paints.
    if (!made->PaintArea.isEmpty())
        brush->ConfineTo(made->PaintArea);
    return brush;
}

// ---- Images --------------------------------------------------------------------

void TcmfRender::DrawImage(TcmfImage& Image)
{
    // An image without a clip curve draws nothing.
    if (Image.ClipCurve() == nullptr)
        return;
    // A source stream that cannot be decoded leaves the image to its bitmap.
    if (UseSourceStream && Image.SourceStream() != nullptr && DrawImageFromSource(Image))
        return;
    DrawImageFromBitmap(Image);
}

bool TcmfRender::DrawImageFromSource(TcmfImage& Image)
{
    // The stream is decoded again on every drawing of the image.
    const std::unique_ptr<TBitmap32> picture = DecodeSourceStream(*Image.SourceStream());
    if (picture == nullptr)
        return false;
    const TFrame2D device = MapFrame(*DeviceTransform, Image.Placement);
    const QTransform transform = PictureToFrame(picture->Width(), picture->Height(), device);
    // A degenerate placement still returns true, so the bitmap is not drawn in its place.
    if (!transform.isInvertible())
        return true;
    const QPainterPath clip = DevicePath(*Image.ClipCurve());
    FGraphics->save();
    FGraphics->setClipPath(clip, Qt::IntersectClip);
    // Combining with the current world transform puts the picture's pixels onto the placement in
    // device coordinates.
    FGraphics->setTransform(transform, true);
    FGraphics->drawImage(0, 0, picture->Image());
    // The restore removes both the clip and the transform set above.
    FGraphics->restore();
    return true;
}

void TcmfRender::DrawImageFromBitmap(TcmfImage& Image)
{
    // The lock lives for the whole method; the bitmap pointer is used only while it holds.
    TcmfImageLock lock(Image);
    const TBitmap32* bitmap = lock.Bitmap();
    if (bitmap == nullptr || bitmap->Empty())
        return;
    const TFrame2D device = MapFrame(*DeviceTransform, Image.Placement);
    const QTransform transform = PictureToFrame(bitmap->Width(), bitmap->Height(), device);
    if (!transform.isInvertible())
        return;
    QBrush paint(bitmap->Image());
    paint.setTransform(transform);
    auto brush = MakeRef<TcmfBrush>(paint);
    // A texture brush would repeat the bitmap, so it is confined to the placement; the clip curve
    // then decides what of it shows.
    brush->ConfineTo(FrameArea(device));
    brush->FillPath(*FGraphics, DevicePath(*Image.ClipCurve()));
}

// ---- Bitmaps -------------------------------------------------------------------

void RenderCmfToBitmap(TcmfFile* Document, TBitmap32& Bitmap, const IMatrix& Matrix)
{
    if (Document == nullptr)
        return;
    try {
        // A fresh renderer for each call, so no state carries over from an earlier rendering.
        MakeRef<TcmfRender>()->RenderToBitmap(Document, Bitmap, Matrix);
    } catch (...) {
        // A picture that cannot be drawn leaves the bitmap as far as it got.
    }
}
