#include "JpegCodec.h"

#include "JpegSamples.h"
#include "LargestAllocation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace jpegsample;

std::unique_ptr<TBitmap32> Decoded(const TBytes& Bytes, int64_t MaxPixels)
{
    return DecodeJpeg(Bytes.data(), Bytes.size(), MaxPixels);
}

TBytes FileBytes(const std::string& Name)
{
    std::ifstream in(Name, std::ios::binary);
    return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// Every kind of data gives an opaque bitmap in straight alpha, CMYK through its inks.
TEST(JpegCodec, WholeDataDecodeToOpaqueStraightPixels)
{
    for (const TWhole& c : Whole()) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<TBitmap32> bitmap = Decoded(c.Bytes, 256 * 256);
        ASSERT_TRUE(bitmap);
        ASSERT_EQ(bitmap->Image().size(), QSize(256, 256));
        EXPECT_EQ(bitmap->Form(), TAlphaForm::Straight);
        const QRgb inside = BlockMean(bitmap->Image(), 200, 56);
        EXPECT_NEAR(qRed(inside), qRed(c.Mean), 4);
        EXPECT_NEAR(qGreen(inside), qGreen(c.Mean), 4);
        EXPECT_NEAR(qBlue(inside), qBlue(c.Mean), 4);
        for (const int y : { 0, 128, 255 }) {
            EXPECT_EQ(bitmap->Pixel(0, y) >> 24, 0xFFu);
            EXPECT_EQ(bitmap->Pixel(255, y) >> 24, 0xFFu);
        }
    }
    EXPECT_FALSE(Decoded(Whole().front().Bytes, 256 * 256 - 1));
}

// libjpeg would make up what is cut short or corrupt: such data give no bitmap.
TEST(JpegCodec, DamagedDataAreRefused)
{
    for (const TDamaged& c : Damaged()) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(Decoded(c.Bytes, TBitmap32::MaxPixels));
    }
}

// Bytes skipped between segments leave nothing out: the bitmap is that of the data
// without them.
TEST(JpegCodec, StrayBytesBetweenSegmentsAreSkipped)
{
    for (const TPadded& c : Padded()) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<TBitmap32> padded = Decoded(c.Bytes, TBitmap32::MaxPixels);
        const std::unique_ptr<TBitmap32> unpadded = Decoded(c.Unpadded, TBitmap32::MaxPixels);
        ASSERT_TRUE(padded);
        ASSERT_TRUE(unpadded);
        EXPECT_EQ(padded->Image(), unpadded->Image());
    }
}

// A few hundred bytes of arithmetic coding hold a whole flat image of several scans.
TEST(JpegCodec, ArithmeticCodedProgressiveDataOfAFewBytesDecodeWhole)
{
    const std::unique_ptr<TBitmap32> bitmap = Decoded(ArithmeticFlatGrey(), TBitmap32::MaxPixels);
    ASSERT_TRUE(bitmap);
    QImage grey(4096, 4096, QImage::Format_ARGB32);
    grey.fill(qRgb(128, 128, 128));
    EXPECT_EQ(bitmap->Image(), grey);
}

// Data of a few kilobytes claiming a huge image take memory for what they hold, not
// for the pixels they claim, up to the largest bitmap there may be.
TEST(JpegCodec, DataClaimingAHugeImageTakeMemoryInProportionToTheirSize)
{
    std::vector<TClaim> cases = ClaimingHuge(9492, 23553);
    cases.push_back({ "583 bytes claiming 9492 x 23553",
        FileBytes(std::string(LABELCUT_TEST_DATA) + "/artwork/jpeg-claims-9492x23553.jpg"), "" });
    for (const TClaim& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(c.Bytes.empty());
        TLargestAllocation largest;
        if (!largest.Watching())
            GTEST_SKIP() << "allocations can be watched only in a sanitizer build";
        EXPECT_FALSE(Decoded(c.Bytes, TBitmap32::MaxPixels));
        // A few megabytes for each kilobyte stored.
        const uint64_t allowed = c.Bytes.size() * 2048;
        EXPECT_LE(largest.Bytes(), allowed) << c.Bytes.size() << " bytes stored";
        EXPECT_LE(largest.MostHeld(), allowed) << c.Bytes.size() << " bytes stored";
    }
}
