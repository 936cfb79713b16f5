#pragma once

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

// JPEG data for the readers of JPEG: whole, damaged where libjpeg would make up the
// rest, and small data claiming a huge image.
namespace jpegsample {

using TBytes = std::vector<uint8_t>;

// A 256 x 256 picture with detail in every block, so that its data is spread over
// the whole scan: red across, green down, and a fine check of lighter and darker grey
// over both.
inline QImage Detailed()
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
inline QImage Smooth(int Width, int Height)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            image.setPixel(x, y, qRgb(x / 64 % 256, y % 256, 128));
    return image;
}

inline TBytes Encoded(const QImage& Image, bool Progressive)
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

// Where the first marker of the kind from From on starts (its 0xFF byte).
inline size_t MarkerAt(const TBytes& Bytes, uint8_t Kind, size_t From = 0)
{
    for (size_t i = From; i + 1 < Bytes.size(); ++i)
        if (Bytes[i] == 0xFF && Bytes[i + 1] == Kind)
            return i;
    ADD_FAILURE() << "no marker " << int(Kind);
    return 0;
}

// The entropy-coded data of the first scan starts after its header.
inline size_t FirstScanData(const TBytes& Bytes)
{
    const size_t sos = MarkerAt(Bytes, 0xDA);
    return sos + 2 + (size_t(Bytes[sos + 2]) << 8 | Bytes[sos + 3]);
}

// The data with its frame header claiming another size.
inline TBytes Claiming(TBytes Bytes, uint8_t FrameKind, uint16_t Width, uint16_t Height)
{
    const size_t sof = MarkerAt(Bytes, FrameKind);
    Bytes[sof + 5] = uint8_t(Height >> 8);
    Bytes[sof + 6] = uint8_t(Height);
    Bytes[sof + 7] = uint8_t(Width >> 8);
    Bytes[sof + 8] = uint8_t(Width);
    return Bytes;
}

// A file of one colour written by libjpeg from samples of the colour space, in one
// Huffman-coded scan or arithmetic-coded in libjpeg's simple progression.
enum class TCoding { Huffman, ArithmeticProgressive };

inline TBytes FlatEncoded(JDIMENSION Width, JDIMENSION Height, J_COLOR_SPACE Space, const std::vector<JSAMPLE>& Samples,
    TCoding Coding = TCoding::Huffman)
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
    info.input_components = int(Samples.size());
    info.in_color_space = Space;
    jpeg_set_defaults(&info);
    if (Coding == TCoding::ArithmeticProgressive) {
        info.arith_code = TRUE;
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(Width) * Samples.size());
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = Samples[i % Samples.size()];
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
inline QRgb BlockMean(const QImage& Image, int X, int Y)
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

struct TWhole {
    const char* Name;
    TBytes Bytes;
    QRgb Mean; // of the block at 200, 56
};

// Whole 256 x 256 data of every kind: one scan, several scans, grey and CMYK.
inline std::vector<TWhole> Whole()
{
    const QImage grey = Detailed().convertToFormat(QImage::Format_Grayscale8);
    return {
        { "baseline", Encoded(Detailed(), false), BlockMean(Detailed(), 200, 56) },
        { "progressive", Encoded(Detailed(), true), BlockMean(Detailed(), 200, 56) },
        { "grey", Encoded(grey, false), BlockMean(grey, 200, 56) },
        // Inks stored inverted, as Adobe's CMYK files store them: 200, 60, 255 and 128
        // give 200 x 128 / 255 = 100, 60 x 128 / 255 = 30.
        { "CMYK", FlatEncoded(256, 256, JCS_CMYK, { 200, 60, 255, 128 }), qRgb(100, 30, 128) },
    };
}

// Two corruptions of JPEG data at a place in its scan: sixteen bits of ones, which are
// no Huffman code (libjpeg-turbo's fast decoding passes over it unwarned, and ends the
// scan misled, short of its data), and an end marker, which leaves the rest out.
struct TCorrupted {
    TBytes NoCode;
    TBytes EndInTheMiddle;
};

inline TCorrupted CorruptedAt(const TBytes& Data, size_t At)
{
    TCorrupted corrupted { Data, Data };
    for (size_t i = At; i < At + 8; i += 2) {
        corrupted.NoCode[i] = 0xFF;
        corrupted.NoCode[i + 1] = 0x00;
    }
    corrupted.EndInTheMiddle[At] = 0xFF;
    corrupted.EndInTheMiddle[At + 1] = 0xD9;
    return corrupted;
}

struct TDamaged {
    const char* Name;
    TBytes Bytes;
    // libjpeg's text of the damage.
    const char* Reason;
};

// Data libjpeg reads to the end, making up what is missing or corrupt and only
// warning.
inline std::vector<TDamaged> Damaged()
{
    const TBytes baseline = Encoded(Detailed(), false);
    const TBytes progressive = Encoded(Detailed(), true);
    const TCorrupted corrupted = CorruptedAt(baseline, (FirstScanData(baseline) + baseline.size()) / 2);
    return {
        { "baseline, second half cut off", TBytes(baseline.begin(), baseline.begin() + long(baseline.size() / 2)),
            "Premature end of JPEG file" },
        { "progressive, second half cut off",
            TBytes(progressive.begin(), progressive.begin() + long(progressive.size() / 2)),
            "Premature end of JPEG file" },
        { "corrupt data in the middle", corrupted.NoCode, "Corrupt JPEG data" },
        { "an end marker in the middle", corrupted.EndInTheMiddle, "Corrupt JPEG data" },
    };
}

struct TPadded {
    const char* Name;
    TBytes Bytes;
    // The same data without the stray bytes.
    TBytes Unpadded;
};

inline TBytes WithStrayBytes(TBytes Bytes, size_t At, size_t Count)
{
    Bytes.insert(Bytes.begin() + long(At), Count, 0x00);
    return Bytes;
}

// Whole data with stray bytes between two segments, which libjpeg skips, warning of
// extraneous bytes before the marker that follows them.
inline std::vector<TPadded> Padded()
{
    const TBytes baseline = Encoded(Detailed(), false);
    const TBytes progressive = Encoded(Detailed(), true);
    const size_t nextScan = MarkerAt(progressive, 0xDA, FirstScanData(progressive));
    return {
        { "two bytes before the quantisation tables", WithStrayBytes(baseline, MarkerAt(baseline, 0xDB), 2), baseline },
        { "one byte before a progressive file's next scan", WithStrayBytes(progressive, nextScan, 1), progressive },
    };
}

// A flat mid-grey image of 4096 x 4096 pixels in a few hundred bytes: arithmetic
// coding stores the runs of its likeliest decisions in no bytes at all.
inline TBytes ArithmeticFlatGrey()
{
    return FlatEncoded(4096, 4096, JCS_RGB, { 128, 128, 128 }, TCoding::ArithmeticProgressive);
}

struct TClaim {
    std::string Name;
    TBytes Bytes;
    // Why the JPEG file reader refuses it, said after the file's name.
    const char* Refusal;
};

// Small data claiming Width x Height pixels: 64 rows of the full width, whose data
// ends there, and a 256 x 256 file of several scans, whose coefficients libjpeg
// would hold all at once.
inline std::vector<TClaim> ClaimingHuge(uint16_t Width, uint16_t Height)
{
    const std::string size = std::to_string(Width) + " x " + std::to_string(Height);
    return {
        { "64 rows of " + std::to_string(Width) + " claiming " + std::to_string(Height),
            Claiming(Encoded(Smooth(Width, 64), false), 0xC0, Width, Height), "is damaged: " },
        { "progressive 256 x 256 claiming " + size, Claiming(Encoded(Detailed(), true), 0xC2, Width, Height),
            "holds too few bytes for the pixels it claims" },
    };
}

} // namespace jpegsample
