/*
 * Draws the rows of TLabelTreeView. A private delegate paints each cell from the model's roles:
 * image, preview, font, colour and text. drawRow paints the row background from column 0 before
 * the base drawing. Selected rows are painted into an offscreen bitmap at the device pixel ratio,
 * the highlight is blended over that bitmap, and the result is drawn in place.
 */
#include "LabelTreeView.h"

#include "ImageList.h"
#include "JobTreeModel.h"
#include "RipJobClass.h"
#include "SelectionHighlight.h"
#include "SysColors.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QtMath>

#include <algorithm>

namespace {

constexpr int CellMargin = 4;
constexpr int ImageSize = 16;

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
            if (FLook.Images)
                FLook.Images->Draw(*Painter, textLeft, cell.top() + (cell.height() - ImageSize) / 2, image.toInt());
            // The text moves past the image's room even without an image list, so rows line up
            // either way.
            textLeft += ImageSize + CellMargin;
        }
        const QVariant preview = Index.data(PreviewRole);
        if (preview.isValid() && !FLook.PreviewRect.isEmpty()) {
            const QRect place = FLook.PreviewRect.translated(cell.topLeft());
            if (TJobPreview* picture = preview.value<TJobPreview*>())
                picture->DrawInRect(*Painter, ToTRect(place));
            // The text starts right of the preview whenever the preview reaches further right than
            // the image.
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
        // Elided to the place's width, so long text ends in an ellipsis instead of running into
        // the next cell.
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
    // With a transparent highlight in the Active and Inactive groups, the style paints no
    // selection colour, and drawRow blends its own.
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive })
        colors.setBrush(group, QPalette::Highlight, Qt::transparent);
    setPalette(colors);
}

void TLabelTreeView::PaintRow(
    QPainter& Painter, const QRect& Row, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    // The background is read from column 0 and spread across the whole row, so every cell of a row
    // shares it.
    const QVariant background = Index.siblingAtColumn(0).data(Qt::BackgroundRole);
    if (background.isValid())
        Painter.fillRect(
            QRect(Row.left(), Row.top(), Row.width(), Row.height() - FLook.BackgroundGap), background.value<QColor>());
    QTreeView::drawRow(&Painter, Option, Index);
}

void TLabelTreeView::drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    // The row spans every column, including columns scrolled out of view, starting at the header's
    // scroll offset.
    const QRect row(-header()->offset(), Option.rect.top(), header()->length(), Option.rect.height());
    if (row.isEmpty())
        return;
    // Selection is tested on column 0, so a row counts as selected as a whole.
    if (!selectionModel() || !selectionModel()->isSelected(Index.siblingAtColumn(0))) {
        PaintRow(*Painter, row, Option, Index);
        return;
    }
    // The row is painted aside in the screen's own pixels, the highlight laid over
    // it, and the result shown.
    const qreal ratio = Painter->device() ? Painter->device()->devicePixelRatio() : 1.0;
    // Sized in device pixels: at ratio 1.5 a 300 x 26 row becomes a 450 x 39 bitmap.
    TBitmap32 painted(qCeil(row.width() * ratio), qCeil(row.height() * ratio));
    painted.Image().setDevicePixelRatio(ratio);
    // Filled first with the viewport's background, so the highlight blends over what an unselected
    // row would show behind it.
    painted.Image().fill(palette().color(viewport()->backgroundRole()));
    {
        // The inner painter ends before the blend, so only one painter works on the image at a
        // time.
        QPainter aside(&painted.Image());
        aside.translate(-row.topLeft());
        PaintRow(aside, row, Option, Index);
    }
    BlendSelectionHighlight(painted);
    Painter->drawImage(row.topLeft(), painted.Image());
}
