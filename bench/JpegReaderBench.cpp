#include "ArtworkBand.h"
#include "CpuTime.h"
#include "JpegCodec.h"
#include "JpegReader.h"
#include "LibJpegDecode.h"

#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Raster artwork in JPEG is read through the JPEG reader, and JPEG data in cmf
// documents and textures decoded from memory, both making the image's memory usable
// as its rows decode and stopping at the first sign of damage. Measured beside
// libjpeg's own decoding of the same file or bytes into memory taken at once; the
// files are written once, when the bench starts them.

namespace {

struct TBenchFile {
    const char* Name;
    int Width;
    int Height;
    bool Progressive;
};

// Label artwork, a page of it (A4 at 600 dpi), and a photo of 12 megapixels.
const TBenchFile Files[] = {
    { "artwork3000x2000", 3000, 2000, false },
    { "artwork3000x2000_progressive", 3000, 2000, true },
    { "artwork_page", 4960, 7016, false },
    { "photo4000x3000", 4000, 3000, false },
};
constexpr int Artwork3000x2000 = 0;
constexpr int Photo4000x3000 = 3;

const std::string& FileOf(int Index)
{
    static QTemporaryDir Dir;
    static std::map<int, std::string> Names;
    std::string& Name = Names[Index];
    if (Name.empty()) {
        const TBenchFile& File = Files[Index];
        Name = Dir.filePath(QString(File.Name) + ".jpg").toStdString();
        const QImage Art = SlabBand(File.Width, File.Height, LabelArtworkTile(1200, 800));
        QImageWriter Writer(QString::fromStdString(Name), "jpeg");
        Writer.setQuality(90);
        Writer.setProgressiveScanWrite(File.Progressive);
        if (!Writer.write(Art.convertToFormat(QImage::Format_RGB32)))
            std::abort();
    }
    return Name;
}

const std::vector<uint8_t>& BytesOf(int Index)
{
    static std::map<int, std::vector<uint8_t>> Bytes;
    std::vector<uint8_t>& Held = Bytes[Index];
    if (Held.empty()) {
        std::FILE* File = std::fopen(FileOf(Index).c_str(), "rb");
        std::fseek(File, 0, SEEK_END);
        Held.resize(size_t(std::ftell(File)));
        std::fseek(File, 0, SEEK_SET);
        if (std::fread(Held.data(), 1, Held.size(), File) != Held.size())
            std::abort();
        std::fclose(File);
    }
    return Held;
}

double OursSeconds(int Index, bool FromMemory)
{
    const std::vector<uint8_t>& Bytes = BytesOf(Index);
    const double Start = CpuSeconds();
    std::string Error;
    const bool Read = FromMemory ? DecodeJpeg(Bytes.data(), Bytes.size(), TBitmap32::MaxPixels) != nullptr
                                 : ReadJpegFile(FileOf(Index), Error).has_value();
    if (!Read)
        std::abort();
    return CpuSeconds() - Start;
}

// libjpeg's decoding of the file or its bytes into memory for all the rows, taken at
// once and not cleared: in its own three bytes a pixel, or in the four of our images.
double LibJpegSeconds(int Index, bool FromMemory, J_COLOR_SPACE Space)
{
    const std::vector<uint8_t>& Bytes = BytesOf(Index);
    const double Start = CpuSeconds();
    std::FILE* File = FromMemory ? nullptr : std::fopen(FileOf(Index).c_str(), "rb");
    LibJpegDecode(File, Bytes, Space);
    if (File != nullptr)
        std::fclose(File);
    return CpuSeconds() - Start;
}

// Counters: ours_ms and libjpeg_ms, the best read of each in the run (the machine may
// be shared), ratio = our best / libjpeg's best, and the file's size; beside them
// libjpeg_4byte_ms and ratio_4byte, libjpeg writing the four bytes a pixel our images
// hold, which is more to write than its own three.
void JpegAgainstLibJpeg(benchmark::State& State, int Index, bool FromMemory)
{
    const std::function<double()> reads[] = {
        [&] { return OursSeconds(Index, FromMemory); },
        [&] { return LibJpegSeconds(Index, FromMemory, JCS_RGB); },
        [&] { return LibJpegSeconds(Index, FromMemory, JCS_EXT_BGRX); },
    };
    double best[std::size(reads)] = { 1e9, 1e9, 1e9 };
    // Each takes its turn to go first, onto the memory the one before has just given back.
    size_t first = 0;
    for (auto _ : State) {
        for (size_t i = 0; i < std::size(reads); ++i) {
            const size_t read = (first + i) % std::size(reads);
            best[read] = std::min(best[read], reads[read]());
        }
        first = (first + 1) % std::size(reads);
    }
    State.counters["file_kB"] = static_cast<double>(BytesOf(Index).size()) / 1e3;
    State.counters["ours_ms"] = best[0] * 1e3;
    State.counters["libjpeg_ms"] = best[1] * 1e3;
    State.counters["ratio"] = best[0] / best[1];
    State.counters["libjpeg_4byte_ms"] = best[2] * 1e3;
    State.counters["ratio_4byte"] = best[0] / best[2];
}

// The reader of JPEG files, and the decoding of JPEG bytes in memory.
void BM_JpegReadAgainstLibJpeg(benchmark::State& State, int Index)
{
    JpegAgainstLibJpeg(State, Index, false);
}

void BM_JpegDecodeAgainstLibJpeg(benchmark::State& State, int Index)
{
    JpegAgainstLibJpeg(State, Index, true);
}

// The most memory a process of its own held at once while it read the files in turn
// with the reader named ("ours" or "libjpeg"), beyond what it held before.
double PeakBytes(const char* Reader, const std::vector<std::string>& Names)
{
    QStringList Arguments { Reader };
    for (const std::string& Name : Names)
        Arguments << QString::fromStdString(Name);
    QProcess Tool;
    Tool.start(LABELCUT_PHOTOS_IN_TURN, Arguments);
    if (!Tool.waitForFinished(-1) || Tool.exitStatus() != QProcess::NormalExit || Tool.exitCode() != 0)
        std::abort();
    return Tool.readAllStandardOutput().trimmed().toDouble();
}

// Photos read in turn, each let go before the next, a large one after a smaller one
// whose pages our reader keeps for the next image. Counters: ours_MB and libjpeg_MB,
// the least peak of each in the run (libjpeg decoding the same files into memory of
// the four bytes a pixel our images hold, freed after each), and ratio = ours /
// libjpeg's.
void BM_JpegPhotosInTurnPeakMemory(benchmark::State& State)
{
    const std::vector<std::string> Names = { FileOf(Artwork3000x2000), FileOf(Photo4000x3000) };
    double Ours = 1e18;
    double LibJpeg = 1e18;
    for (auto _ : State) {
        Ours = std::min(Ours, PeakBytes("ours", Names));
        LibJpeg = std::min(LibJpeg, PeakBytes("libjpeg", Names));
    }
    State.counters["ours_MB"] = Ours / 1e6;
    State.counters["libjpeg_MB"] = LibJpeg / 1e6;
    State.counters["ratio"] = Ours / LibJpeg;
}

// Repeated runs report their best beside the mean.
void Register(const std::string& Name, void (*Bench)(benchmark::State&, int), int Index)
{
    benchmark::RegisterBenchmark((Name + "/" + Files[Index].Name).c_str(), Bench, Index)
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", [](const std::vector<double>& V) { return *std::min_element(V.begin(), V.end()); });
}

const int Registered = [] {
    for (int Index = 0; Index < int(std::size(Files)); ++Index) {
        Register("BM_JpegReadAgainstLibJpeg", BM_JpegReadAgainstLibJpeg, Index);
        Register("BM_JpegDecodeAgainstLibJpeg", BM_JpegDecodeAgainstLibJpeg, Index);
    }
    benchmark::RegisterBenchmark("BM_JpegPhotosInTurnPeakMemory", BM_JpegPhotosInTurnPeakMemory)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    return 0;
}();

} // namespace
