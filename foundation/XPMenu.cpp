/*
 * Paints pop-up menu items in a flat light style: the proxy style takes over the drawing and
 * sizing of left-to-right pop-up items and hands the painting to the one program-wide theme
 * object, falling back to the base style for everything else. The theme fills each item with the
 * menu colour, stretches a cached gutter bitmap down its left side, and frames the selection and
 * the check box. The style then draws the icon, text, shortcut and sub-menu arrow on top.
 * sizeFromContents sizes items from the same indent and margin constants that DrawMenuItem draws
 * with, so the text fits.
 */
#include "XPMenu.h"

#include "SysColors.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

#include <memory>

namespace {
// Grey shared by the gutter's edge line and the upper of the two separator lines.
const QColor GutterLineColor(227, 227, 227);
// The check box is drawn one pixel in from the item's top-left corner, so MinItemHeight (22)
// leaves a pixel above and below it.
constexpr int CheckBoxSize = 20;
// Room right of the shortcut for the arrow of a sub-menu.
constexpr int RightMargin = 16;
// Space between the text and the shortcut, added to the width only when the item has a shortcut.
constexpr int ShortcutGap = 24;
constexpr int MinItemHeight = CheckBoxSize + 2;

// Owned here for the whole run; XPMenuTheme hands out a non-owning pointer to it.
std::unique_ptr<TXPMenuTheme> theTheme = std::make_unique<TXPMenuTheme>();
} // namespace

TXPMenuTheme* XPMenuTheme()
{
    return theTheme.get();
}

// The equality test keeps a built gutter when the colour is unchanged; resetting gutter_ to a null
// image is the signal for GutterBitmap to rebuild it.
void TXPMenuTheme::SetMenuColor(const QColor& color)
{
    if (color == MenuColor)
        return;
    MenuColor = color;
    gutter_ = QImage();
}

// A null gutter_ means "not built". Building it fills a GutterSize square and paints the last two
// columns (22 and 23), so the gutter ends in a grey line followed by a white one.
const QImage& TXPMenuTheme::GutterBitmap()
{
    if (!gutter_.isNull())
        return gutter_;
    gutter_ = QImage(GutterSize, GutterSize, QImage::Format_RGB32);
    gutter_.fill(MenuColor);
    for (int y = 0; y < GutterSize; ++y) {
        gutter_.setPixelColor(22, y, GutterLineColor);
        gutter_.setPixelColor(23, y, Qt::white);
    }
    return gutter_;
}

void TXPMenuTheme::DrawBackground(QPainter& canvas, const QRect& rect)
{
    canvas.fillRect(rect, MenuColor);
    // Items taller than the bitmap get the gutter stretched down their whole height.
    canvas.drawImage(QRect(rect.left(), rect.top(), GutterSize, rect.height()), GutterBitmap());
}

// drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height, so
// the outline is drawn on a rectangle one pixel smaller to stay inside rect.
static void FrameRect(QPainter& canvas, const QRect& rect, const QColor& fill, const QColor& frame)
{
    canvas.fillRect(rect, fill);
    canvas.setPen(frame);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(rect.adjusted(0, 0, -1, -1));
}

// The box is CheckBoxSize square at (left + 1, top + 1). On a selected item it grows by one pixel
// on every side and takes CheckSelectedColor; both states use the SelectedBorder outline.
void TXPMenuTheme::DrawCheckBox(QPainter& canvas, const QRect& rect, bool selected)
{
    const QRect box(rect.left() + 1, rect.top() + 1, CheckBoxSize, CheckBoxSize);
    const QRect framed = selected ? box.adjusted(-1, -1, 1, 1) : box;
    FrameRect(canvas, framed, selected ? CheckSelectedColor : CheckColor, SelectedBorder);
    // A 7 x 7 check mark, centred in the box one pixel right and down.
    const QPoint origin = box.center() + QPoint(1 - 3, 1 - 3);
    canvas.setPen(QPen(plat::SysColor(plat::TSysColor::BtnText), 1));
    // Three passes draw the same tick one pixel lower each time: a short stroke two pixels
    // down-right, then a long one four pixels up-right. For an origin (x, y), the first pass runs
    // (x, y+2) → (x+2, y+4) → (x+6, y), giving a stroke three pixels thick.
    for (int i = 0; i < 3; ++i) {
        const int top = origin.y() + 2 + i;
        canvas.drawLine(origin.x(), top, origin.x() + 2, top + 2);
        canvas.drawLine(origin.x() + 2, top + 2, origin.x() + 6, top - 2);
    }
}

// Order matters: background, then the selection frame, then the check box over it. The selection
// frame leaves the item's bottom row unframed. save/restore keeps the theme's pen and brush from
// leaking out, and the pen and brush are then left black for the caller's drawing.
void TXPMenuTheme::DrawItem(QPainter& canvas, const QRect& rect, TItemState state)
{
    canvas.save();
    DrawBackground(canvas, rect);
    if (state.Selected)
        FrameRect(canvas, rect.adjusted(0, 0, 0, -1), SelectedColor, SelectedBorder);
    if (state.Checked)
        DrawCheckBox(canvas, rect, state.Selected);
    canvas.restore();
    canvas.setPen(Qt::black);
    canvas.setBrush(Qt::black);
}

// Two one-pixel lines at mid-height, from TextIndent to the right edge: grey, then white below it.
// For the 7-pixel separator height from sizeFromContents with top 0, they fall on rows 3 and 4.
void TXPMenuTheme::DrawSeparator(QPainter& canvas, const QRect& rect)
{
    canvas.save();
    DrawBackground(canvas, rect);
    const int middle = rect.top() + rect.height() / 2;
    canvas.setPen(GutterLineColor);
    canvas.drawLine(rect.left() + TextIndent, middle, rect.right(), middle);
    canvas.setPen(Qt::white);
    canvas.drawLine(rect.left() + TextIndent, middle + 1, rect.right(), middle + 1);
    canvas.restore();
}

// Menu bar items in left-to-right layout get a button-face fill and then still go to the base
// style, since only CE_MenuItem is handled here. Right-to-left items and a freed theme also fall
// back.
void TXPMenuStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (element == CE_MenuBarItem && option->direction == Qt::LeftToRight)
        painter->fillRect(option->rect, plat::SysColor(plat::TSysColor::BtnFace));
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // Qt menus carry their icons on their actions rather than in an image list, so every
    // pop-up item that the theme can draw is drawn by it.
    if (element != CE_MenuItem || !item || item->direction == Qt::RightToLeft || !XPMenuTheme()) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    DrawMenuItem(*item, *painter);
}

// The theme paints the background, the selection and the check box; the item's text is
// then written from the separators' start (31 pixels in) and its shortcut right-aligned
// before the sub-menu arrow's room, both vertically centred, in grey when disabled.
void TXPMenuStyle::DrawMenuItem(const QStyleOptionMenuItem& item, QPainter& painter) const
{
    TXPMenuTheme& theme = *XPMenuTheme();
    if (item.menuItemType == QStyleOptionMenuItem::Separator) {
        theme.DrawSeparator(painter, item.rect);
        return;
    }
    const bool enabled = item.state & State_Enabled;
    // A disabled item is never shown as selected, even while hovered.
    const bool selected = enabled && (item.state & State_Selected);
    theme.DrawItem(painter, item.rect, { selected, item.checked });
    // The icon shares its spot with the check box, so a checked item shows only the check. It is
    // drawn 16 pixels square, 3 pixels in and vertically centred; in a 22-pixel item it sits at
    // top + 3.
    if (!item.checked && !item.icon.isNull()) {
        const int iconSize = 16;
        const QPixmap pixmap = item.icon.pixmap(iconSize, enabled ? QIcon::Normal : QIcon::Disabled);
        painter.drawPixmap(item.rect.left() + 3, item.rect.top() + (item.rect.height() - iconSize) / 2, pixmap);
    }
    QString text = item.text;
    QString shortcut;
    // Everything after the first tab is the shortcut; the text keeps only what comes before it.
    if (const qsizetype tab = text.indexOf(u'\t'); tab >= 0) {
        shortcut = text.mid(tab + 1);
        text.truncate(tab);
    }
    // The text and the shortcut share this rectangle. The text is left-aligned and the shortcut
    // right-aligned, and both stop RightMargin short of the right edge, where the sub-menu arrow
    // goes.
    const QRect textRect = item.rect.adjusted(TXPMenuTheme::TextIndent, 0, -RightMargin, 0);
    painter.save();
    painter.setFont(item.font);
    painter.setPen(enabled ? plat::SysColor(plat::TSysColor::BtnText) : plat::SysColor(plat::TSysColor::GrayText));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text);
    painter.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, shortcut);
    painter.restore();
    if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
        // A copy of the option, narrowed to the last RightMargin pixels of the item (right() - 16
        // + 1 up to right()), so the base style draws the arrow in that room.
        QStyleOptionMenuItem arrow = item;
        arrow.rect = QRect(item.rect.right() - RightMargin + 1, item.rect.top(), RightMargin, item.rect.height());
        QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, &painter, nullptr);
    }
}

// Width is TextIndent + RightMargin + text width, plus ShortcutGap + shortcut width when there is
// a tab. Height is the larger of 22 and the font height + 6: a 13-pixel font gives 22, an 18-pixel
// font gives 24. Separators are 47 x 7. The incoming size is ignored for items handled here.
QSize TXPMenuStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item || item->direction == Qt::RightToLeft || !XPMenuTheme())
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    if (item->menuItemType == QStyleOptionMenuItem::Separator)
        return { TXPMenuTheme::TextIndent + RightMargin, 7 };
    const QFontMetrics metrics(item->font);
    QString text = item->text;
    int width = TXPMenuTheme::TextIndent + RightMargin;
    if (const qsizetype tab = text.indexOf(u'\t'); tab >= 0) {
        width += ShortcutGap + metrics.horizontalAdvance(text.mid(tab + 1));
        text.truncate(tab);
    }
    width += metrics.horizontalAdvance(text);
    return { width, std::max(MinItemHeight, metrics.height() + 6) };
}
