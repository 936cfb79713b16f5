#include "JpegReader.h"

#include "LargestAllocation.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace {

using TBytes = std::vector<uint8_t>;

// A 256 x 256 picture with detail in every block, so that its data is spread over
// the whole scan: red across, green down, and a fine check of lighter and darker grey
// over both.
QImage Detailed()
{
    QImage image(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int d = (x / 2 + y / 2) % 2 == 0 ? 24 : -24;
            image.setPixel(x, y, qRgb(std::clamp(x + d, 0, 255), std::clamp(y + d, 0, 255), 128 + d));
        }
    return image;
}

// A picture of gentle gradients, whose data is little.
QImage Smooth(int Width, int Height)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            image.setPixel(x, y, qRgb(x / 64 % 256, y % 256, 128));
    return image;
}

// A CMYK file of one colour, its inks stored inverted as Adobe's CMYK files store them.
TBytes CmykEncoded(JDIMENSION Width, JDIMENSION Height, const std::array<JSAMPLE, 4>& Stored)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = Width;
    info.image_height = Height;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(Width) * 4);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = Stored[i % 4];
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = { row.data() };
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    TBytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// The mean colour of the 8 x 8 block whose top left is at X, Y.
QRgb BlockMean(const QImage& Image, int X, int Y)
{
    int r = 0, g = 0, b = 0;
    for (int y = Y; y < Y + 8; ++y)
        for (int x = X; x < X + 8; ++x) {
            const QRgb p = Image.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
        }
    return qRgb(r / 64, g / 64, b / 64);
}

TBytes Encoded(const QImage& Image, bool Progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(Progressive);
    EXPECT_TRUE(writer.write(Image)) << writer.errorString().toStdString();
    return TBytes(bytes.begin(), bytes.end());
}

// Where the first marker of the kind starts (its 0xFF byte).
size_t MarkerAt(const TBytes& Bytes, uint8_t Kind)
{
    for (size_t i = 0; i + 1 < Bytes.size(); ++i)
        if (Bytes[i] == 0xFF && Bytes[i + 1] == Kind)
            return i;
    ADD_FAILURE() << "no marker " << int(Kind);
    return 0;
}

// The entropy-coded data of the first scan starts after its header.
size_t FirstScanData(const TBytes& Bytes)
{
    const size_t sos = MarkerAt(Bytes, 0xDA);
    return sos + 2 + (size_t(Bytes[sos + 2]) << 8 | Bytes[sos + 3]);
}

// The file with its frame header claiming another size.
TBytes Claiming(TBytes Bytes, uint8_t FrameKind, uint16_t Width, uint16_t Height)
{
    const size_t sof = MarkerAt(Bytes, FrameKind);
    Bytes[sof + 5] = uint8_t(Height >> 8);
    Bytes[sof + 6] = uint8_t(Height);
    Bytes[sof + 7] = uint8_t(Width >> 8);
    Bytes[sof + 8] = uint8_t(Width);
    return Bytes;
}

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
    const QImage grey = Detailed().convertToFormat(QImage::Format_Grayscale8);
    const struct {
        const char* Name;
        TBytes Bytes;
        QRgb Mean; // of the block at 200, 56
    } cases[] = {
        { "baseline", Encoded(Detailed(), false), BlockMean(Detailed(), 200, 56) },
        { "progressive", Encoded(Detailed(), true), BlockMean(Detailed(), 200, 56) },
        { "grey", Encoded(grey, false), BlockMean(grey, 200, 56) },
        // Inverted inks 200, 60, 255 and 128: 200 x 128 / 255 = 100, 60 x 128 / 255 = 30.
        { "CMYK", CmykEncoded(256, 256, { 200, 60, 255, 128 }), qRgb(100, 30, 128) },
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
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

// libjpeg carries on past data cut short or corrupt, making up the rest of the
// picture and only warning: the reader refuses such a file and says why.
TEST(JpegReader, DamagedFilesAreRefusedWithTheReason)
{
    const TBytes baseline = Encoded(Detailed(), false);
    const TBytes progressive = Encoded(Detailed(), true);
    const size_t middle = (FirstScanData(baseline) + baseline.size()) / 2;
    // Sixteen bits of ones are no Huffman code.
    TBytes noCode = baseline;
    for (size_t i = middle; i < middle + 8; i += 2) {
        noCode[i] = 0xFF;
        noCode[i + 1] = 0x00;
    }
    TBytes endInTheMiddle = baseline;
    endInTheMiddle[middle] = 0xFF;
    endInTheMiddle[middle + 1] = 0xD9;
    const struct {
        const char* Name;
        TBytes Bytes;
        const char* Reason;
    } cases[] = {
        { "baseline, second half cut off", TBytes(baseline.begin(), baseline.begin() + long(baseline.size() / 2)),
            "Premature end of JPEG file" },
        { "progressive, second half cut off",
            TBytes(progressive.begin(), progressive.begin() + long(progressive.size() / 2)),
            "Premature end of JPEG file" },
        { "corrupt data in the middle", noCode, "Corrupt JPEG data" },
        { "an end marker in the middle", endInTheMiddle, "Corrupt JPEG data" },
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string name = Written(dir, "damaged.jpg", c.Bytes);
        std::string error;
        EXPECT_FALSE(ReadJpegFile(name, error));
        EXPECT_NE(error.find("The JPEG image " + name + " is damaged: " + c.Reason), std::string::npos) << error;
    }
}

// A file of a few bytes that claims a huge image takes memory for what its data holds:
// rows as far as they decode (a file whose data ends after 64 rows is refused having
// taken memory for those rows), and nothing for coefficients of several scans that it
// has too few bytes to hold.
TEST(JpegReader, AFileClaimingAHugeImageTakesMemoryInProportionToItsSize)
{
    const struct {
        const char* Name;
        TBytes Bytes;
        const char* Reason;
    } cases[] = {
        { "583 bytes claiming 9492 x 23553",
            FileBytes(std::string(LABELCUT_TEST_DATA) + "/artwork/jpeg-claims-9492x23553.jpg"),
            "cannot be read as a JPEG image: Corrupt JPEG data" },
        { "64 rows of 9492 claiming 23553", Claiming(Encoded(Smooth(9492, 64), false), 0xC0, 9492, 23553),
            "is damaged: " },
        { "progressive 256 x 256 claiming 9492 x 23553", Claiming(Encoded(Detailed(), true), 0xC2, 9492, 23553),
            "holds too few bytes for the pixels it claims" },
    };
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
        EXPECT_NE(error.find(name + " " + c.Reason), std::string::npos) << error;
    }
}
