/*
 * Draws the packing view together with its rulers and top bar. A TViewTransform maps millimetres
 * to view pixels; the zoom commands rewrite it and dragging pans it. Each change is followed by
 * RedrawView, which repaints FPicture for the active page, adds shadow and border, schedules a
 * paint and redraws both rulers. The job page is drawn from the controller's packing and slab
 * builder, and the slab page through callbacks. paintEvent and the rulers' paints only copy their
 * stored bitmaps to the screen, while pointer moves update the rulers and the position label.
 */
#include "PackingView.h"

#include "GR32_Extra.h"
#include "GlobalUnits.h"
#include "JobTreeModel.h"
#include "LabelCutJobController.h"
#include "LabelCutterDrawUtils.h"
#include "SlabArtwork.h"
#include "SlabBuilder.h"
#include "SysColors.h"
#include "TransManClass.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr float ZoomInRoom = 140;
constexpr float ZoomOutRoom = 80;
constexpr uint32_t ContentFrameColor = 0xFF0000FF;
constexpr uint32_t MarkFrameColor = 0xFF007F00;
constexpr uint32_t FullFrameColor = 0xFFFF0000;
constexpr uint32_t WireFrameColor = 0xFFFF0000;
constexpr QRgb ZoneLineColor = 0xFF0080FF;
constexpr float ZoneLineEndMM = 200;
constexpr QRgb MouseLineColor = 0xFF0000FF;
constexpr int MouseLineLength = 30;
// Beyond the picture's edge by more than a shadow's reach.
constexpr int PictureMargin = 32;

// The top bar's bands: from grey level A to B over the fractions F0 to F1 of its height.
struct TBand {
    int A, B;
    float F0, F1;
};
constexpr TBand TopBarBands[] = {
    { 220, 252, 0.0f, 0.014f },
    { 252, 240, 0.014f, 0.296f },
    { 240, 231, 0.296f, 0.45f },
    { 231, 230, 0.45f, 0.507f },
    { 230, 225, 0.507f, 0.58f },
    { 225, 220, 0.58f, 0.704f },
    { 220, 205, 0.704f, 1.0f },
};

// A one-pixel frame just inside the rectangle (right and bottom exclusive).
void FrameRect(TBitmap32& Bitmap, const TRect& Rect, uint32_t Color)
{
    const TRect R = ClampToPicture(Rect, Bitmap);
    // A rectangle that clamps to nothing, or is inverted, gets no frame.
    if (R.Right <= R.Left || R.Bottom <= R.Top)
        return;
    QPainter painter(&Bitmap.Image());
    // Source mode writes the colour and its alpha as given, instead of blending them with what
    // lies underneath.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QColor color = QColor::fromRgba(Color);
    const int w = R.Right - R.Left;
    const int h = R.Bottom - R.Top;
    painter.fillRect(R.Left, R.Top, w, 1, color);
    painter.fillRect(R.Left, R.Bottom - 1, w, 1, color);
    painter.fillRect(R.Left, R.Top, 1, h, color);
    painter.fillRect(R.Right - 1, R.Top, 1, h, color);
}

// The copies' places are relative to the content box.
TRef<IMatrix> ContentMatrix(const TBounds2D& Full, const TBounds2D& Content, const IMatrix& Matrix)
{
    // The shift is the content box's minimum corner less the full box's, in millimetres, combined
    // with Matrix.
    const TRef<IMatrix> move = TMatrixObj::CreateScaleOffset(1, 1, Content.MinX - Full.MinX, Content.MinY - Full.MinY);
    return TMatrixObj::CreateProduct(move.get(), &Matrix);
}

void ShowOnWidget(QWidget& Widget, const TBitmap32& Bitmap)
{
    QPainter painter(&Widget);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The whole widget is filled with the window colour first, so any part the bitmap does not
    // cover shows no stale pixels.
    painter.fillRect(Widget.rect(), Widget.palette().color(QPalette::Window));
    if (!Bitmap.Empty())
        painter.drawImage(0, 0, Bitmap.Image());
}

} // namespace

TRect ClampToPicture(const TRect& R, const TBitmap32& Picture)
{
    // Each coordinate is held within [-32, size + 32]: for a 100-pixel-wide picture, a Left of
    // -5000 becomes -32 and a Right of 9000 becomes 132.
    const auto clampX = [&Picture](int X) { return std::clamp(X, -PictureMargin, Picture.Width() + PictureMargin); };
    const auto clampY = [&Picture](int Y) { return std::clamp(Y, -PictureMargin, Picture.Height() + PictureMargin); };
    return { clampX(R.Left), clampY(R.Top), clampX(R.Right), clampY(R.Bottom) };
}

float EffectiveZoom(const TViewTransform& View)
{
    // Keeps MapFromView from dividing by zero, and lets the zoom commands start from the default.
    return View.Zoom == 0.0f ? TViewTransform::DefaultZoom : View.Zoom;
}

QPointF MapToView(const TViewTransform& View, QPointF PointMM)
{
    const double zoom = EffectiveZoom(View);
    return { PointMM.x() * zoom + View.PanX, PointMM.y() * zoom + View.PanY };
}

QPointF MapFromView(const TViewTransform& View, QPointF Pixel)
{
    const double zoom = EffectiveZoom(View);
    return { (Pixel.x() - View.PanX) / zoom, (Pixel.y() - View.PanY) / zoom };
}

TRef<IMatrix> ViewMatrixOf(const TViewTransform& View)
{
    const float zoom = EffectiveZoom(View);
    return TMatrixObj::CreateScaleOffset(zoom, zoom, View.PanX, View.PanY);
}

void ZoomAll(TViewTransform& View, const std::optional<TBounds2D>& Bounds, int Width, int Height)
{
    // Reset first, so that without bounds the view is back at the default zoom with no pan.
    View = TViewTransform();
    if (!Bounds)
        return;
    // The minimum sizes keep the zoom finite for a degenerate slab.
    const float w = std::max(Bounds->MaxX - Bounds->MinX, 160.0f);
    const float h = std::max(Bounds->MaxY - Bounds->MinY, 1.0f);
    // A view narrower than its spare room keeps at least one pixel to fit into.
    const float roomX = std::max(float(Width) - 40, 1.0f);
    const float roomY = std::max(float(Height) - 40, 1.0f);
    // The tighter axis decides. In an 840 x 640 view, 400 x 300 mm gives min(800/400, 600/300) = 2
    // pixels per millimetre, then PanX = (840 - 800) / 2 = 20 and PanY = 20, which centres it.
    View.Zoom = std::min(roomX / w, roomY / h);
    View.PanX = (float(Width) - View.Zoom * w) / 2;
    View.PanY = (float(Height) - View.Zoom * h) / 2;
}

void ZoomIn(TViewTransform& View, int Width, int Height)
{
    // A zero-sized view has no centre to zoom about and would cause a division by zero.
    if (Width <= 0 || Height <= 0)
        return;
    // At Width 800 the scale is 1080 / 800 = 1.35.
    const float scale = (float(Width) + 2 * ZoomInRoom) / float(Width);
    const float roomY = ZoomInRoom * float(Height) / float(Width);
    View.Zoom = EffectiveZoom(View) * scale;
    // Subtracting 140 pixels, and 140 · H / W vertically, keeps the centre pixel in place: W/2 ·
    // (W + 280) / W - 140 = W/2.
    View.PanX = View.PanX * scale - ZoomInRoom;
    View.PanY = View.PanY * scale - roomY;
}

void ZoomOut(TViewTransform& View, int Width, int Height)
{
    if (Width <= 0 || Height <= 0)
        return;
    const float scale = (float(Width) + 2 * ZoomOutRoom) / float(Width);
    const float roomY = ZoomOutRoom * float(Height) / float(Width);
    View.Zoom = EffectiveZoom(View) / scale;
    // This reverses ZoomIn's shift: adding the room before dividing maps the centre pixel back
    // onto itself.
    View.PanX = (View.PanX + ZoomOutRoom) / scale;
    View.PanY = (View.PanY + roomY) / scale;
}

bool PreviewHasScreenResolution(QSize Size, const TFrame2D& Frame)
{
    const auto squared = [](const TGPPointF& A, const TGPPointF& B) {
        // Squared lengths are compared, so no square root is taken. A picture 100 pixels wide just
        // passes a top edge from (0, 0) to (60, 80), at 10000 each.
        return double(B.X - A.X) * (B.X - A.X) + double(B.Y - A.Y) * (B.Y - A.Y);
    };
    const double width = Size.width();
    const double height = Size.height();
    return width * width >= squared(Frame.Origin, Frame.XCorner)
        && height * height >= squared(Frame.Origin, Frame.YCorner);
}

void PaintTopBarBands(TBitmap32& Bitmap, uint32_t Background)
{
    // Cleared first, so any pixel the bands do not reach holds Background.
    Bitmap.Clear(Background);
    for (const TBand& band : TopBarBands)
        DrawGrayGradient(band.A, band.B, Bitmap, band.F1, band.F0);
}

// ---- Rulers and top bar ---------------------------------------------------------

TViewRuler::TViewRuler(const TPackingView& View, Qt::Orientation Orientation, QWidget* Parent)
    : QWidget(Parent)
    , FView(View)
    , FOrientation(Orientation)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (Orientation == Qt::Horizontal)
        setFixedHeight(RulerThickness);
    else
        setFixedWidth(RulerThickness);
}

void TViewRuler::Redraw()
{
    // Resized only when the widget's size changed, so plain redraws reuse the bitmap.
    if (FPicture.Width() != width() || FPicture.Height() != height())
        FPicture.SetSize(width(), height());
    TBitmap32 none;
    const TRef<IMatrix> matrix = FView.ViewMatrix();
    // Only this ruler's strip gets the picture; the other strip is passed an empty bitmap.
    if (FOrientation == Qt::Horizontal)
        DrawViewRulers(FPicture, none, *matrix, 0);
    else
        DrawViewRulers(none, FPicture, *matrix, 0);
    update();
}

void TViewRuler::ShowMouseAt(int Pixel)
{
    // Redrawn first so the previous pointer line is gone; the update queued by Redraw paints after
    // the new line is added.
    Redraw();
    if (FPicture.Empty())
        return;
    QPainter painter(&FPicture.Image());
    painter.setPen(QColor::fromRgba(MouseLineColor));
    if (FOrientation == Qt::Horizontal)
        painter.drawLine(Pixel, 0, Pixel, MouseLineLength);
    else
        painter.drawLine(0, Pixel, MouseLineLength, Pixel);
}

void TViewRuler::paintEvent(QPaintEvent*)
{
    ShowOnWidget(*this, FPicture);
}

void TViewRuler::resizeEvent(QResizeEvent*)
{
    Redraw();
}

TGradientBar::TGradientBar(QWidget* Parent)
    : QWidget(Parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradientBar::paintEvent(QPaintEvent*)
{
    TBitmap32 bands;
    // Two rows taller and drawn at y = -2, so the bands' top two rows fall above the bar.
    if (!bands.SetSize(width(), height() + 2) || bands.Empty())
        return;
    PaintTopBarBands(bands, plat::SysColor(plat::TSysColor::BtnFace).rgba());
    QPainter painter(this);
    painter.drawImage(0, -2, bands.Image());
    painter.setPen(plat::SysColor(plat::TSysColor::BtnShadow));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}

// ---- The view ---------------------------------------------------------------------

TPackingView::TPackingView(TLabelCutJobController& Controller, QWidget* Parent)
    : QWidget(Parent)
    , FController(Controller)
{
    setObjectName("pb");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 120);
    setMouseTracking(true);
    setAcceptDrops(true);
}

std::optional<TBounds2D> TPackingView::FullBounds() const
{
    if (IsSlabPage && IsSlabPage())
        return SlabPageBounds ? SlabPageBounds() : std::nullopt;
    const TPackedRipList* packing = FController.Packer().Result();
    TBounds2D full, content, mark;
    // No packing, or a packing the slab builder makes no slab from, gives no bounds.
    if (!packing || !FController.SlabBuilder().GetSlabBounds(packing->Bounds(), full, content, mark))
        return std::nullopt;
    return full;
}

int32_t TPackingView::PreviewSlabNo() const
{
    const TRipFileManager& manager = FController.JobManager();
    int32_t largest = 0;
    for (int i = 0; i < manager.SlabCount(); ++i)
        if (const TRipPackedSlab* slab = manager.GetSlab(i))
            largest = std::max(largest, slab->JobID);
    // Slabs numbered 3 and 7 give 8; no slabs, or none numbered above 0, give 1.
    return std::max(largest + 1, 1);
}

void TPackingView::ZoomAllClick()
{
    ZoomAll(View, FullBounds(), width(), height());
    RedrawView();
}

void TPackingView::ZoomInClick()
{
    ZoomIn(View, width(), height());
    RedrawView();
}

void TPackingView::ZoomOutClick()
{
    ZoomOut(View, width(), height());
    RedrawView();
}

void TPackingView::RedrawView()
{
    if (FPicture.Width() != width() || FPicture.Height() != height())
        FPicture.SetSize(width(), height());
    // A zero-sized view draws nothing, but the rulers still follow the widget.
    if (FPicture.Empty()) {
        RedrawRulers();
        return;
    }
    FPicture.Clear(ViewBackground);
    // Cleared before drawing, so Message reports only what this drawing wrote.
    FMessage.clear();
    const TRef<IMatrix> matrix = ViewMatrix();
    const bool slabPage = IsSlabPage && IsSlabPage();
    if (slabPage) {
        // A missing slab painter counts the same as no slab being selected.
        if (!OnPaintSlab || !OnPaintSlab(FPicture, *matrix))
            DrawMessage(FPicture, NoSlabSelectedText);
    } else if (!DrawJobPage(*matrix)) {
        DrawMessage(FPicture, EmptyPackingText);
    }
    // Shadow and border go on last, over whichever page was drawn.
    DrawViewShadow(FPicture);
    DrawSunkenBorder(FPicture);
    ShowPicture();
    RedrawRulers();
}

void TPackingView::ShowPicture()
{
    update();
}

bool TPackingView::DrawJobPage(const IMatrix& Matrix)
{
    const TPackedRipList* packing = FController.Packer().Result();
    // Each false return leaves the picture to RedrawView's empty-packing message.
    if (!packing)
        return false;
    const TSlabBuilder& builder = FController.SlabBuilder();
    TBounds2D full, content, mark;
    if (!builder.GetSlabBounds(packing->Bounds(), full, content, mark))
        return false;
    std::string text;
    // The marks are built for the number PreviewSlabNo gives.
    const TRef<TPrintMarks> marks = builder.MakeSlabMarks(PreviewSlabNo(), full, mark, text);
    if (!marks)
        return false;
    const TRect fullRect = ClampToPicture(Matrix.TransformBoundsToRect(full), FPicture);
    // The shadow goes down before the white sheet, which then covers whatever of it lies inside
    // fullRect.
    DrawSoftShadow(fullRect, FPicture, false);
    {
        // Scoped so this painter ends before DrawPacking and FrameRect open their own on the same
        // image, since Qt allows one active painter per device.
        QPainter painter(&FPicture.Image());
        painter.fillRect(ToQRect(fullRect), Qt::white);
    }
    // Copies are drawn through the content matrix, while the frames and marks go through Matrix
    // because their bounds are in slab millimetres.
    DrawPacking(FPicture, *ContentMatrix(full, content, Matrix));
    if (Margins) {
        FrameRect(FPicture, Matrix.TransformBoundsToRect(content), ContentFrameColor);
        FrameRect(FPicture, Matrix.TransformBoundsToRect(mark), MarkFrameColor);
        FrameRect(FPicture, fullRect, FullFrameColor);
    }
    QPainter painter(&FPicture.Image());
    painter.setRenderHint(QPainter::Antialiasing);
    marks->Draw(painter, &Matrix);
    return true;
}

void TPackingView::DrawPacking(TBitmap32& Bitmap, const IMatrix& Matrix) const
{
    const TPackedRipList* packing = FController.Packer().Result();
    if (!packing)
        return;
    // In wire-frame mode the previews are skipped and each copy shows only its frame.
    if (!WireFrame)
        for (const TRef<TPackedFile>& copy : packing->Copies()) {
            DrawPlacedJobPreview(copy.get(), &Bitmap, &Matrix);
            if (!CutLines)
                continue;
            // Faded twice, so that the cut lines stand out: 192 + v / 4.
            const TRect r = Matrix.TransformBoundsToRect(copy->GetBounds());
            LightenRect(Bitmap, r);
            LightenRect(Bitmap, r);
        }
    // Cut lines get a loop of their own after all previews, so no later preview covers an earlier
    // copy's lines.
    if (CutLines)
        for (const TRef<TPackedFile>& copy : packing->Copies())
            DrawPlacedJobCutLines(copy.get(), &Bitmap, &Matrix);
    if (WireFrame)
        for (const TRef<TPackedFile>& copy : packing->Copies())
            FrameRect(Bitmap, Matrix.TransformBoundsToRect(copy->GetBounds()), WireFrameColor);
    QPainter painter(&Bitmap.Image());
    painter.setPen(QPen(QColor::fromRgba(ZoneLineColor), 1, Qt::DotLine));
    // Each zone bottom gets a dotted line from x = 0 to 200 mm, in packing millimetres through
    // Matrix.
    for (float bottom : packing->ZoneBottoms()) {
        const TGPPointF from = Matrix.TransformXY(0, bottom);
        const TGPPointF to = Matrix.TransformXY(ZoneLineEndMM, bottom);
        painter.drawLine(QPointF(from.X, from.Y), QPointF(to.X, to.Y));
    }
}

TRef<IMatrix> TPackingView::PackingMatrix(const IMatrix& Matrix) const
{
    const TPackedRipList* packing = FController.Packer().Result();
    TBounds2D full, content, mark;
    // This is the same slab-bounds test that DrawJobPage uses before drawing copies.
    if (!packing || !FController.SlabBuilder().GetSlabBounds(packing->Bounds(), full, content, mark))
        return nullptr;
    return ContentMatrix(full, content, Matrix);
}

void TPackingView::DrawSlabContent(TBitmap32& Bitmap, const IMatrix& Matrix)
{
    const TRipPackedSlab* slab = FController.CurrentSlab.get();
    if (!slab)
        return;
    const TBounds2D& full = slab->FullBoundsMM;
    // Invalid bounds, or a side under 1 mm, leave the bitmap as it is.
    if (!Bounds2DIsValid(full) || full.MaxX - full.MinX < 1 || full.MaxY - full.MinY < 1)
        return;
    const TSlabArtwork artwork(*slab);
    if (!artwork.Loaded()) {
        // Drawn without its labels, the slab would look empty.
        DrawMessage(Bitmap, TranslateMsgFmt(SlabNotDrawnText, { artwork.Failure() }));
        return;
    }
    const TRef<TPrintMarks> marks = MakeRef<TPrintMarks>();
    // The slab's marks are rebuilt from its stored command string within its mark bounds.
    marks->BuildFromCmdStr(slab->MarkBoundsMM, slab->MarkCmdStr);
    DrawSlabPositions(*slab, *marks, ElementsToAffine2D(Matrix.GetElements()), Bitmap, DebugCutLines, !DebugWireFrame);
}

void TPackingView::DrawMessage(TBitmap32& Bitmap, const std::string& Text)
{
    // Stored so that Message() reports what the view showed.
    FMessage = Text;
    QPainter painter(&Bitmap.Image());
    QFont font = this->font();
    font.setPointSize(12);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QRect box(40, 20, Bitmap.Width() - 80, 80); // (40, 20) to (width - 40, 100)
    painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(Text));
}

void TPackingView::RedrawRulers()
{
    if (TopRuler)
        TopRuler->Redraw();
    if (LeftRuler)
        LeftRuler->Redraw();
}

void TPackingView::ShowMousePos(std::optional<QPoint> Pixel)
{
    if (!Pixel) {
        RedrawRulers();
        if (MousePosLabel)
            MousePosLabel->clear();
        return;
    }
    if (TopRuler)
        TopRuler->ShowMouseAt(Pixel->x());
    if (LeftRuler)
        LeftRuler->ShowMouseAt(Pixel->y());
    if (!MousePosLabel)
        return;
    // The inverse view matrix turns the pixel back into millimetres, which are formatted with the
    // workspace's units and suffix.
    const TGPPointF mm = ViewMatrix()->InverseTransformXY(float(Pixel->x()), float(Pixel->y()));
    const TWorkSpace& space = WorkSpace();
    MousePosLabel->setText(
        QString::fromStdString(space.FormatX(flAddSuffix, mm.X) + " , " + space.FormatY(flAddSuffix, mm.Y)));
}

void TPackingView::paintEvent(QPaintEvent*)
{
    // Later sizes are drawn by resizes; the first paint needs a picture of its own.
    if (FPicture.Empty())
        RedrawView();
    ShowOnWidget(*this, FPicture);
}

void TPackingView::resizeEvent(QResizeEvent*)
{
    // Before the callback is set, or while it returns false, a resize leaves the old picture in
    // place.
    if (CanRedrawOnResize && CanRedrawOnResize())
        RedrawView();
}

void TPackingView::mousePressEvent(QMouseEvent* Event)
{
    FPressAt = Event->position();
}

void TPackingView::mouseReleaseEvent(QMouseEvent* Event)
{
    // The drag's whole distance is added to the pan at release; moves in between only update the
    // pointer readouts.
    const QPointF moved = Event->position() - FPressAt;
    View.PanX += float(moved.x());
    View.PanY += float(moved.y());
    RedrawView();
}

void TPackingView::mouseMoveEvent(QMouseEvent* Event)
{
    ShowMousePos(Event->position().toPoint());
}

void TPackingView::leaveEvent(QEvent*)
{
    ShowMousePos(std::nullopt);
}

void TPackingView::dragEnterEvent(QDragEnterEvent* Event)
{
    // Any drag is accepted so the pointer shows that a drop is possible; dropEvent decides what to
    // do with it.
    Event->acceptProposedAction();
}

void TPackingView::dragMoveEvent(QDragMoveEvent* Event)
{
    Event->acceptProposedAction();
}

void TPackingView::dropEvent(QDropEvent* Event)
{
    Event->acceptProposedAction();
    // Only job tree nodes reach OnDropJobs; other drops are accepted and then ignored.
    if (Event->mimeData()->hasFormat(JobNodesMimeType) && OnDropJobs)
        OnDropJobs();
}
