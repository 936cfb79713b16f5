#include "PackingView.h"

#include "LabelCutJobController.h"
#include "SlabBuilder.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr QRgb ViewBackground = 0xFFE8E8E8;
constexpr float ZoomInRoom = 140;
constexpr float ZoomOutRoom = 80;

QImage PreviewImage(const TJobPreview* Preview)
{
    if (!Preview || !Preview->IsValid())
        return {};
    return QImage(reinterpret_cast<const uchar*>(Preview->Pixels.data()), Preview->Width, Preview->Height,
        QImage::Format_ARGB32_Premultiplied);
}

QRectF MapRect(const TViewTransform& View, const TBounds2D& Bounds)
{
    return QRectF(MapToView(View, { Bounds.MinX, Bounds.MinY }), MapToView(View, { Bounds.MaxX, Bounds.MaxY }));
}

} // namespace

float EffectiveZoom(const TViewTransform& View)
{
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

void ZoomAll(TViewTransform& View, const std::optional<TBounds2D>& Bounds, int Width, int Height)
{
    View = TViewTransform();
    if (!Bounds)
        return;
    const float w = std::max(Bounds->MaxX - Bounds->MinX, 160.0f);
    const float h = std::max(Bounds->MaxY - Bounds->MinY, 1.0f);
    // A view narrower than its spare room keeps at least one pixel to fit into.
    const float roomX = std::max(float(Width) - 40, 1.0f);
    const float roomY = std::max(float(Height) - 40, 1.0f);
    View.Zoom = std::min(roomX / w, roomY / h);
    View.PanX = (float(Width) - View.Zoom * w) / 2;
    View.PanY = (float(Height) - View.Zoom * h) / 2;
}

void ZoomIn(TViewTransform& View, int Width, int Height)
{
    if (Width <= 0 || Height <= 0)
        return;
    const float scale = (float(Width) + 2 * ZoomInRoom) / float(Width);
    const float roomY = ZoomInRoom * float(Height) / float(Width);
    View.Zoom = EffectiveZoom(View) * scale;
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
    View.PanX = (View.PanX + ZoomOutRoom) / scale;
    View.PanY = (View.PanY + roomY) / scale;
}

TPackingView::TPackingView(TLabelCutJobController& Controller, QWidget* Parent)
    : QWidget(Parent)
    , FController(Controller)
{
    setObjectName("pb");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 120);
}

std::optional<TBounds2D> TPackingView::FullBounds() const
{
    if (IsSlabPage && IsSlabPage())
        return SlabPageBounds ? SlabPageBounds() : std::nullopt;
    const TPackedRipList* packing = FController.Packer().Result();
    TBounds2D full, content, mark;
    if (!packing || !FController.SlabBuilder().GetSlabBounds(packing->Bounds(), full, content, mark))
        return std::nullopt;
    return full;
}

void TPackingView::ZoomAllClick()
{
    ZoomAll(View, FullBounds(), width(), height());
    update();
}

void TPackingView::ZoomInClick()
{
    ZoomIn(View, width(), height());
    update();
}

void TPackingView::ZoomOutClick()
{
    ZoomOut(View, width(), height());
    update();
}

bool TPackingView::PaintPacking(QPainter& Painter)
{
    const TPackedRipList* packing = FController.Packer().Result();
    TBounds2D full, content, mark;
    if (!packing || !FController.SlabBuilder().GetSlabBounds(packing->Bounds(), full, content, mark))
        return false;
    Painter.fillRect(MapRect(View, full), Qt::white);
    // Copies sit at their packed places within the content box.
    TViewTransform inner = View;
    const double zoom = EffectiveZoom(View);
    inner.PanX += float((content.MinX - full.MinX) * zoom);
    inner.PanY += float((content.MinY - full.MinY) * zoom);
    for (const TRef<TPackedFile>& copy : packing->Copies()) {
        const QRectF frame = MapRect(inner, copy->GetBounds());
        if (!WireFrame) {
            const TLabelJob* job = copy->Job.get();
            const QImage preview = PreviewImage(job ? job->GetPreview() : nullptr);
            if (preview.isNull())
                Painter.fillRect(frame, QColor(200, 210, 230));
            else if (copy->Rotated)
                Painter.drawImage(frame, preview.transformed(QTransform().rotate(90)));
            else
                Painter.drawImage(frame, preview);
        } else {
            Painter.setPen(QPen(QColor(255, 0, 0), 1));
            Painter.drawRect(frame);
        }
    }
    Painter.setPen(QPen(QColor(0, 128, 255), 1, Qt::DotLine));
    for (float bottom : packing->ZoneBottoms())
        Painter.drawLine(MapToView(inner, { 0, bottom }), MapToView(inner, { 200, bottom }));
    if (Margins) {
        Painter.setBrush(Qt::NoBrush);
        Painter.setPen(QColor(0, 0, 255));
        Painter.drawRect(MapRect(View, content));
        Painter.setPen(QColor(0, 127, 0));
        Painter.drawRect(MapRect(View, mark));
        Painter.setPen(QColor(255, 0, 0));
        Painter.drawRect(MapRect(View, full));
    }
    return true;
}

void TPackingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(ViewBackground));
    const bool slabPage = IsSlabPage && IsSlabPage();
    const bool drawn = slabPage ? (OnPaintSlab && OnPaintSlab(painter)) : PaintPacking(painter);
    if (!drawn) {
        QFont font = this->font();
        font.setPointSize(12);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QRect box(QPoint(40, 20), QPoint(width() - 40, 100));
        painter.drawText(
            box, Qt::AlignCenter | Qt::TextWordWrap, slabPage ? "No Packed Files selected." : EmptyPackingText);
    }
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TPackingView::mousePressEvent(QMouseEvent* Event)
{
    FPressAt = Event->position();
}

void TPackingView::mouseReleaseEvent(QMouseEvent* Event)
{
    const QPointF moved = Event->position() - FPressAt;
    View.PanX += float(moved.x());
    View.PanY += float(moved.y());
    update();
}
