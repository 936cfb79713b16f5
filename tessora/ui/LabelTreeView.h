#pragma once

#include <QRect>
#include <QTreeView>

namespace plat {
class TImageList;
}

// The tree view of the main window's three lists: the job tree, the batch and the
// slab tree. The view fills each row with the background its first cell asks for,
// its own delegate draws the cells from the model's roles (fonts, colours, the row
// images and the job previews), and the view lays the selection highlight over
// every selected row once the row is painted. The style's own selection colours are
// switched off, so text keeps its colour when selected.

// What differs between the trees' rows.
struct TTreeLook {
    int RowHeight = 26;
    // Where column 0 draws a row's preview, from the cell's top-left; empty: none.
    QRect PreviewRect;
    // Bottom pixels of a row that the row's own background leaves out.
    int BackgroundGap = 0;
    // Lines in the button face colour along each cell's right and bottom edge.
    bool GridLines = false;
    // The rows' pictures by their image index; null: none.
    const plat::TImageList* Images = nullptr;
};

class TLabelTreeView : public QTreeView {
public:
    explicit TLabelTreeView(const TTreeLook& Look, QWidget* Parent = nullptr);

protected:
    void drawRow(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
    // The row's background across the whole row, then what the view draws of it.
    void PaintRow(
        QPainter& Painter, const QRect& Row, const QStyleOptionViewItem& Option, const QModelIndex& Index) const;

    TTreeLook FLook;
};
