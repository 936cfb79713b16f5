#include "VeskBarCodeClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TBounds2D Rect(float MinX, float MinY, float MaxX, float MaxY)
{
    return { MinX, MinY, MaxX, MaxY };
}

void ExpectRect(const TBounds2D& Actual, const TBounds2D& Expected)
{
    EXPECT_NEAR(Actual.MinX, Expected.MinX, 1e-4);
    EXPECT_NEAR(Actual.MinY, Expected.MinY, 1e-4);
    EXPECT_NEAR(Actual.MaxX, Expected.MaxX, 1e-4);
    EXPECT_NEAR(Actual.MaxY, Expected.MaxY, 1e-4);
}

TBounds2D UnionOf(const TBounds2DArray& Rects)
{
    TBounds2D U = Rects.front();
    for (const TBounds2D& R : Rects) {
        U.MinX = std::min(U.MinX, R.MinX);
        U.MinY = std::min(U.MinY, R.MinY);
        U.MaxX = std::max(U.MaxX, R.MaxX);
        U.MaxY = std::max(U.MaxY, R.MaxY);
    }
    return U;
}

} // namespace

TEST(VeskBarCode, IntToBase4)
{
    const std::pair<int32_t, const char*> Cases[] = { { 0, "0" }, { -5, "0" }, { 3, "3" }, { 4, "10" }, { 16, "100" },
        { 9999, "2130033" }, { 2147483647, "1333333333333333" } };
    for (const auto& [N, Expected] : Cases)
        EXPECT_EQ(IntToBase4(N), Expected) << N;
}

TEST(VeskBarCode, EncodeVBarcodeTable)
{
    const std::pair<int32_t, const char*> Cases[] = { { 0, "000000000000" }, { 1, "000000122223" },
        { 17, "000010131230" }, { 9999, "213003331230" }, { 16384, "1000000032003" } };
    for (const auto& [N, Expected] : Cases)
        EXPECT_EQ(EncodeVBarcode(N), Expected) << N;
}

TEST(VeskBarCode, CheckDigitOfTextWithItsCheckDigitIsZero)
{
    for (int32_t N = 0; N < 5000; N += 7) {
        const std::string Digits = IntToBase4(N * 131);
        EXPECT_EQ(Base4TableCheck(Digits + Base4TableCheck(Digits)), "0") << Digits;
    }
    // Characters outside the base-4 digits are skipped.
    EXPECT_EQ(Base4TableCheck("0a1-2 3"), Base4TableCheck("0123"));
    EXPECT_EQ(Base4TableCheck(""), "0");
}

TEST(VeskBarCode, ReEncodingRejectsEverySingleDigitChange)
{
    // The reader decodes the first seven digits and accepts the number only when its
    // encoding equals the whole strip.
    auto DecodeFirstSeven = [](const std::string& Digits) {
        int32_t N = 0;
        for (size_t I = 0; I < 7; ++I)
            N = N * 4 + (Digits[I] - '0');
        return N;
    };
    for (int32_t Slab : { 1, 17, 4711, 9999 }) {
        const std::string Code = EncodeVBarcode(Slab);
        ASSERT_EQ(DecodeFirstSeven(Code), Slab);
        for (size_t I = 0; I < Code.size(); ++I)
            for (char C = '0'; C <= '3'; ++C) {
                if (C == Code[I])
                    continue;
                std::string Damaged = Code;
                Damaged[I] = C;
                EXPECT_NE(EncodeVBarcode(DecodeFirstSeven(Damaged)), Damaged) << Slab << " digit " << I;
            }
    }
}

TEST(VeskBarCode, Mod97CheckNumber)
{
    const std::pair<int32_t, int32_t> Cases[] = {
        { 17, 1747 },
        { 1, 195 },
        { 0, 1 },
        { 99, 9900 + (98 - 9900 % 97) % 97 },
        // The 32-bit product wraps around; the results are those of wrapping arithmetic.
        { 21474837, -2147483581 },
        { -1, -96 },
        { 2147483647, -96 },
        { -2147483647 - 1, 1 },
    };
    for (const auto& [N, Expected] : Cases)
        EXPECT_EQ(Mod97CheckNumber(N), Expected) << N;
}

TEST(VeskBarCode, VerticalStripFrameAndDataBlocks)
{
    TBounds2DArray Rects;
    AddVBarcodeRects("012301230123", Rects, 10, 20);
    ASSERT_EQ(Rects.size(), 6u + 12u);
    ExpectRect(Rects[0], Rect(9, 20, 10, 51.5));
    ExpectRect(Rects[1], Rect(9, 19, 17.5, 20));
    ExpectRect(Rects[2], Rect(10, 44, 17.5, 45));
    ExpectRect(Rects[3], Rect(16.5, 44, 17.5, 51.5));
    ExpectRect(Rects[4], Rect(16.5, 20, 17.5, 51.5));
    ExpectRect(Rects[5], Rect(9, 51.5, 17.5, 52.5));
    // Digit d stands 1.5 d right of the left bar; the rows fill the 24 mm data area.
    for (int I = 0; I < 12; ++I) {
        const float D = static_cast<float>(I % 4);
        ExpectRect(Rects[6 + I], Rect(9 + 1.5f * D, 20 + 2.0f * I, 10 + 1.5f * D, 22 + 2.0f * I));
    }
}

TEST(VeskBarCode, VerticalStripPaddingAndOverflow)
{
    TBounds2DArray Short;
    AddVBarcodeRects("3", Short, 0, 0);
    ASSERT_EQ(Short.size(), 6u + 12u);
    ExpectRect(Short.back(), Rect(3.5, 22, 4.5, 24)); // padded with eleven zeros first

    TBounds2DArray Skipped;
    AddVBarcodeRects("01x2", Skipped, 0, 0); // padded to 12 characters, the x uses no row
    EXPECT_EQ(Skipped.size(), 6u + 11u);

    TBounds2DArray Long;
    AddVBarcodeRects(EncodeVBarcode(16384), Long, 0, 0);
    ASSERT_EQ(Long.size(), 6u + 13u);
    ExpectRect(Long.back(), Rect(3.5, 24, 4.5, 26)); // the 13th digit (a 3) lands on the separator
}

TEST(VeskBarCode, NumberGlyphs)
{
    TBounds2DArray One;
    AddNumberGlyphRects(1, One, 5, 10);
    ASSERT_EQ(One.size(), 1u);
    ExpectRect(One[0], Rect(5, 9.873f, 8, 10.127f)); // one centre bar 3 mm long across x

    TBounds2DArray Eight;
    AddNumberGlyphRects(8, Eight, 5, 10);
    ASSERT_EQ(Eight.size(), 7u);
    ExpectRect(UnionOf(Eight), Rect(5, 9, 8, 11));
    ExpectRect(Eight[0], Rect(7.746f, 9, 8, 11)); // segment a: the glyph's top points to +x

    const std::pair<int32_t, size_t> SegmentCounts[] = { { 0, 6 }, { 2, 5 }, { 3, 5 }, { 4, 4 }, { 5, 5 }, { 6, 6 },
        { 7, 3 }, { 9, 5 } };
    for (const auto& [Digit, Count] : SegmentCounts) {
        TBounds2DArray Rects;
        AddNumberGlyphRects(Digit, Rects, 0, 0);
        EXPECT_EQ(Rects.size(), Count) << Digit;
    }

    TBounds2DArray Twelve;
    AddNumberGlyphRects(12, Twelve, 0, 0);
    ASSERT_EQ(Twelve.size(), 6u);
    ExpectRect(UnionOf({ Twelve.begin() + 1, Twelve.end() }), Rect(0, 2, 3, 4)); // the 2 stacks 3 mm lower
}

TEST(VeskBarCode, BarDigitCode)
{
    TBounds2DArray Zero;
    AddBarDigitRects(0, Zero, 0, 20);
    // Start box and bar; the number's own 0 (glyph and bar), drawn first as the code
    // is turned; six pad digits showing only their bars; the end marker.
    ASSERT_EQ(Zero.size(), 5u + 7u + 6u + 3u);
    const float A = 20 - 7.2f;
    ExpectRect(Zero[0], Rect(-8, A - 4.1f, 0, A - 3.1f));
    ExpectRect(Zero[4], Rect(-0.5f, A, 0.5f, A + 7.2f));
    ExpectRect(Zero[5], Rect(7.2f - 1, A - 1.127f, 7.2f + 1, A - 1)); // segment a at the bottom bar
    for (int I = 0; I < 7; ++I) {
        const float Xc = 3.6f + 14.4f * I + 3.6f;
        ExpectRect(Zero[11 + I], Rect(Xc - 0.5f, A, Xc + 0.5f, A + 7.2f));
    }
    const float EndXc = 3.6f + 7 * 14.4f + 3.6f;
    ExpectRect(Zero[18], Rect(EndXc, A - 2.627f, EndXc + 2, A - 2.373f));
    ExpectRect(Zero[19], Rect(EndXc, A - 1.127f, EndXc + 2, A - 1));
    ExpectRect(Zero[20], Rect(EndXc - 1, A, EndXc + 1, A + 7.2f));

    TBounds2DArray Seventeen;
    AddBarDigitRects(17, Seventeen, 0, 20);
    // The 7 comes first (turned code): segments a, b, c light the bottom bar and the
    // two left positions, then its wide bar; the 1 shows its centre bar.
    const float Xc7 = 3.6f + 3.6f + 0.8f * 7;
    ASSERT_EQ(Seventeen.size(), 5u + 4u + 2u + 5u + 3u);
    ExpectRect(Seventeen[5], Rect(Xc7 - 1, A - 1.127f, Xc7 + 1, A - 1));
    ExpectRect(Seventeen[6], Rect(Xc7 - 1, A - 2.5f, Xc7 - 0.746f, A - 1));
    ExpectRect(Seventeen[7], Rect(Xc7 - 1, A - 4, Xc7 - 0.746f, A - 2.5f));
    ExpectRect(Seventeen[8], Rect(Xc7 - 1, A, Xc7 + 1, A + 7.2f));
    const float Xc1 = 3.6f + 14.4f + 3.6f + 0.8f;
    ExpectRect(Seventeen[9], Rect(Xc1 - 0.127f, A - 4, Xc1 + 0.127f, A - 1));
    ExpectRect(Seventeen[10], Rect(Xc1 - 1, A, Xc1 + 1, A + 7.2f));
}
