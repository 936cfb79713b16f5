#include "ArtworkBand.h"
#include "TiffWriter_Class.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

// The slab's TIFF file is written row by row from rendered bands; the LZW encoder is
// the hot loop. Measured beside libtiff's LZW writer on the same rows in the same run.

namespace {

// Processor time of the process (user and system), so that other work on a shared
// machine does not enter the figures; the writes' system time counts.
double CpuSeconds()
{
    timespec Now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
    return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
}

// A band of about a million pixels: a 330 mm wide slab at 300 dpi, 256 rows.
constexpr int BandWidth = 3898;
constexpr int BandHeight = 256;

const QImage& Band()
{
    static const QImage Image = SlabBand(BandWidth, BandHeight, LabelArtworkTile(600, 400));
    return Image;
}

double OursSeconds(const std::string& Name, const QImage& Rows, int Repeats)
{
    const double Start = CpuSeconds();
    TTiffWriter32 Writer;
    Writer.Begin(Name, Rows.width(), Rows.height() * Repeats, 300000, 1000, 2, false);
    std::vector<uint8_t> Row(size_t(4) * Rows.width());
    for (int R = 0; R < Repeats; ++R)
        for (int Y = 0; Y < Rows.height(); ++Y) {
            std::memcpy(Row.data(), Rows.constScanLine(Y), Row.size());
            Writer.WriteRow(Row);
        }
    if (!Writer.Finish())
        std::abort();
    return CpuSeconds() - Start;
}

double LibTiffSeconds(const std::string& Name, const QImage& Rows)
{
    const double Start = CpuSeconds();
    TIFF* Tif = TIFFOpen(Name.c_str(), "w");
    TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(Rows.width()));
    TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(Rows.height()));
    TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    const uint16_t Extra[] = { EXTRASAMPLE_UNSPECIFIED };
    TIFFSetField(Tif, TIFFTAG_EXTRASAMPLES, 1, Extra);
    TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(Tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(Tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(Tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, 1);
    std::vector<uint8_t> Row(size_t(4) * Rows.width());
    for (int Y = 0; Y < Rows.height(); ++Y) {
        std::memcpy(Row.data(), Rows.constScanLine(Y), Row.size());
        // Both writers get the same work: the channel exchange is done here, as ours does it.
        for (size_t I = 0; I < Row.size(); I += 4)
            std::swap(Row[I], Row[I + 2]);
        TIFFWriteScanline(Tif, Row.data(), static_cast<uint32_t>(Y), 0);
    }
    TIFFClose(Tif);
    return CpuSeconds() - Start;
}

long PeakResidentKiB()
{
    rusage Usage {};
    getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_maxrss;
}

} // namespace

// Counters: ours_s and libtiff_s per band, speedup = libtiff time / our time.
static void BM_TiffLzwBandAgainstLibTiff(benchmark::State& State)
{
    QTemporaryDir Dir;
    const std::string Ours = Dir.filePath("ours.tif").toStdString();
    const std::string Theirs = Dir.filePath("libtiff.tif").toStdString();
    double OursTotal = 0;
    double TheirsTotal = 0;
    for (auto _ : State) {
        OursTotal += OursSeconds(Ours, Band(), 1);
        TheirsTotal += LibTiffSeconds(Theirs, Band());
    }
    const double N = static_cast<double>(State.iterations());
    State.counters["ours_s"] = OursTotal / N;
    State.counters["libtiff_s"] = TheirsTotal / N;
    State.counters["speedup"] = TheirsTotal / OursTotal;
    State.counters["ours_MB"] = static_cast<double>(QFileInfo(QString::fromStdString(Ours)).size()) / 1e6;
    State.counters["libtiff_MB"] = static_cast<double>(QFileInfo(QString::fromStdString(Theirs)).size()) / 1e6;
}
BENCHMARK(BM_TiffLzwBandAgainstLibTiff)->Unit(benchmark::kMillisecond);

// A slab written band by band. The default is 0.5 m at 300 dpi, so a run stays short;
// LABELCUT_SLAB_MM=6000 writes the full 6 m slab. Counters: the time, the time scaled
// to 6 m, and the process's peak resident memory.
static void BM_TiffSlab(benchmark::State& State)
{
    const char* Env = std::getenv("LABELCUT_SLAB_MM");
    const double LengthMM = Env ? std::atof(Env) : 500.0;
    const int Rows = static_cast<int>(LengthMM / 25.4 * 300);
    const int Bands = std::max(1, Rows / BandHeight);
    QTemporaryDir Dir;
    double Seconds = 0;
    for (auto _ : State)
        Seconds += OursSeconds(Dir.filePath("slab.tif").toStdString(), Band(), Bands);
    Seconds /= static_cast<double>(State.iterations());
    State.counters["slab_mm"] = Bands * BandHeight / 300.0 * 25.4;
    State.counters["seconds"] = Seconds;
    State.counters["seconds_6m"] = Seconds * 6000.0 / (Bands * BandHeight / 300.0 * 25.4);
    State.counters["peak_rss_MB"] = static_cast<double>(PeakResidentKiB()) / 1024.0;
}
BENCHMARK(BM_TiffSlab)->Unit(benchmark::kMillisecond)->Iterations(1);
