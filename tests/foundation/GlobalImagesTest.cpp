/*
 * Checks RecreateImageList32, which turns an image list into a 32-bit one. The pictures, their
 * order, the mask flag and the tag must survive, and pictures added afterwards keep partial alpha.
 * A list with a lower colour depth flattens alpha to either fully clear or fully solid. A list
 * that cannot be remade raises InvalidImageList and stays exactly as it was.
 */
#include "GlobalImages.h"

#include "GuiTestSupport.h"
#include "ImageList.h"

#include <gtest/gtest.h>

namespace {

TEST(RecreateImageList32, KeepsImagesAndOrderAndTakesAlphaFromThenOn)
{
    plat::TImageList list(16, 16, 4, 24, true);
    const QColor colors[] = { Qt::red, Qt::green, Qt::blue };
    for (const QColor& color : colors)
        list.Add(SolidPicture(color));
    list.SetTag(5);

    RecreateImageList32(&list);

    EXPECT_EQ(list.ColorDepth(), 32);
    EXPECT_TRUE(list.Masked());
    EXPECT_EQ(list.Tag(), 5);
    ASSERT_EQ(list.Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.Image(i).pixelColor(8, 8), colors[i]) << i;

    // A half-transparent pixel survives only in a 32-bit list.
    list.Add(SolidPicture(QColor(0, 0, 0, 128)));
    EXPECT_EQ(list.Image(3).pixelColor(8, 8).alpha(), 128);
}

TEST(RecreateImageList32, LowDepthListCutsAlphaToTheMask)
{
    plat::TImageList list(16, 16, 4, 24, true);
    // In a 24-bit masked list each pixel's alpha becomes all or nothing: 100 turns fully clear and
    // 200 fully solid.
    list.Add(SolidPicture(QColor(0, 0, 0, 100)));
    list.Add(SolidPicture(QColor(0, 0, 0, 200)));
    EXPECT_EQ(list.Image(0).pixelColor(8, 8).alpha(), 0);
    EXPECT_EQ(list.Image(1).pixelColor(8, 8).alpha(), 255);
}

TEST(RecreateImageList32, NullIgnoredAndUnmakeableListRaisesAndKeepsImages)
{
    EXPECT_NO_THROW(RecreateImageList32(nullptr));

    // A width of 0 makes the list impossible to rebuild, so the throw must leave the old 24-bit
    // list and its single image in place.
    plat::TImageList broken(0, 16, 4, 24, false);
    broken.Add(SolidPicture(Qt::red));
    try {
        RecreateImageList32(&broken);
        FAIL() << "expected InvalidImageList";
    } catch (const plat::EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "InvalidImageList");
    }
    EXPECT_EQ(broken.Count(), 1);
    EXPECT_EQ(broken.ColorDepth(), 24);
}

} // namespace
