/*
 * Tests how TMultiStateIcon picks and draws a picture for the hot, disabled and down states.
 * ChooseIconPicture returns the picture to draw plus whether it needs the disabled emboss, and
 * DrawIconState paints that choice. The parameterised cases trace the fallbacks when a state has
 * no picture of its own. Icons are built with pictures of different widths, so a wrong pick shows.
 */
#include "MultiIconClass.h"

#include "GuiTestSupport.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <vector>

namespace {

// An icon whose pictures are told apart by their widths.
TMultiStateIcon IconWith(const std::vector<TIconPicture>& set)
{
    TMultiStateIcon icon;
    // Each picture is 10 plus its enum value pixels wide, so no two pictures of one icon share a
    // width.
    for (TIconPicture which : set)
        icon.SetPicture(which, SolidPicture(Qt::red, 10 + static_cast<int>(which)));
    return icon;
}

struct ChoiceCase {
    const char* name;
    std::vector<TIconPicture> set;
    bool hot, disabled, down;
    int expectedPicture; // -1: nothing drawn
    // True when the pick must be drawn with the disabled emboss because no gray picture exists.
    bool embossed;
};

class IconChoice : public ::testing::TestWithParam<ChoiceCase> { };

TEST_P(IconChoice, PicksThePictureOfTheState)
{
    const ChoiceCase& c = GetParam();
    const TMultiStateIcon icon = IconWith(c.set);
    const TIconChoice choice = ChooseIconPicture(&icon, c.hot, c.disabled, c.down);
    if (c.expectedPicture < 0) {
        EXPECT_EQ(choice.Picture, nullptr);
        return;
    }
    ASSERT_NE(choice.Picture, nullptr);
    // This compares addresses, so the choice must point into the icon itself.
    EXPECT_EQ(choice.Picture, &icon.Picture(static_cast<TIconPicture>(c.expectedPicture)));
    EXPECT_EQ(choice.DisabledEffect, c.embossed);
}

using P = TIconPicture;
constexpr int N = static_cast<int>(P::Normal), G = static_cast<int>(P::Gray), H = static_cast<int>(P::Hot),
              O = static_cast<int>(P::On), OH = static_cast<int>(P::OnHot);

// When On pictures are missing, down falls back to Hot and then Normal. Disabled prefers Gray;
// without it, the icon embosses Normal, or On when down, ignoring hot.
INSTANTIATE_TEST_SUITE_P(States, IconChoice,
    ::testing::Values(ChoiceCase { "Plain", { P::Normal, P::Hot }, false, false, false, N, false },
        ChoiceCase { "Hot", { P::Normal, P::Hot }, true, false, false, H, false },
        ChoiceCase { "HotWithoutHotPicture", { P::Normal }, true, false, false, N, false },
        ChoiceCase { "DownHot", { P::Normal, P::On, P::OnHot }, true, false, true, OH, false },
        ChoiceCase { "DownNotHot", { P::Normal, P::On, P::OnHot }, false, false, true, O, false },
        ChoiceCase { "DownWithoutDownPicturesFallsToHot", { P::Normal, P::Hot }, true, false, true, H, false },
        ChoiceCase { "DownWithoutDownPicturesFallsToNormal", { P::Normal }, false, false, true, N, false },
        ChoiceCase { "DisabledWithGray", { P::Normal, P::Gray, P::Hot }, true, true, false, G, false },
        ChoiceCase { "DisabledWithoutGrayEmbossesNormal", { P::Normal, P::Hot }, true, true, false, N, true },
        ChoiceCase { "DisabledDownEmbossesOn", { P::Normal, P::On, P::OnHot }, true, true, true, O, true },
        ChoiceCase { "NoPictures", {}, true, false, true, -1, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MultiStateIcon, NullIconDrawsNothing)
{
    EXPECT_EQ(ChooseIconPicture(nullptr, true, true, true).Picture, nullptr);
    QImage canvas = BlankCanvas(8, 8);
    QPainter painter(&canvas);
    DrawIconState(painter, nullptr, 0, 0, false, false, false);
    painter.end();
    // A null icon leaves the white canvas untouched.
    EXPECT_EQ(PixelAt(canvas, 4, 4), QColor(Qt::white));
}

TEST(MultiStateIcon, SizeFollowsTheLastPictureAndAssignCopies)
{
    TMultiStateIcon icon;
    icon.SetPic(SolidPicture(Qt::red, 16));
    icon.SetPic_Hot(SolidPicture(Qt::blue, 24));
    // Size follows the picture set last: 24 from the hot picture, not 16 from the normal one.
    EXPECT_EQ(icon.Size(), 24);

    TMultiStateIcon copy;
    // Assign copies the pictures and the size, and pictures absent in the source stay absent.
    copy.Assign(icon);
    EXPECT_EQ(copy.Size(), 24);
    EXPECT_EQ(copy.Pic().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(copy.Pic_Hot().width(), 24);
    EXPECT_FALSE(copy.HasPicture(TIconPicture::Gray));
}

TEST(MultiStateIcon, DisabledDrawingEmbossesOnlyWithoutGrayPicture)
{
    TMultiStateIcon icon;
    icon.SetPic(SolidPicture(Qt::red, 8));
    auto draw = [&](const TMultiStateIcon& drawn) {
        QImage canvas = BlankCanvas(12, 12);
        QPainter painter(&canvas);
        // The 8-pixel picture is drawn at offset 1,1, so pixel 4,4 lies inside it.
        DrawIconState(painter, &drawn, 1, 1, false, true, false);
        return canvas;
    };
    const QImage embossed = draw(icon);
    EXPECT_NE(PixelAt(embossed, 4, 4), QColor(Qt::red)); // the shape, not its colours
    EXPECT_NE(PixelAt(embossed, 4, 4), QColor(Qt::white));

    icon.SetPic_Gray(SolidPicture(Qt::gray, 8));
    // Once a gray picture exists it is drawn as is, with no emboss.
    EXPECT_EQ(PixelAt(draw(icon), 4, 4), QColor(Qt::gray));
}

} // namespace
