#include "ArtworkBand.h"
#include "CpuTime.h"
#include "PdfOut.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <ctime>
#include <string>
#include <vector>

// A slab PDF with twenty placed jobs: twenty artwork images and the page's drawing.
// Writing it should cost little more than the Flate compression of its streams, so it
// is measured beside zlib deflating the same bytes at the same level in the same run.

namespace {

constexpr int Jobs = 20;

const std::vector<TBitmap32>& JobArtwork()
{
    static const std::vector<TBitmap32> Images = [] {
        std::vector<TBitmap32> List;
        for (int I = 0; I < Jobs; ++I)
            List.push_back(TBitmap32::FromImage(
                LabelArtworkTile(560 + 8 * I, 380 + 4 * I).convertToFormat(QImage::Format_ARGB32)));
        return List;
    }();
    return Images;
}

void DrawJob(TPdfCanvas& C, int Index, const std::string& Name)
{
    const double X = 20 + (Index % 4) * 140;
    const double Y = 20 + (Index / 4) * 160;
    C.GSave();
    C.ConcatMatrix(130, 0, 0, 90, X, Y);
    C.DoXObject(Name);
    C.GRestore();
    // The label's outline as curves, as the converter writes the artwork's vectors.
    C.SetRGBStrokeColor(0x202020);
    C.SetLineWidth(0.5);
    C.MoveTo(X + 5, Y);
    for (int K = 0; K < 40; ++K)
        C.CurveTo(X + K * 3.1, Y + 1.3, X + K * 3.2, Y + 88.7, X + K * 3.3 + 0.5, Y + 90);
    C.ClosePath();
    C.Stroke();
}

double WriteSlabPdf(plat::TMemoryStream& Out)
{
    const double Start = CpuSeconds();
    TPdfDocument Doc;
    Doc.SetDefaultPageSize(5);
    TPdfPage& Page = Doc.AddPage();
    Page.SetPageWidth(600);
    Page.SetPageHeight(850);
    for (int I = 0; I < Jobs; ++I) {
        const std::string Name = "Im" + std::to_string(I);
        TPdfImage& Image = TPdfImage::CreateFromBitmap(Doc, 0, JobArtwork()[static_cast<size_t>(I)]);
        Doc.RegisterXObject(&Image, Name);
        Doc.Canvas().UseXObject(Name);
        DrawJob(Doc.Canvas(), I, Name);
    }
    Out.Clear();
    Doc.SaveToStream(Out);
    return CpuSeconds() - Start;
}

// The streams of the same document, as raw bytes: the images' RGB data and the page's
// content, written once.
std::vector<std::vector<uint8_t>> StreamBytes()
{
    std::vector<std::vector<uint8_t>> Streams;
    for (const TBitmap32& Bitmap : JobArtwork()) {
        const QImage& Image = Bitmap.Image();
        std::vector<uint8_t> Rgb;
        Rgb.reserve(size_t(3) * Image.width() * Image.height());
        for (int Y = 0; Y < Image.height(); ++Y) {
            const auto* Line = reinterpret_cast<const uint32_t*>(Image.constScanLine(Y));
            for (int X = 0; X < Image.width(); ++X)
                Rgb.insert(Rgb.end(), { uint8_t(Line[X] >> 16), uint8_t(Line[X] >> 8), uint8_t(Line[X]) });
        }
        Streams.push_back(std::move(Rgb));
    }
    TPdfDocument Doc;
    Doc.Compression = false;
    Doc.AddPage();
    for (int I = 0; I < Jobs; ++I)
        DrawJob(Doc.Canvas(), I, "Im" + std::to_string(I));
    plat::TMemoryStream Page;
    Doc.SaveToStream(Page);
    const std::string File(Page.Data().begin(), Page.Data().end());
    const size_t Start = File.find("\nstream\n", File.find("5 0 obj")) + 8;
    const size_t End = File.find("\nendstream", Start);
    Streams.emplace_back(File.begin() + static_cast<ptrdiff_t>(Start), File.begin() + static_cast<ptrdiff_t>(End));
    return Streams;
}

double DeflateSeconds(const std::vector<std::vector<uint8_t>>& Streams)
{
    const double Start = CpuSeconds();
    for (const auto& S : Streams) {
        uLongf Size = compressBound(static_cast<uLong>(S.size()));
        std::vector<uint8_t> Out(Size);
        compress2(Out.data(), &Size, S.data(), static_cast<uLong>(S.size()), 7);
        benchmark::DoNotOptimize(Out.data());
    }
    return CpuSeconds() - Start;
}

} // namespace

// Counters: pdf_s and zlib_s per document, ratio = pdf_s / zlib_s (aim: at most 1.2).
static void BM_SlabPdfAgainstZlib(benchmark::State& State)
{
    const auto Streams = StreamBytes();
    plat::TMemoryStream Out;
    double Pdf = 0;
    double Zlib = 0;
    for (auto _ : State) {
        Pdf += WriteSlabPdf(Out);
        Zlib += DeflateSeconds(Streams);
    }
    const double N = static_cast<double>(State.iterations());
    State.counters["pdf_s"] = Pdf / N;
    State.counters["zlib_s"] = Zlib / N;
    State.counters["ratio"] = Pdf / Zlib;
    State.counters["file_MB"] = static_cast<double>(Out.Size()) / 1e6;
}
BENCHMARK(BM_SlabPdfAgainstZlib)->Unit(benchmark::kMillisecond);
