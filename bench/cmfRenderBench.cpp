/*
 * Benchmarks rendering a label document into a 2,000 x 2,000 bitmap, and writing and reading a
 * much larger document in memory. LabelDocument puts a clipped image group, a shape with a
 * gradient rectangle and fill frame, and fifty small shapes under one root; LargeDocument adds
 * 5,000 rings to that label. Each benchmark builds its document before the timed loop, so only
 * rendering, writing or reading is measured, and rates are reported against wall time.
 */
#include "ArtworkBand.h"
#include "ByteStream.h"
#include "GPPath.h"
#include "cmfRender.h"
#include "cmf_utils.h"
#include "kxGradServerClass.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// A label as the slab previews draw it: a clipped artwork image, a gradient and
// fifty shapes, rendered into a 2,000 x 2,000 bitmap; and a cmf file of about
// 20 MB written and read in memory.

namespace {

constexpr float LabelMm = 100.0f;
constexpr int Pixels = 2000;

std::unique_ptr<TGeoCurve> CurveOf(const TGPPath& Path)
{
    auto curve = std::make_unique<TGeoCurve>();
    curve->BeginPath(0.05f);
    curve->AddGPPath(Path);
    curve->EndPath();
    return curve;
}

std::unique_ptr<TGeoCurve> Ellipse(float X, float Y, float W, float H)
{
    TGPPath path;
    path.AddEllipse({ X, Y, W, H });
    return CurveOf(path);
}

// A closed wavy ring of Count points round (X, Y).
std::unique_ptr<TGeoCurve> Ring(float X, float Y, float Radius, int Count)
{
    auto curve = std::make_unique<TGeoCurve>();
    curve->BeginPath(0.05f);
    for (int i = 0; i < Count; ++i) {
        const double a = 2 * M_PI * i / Count;
        // The radius swings 10% either way with seven lobes round the ring: a Radius of 2.5 gives
        // points between 2.25 and 2.75 from the centre.
        const double r = Radius * (1.0 + 0.1 * std::sin(7 * a));
        curve->AddPoint({ float(X + r * std::cos(a)), float(Y + r * std::sin(a)) });
    }
    curve->EndContour(true);
    curve->EndPath();
    return curve;
}

TRef<TcmfGeo> Shape(std::unique_ptr<TGeoCurve> Curve, uint32_t Fill)
{
    auto shape = MakeRef<TcmfGeo>();
    shape->SetMainCurve(std::move(Curve));
    shape->GetCommonBlock().FillValue = Fill;
    return shape;
}

TRef<TcmfFile> LabelDocument()
{
    auto document = MakeRef<TcmfFile>();
    auto root = MakeRef<TcmfGroup>();
    document->SetRoot(root);

    auto clipped = MakeRef<TcmfGroup>();
    clipped->ClipMode = 1;
    clipped->AddChild(Shape(Ellipse(5, 5, 90, 60), ClipFillValue));
    auto image = MakeRef<TcmfImage>();
    image->Placement = { { 0, 0 }, { LabelMm, 0 }, { 0, 70 } };
    // The 1400 x 980 bitmap has the same 10:7 proportions as the 100 x 70 placement.
    image->SetBitmap(std::make_unique<TBitmap32>(TBitmap32::FromImage(LabelArtworkTile(1400, 980))));
    image->SetClipCurve(Ellipse(2, 2, 96, 66));
    clipped->AddChild(image);
    root->AddChild(clipped);

    auto range = MakeRef<TGradRange>();
    range->Stops = { { 0xFFFFD040u, 0.0f }, { 0xFF2060C0u, 0.6f }, { 0xFF102040u, 1.0f } };
    document->GradientList().push_back(new TStoredGradient(range.Detach()));
    auto sky = Shape(Ellipse(10, 70, 80, 25), 0x40000000u);
    TcmfCommonBlock& common = sky->GetCommonBlock();
    common.GradientRect = MakeBounds2D(10, 70, 90, 95);
    common.FillFrame = { { 0, 0 }, { 1, 0 }, { 0, 1 } };
    common.FillTransform = IdentityAffine2D;
    root->AddChild(sky);

    for (int i = 0; i < 50; ++i) {
        // Ten shapes per row 9 units apart, five rows 5.5 apart: shape 13 sits at (32, 77.5).
        const float x = 5.0f + float(i % 10) * 9.0f;
        const float y = 72.0f + float(i / 10) * 5.5f;
        // The top byte is fixed at 0x10 and the low 24 bits vary with i: shape 1 gets 0x103A5F17.
        const uint32_t fill = 0x10000000u | ((uint32_t(i) * 0x3A5F17u) & 0xFFFFFFu);
        // Even shapes are ellipses, odd ones 60-point rings centred near the middle of the
        // ellipse's box.
        auto shape = Shape(i % 2 == 0 ? Ellipse(x, y, 7, 4.5f) : Ring(x + 3.5f, y + 2.2f, 2.5f, 60), fill);
        // Transparency cycles through 0, 60 and 120.
        shape->GetCommonBlock().Transparency = (i % 3) * 60;
        root->AddChild(shape);
    }
    return document;
}

void BM_RenderLabel(benchmark::State& State)
{
    TRef<TcmfFile> document = LabelDocument();
    // 2000 / 100 gives 20 pixels per unit, so the 100-unit label fills the bitmap.
    const TRef<IMatrix> matrix = TMatrixObj::CreateScaleOffset(Pixels / LabelMm, Pixels / LabelMm, 0, 0);
    TBitmap32 bitmap(Pixels, Pixels);
    for (auto _ : State) {
        // Clearing each iteration gives every render the same white starting bitmap.
        bitmap.Clear(0xFFFFFFFFu);
        RenderCmfToBitmap(document.get(), bitmap, *matrix);
        benchmark::DoNotOptimize(bitmap.Bits());
    }
    State.counters["pixels/s"] =
        benchmark::Counter(double(Pixels) * Pixels * double(State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderLabel)->Unit(benchmark::kMillisecond)->UseRealTime();

// About 20 MB: 5,000 shapes of 340 points each and the label's own nodes.
TRef<TcmfFile> LargeDocument()
{
    TRef<TcmfFile> document = LabelDocument();
    // 100 columns by 50 rows one unit apart, with radius 20, so the rings overlap heavily.
    for (int i = 0; i < 5000; ++i)
        document->Root()->AddChild(Shape(Ring(float(i % 100), float(i / 100), 20.0f, 340), 0x10204080u));
    return document;
}

std::vector<uint8_t> Written(const TcmfFile& Document)
{
    plat::TMemoryStream stream;
    TcmfWriter writer;
    writer.WriteDocument(&Document, stream);
    return stream.Data();
}

// The stream keeps its memory from one write to the next, so that the figure is
// the writer's and not the cost of the system handing out fresh pages.
void BM_WriteCmf(benchmark::State& State)
{
    TRef<TcmfFile> document = LargeDocument();
    plat::TMemoryStream stream;
    // This untimed write grows the stream to the document's full size before the loop.
    TcmfWriter().WriteDocument(document.get(), stream);
    size_t bytes = 0;
    for (auto _ : State) {
        stream.SetSize(0);
        TcmfWriter writer;
        writer.WriteDocument(document.get(), stream);
        // The document does not change, so the last iteration's size stands for every write.
        bytes = size_t(stream.Size());
    }
    State.counters["MB"] = double(bytes) / 1e6;
    State.counters["MB/s"] =
        benchmark::Counter(double(bytes) * double(State.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteCmf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadCmf(benchmark::State& State)
{
    const std::vector<uint8_t> bytes = Written(*LargeDocument());
    plat::TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), bytes.size());
    for (auto _ : State) {
        // Without rewinding, every read after the first would start at the stream's end.
        stream.SetPosition(0);
        TcmfWriter reader;
        benchmark::DoNotOptimize(reader.ReadDocument(stream));
    }
    State.counters["MB"] = double(bytes.size()) / 1e6;
    State.counters["MB/s"] =
        benchmark::Counter(double(bytes.size()) * double(State.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadCmf)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
