#include "TiffReader.h"

#include "LargestAllocation.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

// How a test file lays out its image: one strip of all its rows unless strips of fewer
// rows or tiles are given.
struct TTiffLayout {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint16_t Samples = 1;
    uint16_t Bits = 8;
    uint16_t Compression = COMPRESSION_NONE;
    uint16_t Photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t Planar = PLANARCONFIG_CONTIG;
    uint32_t Tile = 0;
    uint32_t TileLength = 0; // 0: as long as wide
    uint32_t RowsPerStrip = 0; // 0: one strip
    uint16_t Predictor = PREDICTOR_NONE;
    uint16_t Orientation = ORIENTATION_TOPLEFT;
    // JPEG tables kept once for the file, not in each strip or tile.
    bool SharedJpegTables = false;
};

// Byte Index of row Y of sample plane Plane (0 unless planes are separate).
using TRowBytes = std::function<uint8_t(uint32_t Index, uint32_t Y, uint16_t Plane)>;

uint32_t TileLength(const TTiffLayout& Layout)
{
    return Layout.TileLength != 0 ? Layout.TileLength : Layout.Tile;
}

void SetLayout(TIFF* Tif, const TTiffLayout& Layout)
{
    TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, Layout.Width);
    TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, Layout.Height);
    TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, Layout.Bits);
    TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, Layout.Samples);
    TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, Layout.Photometric);
    TIFFSetField(Tif, TIFFTAG_PLANARCONFIG, Layout.Planar);
    if (Layout.Photometric == PHOTOMETRIC_PALETTE) {
        // Entry i a colour of its own: red rising, green falling, blue alternating.
        std::vector<uint16_t> red(size_t(1) << Layout.Bits), green(red.size()), blue(red.size());
        for (size_t i = 0; i < red.size(); ++i) {
            red[i] = uint16_t(i * 0xFFFF / (red.size() - 1));
            green[i] = uint16_t(0xFFFF - red[i]);
            blue[i] = i % 2 ? 0xFFFF : 0x2000;
        }
        TIFFSetField(Tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    if (Layout.Photometric == PHOTOMETRIC_RGB && Layout.Samples == 4) {
        const uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(Tif, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    }
    TIFFSetField(Tif, TIFFTAG_COMPRESSION, Layout.Compression);
    // Each JPEG strip carries its own tables, so that it can be stored in another file,
    // unless the file is to keep them.
    if (Layout.Compression == COMPRESSION_JPEG) {
        TIFFSetField(Tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(
            Tif, TIFFTAG_JPEGTABLESMODE, Layout.SharedJpegTables ? JPEGTABLESMODE_QUANT | JPEGTABLESMODE_HUFF : 0);
    }
    if (Layout.Tile != 0) {
        TIFFSetField(Tif, TIFFTAG_TILEWIDTH, Layout.Tile);
        TIFFSetField(Tif, TIFFTAG_TILELENGTH, TileLength(Layout));
    } else {
        TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, Layout.RowsPerStrip != 0 ? Layout.RowsPerStrip : Layout.Height);
    }
    if (Layout.Predictor != PREDICTOR_NONE)
        TIFFSetField(Tif, TIFFTAG_PREDICTOR, Layout.Predictor);
    TIFFSetField(Tif, TIFFTAG_ORIENTATION, Layout.Orientation);
}

// A TIFF file of the layout written by libtiff, row by row or tile by tile.
void WriteImage(const std::string& FileName, const TTiffLayout& Layout, const TRowBytes& Byte)
{
    TIFF* tif = TIFFOpen(FileName.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    SetLayout(tif, Layout);
    const uint16_t planes = Layout.Planar == PLANARCONFIG_SEPARATE ? Layout.Samples : 1;
    if (Layout.Tile != 0) {
        std::vector<uint8_t> tile(TIFFTileSize(tif));
        const uint32_t rowBytes = uint32_t(TIFFTileRowSize(tif));
        const uint32_t pixelBytes = rowBytes / Layout.Tile;
        for (uint32_t y0 = 0; y0 < Layout.Height; y0 += TileLength(Layout))
            for (uint32_t x0 = 0; x0 < Layout.Width; x0 += Layout.Tile) {
                for (uint32_t y = 0; y < TileLength(Layout); ++y)
                    for (uint32_t i = 0; i < rowBytes; ++i)
                        tile[y * rowBytes + i] = Byte(x0 * pixelBytes + i, std::min(y0 + y, Layout.Height - 1), 0);
                ASSERT_GE(TIFFWriteTile(tif, tile.data(), x0, y0, 0, 0), 0);
            }
    } else {
        std::vector<uint8_t> row(TIFFScanlineSize(tif));
        for (uint16_t plane = 0; plane < planes; ++plane)
            for (uint32_t y = 0; y < Layout.Height; ++y) {
                for (uint32_t i = 0; i < row.size(); ++i)
                    row[i] = Byte(i, y, plane);
                ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, plane), 1);
            }
    }
    TIFFClose(tif);
}

// The stored bytes of the first strip or tile of a file.
std::vector<uint8_t> StoredStrip(const std::string& FileName)
{
    TIFF* tif = TIFFOpen(FileName.c_str(), "r");
    EXPECT_NE(tif, nullptr);
    if (!tif)
        return {};
    std::vector<uint8_t> bytes(TIFFGetStrileByteCount(tif, 0));
    const auto size = tmsize_t(bytes.size());
    EXPECT_EQ(
        TIFFIsTiled(tif) ? TIFFReadRawTile(tif, 0, bytes.data(), size) : TIFFReadRawStrip(tif, 0, bytes.data(), size),
        size);
    TIFFClose(tif);
    return bytes;
}

// A file claiming the layout whose one strip, or each of whose tiles, holds the given
// bytes.
void WriteClaim(const std::string& FileName, const TTiffLayout& Claimed, const std::vector<uint8_t>& Data)
{
    TIFF* tif = TIFFOpen(FileName.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    SetLayout(tif, Claimed);
    auto* bytes = const_cast<uint8_t*>(Data.data());
    const auto size = tmsize_t(Data.size());
    if (Claimed.Tile != 0)
        for (uint32_t tile = 0; tile < TIFFNumberOfTiles(tif); ++tile)
            ASSERT_EQ(TIFFWriteRawTile(tif, tile, bytes, size), size);
    else
        ASSERT_EQ(TIFFWriteRawStrip(tif, 0, bytes, size), size);
    TIFFClose(tif);
}

std::vector<uint8_t> Junk(size_t Size)
{
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(Size);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

// The strip of the first Rows rows of a layout: the data of a file cut short.
std::vector<uint8_t> FirstRows(const std::string& Scratch, TTiffLayout Layout, uint32_t Rows, const TRowBytes& Byte)
{
    Layout.Height = Rows;
    WriteImage(Scratch, Layout, Byte);
    return StoredStrip(Scratch);
}

// An 8-bit grey image of the given size in strips of 16384 rows, of which only the
// first is stored (100 bytes of LZW), written byte by byte: libtiff's writer refuses
// such sizes.
void WriteSizeClaim(const std::string& FileName, uint32_t Width, uint32_t Height)
{
    std::vector<uint8_t> bytes { 'I', 'I', 42, 0, 8, 0, 0, 0 };
    auto put16 = [&](uint16_t Value) {
        bytes.push_back(uint8_t(Value));
        bytes.push_back(uint8_t(Value >> 8));
    };
    auto put32 = [&](uint32_t Value) {
        put16(uint16_t(Value));
        put16(uint16_t(Value >> 16));
    };
    constexpr uint16_t Short = 3, Long = 4;
    constexpr uint32_t entryCount = 9, dataOffset = 8 + 2 + entryCount * 12 + 4, dataBytes = 100;
    // Tag, type and the one value of each entry, a short one in the first two bytes of
    // its four.
    const uint32_t entries[entryCount][3] = { { TIFFTAG_IMAGEWIDTH, Long, Width },
        { TIFFTAG_IMAGELENGTH, Long, Height }, { TIFFTAG_BITSPERSAMPLE, Short, 8 },
        { TIFFTAG_COMPRESSION, Short, COMPRESSION_LZW }, { TIFFTAG_PHOTOMETRIC, Short, PHOTOMETRIC_MINISBLACK },
        { TIFFTAG_STRIPOFFSETS, Long, dataOffset }, { TIFFTAG_SAMPLESPERPIXEL, Short, 1 },
        { TIFFTAG_ROWSPERSTRIP, Long, 16384 }, { TIFFTAG_STRIPBYTECOUNTS, Long, dataBytes } };
    put16(entryCount);
    for (const auto& entry : entries) {
        put16(uint16_t(entry[0]));
        put16(uint16_t(entry[1]));
        put32(1);
        put32(entry[2]);
    }
    put32(0);
    const std::vector<uint8_t> data = Junk(dataBytes);
    bytes.insert(bytes.end(), data.begin(), data.end());
    std::ofstream(FileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A black run of 40 pixels that wanders across a 1-bit row, so that rows differ.
uint8_t WanderingRun(uint32_t Index, uint32_t Y)
{
    const uint32_t start = Y * 97 % 16000;
    const uint32_t first = Index * 8, last = first + 7;
    return first <= start + 40 && last >= start ? 0xFF : 0x00;
}

// Bytes packed as PackBits runs of up to 128 equal bytes, a single byte as a literal,
// across the ends of rows as a writer may pack a strip (libtiff's own packs each row
// apart); the last run repeats its byte Overrun times more than the data holds.
std::vector<uint8_t> PackedAcrossRows(const std::vector<uint8_t>& Bytes, size_t Overrun)
{
    std::vector<uint8_t> packed;
    for (size_t i = 0; i < Bytes.size();) {
        size_t run = 1;
        while (i + run < Bytes.size() && run < 128 && Bytes[i + run] == Bytes[i])
            ++run;
        const size_t count = i + run == Bytes.size() ? run + Overrun : run;
        // 1 - count repeats the next byte count times; 0 is a literal of one byte.
        packed.push_back(uint8_t(1 - int(count)));
        packed.push_back(Bytes[i]);
        i += run;
    }
    return packed;
}

// The first pixel of the picture that differs from the one Expected gives (as a pixel
// of the picture), as text saying what gives it; empty when none does.
std::string FirstDifference(
    const QImage& Picture, const char* Giver, const std::function<uint32_t(uint32_t X, uint32_t Y)>& Expected)
{
    for (int y = 0; y < Picture.height(); ++y) {
        const auto* ours = reinterpret_cast<const uint32_t*>(Picture.constScanLine(y));
        for (int x = 0; x < Picture.width(); ++x) {
            const uint32_t expected = Expected(uint32_t(x), uint32_t(y));
            if (ours[x] != expected) {
                std::ostringstream text;
                text << std::hex << ours[x] << " at " << std::dec << x << "," << y << " where " << Giver << " "
                     << std::hex << expected;
                return text.str();
            }
        }
    }
    return {};
}

// The first pixel of the picture that differs from libtiff's own reading of the file
// into colours, as text; empty when none does.
std::string DifferenceFromLibTiff(const std::string& FileName, const QImage& Picture)
{
    TIFF* tif = TIFFOpen(FileName.c_str(), "r");
    if (!tif)
        return "libtiff cannot open the file";
    const auto width = uint32_t(Picture.width()), height = uint32_t(Picture.height());
    std::vector<uint32_t> theirs(size_t(width) * height);
    const bool read = TIFFReadRGBAImageOriented(tif, width, height, theirs.data(), ORIENTATION_TOPLEFT, 1) != 0;
    TIFFClose(tif);
    if (!read)
        return "libtiff cannot read the file";
    return FirstDifference(Picture, "libtiff gives", [&](uint32_t X, uint32_t Y) {
        const uint32_t p = theirs[size_t(Y) * width + X];
        return (p & 0xFF00FF00u) | (p & 0xFFu) << 16 | (p >> 16 & 0xFFu);
    });
}

} // namespace

// A file whose data does not decode into the image it claims is refused, saying why,
// having taken memory in proportion to the bytes it stores.
TEST(TiffReader, DataThatDoesNotDecodeTakesMemoryInProportionToItsSize)
{
    QTemporaryDir dir;
    const std::string scratch = (dir.path() + "/scratch.tif").toStdString();
    const TTiffLayout g4 { .Width = 16384,
        .Height = 16384,
        .Bits = 1,
        .Compression = COMPRESSION_CCITTFAX4,
        .Photometric = PHOTOMETRIC_MINISWHITE };
    const TTiffLayout grey { .Width = 16384, .Height = 16384, .Compression = COMPRESSION_LZW };
    const TTiffLayout rgb {
        .Width = 16384, .Height = 16384, .Samples = 3, .Compression = COMPRESSION_LZW, .Photometric = PHOTOMETRIC_RGB
    };
    const TTiffLayout jpeg {
        .Width = 4096, .Height = 768, .Samples = 3, .Compression = COMPRESSION_JPEG, .Photometric = PHOTOMETRIC_YCBCR
    };
    auto sized = [](TTiffLayout Layout, uint32_t Width, uint32_t Height) {
        Layout.Width = Width;
        Layout.Height = Height;
        return Layout;
    };
    TTiffLayout g4Tiles = sized(g4, 8192, 8192);
    g4Tiles.Tile = 2048;
    TTiffLayout deflate = sized(grey, 16384, 2048);
    deflate.Compression = COMPRESSION_ADOBE_DEFLATE;
    const struct {
        const char* Name;
        TTiffLayout Claimed;
        std::vector<uint8_t> Data;
    } cases[] = {
        { "1-bit G4 of about 2 KB claiming 16384 x 16384, cut short", g4,
            FirstRows(scratch, g4, 640, [](uint32_t i, uint32_t y, uint16_t) { return WanderingRun(i, y); }) },
        { "1-bit G4 of about 2 KB of junk claiming 16384 x 16384", g4, Junk(2200) },
        { "1-bit G4 in tiles of junk claiming 8192 x 8192", g4Tiles, Junk(300) },
        { "8-bit LZW of about 60 KB claiming 16384 x 16384, cut short", grey,
            FirstRows(scratch, grey, 12, [](uint32_t i, uint32_t y, uint16_t) { return uint8_t(i / 7 * y); }) },
        { "RGB LZW of 180 KB of junk claiming 16384 x 16384", rgb, Junk(180000) },
        { "RGB LZW of 180 KB of junk claiming 8192 x 8192", sized(rgb, 8192, 8192), Junk(180000) },
        { "RGB LZW of 180 KB of junk claiming 4096 x 4096", sized(rgb, 4096, 4096), Junk(180000) },
        { "8-bit Deflate of about 110 KB claiming 16384 x 2048, cut short", deflate,
            FirstRows(
                scratch, deflate, 1024, [](uint32_t i, uint32_t y, uint16_t) { return uint8_t(i / 512 + y / 64); }) },
        { "JPEG of about 6 KB claiming 4096 x 768, cut short", jpeg,
            FirstRows(
                scratch, jpeg, 256, [](uint32_t i, uint32_t, uint16_t) { return uint8_t(i % 3 == 1 ? 0xC0 : 0x20); }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string name = (dir.path() + "/claim.tif").toStdString();
        WriteClaim(name, c.Claimed, c.Data);
        const uint64_t fileBytes = std::filesystem::file_size(name);
        std::string error;
        TLargestAllocation largest;
        if (!largest.Watching())
            GTEST_SKIP() << "allocations can be watched only in a sanitizer build";
        EXPECT_FALSE(ReadTiffFile(name, error));
        // A few megabytes for each kilobyte stored.
        const uint64_t allowed = fileBytes * 2048;
        EXPECT_LE(largest.Bytes(), allowed) << fileBytes << " bytes stored";
        EXPECT_LE(largest.MostHeld(), allowed) << fileBytes << " bytes stored";
        EXPECT_NE(error.find("The TIFF image " + name + " "), std::string::npos) << error;
        EXPECT_FALSE(error.empty() || error.back() == ' ') << "a reason ends the text: " << error;
    }
}

// An image claiming more pixels than a bitmap may hold is refused before anything is
// decoded, however large the numbers it claims.
TEST(TiffReader, ImagesTooLargeForABitmapAreRefused)
{
    const struct {
        uint32_t Width, Height;
    } cases[] = {
        { 16384, 16385 },
        { 65536, 4097 },
        // The product does not fit in a signed 64-bit number.
        { 4160765952u, 3345530776u },
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const std::string size = std::to_string(c.Width) + " x " + std::to_string(c.Height);
        SCOPED_TRACE(size);
        const std::string name = (dir.path() + "/large.tif").toStdString();
        WriteSizeClaim(name, c.Width, c.Height);
        std::string error;
        EXPECT_FALSE(ReadTiffFile(name, error));
        EXPECT_EQ(error, "The TIFF image " + name + " is too large: " + size + " pixels");
    }
}

// A row wider than a picture can hold, though within the pixels a bitmap may hold, is
// refused before anything is decoded, saying why, and leaves no memory taken.
TEST(TiffReader, RowsTooWideForAPictureAreRefused)
{
    // A picture's rows of 32-bit pixels may be no wider than 2^26 - 1 pixels.
    const TTiffLayout row { .Width = uint32_t(1) << 26, .Height = 1, .Compression = COMPRESSION_ADOBE_DEFLATE };
    QTemporaryDir dir;
    const std::string name = (dir.path() + "/row.tif").toStdString();
    WriteImage(name, row, [](uint32_t, uint32_t, uint16_t) { return uint8_t(0x80); });
    std::string error;
    TLargestAllocation largest;
    EXPECT_FALSE(ReadTiffFile(name, error));
    EXPECT_EQ(error, "The TIFF image " + name + " is too wide: 67108864 x 1 pixels");
    EXPECT_EQ(largest.UsableNow(), 0);
}

// Images whose data decodes get all their pixels, however much their data is
// compressed, whatever their bits and layout.
TEST(TiffReader, ImagesThatDecodeGetTheirPixels)
{
    struct TSample {
        int X, Y;
        QRgb Color;
    };
    const struct {
        const char* Name;
        TTiffLayout Layout;
        TRowBytes Byte;
        std::vector<TSample> Pixels;
        int Tolerance;
        // More than 1 KB of pixels for each byte of the file: its data is decoded
        // before the image's memory is taken.
        bool FarLargerThanItsFile = false;
    } cases[] = {
        { "1-bit G4, a black square on white",
            { .Width = 4096,
                .Height = 4096,
                .Bits = 1,
                .Compression = COMPRESSION_CCITTFAX4,
                .Photometric = PHOTOMETRIC_MINISWHITE },
            [](uint32_t i, uint32_t y, uint16_t) {
                return uint8_t(i >= 125 && i < 375 && y >= 500 && y < 1500 ? 0xFF : 0);
            },
            { { 0, 0, 0xFFFFFFFFu }, { 999, 1000, 0xFFFFFFFFu }, { 1000, 500, 0xFF000000u },
                { 2999, 1499, 0xFF000000u }, { 3000, 1499, 0xFFFFFFFFu }, { 2000, 1500, 0xFFFFFFFFu },
                { 4095, 4095, 0xFFFFFFFFu } },
            00, true },
        { "8-bit LZW, two greys", { .Width = 4096, .Height = 4096, .Compression = COMPRESSION_LZW },
            [](uint32_t, uint32_t y, uint16_t) { return uint8_t(y < 2048 ? 0x40 : 0xC0); },
            { { 0, 0, 0xFF404040u }, { 4095, 2047, 0xFF404040u }, { 0, 2048, 0xFFC0C0C0u },
                { 4095, 4095, 0xFFC0C0C0u } },
            00, true },
        { "8-bit Deflate in tiles, two greys",
            { .Width = 2000, .Height = 1000, .Compression = COMPRESSION_ADOBE_DEFLATE, .Tile = 1024 },
            [](uint32_t i, uint32_t, uint16_t) { return uint8_t(i < 1000 ? 0x10 : 0xF0); },
            { { 0, 0, 0xFF101010u }, { 999, 999, 0xFF101010u }, { 1000, 0, 0xFFF0F0F0u }, { 1999, 999, 0xFFF0F0F0u } },
            00, true },
        { "RGB LZW in sample planes",
            { .Width = 2000,
                .Height = 1000,
                .Samples = 3,
                .Compression = COMPRESSION_LZW,
                .Photometric = PHOTOMETRIC_RGB,
                .Planar = PLANARCONFIG_SEPARATE },
            [](uint32_t, uint32_t y, uint16_t plane) { return uint8_t(plane == (y < 500 ? 1 : 2) ? 0xFF : 0); },
            { { 0, 0, 0xFF00FF00u }, { 1999, 499, 0xFF00FF00u }, { 0, 500, 0xFF0000FFu }, { 1999, 999, 0xFF0000FFu } },
            0 },
        { "16-bit RGB LZW",
            { .Width = 600,
                .Height = 300,
                .Samples = 3,
                .Bits = 16,
                .Compression = COMPRESSION_LZW,
                .Photometric = PHOTOMETRIC_RGB },
            [](uint32_t i, uint32_t y, uint16_t) { return uint8_t(i / 2 % 3 == (y < 150 ? 0u : 1u) ? 0xFF : 0); },
            { { 0, 0, 0xFFFF0000u }, { 599, 149, 0xFFFF0000u }, { 0, 150, 0xFF00FF00u }, { 599, 299, 0xFF00FF00u } },
            0 },
        { "JPEG in subsampled YCbCr",
            { .Width = 1024,
                .Height = 512,
                .Samples = 3,
                .Compression = COMPRESSION_JPEG,
                .Photometric = PHOTOMETRIC_YCBCR },
            [](uint32_t i, uint32_t, uint16_t) { return uint8_t(i % 3 == (i < 1536 ? 1u : 0u) ? 0xC0 : 0x20); },
            { { 100, 100, 0xFF20C020u }, { 400, 400, 0xFF20C020u }, { 700, 100, 0xFFC02020u },
                { 1000, 500, 0xFFC02020u } },
            6 },
        { "8-bit Deflate with predictor in tiles of 1008, two greys",
            { .Width = 3000,
                .Height = 2000,
                .Compression = COMPRESSION_ADOBE_DEFLATE,
                .Tile = 1008,
                .Predictor = PREDICTOR_HORIZONTAL },
            [](uint32_t i, uint32_t, uint16_t) { return uint8_t(i < 1500 ? 0x30 : 0xD0); },
            { { 0, 0, 0xFF303030u }, { 1499, 1999, 0xFF303030u }, { 1500, 0, 0xFFD0D0D0u },
                { 2999, 1999, 0xFFD0D0D0u } },
            0, true },
        { "RGB Deflate with predictor in tiles of 1008, a red square on black",
            { .Width = 3000,
                .Height = 2000,
                .Samples = 3,
                .Compression = COMPRESSION_ADOBE_DEFLATE,
                .Photometric = PHOTOMETRIC_RGB,
                .Tile = 1008,
                .Predictor = PREDICTOR_HORIZONTAL },
            [](uint32_t i, uint32_t y, uint16_t) {
                return uint8_t(i % 3 == 0 && i / 3 >= 200 && i / 3 < 1200 && y >= 100 && y < 400 ? 0xFF : 0);
            },
            { { 0, 0, 0xFF000000u }, { 200, 100, 0xFFFF0000u }, { 1199, 399, 0xFFFF0000u }, { 1200, 399, 0xFF000000u },
                { 2999, 1999, 0xFF000000u } },
            0, true },
        { "8-bit Deflate with predictor in tiles of 48 x 2048, a grey block on black",
            { .Width = 1000,
                .Height = 3000,
                .Compression = COMPRESSION_ADOBE_DEFLATE,
                .Tile = 48,
                .TileLength = 2048,
                .Predictor = PREDICTOR_HORIZONTAL },
            [](uint32_t i, uint32_t y, uint16_t) { return uint8_t(i >= 100 && i < 500 && y < 1500 ? 0x80 : 0x00); },
            { { 0, 0, 0xFF000000u }, { 100, 0, 0xFF808080u }, { 499, 1499, 0xFF808080u }, { 500, 0, 0xFF000000u },
                { 999, 2999, 0xFF000000u } },
            0, true },
        { "8-bit LZW with predictor in one tile of more bytes than the file allows at once",
            { .Width = 2048,
                .Height = 2048,
                .Compression = COMPRESSION_LZW,
                .Tile = 2048,
                .Predictor = PREDICTOR_HORIZONTAL },
            [](uint32_t, uint32_t y, uint16_t) { return uint8_t(y < 1024 ? 0x50 : 0xA0); },
            { { 0, 0, 0xFF505050u }, { 2047, 1023, 0xFF505050u }, { 0, 1024, 0xFFA0A0A0u },
                { 2047, 2047, 0xFFA0A0A0u } },
            0, true },
        { "8-bit Deflate with predictor in strips of 1000 rows",
            { .Width = 3000,
                .Height = 3000,
                .Compression = COMPRESSION_ADOBE_DEFLATE,
                .RowsPerStrip = 1000,
                .Predictor = PREDICTOR_HORIZONTAL },
            [](uint32_t, uint32_t y, uint16_t) { return uint8_t(y / 1000 * 0x40); },
            { { 0, 999, 0xFF000000u }, { 2999, 1000, 0xFF404040u }, { 0, 2999, 0xFF808080u } }, 0, true },
        { "RGB Deflate in sample planes",
            { .Width = 3000,
                .Height = 2000,
                .Samples = 3,
                .Compression = COMPRESSION_ADOBE_DEFLATE,
                .Photometric = PHOTOMETRIC_RGB,
                .Planar = PLANARCONFIG_SEPARATE,
                .RowsPerStrip = 512 },
            [](uint32_t, uint32_t y, uint16_t plane) { return uint8_t(plane == (y < 1000 ? 0 : 2) ? 0xFF : 0x20); },
            { { 0, 0, 0xFFFF2020u }, { 2999, 999, 0xFFFF2020u }, { 0, 1000, 0xFF2020FFu },
                { 2999, 1999, 0xFF2020FFu } },
            0, true },
        { "8-bit Deflate stored bottom up, right to left, a dark corner",
            { .Width = 2000,
                .Height = 1200,
                .Compression = COMPRESSION_ADOBE_DEFLATE,
                .RowsPerStrip = 256,
                .Orientation = ORIENTATION_BOTRIGHT },
            [](uint32_t i, uint32_t y, uint16_t) { return uint8_t(i < 600 && y < 400 ? 0x00 : 0xFF); },
            { { 1999, 1199, 0xFF000000u }, { 1400, 800, 0xFF000000u }, { 1399, 1199, 0xFFFFFFFFu },
                { 1999, 799, 0xFFFFFFFFu }, { 0, 0, 0xFFFFFFFFu } },
            0, true },
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string name = (dir.path() + "/art.tif").toStdString();
        WriteImage(name, c.Layout, c.Byte);
        std::string error;
        const std::optional<TRasterPicture> picture = ReadTiffFile(name, error);
        ASSERT_TRUE(picture) << error;
        ASSERT_EQ(picture->Image.width(), int(c.Layout.Width));
        ASSERT_EQ(picture->Image.height(), int(c.Layout.Height));
        for (const TSample& p : c.Pixels) {
            const QRgb pixel = picture->Image.pixel(p.X, p.Y);
            for (int shift : { 24, 16, 8, 0 })
                EXPECT_NEAR(int(pixel >> shift & 0xFF), int(p.Color >> shift & 0xFF), c.Tolerance)
                    << std::hex << pixel << " at " << std::dec << p.X << "," << p.Y;
        }
        EXPECT_EQ(DifferenceFromLibTiff(name, picture->Image), "");
        if (c.FarLargerThanItsFile) {
            EXPECT_GT(uint64_t(c.Layout.Width) * c.Layout.Height * 4, std::filesystem::file_size(name) * 1024);
        }
    }
}

// A picture holds no more memory than its pixels once read: the decoded data that lay
// beyond them is given back. Reading it takes at once no more than its decoded data or
// its pixels, whichever is larger, beside its file's bytes and an eighth of its pixels:
// no strip is decoded whole beside the pixels. The pixels are libtiff's.
TEST(TiffReader, PicturesTakeNoMoreMemoryThanTheirPixelsOrData)
{
    const struct {
        const char* Name;
        TTiffLayout Layout;
        TRowBytes Byte;
        uint64_t DecodedBytes; // of all samples
    } cases[] = {
        { "16-bit RGBA Deflate in one strip, far larger than its file",
            { .Width = 2000,
                .Height = 1000,
                .Samples = 4,
                .Bits = 16,
                .Compression = COMPRESSION_ADOBE_DEFLATE,
                .Photometric = PHOTOMETRIC_RGB },
            [](uint32_t i, uint32_t y, uint16_t) { return uint8_t(i % 8 < 6 && y < 500 ? 0x80 : 0xFF); },
            2000 * 1000 * 8 },
        { "RGB LZW in one strip of noise",
            { .Width = 1000,
                .Height = 1000,
                .Samples = 3,
                .Compression = COMPRESSION_LZW,
                .Photometric = PHOTOMETRIC_RGB },
            [](uint32_t i, uint32_t y, uint16_t) { return uint8_t((i * 2654435761u + y * 40503u) >> 13); },
            1000 * 1000 * 3 },
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string name = (dir.path() + "/art.tif").toStdString();
        WriteImage(name, c.Layout, c.Byte);
        const uint64_t pixelBytes = uint64_t(c.Layout.Width) * c.Layout.Height * 4;
        std::string error;
        TLargestAllocation largest;
        const std::optional<TRasterPicture> picture = ReadTiffFile(name, error);
        ASSERT_TRUE(picture) << error;
        const auto page = int64_t(::sysconf(_SC_PAGESIZE));
        EXPECT_LE(largest.UsableNow(), (int64_t(pixelBytes) + page - 1) / page * page);
        if (largest.Watching()) {
            EXPECT_LE(largest.MostHeld(),
                std::max(pixelBytes, c.DecodedBytes) + std::filesystem::file_size(name) + pixelBytes / 8);
        }
        EXPECT_EQ(DifferenceFromLibTiff(name, picture->Image), "");
    }
}

// Bytes whose PackBits runs cross the ends of rows: a page of stripes, 1-bit or 8-bit
// grey, its last run a byte of its own.
std::vector<uint8_t> StripedPage(const TTiffLayout& Page, uint8_t Dark, uint8_t Light)
{
    const uint32_t rowBytes = Page.Width * Page.Bits / 8;
    std::vector<uint8_t> bytes(size_t(rowBytes) * Page.Height);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (i / rowBytes / 3 + i % rowBytes / 100) % 2 ? Dark : Light;
    bytes.back() = 0x0F;
    return bytes;
}

// Pages in PackBits whose runs cross the ends of rows are read as libtiff reads them,
// whole strips at a time: a 1-bit page far larger than its file, whose data is decoded
// before the image's memory is taken, and an 8-bit one in proportion to its file, whose
// strip holds more bytes than a band of rows.
TEST(TiffReader, PackBitsRunsCrossingRowsAreReadAsLibTiffReadsThem)
{
    const TTiffLayout page { .Width = 2000,
        .Height = 2000,
        .Bits = 1,
        .Compression = COMPRESSION_PACKBITS,
        .Photometric = PHOTOMETRIC_MINISWHITE };
    const TTiffLayout grey { .Width = 600, .Height = 400, .Compression = COMPRESSION_PACKBITS };
    QTemporaryDir dir;
    const std::string name = (dir.path() + "/page.tif").toStdString();
    WriteClaim(name, page, PackedAcrossRows(StripedPage(page, 0xFF, 0x00), 0));
    std::string error;
    std::optional<TRasterPicture> picture = ReadTiffFile(name, error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(DifferenceFromLibTiff(name, picture->Image), "");
    // Black where the stripes are set: rows 3 to 5 begin with 100 bytes of them.
    EXPECT_EQ(picture->Image.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(picture->Image.pixel(0, 3), 0xFF000000u);
    EXPECT_EQ(picture->Image.pixel(799, 5), 0xFF000000u);
    EXPECT_EQ(picture->Image.pixel(800, 5), 0xFFFFFFFFu);
    EXPECT_GT(uint64_t(page.Width) * page.Height * 4, std::filesystem::file_size(name) * 1024);

    WriteClaim(name, grey, PackedAcrossRows(StripedPage(grey, 0x30, 0xC0), 0));
    picture = ReadTiffFile(name, error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(DifferenceFromLibTiff(name, picture->Image), "");
    EXPECT_EQ(picture->Image.pixel(0, 3), 0xFF303030u);
    EXPECT_EQ(picture->Image.pixel(100, 3), 0xFFC0C0C0u);
    EXPECT_LT(uint64_t(grey.Width) * grey.Height * 4, std::filesystem::file_size(name) * 1024);
}

namespace {

uint32_t LittleEndian(const std::vector<char>& Bytes, size_t At, int Size)
{
    uint32_t value = 0;
    for (int i = Size - 1; i >= 0; --i)
        value = value << 8 | uint8_t(Bytes[At + size_t(i)]);
    return value;
}

// The file's one strip or tile said to start 100 bytes before the file's end, so that
// its data ends early, as that of a file cut short does.
void CutDataShort(const std::string& FileName)
{
    std::ifstream in(FileName, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ASSERT_GE(bytes.size(), size_t(8));
    ASSERT_EQ(bytes[0], 'I') << "written in the processor's byte order";
    const uint32_t directory = LittleEndian(bytes, 4, 4);
    const uint32_t entries = LittleEndian(bytes, directory, 2);
    for (uint32_t e = 0; e < entries; ++e) {
        const size_t entry = directory + 2 + size_t(e) * 12;
        const uint32_t tag = LittleEndian(bytes, entry, 2);
        if (tag != TIFFTAG_TILEOFFSETS && tag != TIFFTAG_STRIPOFFSETS)
            continue;
        ASSERT_EQ(LittleEndian(bytes, entry + 4, 4), 1u) << "one strip or tile, its offset in the entry";
        const uint32_t offset = uint32_t(bytes.size() - 100);
        for (size_t i = 0; i < 4; ++i)
            bytes[entry + 8 + i] = char(offset >> (8 * i));
        std::ofstream(FileName, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        return;
    }
    FAIL() << "no strip or tile offsets";
}

} // namespace

// Uncompressed tiles of fewer bytes than libtiff's read buffer (or of any number of
// bytes but a multiple of 1024) are read from the file as libtiff reads them, and a
// file whose tile ends early is still refused.
TEST(TiffReader, SmallUncompressedTilesAreRead)
{
    auto tiled = [](uint16_t Bits, uint16_t Photometric, uint32_t Tile, uint16_t Samples = 1) {
        return TTiffLayout {
            .Width = 100, .Height = 70, .Samples = Samples, .Bits = Bits, .Photometric = Photometric, .Tile = Tile
        };
    };
    const struct {
        const char* Name;
        TTiffLayout Layout;
    } cases[] = {
        { "8-bit grey in tiles of 16", tiled(8, PHOTOMETRIC_MINISBLACK, 16) },
        { "1-bit in tiles of 16", tiled(1, PHOTOMETRIC_MINISWHITE, 16) },
        { "1-bit in tiles of 64", tiled(1, PHOTOMETRIC_MINISBLACK, 64) },
        { "2-bit in tiles of 16", tiled(2, PHOTOMETRIC_MINISBLACK, 16) },
        { "2-bit in tiles of 32", tiled(2, PHOTOMETRIC_MINISBLACK, 32) },
        { "4-bit in tiles of 16", tiled(4, PHOTOMETRIC_MINISBLACK, 16) },
        { "4-bit in tiles of 32", tiled(4, PHOTOMETRIC_MINISBLACK, 32) },
        { "4-bit palette in tiles of 16", tiled(4, PHOTOMETRIC_PALETTE, 16) },
        { "4-bit palette in tiles of 32", tiled(4, PHOTOMETRIC_PALETTE, 32) },
        { "RGB in tiles of 48", tiled(8, PHOTOMETRIC_RGB, 48, 3) },
    };
    QTemporaryDir dir;
    const std::string name = (dir.path() + "/tiles.tif").toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteImage(name, c.Layout, [](uint32_t i, uint32_t y, uint16_t) { return uint8_t(i * 37 + y * 11); });
        std::string error;
        const std::optional<TRasterPicture> picture = ReadTiffFile(name, error);
        EXPECT_TRUE(picture) << error;
        if (picture) {
            EXPECT_EQ(DifferenceFromLibTiff(name, picture->Image), "");
        }
    }
    TTiffLayout one = tiled(8, PHOTOMETRIC_MINISBLACK, 16);
    one.Width = one.Height = 16;
    WriteImage(name, one, [](uint32_t i, uint32_t y, uint16_t) { return uint8_t(i + y); });
    CutDataShort(name);
    std::string error;
    EXPECT_FALSE(ReadTiffFile(name, error));
    EXPECT_EQ(error.rfind("The TIFF image " + name + " is damaged: ", 0), 0u) << error;
}

namespace {

// How colour samples are subsampled: a block of Across x Down pixels shares one Cb and
// one Cr.
struct TSubsampling {
    uint16_t Across = 1;
    uint16_t Down = 1;

    uint32_t BlockBytes() const { return uint32_t(Across) * Down + 2; }
};

// The samples of block (X, Y) of blocks counted over the whole image: luma Index of
// the block, or its Cb (Index Across x Down) or Cr (the one after), varied so that a
// sample put in the wrong place shows.
uint8_t BlockSample(uint32_t X, uint32_t Y, uint32_t Index, TSubsampling S)
{
    const uint32_t lumas = uint32_t(S.Across) * S.Down;
    if (Index == lumas)
        return uint8_t(60 + X * 5);
    if (Index == lumas + 1)
        return uint8_t(200 - Y * 3);
    return uint8_t(X * 7 + Y * 13 + Index * 29);
}

// An uncompressed YCbCr file of the layout (strips of a multiple of Down rows, or
// tiles), its samples stored as such files store them: each strip or tile a row of
// blocks after another, padded to whole blocks, each block its lumas row by row, then
// its Cb and Cr.
void WriteSubsampled(const std::string& FileName, TTiffLayout Layout, TSubsampling S)
{
    Layout.Samples = 3;
    Layout.Photometric = PHOTOMETRIC_YCBCR;
    TIFF* tif = TIFFOpen(FileName.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    SetLayout(tif, Layout);
    TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, S.Across, S.Down);
    const bool tiled = Layout.Tile != 0;
    const uint32_t blockWidth = tiled ? Layout.Tile : Layout.Width;
    uint32_t height = TileLength(Layout);
    if (!tiled)
        TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &height);
    const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const uint32_t across = (Layout.Width - 1) / blockWidth + 1;
    for (uint32_t n = 0; n < count; ++n) {
        const uint32_t x0 = n % across * blockWidth, y0 = n / across * height;
        const uint32_t rows = tiled ? height : std::min(height, Layout.Height - y0);
        const uint32_t blocksAcross = (blockWidth - 1) / S.Across + 1, blocksDown = (rows - 1) / S.Down + 1;
        std::vector<uint8_t> data;
        for (uint32_t by = 0; by < blocksDown; ++by)
            for (uint32_t bx = 0; bx < blocksAcross; ++bx)
                for (uint32_t i = 0; i < S.BlockBytes(); ++i)
                    data.push_back(BlockSample(x0 / S.Across + bx, y0 / S.Down + by, i, S));
        const tmsize_t written = tiled ? TIFFWriteEncodedTile(tif, n, data.data(), tmsize_t(data.size()))
                                       : TIFFWriteEncodedStrip(tif, n, data.data(), tmsize_t(data.size()));
        ASSERT_EQ(written, tmsize_t(data.size())) << "block " << n;
    }
    TIFFClose(tif);
}

// The first pixel of the picture that differs from libtiff's colour conversion of the
// samples WriteSubsampled stored for it, as text; empty when none does.
std::string DifferenceFromConversion(const std::string& FileName, const QImage& Picture, TSubsampling S)
{
    TIFF* tif = TIFFOpen(FileName.c_str(), "r");
    if (!tif)
        return "libtiff cannot open the file";
    float* luma = nullptr;
    float* referenceBlackWhite = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRCOEFFICIENTS, &luma);
    TIFFGetFieldDefaulted(tif, TIFFTAG_REFERENCEBLACKWHITE, &referenceBlackWhite);
    // The conversion's tables lie after it.
    std::vector<uint64_t> memory((sizeof(TIFFYCbCrToRGB) + 4 * 256 + 5 * 256 * sizeof(int32_t)) / 8 + 8);
    auto* conversion = reinterpret_cast<TIFFYCbCrToRGB*>(memory.data());
    const bool begun = TIFFYCbCrToRGBInit(conversion, luma, referenceBlackWhite) >= 0;
    TIFFClose(tif);
    if (!begun)
        return "libtiff cannot convert the colours";
    return FirstDifference(Picture, "libtiff converts", [&](uint32_t X, uint32_t Y) {
        const uint32_t blockX = X / S.Across, blockY = Y / S.Down, lumas = uint32_t(S.Across) * S.Down;
        uint32_t r = 0, g = 0, b = 0;
        TIFFYCbCrtoRGB(conversion, BlockSample(blockX, blockY, Y % S.Down * S.Across + X % S.Across, S),
            BlockSample(blockX, blockY, lumas, S), BlockSample(blockX, blockY, lumas + 1, S), &r, &g, &b);
        return 0xFF000000u | r << 16 | g << 8 | b;
    });
}

} // namespace

// Uncompressed YCbCr whose colour is subsampled, in tiles and in strips whose edges do
// not fall on whole blocks, read a band at a time or decoded first, gets the colours
// libtiff's conversion gives each pixel's samples, and libtiff's reading of the whole
// image where that reads it right: it steps over a tile of 4 x 4 blocks cut by the
// image's edge wrongly, and reads a strip of them short by what its rounded row size
// leaves out of each row of blocks when a row holds an odd number of blocks.
TEST(TiffReader, SubsampledColourIsReadAsLibTiffConvertsIt)
{
    const struct {
        const char* Name;
        TTiffLayout Layout;
    } layouts[] = {
        { "tiles of 256 on 1001 x 701", { .Width = 1001, .Height = 701, .Tile = 256 } },
        { "one tile of 256 on 253 x 251", { .Width = 253, .Height = 251, .Tile = 256 } },
        { "strips of 64 rows on 1001 x 701", { .Width = 1001, .Height = 701, .RowsPerStrip = 64 } },
        { "strips of 256 rows on 1001 x 701", { .Width = 1001, .Height = 701, .RowsPerStrip = 256 } },
        { "one strip on 99 x 45", { .Width = 99, .Height = 45 } },
        { "strips of 32 rows on 4 x 40", { .Width = 4, .Height = 40, .RowsPerStrip = 32 } },
    };
    const TSubsampling subsamplings[] = { { 2, 1 }, { 2, 2 }, { 4, 2 }, { 4, 4 }, { 1, 2 }, { 4, 1 } };
    QTemporaryDir dir;
    const std::string name = (dir.path() + "/ycbcr.tif").toStdString();
    for (const TSubsampling s : subsamplings)
        for (const auto& l : layouts) {
            SCOPED_TRACE(std::string(l.Name) + ", " + std::to_string(s.Across) + " x " + std::to_string(s.Down));
            WriteSubsampled(name, l.Layout, s);
            std::string error;
            const std::optional<TRasterPicture> picture = ReadTiffFile(name, error);
            ASSERT_TRUE(picture) << error;
            ASSERT_EQ(picture->Image.width(), int(l.Layout.Width));
            ASSERT_EQ(picture->Image.height(), int(l.Layout.Height));
            EXPECT_EQ(DifferenceFromConversion(name, picture->Image, s), "");
            if (s.Across != 4 || s.Down != 4) {
                EXPECT_EQ(DifferenceFromLibTiff(name, picture->Image), "");
            }
        }
}

namespace {

// Bytes that change at random, so that no decoder's run or code spans them.
uint8_t Noise(uint32_t Index, uint32_t Y, uint16_t)
{
    return uint8_t((Index * 2654435761u + Y * 40503u) >> 13);
}

// The bytes with Count of them from a third on changed.
std::vector<uint8_t> Garbled(std::vector<uint8_t> Bytes, size_t Count)
{
    for (size_t i = Bytes.size() / 3; i < Bytes.size() / 3 + Count && i < Bytes.size(); ++i)
        Bytes[i] ^= 0x5A;
    return Bytes;
}

std::vector<uint8_t> FirstHalf(std::vector<uint8_t> Bytes)
{
    Bytes.resize(Bytes.size() / 2);
    return Bytes;
}

// JPEG data with a few bytes libjpeg skips right after their start marker, between
// their segments, where some writers leave them.
std::vector<uint8_t> SkippedAfterStart(std::vector<uint8_t> Jpeg)
{
    Jpeg.insert(Jpeg.begin() + 2, 3, uint8_t(0x5A));
    return Jpeg;
}

} // namespace

// Data that libtiff's decoders find damaged or ending early, though they carry on and
// only say so (making the rest up, or leaving it unwritten), are refused with the
// decoder's reason, both ways of reading, also right after another image has been
// read: no pixel comes from memory the decoding did not write.
TEST(TiffReader, DataTheDecodersFindDamagedAreRefused)
{
    QTemporaryDir dir;
    const std::string scratch = (dir.path() + "/scratch.tif").toStdString();
    const TTiffLayout g4 { .Width = 1000,
        .Height = 200,
        .Bits = 1,
        .Compression = COMPRESSION_CCITTFAX4,
        .Photometric = PHOTOMETRIC_MINISWHITE };
    TTiffLayout g4Tiles = g4;
    g4Tiles.Tile = 256;
    const TTiffLayout jpeg {
        .Width = 256, .Height = 64, .Samples = 3, .Compression = COMPRESSION_JPEG, .Photometric = PHOTOMETRIC_YCBCR
    };
    TTiffLayout jpegTile = jpeg;
    jpegTile.Height = 250;
    jpegTile.Width = 250;
    jpegTile.Tile = 256;
    const TRowBytes colours = [](uint32_t i, uint32_t y, uint16_t) { return uint8_t(i / 3 * 2 + y); };
    const TTiffLayout grey { .Width = 300, .Height = 200, .Compression = COMPRESSION_PACKBITS };
    const TTiffLayout page { .Width = 2000,
        .Height = 2000,
        .Bits = 1,
        .Compression = COMPRESSION_PACKBITS,
        .Photometric = PHOTOMETRIC_MINISWHITE };
    std::vector<uint8_t> greyNoise(size_t(grey.Width) * grey.Height);
    for (size_t i = 0; i < greyNoise.size(); ++i)
        greyNoise[i] = Noise(uint32_t(i), 0, 0);
    const struct {
        const char* Name;
        TTiffLayout Claimed;
        std::vector<uint8_t> Data;
        std::string Reason;
    } cases[] = {
        { "G4 strip holding 50 of its 200 rows", g4, FirstRows(scratch, g4, 50, Noise),
            "Premature EOL at line 50 of strip 0 (got 0, expected 1000)" },
        { "G4 strip with bad code words", g4, Garbled(FirstRows(scratch, g4, 200, Noise), 40),
            "Bad code word at line" },
        { "G4 tiles cut short", g4Tiles, FirstHalf(FirstRows(scratch, g4Tiles, 200, Noise)), "Premature EOL at line" },
        { "JPEG strip cut short", jpeg, FirstHalf(FirstRows(scratch, jpeg, 64, colours)),
            "Premature end of JPEG file" },
        { "JPEG strip corrupt", jpeg, Garbled(FirstRows(scratch, jpeg, 64, colours), 30), "Corrupt JPEG data" },
        { "JPEG strip of 32 of its 64 rows", jpeg, FirstRows(scratch, jpeg, 32, colours),
            "Improper JPEG strip/tile size, expected 256x64, got 256x32" },
        { "JPEG in one tile, corrupt", jpegTile, Garbled(FirstRows(scratch, jpegTile, 250, colours), 30),
            "Corrupt JPEG data" },
        // libtiff passes on only the first word of libjpeg's of a strip.
        { "JPEG strip with bytes skipped between its segments, then cut short", jpeg,
            FirstHalf(SkippedAfterStart(FirstRows(scratch, jpeg, 64, colours))), "Premature end of JPEG file" },
        { "8-bit PackBits whose last run goes 3 bytes past its strip", grey, PackedAcrossRows(greyNoise, 3),
            "Discarding 3 bytes to avoid buffer overrun" },
        { "1-bit PackBits whose last run goes 5 bytes past its strip, far larger than its file", page,
            PackedAcrossRows(StripedPage(page, 0xFF, 0x00), 5), "Discarding 5 bytes to avoid buffer overrun" },
    };
    const std::string earlier = (dir.path() + "/earlier.tif").toStdString();
    WriteImage(earlier, g4, Noise);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string error;
        ASSERT_TRUE(ReadTiffFile(earlier, error)) << error;
        const std::string name = (dir.path() + "/damaged.tif").toStdString();
        WriteClaim(name, c.Claimed, c.Data);
        EXPECT_FALSE(ReadTiffFile(name, error));
        EXPECT_EQ(error.rfind("The TIFF image " + name + " is damaged: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
    }
}

// A JPEG strip whose tables the file keeps, with bytes libjpeg skips between its
// segments: read whole, as libtiff reads it, or refused where its data end early,
// though libtiff says only that the bytes were skipped.
TEST(TiffReader, JpegStripsWithTheFilesTablesAndBytesSkippedAreReadByTheirData)
{
    QTemporaryDir dir;
    const std::string original = (dir.path() + "/original.tif").toStdString();
    const std::string name = (dir.path() + "/art.tif").toStdString();
    const TTiffLayout jpeg { .Width = 256,
        .Height = 64,
        .Samples = 3,
        .Compression = COMPRESSION_JPEG,
        .Photometric = PHOTOMETRIC_YCBCR,
        .SharedJpegTables = true };
    WriteImage(original, jpeg, [](uint32_t i, uint32_t y, uint16_t) { return uint8_t(i / 3 * 2 + y); });
    const std::vector<uint8_t> strip = StoredStrip(original);
    std::vector<uint8_t> tables;
    TIFF* tif = TIFFOpen(original.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint32_t tableBytes = 0;
    void* tableData = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tableBytes, &tableData));
    tables.assign(static_cast<uint8_t*>(tableData), static_cast<uint8_t*>(tableData) + tableBytes);
    TIFFClose(tif);

    const struct {
        const char* Name;
        std::vector<uint8_t> Data;
        const char* Reason; // none: read as libtiff reads it
    } cases[] = {
        { "whole", SkippedAfterStart(strip), nullptr },
        { "cut short", FirstHalf(SkippedAfterStart(strip)), "Premature end of JPEG file" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        tif = TIFFOpen(name.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        SetLayout(tif, jpeg);
        TIFFSetField(tif, TIFFTAG_JPEGTABLES, uint32_t(tables.size()), tables.data());
        ASSERT_EQ(TIFFWriteRawStrip(tif, 0, const_cast<uint8_t*>(c.Data.data()), tmsize_t(c.Data.size())),
            tmsize_t(c.Data.size()));
        TIFFClose(tif);
        std::string error;
        const std::optional<TRasterPicture> picture = ReadTiffFile(name, error);
        if (c.Reason == nullptr) {
            ASSERT_TRUE(picture) << error;
            EXPECT_EQ(DifferenceFromLibTiff(name, picture->Image), "");
        } else {
            EXPECT_FALSE(picture);
            EXPECT_EQ(error, "The TIFF image " + name + " is damaged: " + c.Reason);
        }
    }
}

// What libtiff says of a file's tags, or of data that decode whole, refuses nothing: a
// tag it does not know, a JPEG strip that holds more rows than the image, bytes skipped
// between the segments of a JPEG strip.
TEST(TiffReader, WordsOfTagsOrOfDataThatDecodeWholeRefuseNothing)
{
    QTemporaryDir dir;
    const std::string scratch = (dir.path() + "/scratch.tif").toStdString();
    const std::string name = (dir.path() + "/art.tif").toStdString();
    const TTiffLayout jpeg {
        .Width = 256, .Height = 64, .Samples = 3, .Compression = COMPRESSION_JPEG, .Photometric = PHOTOMETRIC_YCBCR
    };
    const TRowBytes colours = [](uint32_t i, uint32_t y, uint16_t) { return uint8_t(i / 3 * 2 + y); };
    std::string error;
    for (const std::vector<uint8_t>& data :
        { FirstRows(scratch, jpeg, 80, colours), SkippedAfterStart(FirstRows(scratch, jpeg, 64, colours)) }) {
        WriteClaim(name, jpeg, data);
        std::optional<TRasterPicture> picture = ReadTiffFile(name, error);
        ASSERT_TRUE(picture) << error;
        EXPECT_EQ(DifferenceFromLibTiff(name, picture->Image), "");
    }

    TIFF* tif = TIFFOpen(name.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    static const TIFFFieldInfo privateTag[] = { { 65000, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0,
        const_cast<char*>("Private") } };
    ASSERT_EQ(TIFFMergeFieldInfo(tif, privateTag, 1), 0);
    const TTiffLayout grey { .Width = 40, .Height = 30 };
    SetLayout(tif, grey);
    TIFFSetField(tif, 65000, uint16_t(7));
    const std::vector<uint8_t> pixels = Junk(size_t(grey.Width) * grey.Height);
    ASSERT_GE(TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(pixels.data()), tmsize_t(pixels.size())), 0);
    TIFFClose(tif);
    const std::optional<TRasterPicture> picture = ReadTiffFile(name, error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(DifferenceFromLibTiff(name, picture->Image), "");
}

// libtiff's reasons are said once and plainly: a row it numbers 4294967295 (its -1)
// before it knows one is not named, nor the file's name a second time.
TEST(TiffReader, ReasonsNameTheFileOnceAndNoRowLibTiffDoesNotKnow)
{
    QTemporaryDir dir;
    const std::string name = (dir.path() + "/art.tif").toStdString();
    for (const uint32_t tile : { 0u, 64u }) {
        SCOPED_TRACE(tile);
        WriteImage(name, { .Width = 64, .Height = 64, .Tile = tile },
            [](uint32_t i, uint32_t y, uint16_t) { return uint8_t(i + y); });
        CutDataShort(name);
        std::string error;
        EXPECT_FALSE(ReadTiffFile(name, error));
        EXPECT_EQ(error.rfind("The TIFF image " + name + " is damaged: ", 0), 0u) << error;
        EXPECT_EQ(error.find("4294967295"), std::string::npos) << error;
        EXPECT_NE(error.find("got 100 bytes, expected"), std::string::npos) << error;
    }
    // A header whose directory lies past the file's end.
    const char header[] = { 'I', 'I', 42, 0, 8, 0, 0, 0 };
    std::ofstream(name, std::ios::binary | std::ios::trunc).write(header, sizeof header);
    std::string error;
    EXPECT_FALSE(ReadTiffFile(name, error));
    EXPECT_EQ(error, "The file " + name + " cannot be read as a TIFF image: Can not read TIFF directory count");
}

// Deflate data that hold more than their strip, as a writer may leave in a last strip
// the rows of a whole one, are read whole, both ways of reading: libtiff's faster
// decoder stops short of a match that runs past a strip's end, saying nothing, and
// leaves the strip's last bytes as the memory held them.
TEST(TiffReader, DeflateDataHoldingMoreThanTheirStripAreReadWhole)
{
    QTemporaryDir dir;
    const std::string scratch = (dir.path() + "/scratch.tif").toStdString();
    const std::string name = (dir.path() + "/art.tif").toStdString();
    auto grey = [](uint32_t Strip) { return uint8_t(0x20 + 0x30 * Strip); };
    // The data of a strip of one grey a row longer than the strip.
    auto longer = [&](uint32_t Rows, uint32_t Strip) {
        return FirstRows(scratch, { .Width = 300, .Compression = COMPRESSION_ADOBE_DEFLATE }, Rows + 1,
            [&](uint32_t, uint32_t, uint16_t) { return grey(Strip); });
    };
    for (const uint32_t rowsPerStrip : { 8u, 40u }) {
        SCOPED_TRACE(rowsPerStrip);
        const TTiffLayout claimed {
            .Width = 300, .Height = 40, .Compression = COMPRESSION_ADOBE_DEFLATE, .RowsPerStrip = rowsPerStrip
        };
        TIFF* tif = TIFFOpen(name.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        SetLayout(tif, claimed);
        for (uint32_t strip = 0; strip < TIFFNumberOfStrips(tif); ++strip) {
            std::vector<uint8_t> data = longer(rowsPerStrip, strip);
            ASSERT_EQ(TIFFWriteRawStrip(tif, strip, data.data(), tmsize_t(data.size())), tmsize_t(data.size()));
        }
        TIFFClose(tif);
        std::string error;
        const std::optional<TRasterPicture> picture = ReadTiffFile(name, error);
        ASSERT_TRUE(picture) << error;
        EXPECT_EQ(FirstDifference(picture->Image, "the strip's grey",
                      [&](uint32_t, uint32_t Y) { return 0xFF000000u | 0x010101u * grey(Y / rowsPerStrip); }),
            "");
    }
}
