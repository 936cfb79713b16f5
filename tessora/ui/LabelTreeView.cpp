#include "LabelTreeView.h"

#include "JobTreeModel.h"
#include "RipJobClass.h"
#include "SelectionHighlight.h"
#include "SysColors.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QtMath>

#include <algorithm>

namespace {

constexpr int CellMargin = 4;
constexpr int ImageSize = 16;

// A folder's outline in a 16-pixel square at the origin.
QPainterPath FolderPath()
{
    QPainterPath path;
    path.moveTo(1.5, 3.5);
    path.lineTo(6.5, 3.5);
    path.lineTo(8, 5.5);
    path.lineTo(14.5, 5.5);
    path.lineTo(14.5, 13.5);
    path.lineTo(1.5, 13.5);
    path.closeSubpath();
    return path;
}

void DrawFolder(QPainter& Painter, QColor Fill)
{
    Painter.setPen(Fill.darker(160));
    Painter.setBrush(Fill);
    Painter.drawPath(FolderPath());
}

// A sheet of media with copies packed on it.
void DrawSlab(QPainter& Painter)
{
    Painter.setPen(QColor(96, 96, 96));
    Painter.setBrush(Qt::white);
    Painter.drawRect(QRectF(3.5, 0.5, 9, 15));
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0, 64, 192));
    for (const QRectF copy : { QRectF(5, 2, 3, 4), QRectF(9, 2, 2, 4), QRectF(5, 8, 6, 3), QRectF(5, 12, 4, 2) })
        Painter.drawRect(copy);
}

// The rows' images by their index. A job row's image is blank: its preview takes
// that place.
void DrawRowImage(QPainter& Painter, int Index, QPoint At)
{
    Painter.save();
    Painter.translate(At);
    Painter.setRenderHint(QPainter::Antialiasing, true);
    switch (Index) {
    case tiFolder:
        DrawFolder(Painter, QColor(240, 200, 96));
        break;
    case tiDeletedFolder:
        DrawFolder(Painter, QColor(176, 176, 176));
        Painter.setPen(QPen(QColor(192, 0, 0), 2));
        Painter.drawLine(QPointF(6, 7), QPointF(11, 12));
        Painter.drawLine(QPointF(11, 7), QPointF(6, 12));
        break;
    case tiDoneFolder:
        DrawFolder(Painter, QColor(240, 200, 96));
        Painter.setPen(QPen(QColor(0, 144, 0), 2));
        Painter.drawPolyline(QPolygonF({ QPointF(5, 9), QPointF(7.5, 11.5), QPointF(12, 7) }));
        break;
    case tiSlab:
        DrawSlab(Painter);
        break;
    default:
        break;
    }
    Painter.restore();
}

class TLabelTreeDelegate : public QStyledItemDelegate {
public:
    TLabelTreeDelegate(const TTreeLook& Look, QObject* Parent)
        : QStyledItemDelegate(Parent)
        , FLook(Look)
    {
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        const QRect cell = Option.rect;
        int textLeft = cell.left() + CellMargin;
        const QVariant image = Index.data(ImageIndexRole);
        if (image.isValid()) {
            DrawRowImage(*Painter, image.toInt(), QPoint(textLeft, cell.top() + (cell.height() - ImageSize) / 2));
            textLeft += ImageSize + CellMargin;
        }
        const QVariant preview = Index.data(PreviewRole);
        if (preview.isValid() && !FLook.PreviewRect.isEmpty()) {
            const QRect place = FLook.PreviewRect.translated(cell.topLeft());
            if (TJobPreview* picture = preview.value<TJobPreview*>())
                picture->DrawInRect(*Painter, ToTRect(place));
            textLeft = std::max(textLeft, place.right() + 1 + CellMargin);
        }
        if (FLook.GridLines) {
            Painter->save();
            Painter->setPen(plat::SysColor(plat::TSysColor::BtnFace));
            Painter->drawLine(cell.topRight(), cell.bottomRight());
            Painter->drawLine(cell.bottomLeft(), cell.bottomRight());
            Painter->restore();
        }
        DrawText(
            *Painter, Option, Index, QRect(textLeft, cell.top(), cell.right() - CellMargin - textLeft, cell.height()));
    }

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        return { QStyledItemDelegate::sizeHint(Option, Index).width(), FLook.RowHeight };
    }

private:
    static void DrawText(QPainter& Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index, QRect Place)
    {
        const QString text = Index.data(Qt::DisplayRole).toString();
        if (text.isEmpty() || Place.width() <= 0)
            return;
        const QVariant font = Index.data(Qt::FontRole);
        const QVariant color = Index.data(Qt::ForegroundRole);
        Painter.save();
        Painter.setFont(font.isValid() ? font.value<QFont>() : Option.font);
        Painter.setPen(color.isValid() ? color.value<QColor>() : Option.palette.color(QPalette::Text));
        const QString shown = Painter.fontMetrics().elidedText(text, Qt::ElideRight, Place.width());
        Painter.drawText(Place, Qt::AlignLeft | Qt::AlignVCenter, shown);
        Painter.restore();
    }

    TTreeLook FLook;
};

} // namespace

TLabelTreeView::TLabelTreeView(const TTreeLook& Look, QWidget* Parent)
    : QTreeView(Parent)
    , FLook(Look)
{
    setItemDelegate(new TLabelTreeDelegate(Look, this));
    setUniformRowHeights(true);
    QPalette colors = palette();
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive })
        colors.setBrush(group, QPalette::Highlight, Qt::transparent);
    setPalette(colors);
}

void TLabelTreeView::PaintRow(
    QPainter& Painter, const QRect& Row, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    const QVariant background = Index.siblingAtColumn(0).data(Qt::BackgroundRole);
    if (background.isValid())
        Painter.fillRect(
            QRect(Row.left(), Row.top(), Row.width(), Row.height() - FLook.BackgroundGap), background.value<QColor>());
    QTreeView::drawRow(&Painter, Option, Index);
}

void TLabelTreeView::drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    const QRect row(-header()->offset(), Option.rect.top(), header()->length(), Option.rect.height());
    if (row.isEmpty())
        return;
    if (!selectionModel() || !selectionModel()->isSelected(Index.siblingAtColumn(0))) {
        PaintRow(*Painter, row, Option, Index);
        return;
    }
    // The row is painted aside in the screen's own pixels, the highlight laid over
    // it, and the result shown.
    const qreal ratio = Painter->device() ? Painter->device()->devicePixelRatio() : 1.0;
    TBitmap32 painted(qCeil(row.width() * ratio), qCeil(row.height() * ratio));
    painted.Image().setDevicePixelRatio(ratio);
    painted.Image().fill(palette().color(viewport()->backgroundRole()));
    {
        QPainter aside(&painted.Image());
        aside.translate(-row.topLeft());
        PaintRow(aside, row, Option, Index);
    }
    BlendSelectionHighlight(painted);
    Painter->drawImage(row.topLeft(), painted.Image());
}
