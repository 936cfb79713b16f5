#include "JpegReader.h"

#include "JpegSamples.h"
#include "LargestAllocation.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace jpegsample;

std::string Written(const QTemporaryDir& Dir, const std::string& Name, const TBytes& Bytes)
{
    const std::string name = Dir.filePath(QString::fromStdString(Name)).toStdString();
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    return name;
}

TBytes FileBytes(const std::string& Name)
{
    std::ifstream in(Name, std::ios::binary);
    return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// Grey and colour files are decoded straight into the image's pixels, CMYK files
// through their inks; every pixel is opaque.
TEST(JpegReader, WholeFilesAreRead)
{
    QTemporaryDir dir;
    for (const TWhole& c : Whole()) {
        SCOPED_TRACE(c.Name);
        std::string error;
        const auto picture = ReadJpegFile(Written(dir, "whole.jpg", c.Bytes), error);
        ASSERT_TRUE(picture) << error;
        ASSERT_EQ(picture->Image.size(), QSize(256, 256));
        const QRgb inside = BlockMean(picture->Image, 200, 56);
        EXPECT_NEAR(qRed(inside), qRed(c.Mean), 4);
        EXPECT_NEAR(qGreen(inside), qGreen(c.Mean), 4);
        EXPECT_NEAR(qBlue(inside), qBlue(c.Mean), 4);
        for (const int y : { 0, 128, 255 }) {
            const auto* line = reinterpret_cast<const uint32_t*>(picture->Image.constScanLine(y));
            EXPECT_EQ(line[0] >> 24, 0xFFu);
            EXPECT_EQ(line[255] >> 24, 0xFFu);
        }
    }
}

// An image decodes over whole large pages, and then holds its pixels and no more.
TEST(JpegReader, AnImageHoldsOnlyItsOwnPixels)
{
    const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
    const struct {
        JDIMENSION Width, Height;
    } cases[] = { { 300, 200 }, { 1000, 600 }, { 1024, 1500 } };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
        const std::string name = Written(dir, "flat.jpg", FlatEncoded(c.Width, c.Height, JCS_GRAYSCALE, { 77 }));
        TLargestAllocation largest;
        std::string error;
        const auto picture = ReadJpegFile(name, error);
        ASSERT_TRUE(picture) << error;
        const uint64_t pixelBytes = uint64_t(c.Width) * c.Height * 4;
        EXPECT_GE(uint64_t(largest.UsableNow()), pixelBytes);
        EXPECT_LE(uint64_t(largest.UsableNow()), pixelBytes + page);
        EXPECT_EQ(picture->Image.pixel(int(c.Width) - 1, int(c.Height) - 1), qRgb(77, 77, 77));
    }
}

// Images read in turn, a large one after a smaller one whose pages are kept for the
// next: the most held at once is the large image's pixels, in whole large pages, and
// its decoding, not those beside the pages kept of the smaller one.
TEST(JpegReader, ImagesReadInTurnHoldNoMoreThanTheLargestAndItsDecoding)
{
    QTemporaryDir dir;
    const std::string small = Written(dir, "small.jpg", FlatEncoded(1500, 1400, JCS_RGB, { 10, 200, 30 }));
    const std::string large = Written(dir, "large.jpg", FlatEncoded(2048, 2048, JCS_RGB, { 10, 200, 30 }));
    TLargestAllocation largest;
    std::string error;
    ASSERT_TRUE(ReadJpegFile(small, error)) << error;
    const auto picture = ReadJpegFile(large, error);
    ASSERT_TRUE(picture) << error;
    const uint64_t largeBytes = uint64_t(2048) * 2048 * 4;
    EXPECT_LE(largest.MostHeld(), largeBytes + (uint64_t(4) << 20));
}

// The pixels of an image may take over the memory of one gone before, still holding
// what was written there: every byte of every kind of image is its own.
TEST(JpegReader, AnImageShowsNothingOfTheMemoryItTakesOver)
{
    const struct {
        const char* Name;
        JDIMENSION Width, Height;
        J_COLOR_SPACE Space;
        std::vector<JSAMPLE> Samples;
        QRgb Colour;
    } cases[] = {
        { "grey", 1024, 1500, JCS_GRAYSCALE, { 77 }, qRgb(77, 77, 77) },
        { "colour", 1000, 600, JCS_RGB, { 10, 200, 30 }, qRgb(10, 200, 30) },
        { "CMYK", 1024, 1024, JCS_CMYK, { 200, 60, 255, 128 }, qRgb(100, 30, 128) },
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string name = Written(dir, "flat.jpg", FlatEncoded(c.Width, c.Height, c.Space, c.Samples));
        {
            const uint64_t gone = uint64_t(8) << 20;
            plat::TReservedMemory before;
            ASSERT_TRUE(before.Reserve(gone) && before.MakeUsable(0, gone));
            std::memset(before.Data(), 0x5A, gone);
        }
        std::string error;
        const auto picture = ReadJpegFile(name, error);
        ASSERT_TRUE(picture) << error;
        const QImage& image = picture->Image;
        const uint32_t first = *reinterpret_cast<const uint32_t*>(image.constScanLine(0));
        EXPECT_EQ(first >> 24, 0xFFu);
        EXPECT_NEAR(qRed(first), qRed(c.Colour), 2);
        EXPECT_NEAR(qGreen(first), qGreen(c.Colour), 2);
        EXPECT_NEAR(qBlue(first), qBlue(c.Colour), 2);
        int others = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            others += int(std::count_if(line, line + image.width(), [&](uint32_t P) { return P != first; }));
        }
        EXPECT_EQ(others, 0);
    }
}

// libjpeg carries on past data cut short or corrupt, making up the rest of the
// picture and only warning: the reader refuses such a file and says why.
TEST(JpegReader, DamagedFilesAreRefusedWithTheReason)
{
    QTemporaryDir dir;
    for (const TDamaged& c : Damaged()) {
        SCOPED_TRACE(c.Name);
        const std::string name = Written(dir, "damaged.jpg", c.Bytes);
        std::string error;
        EXPECT_FALSE(ReadJpegFile(name, error));
        EXPECT_NE(error.find("The JPEG image " + name + " is damaged: " + c.Reason), std::string::npos) << error;
    }
}

// Bytes skipped between segments leave nothing out of the pixels: such a file is read
// whole, pixel for pixel as without them.
TEST(JpegReader, StrayBytesBetweenSegmentsAreSkipped)
{
    QTemporaryDir dir;
    for (const TPadded& c : Padded()) {
        SCOPED_TRACE(c.Name);
        std::string error;
        const auto padded = ReadJpegFile(Written(dir, "padded.jpg", c.Bytes), error);
        ASSERT_TRUE(padded) << error;
        const auto unpadded = ReadJpegFile(Written(dir, "unpadded.jpg", c.Unpadded), error);
        ASSERT_TRUE(unpadded) << error;
        EXPECT_EQ(padded->Image, unpadded->Image);
    }
}

// A file that starts as a JPEG is a JPEG image even when it is refused before its
// header is read; a file that does not is no JPEG.
TEST(JpegReader, ARefusalBeforeTheHeaderSaysWhetherTheFileIsAJpeg)
{
    const TBytes baseline = Encoded(Detailed(), false);
    TBytes badTable = baseline;
    badTable[MarkerAt(baseline, 0xDB) + 4] = 7; // there are four tables, numbered 0 to 3
    const struct {
        const char* Name;
        TBytes Bytes;
        std::string Before;
        std::string After;
    } cases[] = {
        { "header cut short", TBytes(baseline.begin(), baseline.begin() + long(MarkerAt(baseline, 0xC0))),
            "The JPEG image ", " is damaged: Premature end of JPEG file" },
        { "table of a number there is none of", badTable, "The JPEG image ", " is damaged: Bogus DQT index 7" },
        { "no JPEG", { 'G', 'I', 'F', '8', '9', 'a' }, "The file ",
            " cannot be read as a JPEG image: Not a JPEG file: starts with 0x47 0x49" },
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string name = Written(dir, "refused.jpg", c.Bytes);
        std::string error;
        EXPECT_FALSE(ReadJpegFile(name, error));
        EXPECT_EQ(error, c.Before + name + c.After);
    }
}

// Arithmetic coding stores a flat image of any size in a few hundred bytes, which give
// libjpeg all the coefficients it holds for several scans: such a file is read whole.
TEST(JpegReader, AnArithmeticCodedProgressiveFileOfAFewBytesIsReadWhole)
{
    const TBytes bytes = ArithmeticFlatGrey();
    QTemporaryDir dir;
    std::string error;
    const auto picture = ReadJpegFile(Written(dir, "flat.jpg", bytes), error);
    ASSERT_TRUE(picture) << error << " (" << bytes.size() << " bytes)";
    QImage grey(4096, 4096, QImage::Format_RGB32);
    grey.fill(qRgb(128, 128, 128));
    EXPECT_EQ(picture->Image, grey);
}

// A file of a few bytes that claims a huge image takes memory for what its data holds:
// rows as far as they decode (a file whose data ends after 64 rows is refused having
// taken memory for those rows), and nothing for coefficients of several scans that it
// has too few bytes to hold.
TEST(JpegReader, AFileClaimingAHugeImageTakesMemoryInProportionToItsSize)
{
    std::vector<TClaim> cases = ClaimingHuge(9492, 23553);
    cases.push_back({ "583 bytes claiming 9492 x 23553",
        FileBytes(std::string(LABELCUT_TEST_DATA) + "/artwork/jpeg-claims-9492x23553.jpg"),
        "is damaged: Corrupt JPEG data" });
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(c.Bytes.empty());
        const std::string name = Written(dir, "claim.jpg", c.Bytes);
        std::string error;
        TLargestAllocation largest;
        if (!largest.Watching())
            GTEST_SKIP() << "allocations can be watched only in a sanitizer build";
        EXPECT_FALSE(ReadJpegFile(name, error));
        // A few megabytes for each kilobyte stored.
        const uint64_t allowed = c.Bytes.size() * 2048;
        EXPECT_LE(largest.Bytes(), allowed) << c.Bytes.size() << " bytes stored";
        EXPECT_LE(largest.MostHeld(), allowed) << c.Bytes.size() << " bytes stored";
        EXPECT_NE(error.find(name + " " + c.Refusal), std::string::npos) << error;
    }
}
