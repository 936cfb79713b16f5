/*
 * Tests the PDF renderer (TRenderGraphicPDFObj) and the raster renderer (TRenderGraphicGDIPObj):
 * which files each accepts, page selection, the node list and colour groups of a page, paths in
 * millimetres, rendering, and how damaged or oversized files are refused. Each test makes its own
 * renderer and calls LoadFromFile and then SelectPage before it reads nodes, colours or pixels.
 * Rendered is the one way pixels are produced: it sizes a white bitmap from the page size in
 * millimetres and draws through a pure scale matrix. The helpers in the anonymous namespace write
 * input files into temporary directories: a BMP without resolution, TIFFs through libtiff, and
 * hand-built TIFF directories that claim images far larger than their bytes.
 */
#include "RenderLibClasses.h"

#include "LargestAllocation.h"
#include "MatrixClass.h"
#include "libmupdf.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Resolves a fixture name under the artwork folder of the directory given by LABELCUT_TEST_DATA.
std::string ArtworkFile(const char* Name)
{
    return std::string(LABELCUT_TEST_DATA) + "/artwork/" + Name;
}

// Load and page failures are non-fatal expectations, so the renderer is still returned and the
// test's later checks report the fault; each message names the file.
template <typename T> TRef<T> Loaded(const std::string& FileName, int Page)
{
    TRef<T> renderer = MakeRef<T>();
    EXPECT_TRUE(renderer->LoadFromFile(FileName)) << FileName;
    EXPECT_TRUE(renderer->SelectPage(Page)) << FileName;
    return renderer;
}

// Keeps the order of Nodes, so tests can compare the whole list of texts at once.
std::vector<std::string> ColorTexts(const TRenderGraphicPDFObj& Pdf, const std::vector<const TArtNode*>& Nodes)
{
    std::vector<std::string> texts;
    for (const TArtNode* node : Nodes)
        texts.push_back(Pdf.NodeColorText(node));
    return texts;
}

// Compares a rectangle field by field, each to within 0.01 mm.
void ExpectRect(const TGPRectF& R, float X, float Y, float W, float H)
{
    EXPECT_NEAR(R.X, X, 0.01);
    EXPECT_NEAR(R.Y, Y, 0.01);
    EXPECT_NEAR(R.Width, W, 0.01);
    EXPECT_NEAR(R.Height, H, 0.01);
}

// The page drawn over white at a number of pixels per millimetre.
QImage Rendered(TRenderGraphicObj& Renderer, float PixPerMM)
{
    // Adding 0.5 before truncating rounds to the nearest pixel: a 100 x 50 mm page at 4 pixels per
    // millimetre gives 400 x 200.
    TBitmap32 bitmap(static_cast<int>(Renderer.PageWidth() * PixPerMM + 0.5f),
        static_cast<int>(Renderer.PageHeight() * PixPerMM + 0.5f));
    // Opaque white first, so any pixel the renderer does not touch reads exactly 0xFFFFFFFF.
    bitmap.Clear(0xFFFFFFFFu);
    // Maps millimetres to pixels with no offset, so pixel (x, y) covers millimetres x / PixPerMM
    // to (x + 1) / PixPerMM.
    const TRef<IMatrix> matrix = TMatrixObj::CreateScaleOffset(PixPerMM, PixPerMM, 0, 0);
    Renderer.RenderTo(bitmap, *matrix, true);
    return bitmap.Image();
}

// Channels within one step: the draw device rounds colours its own way.
void ExpectNearColor(QRgb Actual, QRgb Expected)
{
    EXPECT_NEAR(qRed(Actual), qRed(Expected), 1) << std::hex << Actual;
    EXPECT_NEAR(qGreen(Actual), qGreen(Expected), 1) << std::hex << Actual;
    EXPECT_NEAR(qBlue(Actual), qBlue(Expected), 1) << std::hex << Actual;
}

// Uses the pixel's centre in millimetres and a rectangle grown by Margin on every side; a negative
// Margin shrinks it. At 4 pixels per millimetre, pixel 200 has its centre at 50.125 mm, inside
// Left 50 with Margin 0.5 (50.125 > 49.5) and also with Margin -0.5 (50.125 < 50.5 fails, so
// outside the shrunk rectangle).
bool InsideMM(int X, int Y, float PixPerMM, float Left, float Top, float Width, float Height, float Margin)
{
    const float x = (X + 0.5f) / PixPerMM;
    const float y = (Y + 0.5f) / PixPerMM;
    return x > Left - Margin && x < Left + Width + Margin && y > Top - Margin && y < Top + Height + Margin;
}

void WriteBytes(const std::string& FileName, const std::vector<uint8_t>& Bytes)
{
    // Writes the bytes as they are, replacing any earlier file; a write failure is not checked
    // here.
    std::ofstream(FileName, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
}

// Writes the Size lowest bytes of Value, least significant first; Value 0x12345678 with Size 2
// writes 0x78, 0x56. The vector must already reach At + Size.
void PutLE(std::vector<uint8_t>& Bytes, size_t At, uint32_t Value, int Size)
{
    for (int i = 0; i < Size; ++i)
        Bytes[At + i] = static_cast<uint8_t>(Value >> (8 * i));
}

// A 24-bit BMP of one colour whose header records no resolution.
std::vector<uint8_t> BmpWithoutResolution(int Width, int Height, uint8_t Blue, uint8_t Green, uint8_t Red)
{
    // BMP rows are padded to a multiple of four bytes: width 5 gives 15 bytes, padded to 16; width
    // 960 gives 2880, already a multiple.
    const int rowBytes = (Width * 3 + 3) / 4 * 4;
    // 54 bytes of header (the 14-byte file header and the 40-byte info header) before the pixels,
    // all zero so every field not set below stays 0.
    std::vector<uint8_t> bytes(54 + static_cast<size_t>(rowBytes) * Height, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    // Total size at 2, pixel offset 54 at 10, info header size 40 at 14, width and height at 18
    // and 22, one plane at 26 and 24 bits per pixel at 28.
    PutLE(bytes, 2, static_cast<uint32_t>(bytes.size()), 4);
    PutLE(bytes, 10, 54, 4);
    PutLE(bytes, 14, 40, 4);
    PutLE(bytes, 18, Width, 4);
    PutLE(bytes, 22, Height, 4);
    PutLE(bytes, 26, 1, 2);
    PutLE(bytes, 28, 24, 2);
    // Compression 0, image size 0 and both resolutions 0 (bytes 30..45).
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            // Pixels are stored blue, green, red; with one colour everywhere, the bottom-up row
            // order of a positive height does not matter.
            const size_t at = 54 + static_cast<size_t>(y) * rowBytes + x * 3;
            bytes[at] = Blue;
            bytes[at + 1] = Green;
            bytes[at + 2] = Red;
        }
    return bytes;
}

// A TIFF written by libtiff: Width x Height pixels, the left half one colour and the
// right half another (straight ARGB; grey files take the green channel, and alpha
// is written as an unassociated extra sample when there are four samples). A
// resolution unit of 0 writes no resolution at all.
struct TTiffArt {
    // The defaults give an uncompressed RGB file at 300 dpi with a red left half and a blue right
    // half.
    uint16_t Samples = 3;
    uint16_t Compression = COMPRESSION_NONE;
    uint16_t Unit = RESUNIT_INCH;
    float XResolution = 300;
    float YResolution = 300;
    uint32_t Left = 0xFFFF0000u;
    uint32_t Right = 0xFF0000FFu;
};

// One sample takes only green: 0xFF004000 gives { 0x40 }. Four samples append alpha after red,
// green and blue.
std::vector<uint8_t> TiffSamples(uint32_t Color, uint16_t Samples)
{
    if (Samples == 1)
        return { uint8_t(qGreen(Color)) };
    std::vector<uint8_t> samples { uint8_t(qRed(Color)), uint8_t(qGreen(Color)), uint8_t(qBlue(Color)) };
    if (Samples == 4)
        samples.push_back(uint8_t(qAlpha(Color)));
    return samples;
}

void WriteTiff(const std::string& FileName, int Width, int Height, const TTiffArt& Art)
{
    TIFF* tif = TIFFOpen(FileName.c_str(), "w");
    // ASSERT in a void helper only returns from this function on failure; the caller's test goes
    // on.
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(Width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(Height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, Art.Samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, Art.Samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, Art.Compression);
    // 16 rows per strip: 480 rows make 30 strips.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(16));
    // The fourth sample is declared unassociated alpha, so its colours are not premultiplied:
    // 0x800000FF stays samples 0, 0, 255, 128.
    if (Art.Samples == 4) {
        const uint16_t extra[] = { EXTRASAMPLE_UNASSALPHA };
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    // Unit 0 leaves out all three resolution tags; RESUNIT_NONE still writes the unit and both
    // values.
    if (Art.Unit != 0) {
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, Art.Unit);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, Art.XResolution);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, Art.YResolution);
    }
    const std::vector<uint8_t> left = TiffSamples(Art.Left, Art.Samples);
    const std::vector<uint8_t> right = TiffSamples(Art.Right, Art.Samples);
    // One row serves every scanline; columns below Width / 2 take Left, so with 960 pixels columns
    // 0..479 are left and 480..959 right.
    std::vector<uint8_t> row;
    for (int x = 0; x < Width; ++x) {
        const std::vector<uint8_t>& samples = x < Width / 2 ? left : right;
        row.insert(row.end(), samples.begin(), samples.end());
    }
    for (int y = 0; y < Height; ++y)
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), uint32_t(y)), 1);
    TIFFClose(tif);
}

// The first bytes of a little-endian TIFF whose one directory holds the given
// entries (tag, type 3 short or 4 long, one value each) and no pixel data.
std::vector<uint8_t> TiffDirectoryOnly(const std::vector<std::array<uint32_t, 3>>& Entries)
{
    // An 8-byte header, a 2-byte entry count, 12 bytes per entry and a 4-byte next-directory
    // offset left 0 so there is no second directory; nine entries give 8 + 2 + 108 + 4 = 122
    // bytes.
    std::vector<uint8_t> bytes(8 + 2 + Entries.size() * 12 + 4, 0);
    bytes[0] = 'I';
    bytes[1] = 'I';
    // "II" marks little-endian, 42 is the TIFF magic and the first directory starts at byte 8,
    // right after the header.
    PutLE(bytes, 2, 42, 2);
    PutLE(bytes, 4, 8, 4);
    PutLE(bytes, 8, uint32_t(Entries.size()), 2);
    for (size_t i = 0; i < Entries.size(); ++i) {
        const size_t at = 10 + i * 12;
        PutLE(bytes, at, Entries[i][0], 2);
        PutLE(bytes, at + 2, Entries[i][1], 2);
        PutLE(bytes, at + 4, 1, 4);
        // Each entry holds a count of 1 and its value in place, two bytes for type 3 and four for
        // type 4; callers list tags in ascending order, as TIFF directories keep them.
        PutLE(bytes, at + 8, Entries[i][2], Entries[i][1] == 3 ? 2 : 4);
    }
    return bytes;
}

// 204 bytes that claim a 16384 x 16384 grey image in one strip of 82 compressed bytes
// (a directory of nine entries from byte 8, the strip from byte 122): no compression
// read here gets more than a few megabytes out of 82 bytes.
std::vector<uint8_t> TinyFileOfAHugeImage(uint16_t Compression)
{
    // The strip offset of 122 points just past the directory, and the 82-byte count makes the file
    // exactly 204 bytes long.
    std::vector<uint8_t> bytes = TiffDirectoryOnly({ { TIFFTAG_IMAGEWIDTH, 4, 16384 },
        { TIFFTAG_IMAGELENGTH, 4, 16384 }, { TIFFTAG_BITSPERSAMPLE, 3, 8 }, { TIFFTAG_COMPRESSION, 3, Compression },
        { TIFFTAG_PHOTOMETRIC, 3, PHOTOMETRIC_MINISBLACK }, { TIFFTAG_STRIPOFFSETS, 4, 122 },
        { TIFFTAG_SAMPLESPERPIXEL, 3, 1 }, { TIFFTAG_ROWSPERSTRIP, 4, 16384 }, { TIFFTAG_STRIPBYTECOUNTS, 4, 82 } });
    // Guards the layout the strip offset relies on.
    EXPECT_EQ(bytes.size(), 122u);
    // LZW: the clear code and then codes 0; for Deflate no valid stream.
    bytes.push_back(0x80);
    // Pads the strip to its stated 82 bytes, so the file holds every byte it declares and only the
    // decoded size falls short.
    bytes.resize(204, 0);
    return bytes;
}

// Straight colour of a rendered pixel within two steps per channel.
testing::AssertionResult NearPixel(const QImage& Image, int X, int Y, QRgb Expected)
{
    // All four channels, alpha included, within 2; the failure message gives both colours and the
    // position.
    const QRgb pixel = Image.pixel(X, Y);
    for (int shift : { 24, 16, 8, 0 })
        if (std::abs(int((pixel >> shift) & 0xFF) - int((Expected >> shift) & 0xFF)) > 2)
            return testing::AssertionFailure()
                << std::hex << "pixel " << pixel << " expected " << Expected << " at " << std::dec << X << "," << Y;
    return testing::AssertionSuccess();
}

} // namespace

// Only the extension decides, and case does not matter, as the mixed-case names show; an empty
// name is refused by both.
TEST(RenderLibClasses, FileKindsByExtension)
{
    EXPECT_TRUE(TRenderGraphicPDFObj::CanLoadFile("a/label.Pdf"));
    EXPECT_FALSE(TRenderGraphicPDFObj::CanLoadFile(""));
    EXPECT_FALSE(TRenderGraphicPDFObj::CanLoadFile("label.png"));
    for (const char* name : { "x.png", "x.TIF", "x.tiff", "x.bmp", "x.jpg", "x.JPEG" })
        EXPECT_TRUE(TRenderGraphicGDIPObj::CanLoadFile(name)) << name;
    EXPECT_FALSE(TRenderGraphicGDIPObj::CanLoadFile("x.pdf"));
    EXPECT_FALSE(TRenderGraphicGDIPObj::CanLoadFile(""));
}

TEST(RenderLibClasses, NodesInDrawingOrder)
{
    // label.pdf has three pages, and the first is 100 x 50 mm with its corner at the origin.
    const auto pdf = Loaded<TRenderGraphicPDFObj>(ArtworkFile("label.pdf"), 0);
    EXPECT_EQ(pdf->PageCount, 3);
    EXPECT_EQ(pdf->PageIndex, 0);
    EXPECT_NEAR(pdf->PageBounds.MinX, 0, 1e-3);
    EXPECT_NEAR(pdf->PageBounds.MinY, 0, 1e-3);
    EXPECT_NEAR(pdf->PageWidth(), 100, 1e-3);
    EXPECT_NEAR(pdf->PageHeight(), 50, 1e-3);
    // Page 0 draws eight nodes; the clip pair at 2 and 4 encloses one fill, the blue square of the
    // later rendering test.
    const int32_t commands[] = { acFillPath, acFillPath, acClipPath, acFillPath, acPopClip, acStrokePath, acFillPath,
        acFillPath };
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(pdf->GetNode(i), nullptr) << i;
        EXPECT_EQ(pdf->GetNode(i)->Command, commands[i]) << i;
        // IndexOfNode inverts GetNode for every node of the page.
        EXPECT_EQ(pdf->IndexOfNode(pdf->GetNode(i)), i);
    }
    // Indexes past either end give null rather than failing.
    EXPECT_EQ(pdf->GetNode(8), nullptr);
    EXPECT_EQ(pdf->GetNode(-1), nullptr);
    EXPECT_EQ(pdf->IndexOfNode(nullptr), -1);
    // A node that is not in the page's list is not found, just as null is not.
    TArtNode stranger;
    EXPECT_EQ(pdf->IndexOfNode(&stranger), -1);
}

TEST(RenderLibClasses, ColourListsAndTexts)
{
    const auto pdf = Loaded<TRenderGraphicPDFObj>(ArtworkFile("label.pdf"), 0);
    // Four distinct fill colours (the second CMYK fill is the same colour), sorted
    // by colour space in order of first use.
    const std::vector<const TArtNode*> fills = pdf->GetPathColors(afFills);
    const std::vector<std::string> texts = ColorTexts(*pdf, fills);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "CMYK:  0 , 50 , 100 , 0");
    EXPECT_EQ(texts[1], "GrayScale:  25 %");
    EXPECT_EQ(texts[2], "RGB:  0 , 0 , 255");
    // A spot colour whose tint transform is not exponential shows its RGB.
    EXPECT_EQ(texts[3], "Custom:  255 127 127"); // the samples hold 128 / 255
    // The CMYK group's entry is node 0, the first node that drew that colour.
    EXPECT_EQ(pdf->IndexOfNode(fills[0]), 0);

    EXPECT_EQ(
        ColorTexts(*pdf, pdf->GetPathColors(afStrokes)), std::vector<std::string> { "Spot Color:  0 , 100 , 0 , 0" });
    // Four fill colours and one stroke colour.
    EXPECT_EQ(pdf->GetPathColors(afFillsAndStrokes).size(), 5u);
    EXPECT_EQ(ColorTexts(*pdf, pdf->GetPathColors(afClips)), std::vector<std::string> { "Clipping Path" });
    // afEveryNode selects no colour group.
    EXPECT_TRUE(pdf->GetPathColors(afEveryNode).empty());

    // NodeColor32 gives opaque ARGB: CMYK 0, 50, 100, 0 is 0xFFFF8000 and the 25 % grey is 0x40 in
    // each channel.
    EXPECT_EQ(pdf->NodeColor32(fills[0]), 0xFFFF8000u);
    EXPECT_EQ(pdf->NodeColor32(fills[1]), 0xFF404040u);
    // Clips and null both give opaque white, so callers need no null check.
    EXPECT_EQ(pdf->NodeColor32(pdf->GetNode(2)), 0xFFFFFFFFu); // a clip has no colour
    EXPECT_EQ(pdf->NodeColor32(nullptr), 0xFFFFFFFFu);
    // Node 4 ends the clip and draws nothing, so it has "No Color"; null gives an empty text.
    EXPECT_EQ(pdf->NodeColorText(pdf->GetNode(4)), "No Color");
    EXPECT_EQ(pdf->NodeColorText(nullptr), "");
}

TEST(RenderLibClasses, TwoColoursKeepDrawingOrderMoreAreSorted)
{
    const auto pdf = MakeRef<TRenderGraphicPDFObj>();
    ASSERT_TRUE(pdf->LoadFromFile(ArtworkFile("label.pdf")));
    ASSERT_TRUE(pdf->SelectPage(1));
    // Two fills keep drawing order, 75 % before 25 %, while page 2's three greys come back sorted
    // up from 25 %.
    EXPECT_EQ(ColorTexts(*pdf, pdf->GetPathColors(afFills)),
        (std::vector<std::string> { "GrayScale:  75 %", "GrayScale:  25 %" }));
    ASSERT_TRUE(pdf->SelectPage(2));
    EXPECT_EQ(ColorTexts(*pdf, pdf->GetPathColors(afFills)),
        (std::vector<std::string> { "GrayScale:  25 %", "GrayScale:  50 %", "GrayScale:  75 %" }));
}

TEST(RenderLibClasses, PathsOfAColourInMillimetres)
{
    const auto pdf = Loaded<TRenderGraphicPDFObj>(ArtworkFile("label.pdf"), 0);
    const std::vector<const TArtNode*> strokes = pdf->GetPathColors(afStrokes);
    ASSERT_EQ(strokes.size(), 1u);
    // The stroke group has one path, the 90 x 40 mm outline inset 5 mm from each edge of the page.
    const auto outline = pdf->GetColorPaths(afStrokes, strokes[0]);
    ASSERT_EQ(outline.size(), 1u);
    ExpectRect(outline[0]->GetBounds(), 5, 5, 90, 40);
    // The last point type carries the close flag, so the outline is closed.
    EXPECT_EQ(outline[0]->Types().back() & PathPointTypeCloseSubpath, PathPointTypeCloseSubpath);

    const std::vector<const TArtNode*> fills = pdf->GetPathColors(afFills);
    // Two paths, because the second CMYK fill shares the first one's colour and so its group.
    const auto cmyk = pdf->GetColorPaths(afFills, fills[0]);
    ASSERT_EQ(cmyk.size(), 2u);
    ExpectRect(cmyk[0]->GetBounds(), 10, 10, 30, 20);
    ExpectRect(cmyk[1]->GetBounds(), 10, 35, 5, 5);

    // Every clip compares equal; only plain clips give paths.
    const auto clips = pdf->GetColorPaths(afClips, pdf->GetPathColors(afClips)[0]);
    ASSERT_EQ(clips.size(), 1u);
    ExpectRect(clips[0]->GetBounds(), 75, 5, 10, 10);
    // A null colour matches no node and gives no paths.
    EXPECT_TRUE(pdf->GetColorPaths(afFills, nullptr).empty());
}

TEST(RenderLibClasses, HidingAColourRemovesExactlyItsPixels)
{
    const auto pdf = Loaded<TRenderGraphicPDFObj>(ArtworkFile("label.pdf"), 0);
    // 4 pixels per millimetre turns the 100 x 50 mm page into 400 x 200 pixels.
    constexpr float scale = 4;
    const QImage before = Rendered(*pdf, scale);
    ASSERT_EQ(before.size(), QSize(400, 200));
    // CMYK (0, 0.5, 1, 0) is orange inside its rectangle, grey is 25 % inside its own.
    ExpectNearColor(before.pixel(60, 60), 0xFF8000u);
    ExpectNearColor(before.pixel(240, 80), 0x404040u);
    // The clip keeps the blue square inside 75..85 x 5..15 mm.
    EXPECT_EQ(before.pixel(320, 40) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(before.pixel(290, 40) & 0xFFFFFFu, 0xFFFFFFu);

    // Entry 1 of the fill colours is the grey group, drawn by node 1.
    const TArtNode* grey = pdf->GetPathColors(afFills)[1];
    const float greyAlpha = pdf->GetNode(1)->Alpha;
    // Hiding makes the node's Alpha negative; the value it had is restored when the colour is
    // shown again.
    pdf->SetColorVisible(afFills, grey, false);
    EXPECT_LT(pdf->GetNode(1)->Alpha, 0);
    const QImage hidden = Rendered(*pdf, scale);
    // Every pixel is checked: a band 0.5 mm either side of the grey square's edge is skipped for
    // smoothing, inside it must be pure white, and everywhere else must equal the first rendering,
    // so nothing but the grey changed.
    for (int y = 0; y < hidden.height(); ++y)
        for (int x = 0; x < hidden.width(); ++x) {
            if (InsideMM(x, y, scale, 50, 10, 20, 20, 0.5f))
                continue; // the grey square's edge
            const QRgb expected = InsideMM(x, y, scale, 50, 10, 20, 20, -0.5f) ? 0xFFFFFFFFu : before.pixel(x, y);
            ASSERT_EQ(hidden.pixel(x, y), expected) << x << "," << y;
        }

    // afEveryNode with null shows every node again, and the rendering matches the first one
    // exactly.
    pdf->SetColorVisible(afEveryNode, nullptr, true);
    EXPECT_EQ(pdf->GetNode(1)->Alpha, greyAlpha);
    EXPECT_EQ(Rendered(*pdf, scale), before);
}

TEST(RenderLibClasses, RotatedPageWithOffsetBox)
{
    // The turned page is 50 x 100 mm; its PageBounds corner need not be at zero, so the expected
    // rectangle is taken relative to it.
    const auto pdf = Loaded<TRenderGraphicPDFObj>(ArtworkFile("rotated.pdf"), 0);
    EXPECT_NEAR(pdf->PageWidth(), 50, 1e-3);
    EXPECT_NEAR(pdf->PageHeight(), 100, 1e-3);
    const auto fills = pdf->GetPathColors(afFills);
    ASSERT_EQ(fills.size(), 1u);
    const auto paths = pdf->GetColorPaths(afFills, fills[0]);
    ASSERT_EQ(paths.size(), 1u);
    // Turned a quarter turn clockwise: the fill's top left corner moves to
    // (50 - 45, 10) mm of the turned page.
    ExpectRect(paths[0]->GetBounds(), pdf->PageBounds.MinX + 5, pdf->PageBounds.MinY + 10, 10, 20);
    // At 2 pixels per millimetre, pixel (20, 40) has its centre at (10.25, 20.25) mm, inside the
    // fill from 5 to 15 mm across; (40, 40) is at 20.25 mm, right of it.
    const QImage bitmap = Rendered(*pdf, 2);
    EXPECT_EQ(bitmap.pixel(20, 40) & 0xFFFFFFu, 0u);
    EXPECT_EQ(bitmap.pixel(40, 40) & 0xFFFFFFu, 0xFFFFFFu);
}

TEST(RenderLibClasses, SpotColourShowsAtMostEightInks)
{
    const auto pdf = Loaded<TRenderGraphicPDFObj>(ArtworkFile("manyinks.pdf"), 0);
    // All eight ink tints appear in the one text, in order.
    EXPECT_EQ(ColorTexts(*pdf, pdf->GetPathColors(afFills)),
        std::vector<std::string> { "Spot Color:  10 , 20 , 30 , 40 , 50 , 60 , 70 , 80" });
}

TEST(RenderLibClasses, FailuresAreFalseResults)
{
    const auto pdf = MakeRef<TRenderGraphicPDFObj>();
    EXPECT_FALSE(pdf->LoadFromFile(ArtworkFile("missing.pdf")));
    // With nothing loaded there is no page to select.
    EXPECT_FALSE(pdf->SelectPage(0));
    EXPECT_FALSE(pdf->LoadFromFile(ArtworkFile("nopages.pdf")));
    EXPECT_NE(pdf->LastError.find("has no pages"), std::string::npos);
    // Its pages would draw blank without the password.
    EXPECT_FALSE(pdf->LoadFromFile(ArtworkFile("locked.pdf")));
    EXPECT_NE(pdf->LastError.find("protected by a password"), std::string::npos) << pdf->LastError;
    EXPECT_FALSE(pdf->SelectPage(0));

    ASSERT_TRUE(pdf->LoadFromFile(ArtworkFile("label.pdf")));
    ASSERT_TRUE(pdf->SelectPage(0));
    // Page 3 of three fails, and the earlier page is dropped too: no index, no nodes, no colours.
    EXPECT_FALSE(pdf->SelectPage(3));
    EXPECT_EQ(pdf->PageIndex, -1);
    EXPECT_EQ(pdf->GetNode(0), nullptr);
    EXPECT_TRUE(pdf->GetPathColors(afFills).empty());
    TBitmap32 untouched(10, 10);
    untouched.Clear(0xFF123456u);
    // With no page selected, RenderTo leaves the bitmap as it was.
    pdf->RenderTo(untouched, *TMatrixObj::Create(), true);
    EXPECT_EQ(untouched.Pixel(5, 5), 0xFF123456u);
    EXPECT_FALSE(pdf->SelectPage(-1));

    // Damaged files: no crash, and what cannot be read is a false result.
    QTemporaryDir dir;
    const std::string garbage = (dir.path() + "/garbage.pdf").toStdString();
    WriteBytes(garbage, { 'n', 'o', 't', ' ', 'a', ' ', 'p', 'd', 'f' });
    EXPECT_FALSE(pdf->LoadFromFile(garbage));
    EXPECT_NE(pdf->LastError.find("cannot be read as a PDF"), std::string::npos) << pdf->LastError;

    QFile label(QString::fromStdString(ArtworkFile("label.pdf")));
    ASSERT_TRUE(label.open(QIODevice::ReadOnly));
    const QByteArray whole = label.readAll();
    const std::string truncated = (dir.path() + "/truncated.pdf").toStdString();
    // Keeps the file up to 30 bytes past the first CMYK fill operator, so the file ends inside
    // page content; either load result is accepted, and rendering every page that selects must
    // simply not crash.
    const QByteArray head = whole.left(whole.indexOf("0 0.5 1 0 k") + 30);
    WriteBytes(truncated, std::vector<uint8_t>(head.begin(), head.end()));
    if (pdf->LoadFromFile(truncated))
        for (int page = 0; page < pdf->PageCount; ++page)
            if (pdf->SelectPage(page))
                Rendered(*pdf, 1);

    // A page tree that promises more pages than it holds.
    const std::string promised = (dir.path() + "/promised.pdf").toStdString();
    QByteArray lying = whole;
    // The page tree now claims nine pages: PageCount takes the count as written, selecting index 8
    // fails with a one-based "Page 9" message and clears the page, and a real page selects
    // afterwards.
    lying.replace("/Count 3", "/Count 9");
    WriteBytes(promised, std::vector<uint8_t>(lying.begin(), lying.end()));
    ASSERT_TRUE(pdf->LoadFromFile(promised));
    EXPECT_EQ(pdf->PageCount, 9);
    EXPECT_FALSE(pdf->SelectPage(8));
    EXPECT_EQ(pdf->PageIndex, -1);
    EXPECT_NE(pdf->LastError.find("Page 9 of"), std::string::npos) << pdf->LastError;
    EXPECT_TRUE(pdf->SelectPage(2));
}

TEST(RenderLibClasses, RasterWithoutResolutionIs96Dpi)
{
    QTemporaryDir dir;
    const std::string bmp = (dir.path() + "/art.bmp").toStdString();
    // 960 x 480 red pixels at the 96 dpi fallback measure 960 / 96 x 25.4 = 254 mm by 127 mm.
    WriteBytes(bmp, BmpWithoutResolution(960, 480, 0, 0, 255));
    const auto raster = Loaded<TRenderGraphicGDIPObj>(bmp, 0);
    EXPECT_EQ(raster->PageCount, 1);
    EXPECT_FLOAT_EQ(raster->HorizontalDpi, 96);
    EXPECT_NEAR(raster->PageWidth(), 254, 1e-3);
    EXPECT_NEAR(raster->PageHeight(), 127, 1e-3);
    // Unlike the PDF renderer, a failed SelectPage on a raster keeps page 0 selected.
    EXPECT_FALSE(raster->SelectPage(1));
    EXPECT_EQ(raster->PageIndex, 0);

    const QImage bitmap = Rendered(*raster, 1);
    EXPECT_EQ(bitmap.pixel(100, 60), 0xFFFF0000u);
    // At 1 pixel per millimetre the bitmap is 254 x 127, so (253, 126) is its last pixel.
    EXPECT_EQ(bitmap.pixel(253, 126), 0xFFFF0000u);
    EXPECT_FALSE(MakeRef<TRenderGraphicGDIPObj>()->LoadFromFile((dir.path() + "/none.png").toStdString()));
}

TEST(RenderLibClasses, JpegResolutionFromItsHeader)
{
    QTemporaryDir dir;
    const std::string jpg = (dir.path() + "/art.jpg").toStdString();
    QImage source(200, 100, QImage::Format_RGB32);
    source.fill(qRgb(0, 160, 0));
    source.setDotsPerMeterX(7874); // 200 dpi
    source.setDotsPerMeterY(7874);
    ASSERT_TRUE(source.save(QString::fromStdString(jpg), "JPEG", 95));
    const auto raster = Loaded<TRenderGraphicGDIPObj>(jpg, 0);
    EXPECT_NEAR(raster->HorizontalDpi, 200, 0.5);
    // 200 pixels at 200 dpi make one inch; the tolerances cover the dots-per-metre rounding and
    // JPEG loss.
    EXPECT_NEAR(raster->PageWidth(), 25.4, 0.1);
    EXPECT_NEAR(raster->PageHeight(), 12.7, 0.1);
    const QImage bitmap = Rendered(*raster, 4);
    EXPECT_NEAR(qGreen(bitmap.pixel(50, 25)), 160, 4);
    EXPECT_LT(qRed(bitmap.pixel(50, 25)), 8);

    const std::string broken = (dir.path() + "/broken.jpg").toStdString();
    // The file stops inside its first header segment, with no image data.
    WriteBytes(broken, { 0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F' });
    EXPECT_FALSE(MakeRef<TRenderGraphicGDIPObj>()->LoadFromFile(broken));
}

TEST(RenderLibClasses, TiffArtworkWithItsResolutionAndPixels)
{
    // 960 x 480 pixels; drawn over white at one pixel per millimetre, the left and
    // right halves are sampled well inside.
    struct TCase {
        const char* Name;
        TTiffArt Art;
        float Width;
        float Height;
        QRgb LeftOnWhite;
        QRgb RightOnWhite;
    };
    // At 300 dpi, 960 pixels are 3.2 inches or 81.28 mm and 480 are 40.64 mm; without a usable
    // resolution, 96 dpi gives 254 x 127 mm. The grey case's green 0x40 and 0xC0 come out as grey
    // pixels. Half-transparent blue over white gives red and green of 255 x (1 - 128 / 255), about
    // 127, and blue 255.
    const TCase cases[] = {
        { "RGB at 300 dpi", {}, 81.28f, 40.64f, 0xFFFF0000u, 0xFF0000FFu },
        { "RGB, LZW", { .Compression = COMPRESSION_LZW }, 81.28f, 40.64f, 0xFFFF0000u, 0xFF0000FFu },
        { "RGB, Deflate", { .Compression = COMPRESSION_ADOBE_DEFLATE }, 81.28f, 40.64f, 0xFFFF0000u, 0xFF0000FFu },
        { "RGB, PackBits", { .Compression = COMPRESSION_PACKBITS }, 81.28f, 40.64f, 0xFFFF0000u, 0xFF0000FFu },
        { "grey, resolution per centimetre",
            { .Samples = 1,
                .Unit = RESUNIT_CENTIMETER,
                .XResolution = 300 / 2.54f,
                .YResolution = 300 / 2.54f,
                .Left = 0xFF004000u,
                .Right = 0xFF00C000u },
            81.28f, 40.64f, 0xFF404040u, 0xFFC0C0C0u },
        { "unassociated alpha", { .Samples = 4, .Right = 0x800000FFu }, 81.28f, 40.64f, 0xFFFF0000u, 0xFF7F7FFFu },
        { "no resolution", { .Unit = 0 }, 254, 127, 0xFFFF0000u, 0xFF0000FFu },
        { "a resolution without a unit", { .Unit = RESUNIT_NONE }, 254, 127, 0xFFFF0000u, 0xFF0000FFu },
    };
    QTemporaryDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case writes over the same file name.
        const std::string name = (dir.path() + "/art.tif").toStdString();
        WriteTiff(name, 960, 480, c.Art);
        const auto raster = Loaded<TRenderGraphicGDIPObj>(name, 0);
        EXPECT_EQ(raster->PixelWidth, 960);
        EXPECT_EQ(raster->PixelHeight, 480);
        EXPECT_NEAR(raster->PageWidth(), c.Width, 0.01);
        EXPECT_NEAR(raster->PageHeight(), c.Height, 0.01);
        const QImage bitmap = Rendered(*raster, 1);
        const int w = bitmap.width(), h = bitmap.height();
        // Columns 2 and w / 2 - 3 sit in the left half and w / 2 + 2 and w - 3 in the right, at
        // the top, middle and bottom rows, all a few pixels clear of the edges and the midline
        // where the colours blend.
        for (int y : { 2, h / 2, h - 3 }) {
            EXPECT_TRUE(NearPixel(bitmap, 2, y, c.LeftOnWhite));
            EXPECT_TRUE(NearPixel(bitmap, w / 2 - 3, y, c.LeftOnWhite));
            EXPECT_TRUE(NearPixel(bitmap, w / 2 + 2, y, c.RightOnWhite));
            EXPECT_TRUE(NearPixel(bitmap, w - 3, y, c.RightOnWhite));
        }
    }
}

TEST(RenderLibClasses, DamagedOrHugeTiffIsAFalseResult)
{
    QTemporaryDir dir;
    // Each refused file must fail to load with a reason and leave no page to select; the reason is
    // returned so callers can check its words.
    auto refused = [&](const std::string& Name, const std::vector<uint8_t>& Bytes) {
        const std::string name = (dir.path() + "/" + QString::fromStdString(Name)).toStdString();
        WriteBytes(name, Bytes);
        const auto raster = MakeRef<TRenderGraphicGDIPObj>();
        EXPECT_FALSE(raster->LoadFromFile(name)) << Name;
        EXPECT_FALSE(raster->LastError.empty()) << Name;
        EXPECT_FALSE(raster->SelectPage(0)) << Name;
        return raster->LastError;
    };
    refused("text.tif", { 'n', 'o', 't', ' ', 'a', ' ', 't', 'i', 'f', 'f' });

    // 100000 x 100000 grey pixels promised by a directory without pixel data: more
    // than any raster the system holds, refused before anything is allocated.
    const std::string huge = refused("huge.tif",
        TiffDirectoryOnly(
            { { TIFFTAG_IMAGEWIDTH, 4, 100000 }, { TIFFTAG_IMAGELENGTH, 4, 100000 }, { TIFFTAG_BITSPERSAMPLE, 3, 8 },
                { TIFFTAG_COMPRESSION, 3, COMPRESSION_NONE }, { TIFFTAG_PHOTOMETRIC, 3, PHOTOMETRIC_MINISBLACK },
                { TIFFTAG_STRIPOFFSETS, 4, 8 }, { TIFFTAG_SAMPLESPERPIXEL, 3, 1 }, { TIFFTAG_ROWSPERSTRIP, 4, 100000 },
                { TIFFTAG_STRIPBYTECOUNTS, 4, 1 } }));
    EXPECT_NE(huge.find("too large"), std::string::npos) << huge;

    // Too few bytes for the pixels claimed, and a compression whose output is not
    // bounded by its size.
    const struct {
        const char* Name;
        uint16_t Compression;
        const char* Reason;
    } spare[] = {
        { "lzw.tif", COMPRESSION_LZW, "holds too few bytes for the pixels it claims" },
        { "deflate.tif", COMPRESSION_ADOBE_DEFLATE, "holds too few bytes for the pixels it claims" },
        { "packbits.tif", COMPRESSION_PACKBITS, "holds too few bytes for the pixels it claims" },
        { "none.tif", COMPRESSION_NONE, "holds too few bytes for the pixels it claims" },
        { "zstd.tif", COMPRESSION_ZSTD, "is compressed in a way that is not read (compression 50000)" },
    };
    // Each compression gets the same 204-byte file; only the expected reason differs.
    for (const auto& c : spare) {
        const std::string reason = refused(c.Name, TinyFileOfAHugeImage(c.Compression));
        EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
    }

    // A file cut off in its pixel data.
    const std::string whole = (dir.path() + "/whole.tif").toStdString();
    WriteTiff(whole, 64, 64, { .Compression = COMPRESSION_LZW });
    std::ifstream in(whole, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Half an LZW file of 64 x 64 pixels loses part of its strips.
    bytes.resize(bytes.size() / 2);
    refused("cut.tif", bytes);
}

// A file of a few bytes that claims a huge image is refused before the image's memory
// is taken.
TEST(RenderLibClasses, ATinyTiffClaimingAHugeImageTakesNoLargeMemory)
{
    QTemporaryDir dir;
    for (const uint16_t compression : { COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE }) {
        const std::string name = (dir.path() + "/huge.tif").toStdString();
        WriteBytes(name, TinyFileOfAHugeImage(compression));
        const auto raster = MakeRef<TRenderGraphicGDIPObj>();
        // Records the largest single allocation while it lives; builds without a sanitizer cannot
        // watch, and the test is skipped.
        TLargestAllocation largest;
        if (!largest.Watching())
            GTEST_SKIP() << "allocations can be watched only in a sanitizer build";
        EXPECT_FALSE(raster->LoadFromFile(name)) << compression;
        // 4 << 20 is 4194304 bytes, while the claimed 16384 x 16384 grey image would need
        // 268435456.
        EXPECT_LT(largest.Bytes(), 4u << 20) << compression;
    }
}

TEST(RenderLibClasses, EachAxisKeepsTheResolutionItRecords)
{
    // 96 dpi across and 300 dpi down: only a resolution that is almost zero falls
    // back to 96 dpi, so 960 x 480 pixels measure 254 x 40.64 mm.
    QTemporaryDir dir;
    QImage source(960, 480, QImage::Format_RGB32);
    source.fill(qRgb(0, 160, 0));
    // 3780 dots per metre is 96 dpi and 11811 is 300 dpi: 960 pixels across give 254 mm, 480 down
    // give 40.64 mm.
    source.setDotsPerMeterX(3780); // 96 dpi
    source.setDotsPerMeterY(11811); // 300 dpi
    std::vector<std::string> names;
    for (const char* format : { "png", "jpg" }) {
        names.push_back((dir.path() + "/art." + format).toStdString());
        ASSERT_TRUE(source.save(QString::fromStdString(names.back()), format));
    }
    names.push_back((dir.path() + "/art.tif").toStdString());
    // The TIFF writes the same two resolutions per inch.
    WriteTiff(names.back(), 960, 480, { .XResolution = 96, .YResolution = 300 });
    for (const std::string& name : names) {
        const auto raster = Loaded<TRenderGraphicGDIPObj>(name, 0);
        EXPECT_NEAR(raster->PageWidth(), 254, 0.05) << name;
        EXPECT_NEAR(raster->PageHeight(), 40.64, 0.01) << name;
    }
}
