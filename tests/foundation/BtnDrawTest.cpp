/*
 * Checks the button painting layer pixel by pixel. CalcFaceGeometry places an icon and a caption
 * rectangle for each face layout. The stock drawer paints raised, sunken, dithered or bare faces
 * onto a canvas prefilled with the button face colour. The themed drawer frames active buttons and
 * erases from a parent widget. A TGUI_Server built with true swaps the global drawer returned by
 * BtnDrawer for a themed one and restores the previous one when it dies.
 */
#include "BtnDraw_Interface.h"
#include "GUITheme_Class.h"
#include "MultiIconClass.h"

#include "GuiTestSupport.h"
#include "SysColors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using plat::SysColor;
using plat::TSysColor;

// One layout case: the inputs passed to CalcFaceGeometry and the icon origin and caption span it
// must produce. The name becomes the test suffix.
struct FaceCase {
    const char* name;
    TFaceLayout layout;
    int width, height, iconSize, gap, textWidth, textHeight;
    QPoint icon;
    int textLeft, textRight; // inclusive right
};

class FaceGeometry : public ::testing::TestWithParam<FaceCase> { };

TEST_P(FaceGeometry, PlacesIconAndCaption)
{
    const FaceCase& c = GetParam();
    const TFaceGeometry g =
        CalcFaceGeometry(c.layout, QRect(0, 0, c.width, c.height), c.iconSize, c.gap, c.textWidth, c.textHeight);
    EXPECT_EQ(g.Icon, c.icon);
    EXPECT_EQ(g.Text.left(), c.textLeft);
    // QRect::right() is left + width - 1, so a caption ending 3 pixels inside an 80-wide face
    // reads as 77.
    EXPECT_EQ(g.Text.right(), c.textRight);
}

// Except for the Top cases, every caption runs to width - 3 and only its left end moves. For Left,
// the icon sits at y = (30 - 16) div 2 = 7 and the text starts at 10 + 16 + 4 = 30. With no icon
// (size 0), 20 pixels of text centre at (60 - 20) div 2 = 20. The icon point then falls at that
// start and at half height, 10.
INSTANTIATE_TEST_SUITE_P(Layouts, FaceGeometry,
    ::testing::Values(
        // An empty caption drops the gap: (25 - 16) div 2 = 4.
        FaceCase { "CentredIconOnly", TFaceLayout::Centred, 25, 25, 16, 4, 0, 0, { 4, 4 }, 20, 22 },
        // C = 16 + 4 + 30 = 50 on 80: icon at 15, text from 35 to Right - 2.
        FaceCase { "CentredGroup", TFaceLayout::Centred, 80, 24, 16, 4, 30, 14, { 15, 4 }, 35, 77 },
        // The text is cut at W - icon - gap - 6 = 34: C = 54, x = 3.
        FaceCase { "CentredLongText", TFaceLayout::Centred, 60, 24, 16, 4, 200, 14, { 3, 4 }, 23, 57 },
        FaceCase { "CentredTextOnly", TFaceLayout::Centred, 60, 20, 0, 4, 20, 14, { 20, 10 }, 20, 57 },
        FaceCase { "Left", TFaceLayout::Left, 100, 30, 16, 4, 40, 14, { 10, 7 }, 30, 97 },
        // Icon above text: y = (50 - (16 + 4 + 14)) div 2 = 8; text 30 wide centred.
        FaceCase { "Top", TFaceLayout::Top, 60, 50, 16, 4, 30, 14, { 22, 8 }, 15, 44 },
        // Text wider than W - 6 is cut to it, its right end 5 pixels inside.
        FaceCase { "TopLongText", TFaceLayout::Top, 60, 50, 16, 4, 300, 14, { 22, 8 }, 3, 54 }),
    [](const auto& info) { return std::string(info.param.name); });

// The caption's top lies exactly icon size plus gap below the icon. 16 + 4 + 14 = 34 exceeds the
// 30-high face, yet the caption's bottom must stay on or above row 29.
TEST(FaceGeometry, TopTextStartsGapBelowIconAndStaysInside)
{
    const TFaceGeometry g = CalcFaceGeometry(TFaceLayout::Top, QRect(0, 0, 60, 30), 16, 4, 30, 14);
    EXPECT_EQ(g.Text.top(), g.Icon.y() + 16 + 4);
    EXPECT_LE(g.Text.bottom(), 29);
}

// Draws a 25 x 25 button with the classic drawer onto a canvas of the button face.
QImage DrawClassic(
    bool down, bool disabled, bool pressed, bool hot, bool noDownFrame = false, const TMultiStateIcon* icon = nullptr)
{
    QImage canvas = BlankCanvas(25, 25, SysColor(TSysColor::BtnFace));
    QPainter painter(&canvas);
    auto drawer = MakeRef<TStockBtnDrawer>();
    // The caption is empty, so only the frame and any icon can change pixels from BtnFace.
    drawer->DrawButton(
        painter, QRect(0, 0, 25, 25), false, true, down, disabled, pressed, hot, 4, icon, "", noDownFrame);
    return canvas;
}

TEST(StockBtnDrawer, HotShowsRaisedEdge)
{
    // Hot alone raises the edge: highlight on the top and left rows, shadow on the bottom and
    // right, with the middle untouched.
    const QImage button = DrawClassic(false, false, false, true);
    EXPECT_EQ(PixelAt(button, 12, 0), SysColor(TSysColor::BtnHighlight));
    EXPECT_EQ(PixelAt(button, 0, 12), SysColor(TSysColor::BtnHighlight));
    EXPECT_EQ(PixelAt(button, 12, 24), SysColor(TSysColor::BtnShadow));
    EXPECT_EQ(PixelAt(button, 24, 12), SysColor(TSysColor::BtnShadow));
    EXPECT_EQ(PixelAt(button, 12, 12), SysColor(TSysColor::BtnFace));
}

TEST(StockBtnDrawer, DownShowsSunkenEdgeOnDitheredFace)
{
    const QImage button = DrawClassic(true, false, false, false);
    EXPECT_EQ(PixelAt(button, 12, 0), SysColor(TSysColor::BtnShadow));
    EXPECT_EQ(PixelAt(button, 12, 24), SysColor(TSysColor::BtnHighlight));
    // A down face is filled with a checker of highlight and face. Two neighbouring pixels
    // therefore differ, and one of them is the highlight colour.
    const QColor a = PixelAt(button, 12, 12), b = PixelAt(button, 13, 12);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a == SysColor(TSysColor::BtnHighlight) || b == SysColor(TSysColor::BtnHighlight));
}

TEST(StockBtnDrawer, DisabledAndPlainButtonsHaveNoFrame)
{
    const QImage face = BlankCanvas(25, 25, SysColor(TSysColor::BtnFace));
    // Disabled overrides down, pressed and hot together. A button with no state set also paints
    // nothing over the blank face.
    EXPECT_EQ(DrawClassic(true, true, true, true), face);
    EXPECT_EQ(DrawClassic(false, false, false, false), face);
}

TEST(StockBtnDrawer, LatchedFrameLeftOutOnRequestButFaceStillDown)
{
    // With noDownFrame set, a down button gets neither a sunken edge nor dither. It still counts
    // as down, because the icon's On picture fills the centre.
    EXPECT_EQ(DrawClassic(true, false, false, false, true), BlankCanvas(25, 25, SysColor(TSysColor::BtnFace)));

    TMultiStateIcon icon;
    icon.SetPic(SolidPicture(Qt::red, 16));
    icon.SetPic_On(SolidPicture(Qt::blue, 16));
    EXPECT_EQ(PixelAt(DrawClassic(true, false, false, false, true, &icon), 12, 12), QColor(Qt::blue));
}

TEST(StockBtnDrawer, DisabledButtonDrawsItsDisabledIcon)
{
    TMultiStateIcon icon;
    icon.SetPic(SolidPicture(Qt::red, 16));
    icon.SetPic_Gray(SolidPicture(Qt::gray, 16));
    const QImage button = DrawClassic(false, true, false, false, false, &icon);
    // The 16-pixel icon sits at (25 - 16) div 2 = 4, so (4, 4) is its first pixel and (3, 3) lies
    // just outside it.
    EXPECT_EQ(PixelAt(button, 4, 4), QColor(Qt::gray));
    EXPECT_EQ(PixelAt(button, 3, 3), SysColor(TSysColor::BtnFace));
}

TEST(StockBtnDrawer, IconOnTopWithoutCaptionIsCentred)
{
    TMultiStateIcon icon;
    icon.SetPic(SolidPicture(Qt::red, 16));
    const QColor face = SysColor(TSysColor::BtnFace);
    QImage canvas = BlankCanvas(25, 25, face);
    QPainter painter(&canvas);
    MakeRef<TStockBtnDrawer>()->DrawButton(
        painter, QRect(0, 0, 25, 25), true, true, false, false, false, false, 4, &icon, "", false);
    painter.end();
    // An empty caption takes no height: the icon sits at ((25 - 16) div 2, (25 - 16) div 2).
    EXPECT_EQ(PixelAt(canvas, 4, 4), QColor(Qt::red));
    // (19, 19) is the icon's last pixel, 4 + 16 - 1. Rows 3 and 20 just bracket it.
    EXPECT_EQ(PixelAt(canvas, 19, 19), QColor(Qt::red));
    EXPECT_EQ(PixelAt(canvas, 12, 3), face);
    EXPECT_EQ(PixelAt(canvas, 12, 20), face);
}

TEST(StockBtnDrawer, GroupBoxWritesCaptionOverEtchedFrame)
{
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    // The etched frame line sits at half the font height, so the caption's midline crosses it.
    const int frameTop = metrics.height() / 2;
    QImage canvas = BlankCanvas(200, 60, Qt::white);
    QPainter painter(&canvas);
    MakeRef<TStockBtnDrawer>()->DrawGroupBox(painter, QRect(0, 0, 200, 60), true, "Source Fill type", font);
    painter.end();

    // The caption is drawn from x = 8 with a space on each side. captionEnd is the first column
    // after it.
    const int captionEnd = 8 + metrics.horizontalAdvance(" Source Fill type ");
    // Etched edges: on top, a shadow row over a highlight row; on the left, a shadow column 0
    // beside a highlight column 1.
    EXPECT_EQ(PixelAt(canvas, 190, frameTop - 1), SysColor(TSysColor::BtnShadow));
    EXPECT_EQ(PixelAt(canvas, 190, frameTop), SysColor(TSysColor::BtnHighlight));
    EXPECT_EQ(PixelAt(canvas, 0, 40), SysColor(TSysColor::BtnShadow));
    EXPECT_EQ(PixelAt(canvas, 1, 40), SysColor(TSysColor::BtnHighlight));
    // The blank before the caption covers the frame on the button face.
    EXPECT_EQ(PixelAt(canvas, 9, frameTop), SysColor(TSysColor::BtnFace));
    // The frame still shows just before the caption start and one pixel past its end.
    EXPECT_EQ(PixelAt(canvas, 7, frameTop), SysColor(TSysColor::BtnHighlight));
    EXPECT_EQ(PixelAt(canvas, captionEnd + 1, frameTop), SysColor(TSysColor::BtnHighlight));
}

TEST(GUI_Server, InstallsThemedDrawerWhileAliveAndRestoresThePrevious)
{
    const TRef<IBtnDrawer> before = BtnDrawer();
    ASSERT_TRUE(before);
    // The test keeps the stock drawer reference to check that this same object comes back, not a
    // new one.
    EXPECT_NE(dynamic_cast<TStockBtnDrawer*>(before.get()), nullptr);
    {
        // While this server lives it is the current GUI_Server and BtnDrawer is themed. Leaving
        // the scope must restore both.
        TGUI_Server server(true);
        EXPECT_EQ(GUI_Server(), &server);
        EXPECT_NE(dynamic_cast<TThemedBtnDrawer*>(BtnDrawer().get()), nullptr);
    }
    EXPECT_EQ(BtnDrawer(), before);
    EXPECT_EQ(GUI_Server(), nullptr);
    {
        // A server built with false leaves the global drawer as it was.
        TGUI_Server server(false);
        EXPECT_EQ(BtnDrawer(), before);
    }
    EXPECT_EQ(BtnDrawer(), before);
}

TEST(ThemedBtnDrawer, FramesOnlyActiveButtonsAndErasesFromTheParent)
{
    auto drawer = MakeRef<TThemedBtnDrawer>();
    const QImage blank = BlankCanvas(25, 25, Qt::magenta);
    auto frame = [&](bool down, bool disabled, bool pressed, bool hot) {
        QImage canvas = blank;
        QPainter painter(&canvas);
        drawer->DrawFlatFrame(painter, QRect(0, 0, 25, 25), down, disabled, pressed, hot);
        return canvas;
    };
    // An idle button and a disabled one leave the canvas unchanged, while a pressed enabled one
    // draws over it.
    EXPECT_EQ(frame(false, false, false, false), blank);
    EXPECT_EQ(frame(true, true, true, true), blank);
    EXPECT_NE(frame(false, false, true, false), blank);

    QWidget parent;
    QWidget child(&parent);
    child.resize(10, 10);
    QImage canvas = BlankCanvas(10, 10, Qt::magenta);
    QPainter painter(&canvas);
    QWidget orphan;
    // A widget with no parent has nothing to erase from and returns false. A child fills the
    // painter with its parent's background colour and returns true.
    EXPECT_FALSE(drawer->EraseBackground(&orphan, painter));
    EXPECT_TRUE(drawer->EraseBackground(&child, painter));
    painter.end();
    EXPECT_EQ(PixelAt(canvas, 5, 5), parent.palette().color(parent.backgroundRole()));
}

} // namespace
