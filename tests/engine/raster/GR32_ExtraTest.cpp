/*
 * Tests the raster drawing helpers: checkerboard backgrounds, lightening, shadow tiles, soft,
 * inset and sunken-frame edges, 4x downsampling and gray gradients. Each test fills a small
 * TBitmap32, runs one helper and compares chosen pixels with exact values. A change to a helper's
 * constants or rounding therefore shows up here.
 */
#include "GR32_Extra.h"

#include "SysColors.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Alpha sits in the top byte of a pixel.
uint32_t Alpha(uint32_t pixel)
{
    return pixel >> 24;
}

} // namespace

TEST(GR32_Extra, CheckerboardSquaresFollowThePhase)
{
    TBitmap32 bitmap(20, 20);
    // Squares are eight pixels wide and start dark at the origin.
    DrawCheckerboard(bitmap, 0, 0);
    EXPECT_EQ(bitmap.Pixel(0, 0), 0xFFE0E0E0u);
    EXPECT_EQ(bitmap.Pixel(7, 7), 0xFFE0E0E0u);
    EXPECT_EQ(bitmap.Pixel(8, 0), 0xFFFFFFFFu);
    EXPECT_EQ(bitmap.Pixel(0, 8), 0xFFFFFFFFu);
    EXPECT_EQ(bitmap.Pixel(8, 8), 0xFFE0E0E0u);
    EXPECT_EQ(bitmap.Pixel(19, 12), 0xFFFFFFFFu);
    // A horizontal phase of 4 moves the first light column from 8 to 4.
    DrawCheckerboard(bitmap, 4, 0);
    EXPECT_EQ(bitmap.Pixel(3, 0), 0xFFE0E0E0u);
    EXPECT_EQ(bitmap.Pixel(4, 0), 0xFFFFFFFFu);
}

TEST(GR32_Extra, LightenRaisesChannelsAndMakesOpaque)
{
    struct Case {
        int mode;
        uint32_t in;
        uint32_t out;
    };
    // Mode m moves each channel toward 256 by 1 - 1/2^m and sets alpha to 255, ignoring input
    // alpha. For example, red 0x40 at mode 1 gives (0x40 + 0x100) / 2 = 0xA0. Modes 0 and 4 leave
    // the pixel unchanged.
    const Case cases[] = {
        { 1, 0xFF000000, 0xFF808080 },
        { 1, 0xFFFFFFFF, 0xFFFFFFFF },
        { 1, 0x00000000, 0xFF808080 },
        { 2, 0xFF000000, 0xFFC0C0C0 },
        { 3, 0xFF000000, 0xFFE0E0E0 },
        { 1, 0x80402010, 0xFFA09088 },
        { 0, 0x12345678, 0x12345678 },
        { 4, 0x12345678, 0x12345678 },
    };
    for (const Case& c : cases) {
        TBitmap32 bitmap(1, 1);
        bitmap.SetPixel(0, 0, c.in);
        LightenBitmap32(bitmap, c.mode);
        EXPECT_EQ(bitmap.Pixel(0, 0), c.out) << c.mode << " " << std::hex << c.in;
    }
}

TEST(GR32_Extra, ShadowTileFallsFrom44To5)
{
    // With a first argument of 0 the tile fades by row only: black at alpha 44 along the top,
    // alpha 5 along the bottom.
    const TBitmap32 tile = MakeShadowTile(0, 1, 0, 0);
    ASSERT_EQ(tile.Width(), 8);
    ASSERT_EQ(tile.Height(), 8);
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(tile.Pixel(j, 0), 44u << 24) << j;
        EXPECT_EQ(Alpha(tile.Pixel(j, 7)), 5u) << j;
    }
    for (int i = 1; i < 8; ++i)
        EXPECT_LT(Alpha(tile.Pixel(0, i)), Alpha(tile.Pixel(0, i - 1))) << i;
    // With a first argument of 1 the tile still starts at 44 at its origin but also fades down its
    // columns.
    const TBitmap32 corner = MakeShadowTile(1, 1, 0, 0);
    EXPECT_EQ(Alpha(corner.Pixel(0, 0)), 44u);
    EXPECT_LT(Alpha(corner.Pixel(3, 3)), Alpha(corner.Pixel(3, 0)));
}

TEST(GR32_Extra, SoftShadowLiesRightOfAndBelowTheRectangle)
{
    TBitmap32 bitmap(100, 100);
    bitmap.Clear(0xFFFFFFFF);
    DrawSoftShadow(TRect { 10, 10, 50, 40 }, bitmap, false);
    // Black at alpha 44 over white gives 255 * (255 - 44) / 255 = 211 = 0xD3.
    EXPECT_EQ(bitmap.Pixel(30, 40), 0xFFD3D3D3u) << "bottom edge, blended on white";
    EXPECT_EQ(bitmap.Pixel(50, 25), 0xFFD3D3D3u) << "right edge";
    EXPECT_EQ(bitmap.Pixel(30, 39), 0xFFFFFFFFu) << "inside the rectangle";
    EXPECT_EQ(bitmap.Pixel(30, 48), 0xFFFFFFFFu) << "beyond eight pixels";
    EXPECT_EQ(bitmap.Pixel(5, 45), 0xFFFFFFFFu) << "left of the shadow";

    TBitmap32 clear(100, 100);
    DrawSoftShadow(TRect { 10, 10, 50, 40 }, clear, true);
    // With the last argument true the tile pixel is written without blending, so the bitmap gets
    // black at alpha 44 itself.
    EXPECT_EQ(clear.Pixel(30, 40), 44u << 24);
}

TEST(GR32_Extra, RectanglesFarOffTheTopLeftCastNothing)
{
    // A right or bottom of -8 puts the eight-pixel shadow band at -8 to -1, just outside the
    // bitmap.
    for (const TRect& rect : { TRect { -50, 10, -8, 40 }, TRect { 10, -50, 40, -8 }, TRect { -60, -60, -9, -9 } }) {
        TBitmap32 bitmap(30, 30);
        bitmap.Clear(0xFFFFFFFF);
        DrawSoftShadow(rect, bitmap, false);
        for (int64_t i = 0; i < bitmap.PixelCount(); ++i)
            ASSERT_EQ(bitmap.Bits()[i], 0xFFFFFFFFu) << rect.Right << "," << rect.Bottom << " pixel " << i;
    }
}

TEST(GR32_Extra, InsetShadowShadesOnlyTheTopAndLeftInnerEdges)
{
    TBitmap32 bitmap(60, 50);
    bitmap.Clear(0xFFFFFFFF);
    DrawInsetShadow(bitmap);
    // The inset shadow uses the same 0xD3 on white as the soft shadow, along the top and left
    // eight pixels.
    EXPECT_EQ(bitmap.Pixel(30, 0), 0xFFD3D3D3u) << "top edge";
    EXPECT_EQ(bitmap.Pixel(0, 25), 0xFFD3D3D3u) << "left edge";
    EXPECT_EQ(bitmap.Pixel(30, 8), 0xFFFFFFFFu) << "eight pixels in";
    EXPECT_EQ(bitmap.Pixel(59, 25), 0xFFFFFFFFu) << "right edge";
    EXPECT_EQ(bitmap.Pixel(30, 49), 0xFFFFFFFFu) << "bottom edge";
}

TEST(GR32_Extra, SunkenFrameIsTwoDarkLinesTopLeftAndOneLightLineBottomRight)
{
    // Expected colours are read from the platform palette, so the test holds whatever colours it
    // supplies.
    const uint32_t Shadow = plat::SysColor(plat::TSysColor::BtnShadow).rgba();
    const uint32_t Dark = plat::SysColor(plat::TSysColor::DkShadow3D).rgba();
    const uint32_t Light = plat::SysColor(plat::TSysColor::Light3D).rgba();
    TBitmap32 bitmap(10, 8);
    bitmap.Clear(0x80102030);
    DrawSunkenFrame(bitmap);
    EXPECT_EQ(bitmap.Pixel(5, 0), Shadow);
    EXPECT_EQ(bitmap.Pixel(0, 4), Shadow);
    EXPECT_EQ(bitmap.Pixel(5, 1), Dark);
    EXPECT_EQ(bitmap.Pixel(1, 4), Dark);
    EXPECT_EQ(bitmap.Pixel(5, 7), Light);
    EXPECT_EQ(bitmap.Pixel(9, 4), Light);
    EXPECT_EQ(bitmap.Pixel(9, 0), Light) << "the light line runs the whole right column";
    EXPECT_EQ(bitmap.Pixel(5, 4), 0x80102030u) << "inside untouched";
}

TEST(GR32_Extra, Downsample4AveragesWholeBlocks)
{
    TBitmap32 bitmap(7, 9);
    bitmap.Clear(0x10203040);
    bitmap.SetPixel(0, 0, 0xFFFFFFFF);
    bitmap.SetPixel(6, 8, 0xFFFFFFFF); // outside every whole block
    auto small = Downsample4(&bitmap);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->Width(), 1);
    // Sizes are whole blocks only: 7 / 4 = 1 column and 9 / 4 = 2 rows.
    EXPECT_EQ(small->Height(), 2);
    // (15 x 0x10 + 0xFF) >> 4 = 0x1E and so on per channel.
    EXPECT_EQ(small->Pixel(0, 0), 0x1E2D3C4Bu);
    EXPECT_EQ(small->Pixel(0, 1), 0x10203040u);

    TBitmap32 narrow(3, 100);
    // Three columns hold no whole block, so no result; a null source gives none either.
    EXPECT_FALSE(Downsample4(&narrow));
    EXPECT_FALSE(Downsample4(nullptr));
}

TEST(GR32_Extra, GrayGradientRowsRoundToEvenAndClamp)
{
    constexpr uint32_t Untouched = 0x12345678;
    struct TCase {
        const char* Name;
        int A, B, Height;
        float F1, F0;
        std::vector<int> Levels; // per row, -1 where the row stays as it was
    };
    const TCase cases[] = {
        // Rows round(8 * 0.3125) = round(2.5) = 2 to round(6.5) = 6; t in quarters, so
        // the levels 0, 0.5, 1, 1.5, 2 round to 0, 0, 1, 2, 2.
        { "ties to even", 0, 2, 9, 0.8125f, 0.3125f, { -1, -1, 0, 0, 1, 2, 2, -1, -1 } },
        { "clamped", -100, 300, 3, 1, 0, { 0, 100, 255 } },
        { "one row", 40, 90, 3, 0.5f, 0.5f, { -1, 40, -1 } },
        { "reversed fractions", 40, 90, 3, 0, 1, { -1, -1, -1 } },
        { "beyond the bitmap", 0, 240, 3, 2.5f, -0.5f, { 40, 80, 120 } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap32 bitmap(2, c.Height);
        bitmap.Clear(Untouched);
        DrawGrayGradient(c.A, c.B, bitmap, c.F1, c.F0);
        for (int row = 0; row < c.Height; ++row) {
            const int level = c.Levels[size_t(row)];
            // A level times 0x010101 copies it into all three colour channels under full alpha.
            const uint32_t expected = level < 0 ? Untouched : 0xFF000000u | uint32_t(level) * 0x010101u;
            EXPECT_EQ(bitmap.Pixel(0, row), expected) << row;
            EXPECT_EQ(bitmap.Pixel(1, row), expected) << row;
        }
    }
}
