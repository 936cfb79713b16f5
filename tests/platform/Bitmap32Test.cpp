/*
 * Tests TBitmap32 storage: pixels stored blue first in rows without gaps, premultiplied alpha by
 * default, conversions between straight and premultiplied forms, and the sizes that are refused.
 * It also checks that the process memory counters read as positive.
 */
#include "Bitmap32.h"
#include "ProcessMemory.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Bitmap32, PixelsAreBgraBytesInRowsWithoutGaps)
{
    TBitmap32 bitmap(3, 2);
    EXPECT_EQ(bitmap.Form(), TAlphaForm::Premultiplied);
    EXPECT_EQ(bitmap.Pixel(2, 1), 0u);
    bitmap.SetPixel(0, 1, 0x80402010);
    uint8_t bytes[4];
    // Row 1 of a 3-wide bitmap begins three pixels after Bits, so rows have no gaps, and the value
    // 0x80402010 lies in memory as 10, 20, 40, 80.
    std::memcpy(bytes, bitmap.Bits() + 3, 4);
    EXPECT_EQ(bytes[0], 0x10);
    EXPECT_EQ(bytes[1], 0x20);
    EXPECT_EQ(bytes[2], 0x40);
    EXPECT_EQ(bytes[3], 0x80);
    EXPECT_EQ(bitmap.ScanLine(1), bitmap.Bits() + 3);
    EXPECT_EQ(bitmap.Image().format(), QImage::Format_ARGB32_Premultiplied);
}

TEST(Bitmap32, FormsConvertAndSizesAreChecked)
{
    QImage straight(2, 1, QImage::Format_ARGB32);
    straight.setPixel(0, 0, 0x80FF0000);
    TBitmap32 kept = TBitmap32::FromImage(straight);
    EXPECT_EQ(kept.Form(), TAlphaForm::Straight);
    EXPECT_EQ(kept.Pixel(0, 0), 0x80FF0000u);
    // Premultiplying scales red 0xFF by alpha 0x80 out of 0xFF, which gives 0x80.
    EXPECT_EQ(kept.ConvertedTo(TAlphaForm::Premultiplied).Pixel(0, 0), 0x80800000u);
    EXPECT_EQ(TBitmap32::FromImage(QImage(1, 1, QImage::Format_RGB32)).Form(), TAlphaForm::Premultiplied);

    TBitmap32 bitmap;
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.Bits(), nullptr);
    EXPECT_FALSE(bitmap.SetSize(-1, 5));
    // A size of 32768 by 16384 is refused with false, while the constructor at 2^20 squared throws
    // bad_alloc instead.
    EXPECT_FALSE(bitmap.SetSize(1 << 15, 1 << 14));
    EXPECT_TRUE(bitmap.SetSize(4, 0));
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_THROW(TBitmap32(1 << 20, 1 << 20), std::bad_alloc);
}

TEST(ProcessMemory, TheSystemReportsItsCounters)
{
    EXPECT_GT(plat::ProcessWorkingSetBytes(), 0);
    EXPECT_GT(plat::AvailablePhysicalBytes(), 0);
}
