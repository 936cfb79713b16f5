#include "ArtworkBand.h"
#include "TiffReader.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

// Raster artwork is read through the TIFF reader, which has libtiff turn the file into
// colours and, for an image far larger than its data (the bilevel page here), first
// decodes the data once to see that it decodes. Measured beside libtiff's own colour
// reading of the same file in the same run.

namespace {

double CpuSeconds()
{
    timespec Now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
    return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
}

enum TArtKind { akRgbLzw, akRgbJpeg, akBilevelG4 };

// Label artwork of 3000 x 2000 pixels in 8-bit RGB, in strips of 64 rows; or, for
// the bilevel kind, an A4 page at 600 dpi of artwork thresholded to black and white.
void WriteArtwork(const std::string& FileName, TArtKind Kind)
{
    const bool Bilevel = Kind == akBilevelG4;
    const QImage Art = Bilevel ? LabelArtworkTile(4960, 7016) : LabelArtworkTile(3000, 2000);
    TIFF* Tif = TIFFOpen(FileName.c_str(), "w");
    TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(Art.width()));
    TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(Art.height()));
    TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, Bilevel ? 1 : 8);
    TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, Bilevel ? 1 : 3);
    TIFFSetField(Tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, 64);
    if (Kind == akRgbLzw) {
        TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(Tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(Tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    } else if (Kind == akRgbJpeg) {
        TIFFSetField(Tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(Tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    } else {
        TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(Tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    }
    std::vector<uint8_t> Row(static_cast<size_t>(TIFFScanlineSize(Tif)));
    for (int Y = 0; Y < Art.height(); ++Y) {
        const auto* Line = reinterpret_cast<const QRgb*>(Art.constScanLine(Y));
        std::fill(Row.begin(), Row.end(), 0);
        for (int X = 0; X < Art.width(); ++X)
            if (Bilevel) {
                if (qGray(Line[X]) < 128)
                    Row[X / 8] |= uint8_t(0x80 >> (X % 8));
            } else {
                Row[3 * X] = uint8_t(qRed(Line[X]));
                Row[3 * X + 1] = uint8_t(qGreen(Line[X]));
                Row[3 * X + 2] = uint8_t(qBlue(Line[X]));
            }
        TIFFWriteScanline(Tif, Row.data(), static_cast<uint32_t>(Y), 0);
    }
    TIFFClose(Tif);
}

double OursSeconds(const std::string& FileName)
{
    const double Start = CpuSeconds();
    std::string Error;
    if (!ReadTiffFile(FileName, Error))
        std::abort();
    return CpuSeconds() - Start;
}

double LibTiffSeconds(const std::string& FileName)
{
    const double Start = CpuSeconds();
    TIFF* Tif = TIFFOpen(FileName.c_str(), "rm");
    uint32_t Width = 0, Height = 0;
    TIFFGetField(Tif, TIFFTAG_IMAGEWIDTH, &Width);
    TIFFGetField(Tif, TIFFTAG_IMAGELENGTH, &Height);
    std::vector<uint32_t> Pixels(size_t(Width) * Height);
    if (!TIFFReadRGBAImageOriented(Tif, Width, Height, Pixels.data(), ORIENTATION_TOPLEFT, 1))
        std::abort();
    TIFFClose(Tif);
    return CpuSeconds() - Start;
}

} // namespace

// Counters: ours_s and libtiff_s per file, slowdown = our time / libtiff's time, and
// the file's size.
static void BM_TiffReadAgainstLibTiff(benchmark::State& State)
{
    QTemporaryDir Dir;
    const std::string Name = Dir.filePath("art.tif").toStdString();
    WriteArtwork(Name, static_cast<TArtKind>(State.range(0)));
    double OursTotal = 0;
    double TheirsTotal = 0;
    for (auto _ : State) {
        OursTotal += OursSeconds(Name);
        TheirsTotal += LibTiffSeconds(Name);
    }
    const double N = static_cast<double>(State.iterations());
    State.counters["ours_s"] = OursTotal / N;
    State.counters["libtiff_s"] = TheirsTotal / N;
    State.counters["slowdown"] = OursTotal / TheirsTotal;
    State.counters["file_kB"] = static_cast<double>(QFileInfo(QString::fromStdString(Name)).size()) / 1e3;
}
BENCHMARK(BM_TiffReadAgainstLibTiff)
    ->Arg(akRgbLzw)
    ->Arg(akRgbJpeg)
    ->Arg(akBilevelG4)
    ->ArgName("kind")
    ->Unit(benchmark::kMillisecond);
