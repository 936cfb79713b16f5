#include "ArtworkBand.h"
#include "CpuTime.h"
#include "TiffReader.h"

#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Raster artwork is read through the TIFF reader, which has libtiff turn the file into
// colours and, for an image far larger than its data (more than 1 KB of pixels for
// each byte stored: the pages and sheets here), decodes the data before the image's
// memory is taken; any other it reads a few rows at a time into its pixels. Measured
// beside libtiff's own colour reading of the same file in the same run; the files are
// written by libtiff once, when the bench starts them.

namespace {

enum TContent {
    // Label artwork: gradients, curves and lines.
    cnArtwork,
    // A white page.
    cnWhite,
    // Lines of text on white, a page of them.
    cnText,
    // A sheet for labels: white, with a frame, crop marks and a word.
    cnSheet,
    // The mask of such a sheet: black, the marks and the word white.
    cnSheetMask,
};

struct TBenchFile {
    const char* Name;
    TContent Content;
    int Width;
    int Height;
    uint16_t Samples; // 1 for bilevel or grey, 3 for RGB
    uint16_t Bits;
    uint16_t Compression;
    uint16_t Predictor;
    uint32_t RowsPerStrip; // 0: one strip
    uint32_t Tile; // 0: strips
};

// An A4 page at 600 dpi.
constexpr int PageWidth = 4960;
constexpr int PageHeight = 7016;

const TBenchFile Files[] = {
    { "rgb_lzw_predictor_strips64", cnArtwork, 3000, 2000, 3, 8, COMPRESSION_LZW, PREDICTOR_HORIZONTAL, 64, 0 },
    { "rgb_jpeg_strips64", cnArtwork, 3000, 2000, 3, 8, COMPRESSION_JPEG, PREDICTOR_NONE, 64, 0 },
    { "rgb_lzw_one_strip", cnArtwork, 3000, 2000, 3, 8, COMPRESSION_LZW, PREDICTOR_NONE, 0, 0 },
    { "artwork_page_g4_strips64", cnArtwork, PageWidth, PageHeight, 1, 1, COMPRESSION_CCITTFAX4, PREDICTOR_NONE, 64,
        0 },
    { "white_page_g4", cnWhite, PageWidth, PageHeight, 1, 1, COMPRESSION_CCITTFAX4, PREDICTOR_NONE, 0, 0 },
    { "text_page_g4", cnText, PageWidth, PageHeight, 1, 1, COMPRESSION_CCITTFAX4, PREDICTOR_NONE, 0, 0 },
    { "sheet8000_rgb_lzw", cnSheet, 8000, 8000, 3, 8, COMPRESSION_LZW, PREDICTOR_NONE, 0, 0 },
    { "sheet8000_rgb_deflate", cnSheet, 8000, 8000, 3, 8, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE, 0, 0 },
    { "sheet8000_rgb_deflate_predictor_strips2000", cnSheet, 8000, 8000, 3, 8, COMPRESSION_ADOBE_DEFLATE,
        PREDICTOR_HORIZONTAL, 2000, 0 },
    { "mask8000_rgb_deflate_tiles512", cnSheetMask, 8000, 8000, 3, 8, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE, 0,
        512 },
    { "mask8000_rgb_deflate_predictor_tiles512", cnSheetMask, 8000, 8000, 3, 8, COMPRESSION_ADOBE_DEFLATE,
        PREDICTOR_HORIZONTAL, 0, 512 },
    { "sheet8000_grey_deflate_tiles1024", cnSheet, 8000, 8000, 1, 8, COMPRESSION_ADOBE_DEFLATE, PREDICTOR_NONE, 0,
        1024 },
};

// Lines of words in the place of text, of glyphs 5 x 7 cells of 12 pixels (about
// 12 points at 600 dpi), each cell black or white as a fixed sequence gives them.
void DrawTextLines(QPainter& P, const QRect& Area, int Lines)
{
    constexpr int Cell = 12, GlyphWidth = 6 * Cell, LineHeight = 12 * Cell;
    uint32_t Random = 12345;
    auto next = [&Random] { return Random = Random * 1103515245u + 12345u; };
    for (int Line = 0; Line < Lines && (Line + 1) * LineHeight <= Area.height(); ++Line) {
        const int Y = Area.top() + Line * LineHeight;
        for (int X = Area.left(); X + GlyphWidth <= Area.right();) {
            const int Letters = 3 + int(next() >> 16) % 7;
            for (int L = 0; L < Letters && X + GlyphWidth <= Area.right(); ++L, X += GlyphWidth)
                for (int Cy = 0; Cy < 7; ++Cy)
                    for (int Cx = 0; Cx < 5; ++Cx)
                        if ((next() >> 16) % 3 == 0)
                            P.fillRect(X + Cx * Cell, Y + Cy * Cell, Cell, Cell, Qt::black);
            X += GlyphWidth;
        }
    }
}

QImage Picture(TContent Content, int Width, int Height)
{
    if (Content == cnArtwork)
        return LabelArtworkTile(Width, Height);
    QImage Image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::white);
    QPainter P(&Image);
    if (Content == cnText)
        DrawTextLines(P, QRect(400, 400, Width - 800, Height - 800), 40);
    if (Content == cnSheet || Content == cnSheetMask) {
        P.setPen(QPen(Qt::black, 4));
        P.drawRect(QRect(200, 200, Width - 400, Height - 400));
        for (int Corner = 0; Corner < 4; ++Corner) {
            const int X = Corner % 2 ? Width - 100 : 100, Y = Corner / 2 ? Height - 100 : 100;
            P.drawLine(X - 60, Y, X + 60, Y);
            P.drawLine(X, Y - 60, X, Y + 60);
        }
        DrawTextLines(P, QRect(400, 300, 800, 150), 1);
    }
    P.end();
    if (Content == cnSheetMask)
        Image.invertPixels();
    return Image;
}

// The picture's row as the file's samples: bilevel black where it is dark, grey, or RGB.
void RowSamples(const QImage& Art, int Y, const TBenchFile& File, std::vector<uint8_t>& Row)
{
    const auto* Line = reinterpret_cast<const QRgb*>(Art.constScanLine(Y));
    std::fill(Row.begin(), Row.end(), 0);
    for (int X = 0; X < Art.width(); ++X)
        if (File.Bits == 1) {
            if (qGray(Line[X]) < 128)
                Row[X / 8] |= uint8_t(0x80 >> (X % 8));
        } else if (File.Samples == 1) {
            Row[X] = uint8_t(qGray(Line[X]));
        } else {
            Row[3 * X] = uint8_t(qRed(Line[X]));
            Row[3 * X + 1] = uint8_t(qGreen(Line[X]));
            Row[3 * X + 2] = uint8_t(qBlue(Line[X]));
        }
}

void SetFields(TIFF* Tif, const TBenchFile& File)
{
    TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(File.Width));
    TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(File.Height));
    TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, File.Bits);
    TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, File.Samples);
    TIFFSetField(Tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(Tif, TIFFTAG_COMPRESSION, File.Compression);
    if (File.Predictor != PREDICTOR_NONE)
        TIFFSetField(Tif, TIFFTAG_PREDICTOR, File.Predictor);
    if (File.Tile != 0) {
        TIFFSetField(Tif, TIFFTAG_TILEWIDTH, File.Tile);
        TIFFSetField(Tif, TIFFTAG_TILELENGTH, File.Tile);
    } else {
        TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, File.RowsPerStrip != 0 ? File.RowsPerStrip : uint32_t(File.Height));
    }
    if (File.Bits == 1)
        TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    else if (File.Samples == 1)
        TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    else if (File.Compression == COMPRESSION_JPEG) {
        TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(Tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    } else
        TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
}

void WriteFile(const std::string& FileName, const TBenchFile& File)
{
    const QImage Art = Picture(File.Content, File.Width, File.Height);
    TIFF* Tif = TIFFOpen(FileName.c_str(), "w");
    SetFields(Tif, File);
    std::vector<uint8_t> Row(static_cast<size_t>(TIFFScanlineSize(Tif)));
    if (File.Tile == 0) {
        for (int Y = 0; Y < File.Height; ++Y) {
            RowSamples(Art, Y, File, Row);
            TIFFWriteScanline(Tif, Row.data(), static_cast<uint32_t>(Y), 0);
        }
    } else {
        // A band of tile rows at a time, cut into tiles.
        const size_t RowBytes = Row.size(), TileRowBytes = static_cast<size_t>(TIFFTileRowSize(Tif));
        std::vector<uint8_t> Band(RowBytes * File.Tile), Tile(static_cast<size_t>(TIFFTileSize(Tif)));
        for (uint32_t Y0 = 0; Y0 < uint32_t(File.Height); Y0 += File.Tile) {
            for (uint32_t Y = 0; Y < File.Tile; ++Y) {
                RowSamples(Art, int(std::min(Y0 + Y, uint32_t(File.Height) - 1)), File, Row);
                std::copy(Row.begin(), Row.end(), Band.begin() + std::ptrdiff_t(Y * RowBytes));
            }
            for (size_t X0 = 0; X0 < RowBytes; X0 += TileRowBytes) {
                std::fill(Tile.begin(), Tile.end(), 0);
                const size_t Bytes = std::min(TileRowBytes, RowBytes - X0);
                for (uint32_t Y = 0; Y < File.Tile; ++Y)
                    std::copy_n(Band.begin() + std::ptrdiff_t(Y * RowBytes + X0), Bytes,
                        Tile.begin() + std::ptrdiff_t(Y * TileRowBytes));
                TIFFWriteTile(Tif, Tile.data(), uint32_t(X0 / (TileRowBytes / File.Tile)), Y0, 0, 0);
            }
        }
    }
    TIFFClose(Tif);
}

// Each file is written once, on its first use, into one folder for the whole run.
const std::string& FileOf(int Index)
{
    static QTemporaryDir Dir;
    static std::map<int, std::string> Names;
    std::string& Name = Names[Index];
    if (Name.empty()) {
        Name = Dir.filePath(QString(Files[Index].Name) + ".tif").toStdString();
        WriteFile(Name, Files[Index]);
    }
    return Name;
}

double OursSeconds(const std::string& FileName)
{
    const double Start = CpuSeconds();
    std::string Error;
    if (!ReadTiffFile(FileName, Error))
        std::abort();
    return CpuSeconds() - Start;
}

// libtiff's colour reading into memory taken as the reader takes it, not cleared first.
double LibTiffSeconds(const std::string& FileName)
{
    const double Start = CpuSeconds();
    TIFF* Tif = TIFFOpen(FileName.c_str(), "rm");
    uint32_t Width = 0, Height = 0;
    TIFFGetField(Tif, TIFFTAG_IMAGEWIDTH, &Width);
    TIFFGetField(Tif, TIFFTAG_IMAGELENGTH, &Height);
    const auto Pixels = std::make_unique_for_overwrite<uint32_t[]>(size_t(Width) * Height);
    if (!TIFFReadRGBAImageOriented(Tif, Width, Height, Pixels.get(), ORIENTATION_TOPLEFT, 1))
        std::abort();
    TIFFClose(Tif);
    return CpuSeconds() - Start;
}

// Counters: ours_ms and libtiff_ms, the best read of each in the run (the machine may
// be shared), ratio = our best / libtiff's best, the file's size and the bytes of
// 32-bit pixels for each byte of it (above 1024 the reader decodes the data before
// taking the image's memory).
void BM_TiffReadAgainstLibTiff(benchmark::State& State, int Index)
{
    const std::string& Name = FileOf(Index);
    double OursBest = 1e9;
    double TheirsBest = 1e9;
    // Each takes its turn to go first, onto the memory the other has just given back.
    bool OursFirst = true;
    for (auto _ : State) {
        if (!OursFirst)
            TheirsBest = std::min(TheirsBest, LibTiffSeconds(Name));
        OursBest = std::min(OursBest, OursSeconds(Name));
        if (OursFirst)
            TheirsBest = std::min(TheirsBest, LibTiffSeconds(Name));
        OursFirst = !OursFirst;
    }
    const double FileBytes = static_cast<double>(QFileInfo(QString::fromStdString(Name)).size());
    State.counters["ours_ms"] = OursBest * 1e3;
    State.counters["libtiff_ms"] = TheirsBest * 1e3;
    State.counters["ratio"] = OursBest / TheirsBest;
    State.counters["file_kB"] = FileBytes / 1e3;
    State.counters["pixel_bytes_per_byte"] = 4.0 * Files[Index].Width * Files[Index].Height / FileBytes;
}

// Repeated runs report their best beside the mean.
const int Registered = [] {
    for (int Index = 0; Index < int(std::size(Files)); ++Index)
        benchmark::RegisterBenchmark(
            (std::string("BM_TiffReadAgainstLibTiff/") + Files[Index].Name).c_str(), BM_TiffReadAgainstLibTiff, Index)
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics(
                "min", [](const std::vector<double>& V) { return *std::min_element(V.begin(), V.end()); });
    return 0;
}();

} // namespace
