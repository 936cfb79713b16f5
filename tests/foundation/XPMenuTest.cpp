/*
 * Tests the XP-style menu theme by painting items onto a magenta canvas and comparing single
 * pixels with the theme's colours. Any pixel the theme leaves unpainted would show magenta. The
 * final test checks that a QMenu drawn through TXPMenuStyle uses the same item, separator and
 * check box painting.
 */
#include "XPMenu.h"

#include "GuiTestSupport.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// The colours the theme is expected to paint, as RGB.
const QColor Menu(240, 240, 240), Selected(224, 237, 243), Border(168, 216, 235), Check(230, 239, 244),
    GutterLine(227, 227, 227);

QImage DrawItem(TXPMenuTheme::TItemState state)
{
    QImage canvas = BlankCanvas(120, 24, Qt::magenta);
    QPainter painter(&canvas);
    XPMenuTheme()->DrawItem(painter, QRect(0, 0, 120, 24), state);
    return canvas;
}

TEST(XPMenuTheme, PlainItemHasBackgroundAndGutter)
{
    // A default state gives the background, a gutter line at x 22 and a white column at x 23.
    const QImage item = DrawItem({});
    EXPECT_EQ(PixelAt(item, 60, 12), Menu);
    EXPECT_EQ(PixelAt(item, 22, 12), GutterLine);
    EXPECT_EQ(PixelAt(item, 23, 12), QColor(Qt::white));
    EXPECT_EQ(PixelAt(item, 5, 3), Menu);
}

TEST(XPMenuTheme, CheckedItemShowsFramedCheckBox)
{
    // { false, true } is a checked item that is not selected.
    const QImage item = DrawItem({ false, true });
    EXPECT_EQ(PixelAt(item, 1, 1), Border); // frame corner at (Left + 1, Top + 1)
    EXPECT_EQ(PixelAt(item, 20, 20), Border); // far corner of the 20 x 20 box
    EXPECT_EQ(PixelAt(item, 3, 3), Check);
    EXPECT_EQ(PixelAt(item, 0, 0), Menu);
    EXPECT_EQ(PixelAt(item, 21, 21), Menu);
    // The check mark is drawn inside the box in the button text colour.
    bool markFound = false;
    // Looks inside the box frame for any pixel that differs from the check fill.
    for (int y = 2; y < 20 && !markFound; ++y)
        for (int x = 2; x < 20 && !markFound; ++x)
            markFound = PixelAt(item, x, y) != Check;
    EXPECT_TRUE(markFound);
}

TEST(XPMenuTheme, SelectedItemIsFilledAndFramedAboveItsLastRow)
{
    // The selection frame covers rows 0 to 22, and row 23 keeps the menu colour.
    const QImage item = DrawItem({ true, true });
    EXPECT_EQ(PixelAt(item, 60, 10), Selected);
    EXPECT_EQ(PixelAt(item, 60, 0), Border);
    EXPECT_EQ(PixelAt(item, 60, 22), Border);
    EXPECT_EQ(PixelAt(item, 60, 23), Menu);
    EXPECT_EQ(PixelAt(item, 0, 0), Border); // the selected check box grows by one pixel
}

TEST(XPMenuTheme, SeparatorLineStartsAfterTheGutter)
{
    QImage canvas = BlankCanvas(120, 8, Qt::magenta);
    QPainter painter(&canvas);
    XPMenuTheme()->DrawSeparator(painter, QRect(0, 0, 120, 8));
    // Painting is ended before the canvas is read.
    painter.end();
    // The separator line begins at x 31 and has a white line below it.
    EXPECT_EQ(PixelAt(canvas, 30, 4), Menu);
    EXPECT_EQ(PixelAt(canvas, 31, 4), GutterLine);
    EXPECT_EQ(PixelAt(canvas, 119, 4), GutterLine);
    EXPECT_EQ(PixelAt(canvas, 31, 5), QColor(Qt::white));
}

TEST(XPMenuTheme, NewBackgroundRebuildsTheGutter)
{
    // A private theme, so changing its colour leaves the shared XPMenuTheme() untouched.
    TXPMenuTheme theme;
    EXPECT_EQ(theme.GutterBitmap().pixelColor(0, 0), Menu);
    // The new colour refills the gutter bitmap, but its line at x 22 keeps GutterLine.
    theme.SetMenuColor(QColor(200, 200, 200));
    EXPECT_EQ(theme.GutterBitmap().pixelColor(0, 0), QColor(200, 200, 200));
    EXPECT_EQ(theme.GutterBitmap().pixelColor(22, 5), GutterLine);
}

} // namespace

#include <QMenu>

namespace {

TEST(XPMenuStyle, PopupItemsAreDrawnByTheTheme)
{
    // The style is declared before the menu, so it outlives the menu that uses it.
    TXPMenuStyle style;
    QMenu menu;
    menu.setStyle(&style);
    menu.addAction("Open\tCtrl+O");
    menu.addSeparator();
    QAction* checked = menu.addAction("Snap");
    checked->setCheckable(true);
    checked->setChecked(true);
    // Sizing the menu first gives the actions their geometry before the grab.
    menu.adjustSize();
    const QImage image = menu.grab().toImage();

    const QRect open = menu.actionGeometry(menu.actions()[0]);
    EXPECT_GE(open.height(), 22);
    EXPECT_EQ(PixelAt(image, open.left() + 22, open.center().y()), GutterLine);
    const QRect separator = menu.actionGeometry(menu.actions()[1]);
    EXPECT_EQ(PixelAt(image, separator.left() + 40, separator.top() + separator.height() / 2), GutterLine);
    const QRect snap = menu.actionGeometry(checked);
    // The checked action shows the same frame and fill as DrawItem's check box.
    EXPECT_EQ(PixelAt(image, snap.left() + 1, snap.top() + 1), Border);
    EXPECT_EQ(PixelAt(image, snap.left() + 3, snap.top() + 3), Check);
}

} // namespace
