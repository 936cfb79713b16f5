/*
 * Builds one label of 40 closed curves, alternating four-conic circles and four-cubic blobs, and
 * times three slab jobs on 200 placed copies of it. The first job makes quadratic copies, segment
 * contours and cut contours and flattens them into cut paths. The second turns every placed curve
 * into a drawing path in pixels. The third orders 2,000 contour sites, first by nearest neighbour
 * and then by optimization. Counters report the points produced per slab and the travel lengths at
 * each stage of ordering.
 */
#include "GPPath.h"
#include "GeoCurveClass.h"
#include "TSPSolverClass.h"
#include "kxCutfileMakerUtils.h"

#include <benchmark/benchmark.h>

#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int LabelsPerSlab = 200;
constexpr int CurvesPerLabel = 40;

// One curve of a label: a circle of four conics for even K, a blob of four cubics
// for odd K, on a 8 x 5 grid inside a 100 x 60 mm label.
std::unique_ptr<TGeoCurve> LabelCurve(int K)
{
    // K runs from 0 to 39, giving 8 columns and 5 rows of centres 12 mm apart, from (6, 6) to (90,
    // 54).
    const float cx = 6.0f + 12.0f * static_cast<float>(K % 8), cy = 6.0f + 12.0f * static_cast<float>(K / 8);
    // The radius grows to 4.95 mm at K = 39, so each curve stays inside the 100 × 60 mm label and
    // apart from its neighbours (9.9 < 12).
    const float r = 3.0f + 0.05f * static_cast<float>(K);
    auto curve = std::make_unique<TGeoCurve>();
    curve->BeginPath(0.0001f);
    if (K % 2 == 0) {
        // A weight of √2/2 makes each conic an exact quarter circle, from one axis point to the
        // next through the corner of the bounding square.
        const float w = std::numbers::sqrt2_v<float> / 2;
        curve->AddConic({ cx + r, cy }, { cx + r, cy + r }, { cx, cy + r }, w);
        curve->AddConic({ cx, cy + r }, { cx - r, cy + r }, { cx - r, cy }, w);
        curve->AddConic({ cx - r, cy }, { cx - r, cy - r }, { cx, cy - r }, w);
        curve->AddConic({ cx, cy - r }, { cx + r, cy - r }, { cx + r, cy }, w);
    } else {
        const float k = 0.8f * r;
        curve->AddCubic(MakeBzr({ cx + r, cy }, { cx + r, cy + k }, { cx + k, cy + r }, { cx, cy + r }), 0.01f);
        // Two of the quarters use doubled handles, so the blob is lopsided rather than round.
        curve->AddCubic(MakeBzr({ cx, cy + r }, { cx - 2 * k, cy + r }, { cx - r, cy + k }, { cx - r, cy }), 0.01f);
        curve->AddCubic(MakeBzr({ cx - r, cy }, { cx - r, cy - 2 * k }, { cx - k, cy - r }, { cx, cy - r }), 0.01f);
        curve->AddCubic(MakeBzr({ cx, cy - r }, { cx + k, cy - r }, { cx + r, cy - k }, { cx + r, cy }), 0.01f);
    }
    curve->EndContour(true);
    curve->EndPath();
    return curve;
}

TRef<TCompoundGeo> Label()
{
    TRef<TCompoundGeo> label = MakeRef<TCompoundGeo>();
    for (int k = 0; k < CurvesPerLabel; ++k)
        label->Add(LabelCurve(k));
    return label;
}

// Where copy I of the label lands on a slab 10 labels wide.
TAffine2D Placement(int I)
{
    // Steps of 105 × 65 mm leave a 5 mm gap beside each 100 × 60 mm label; copy 37 lands at (735,
    // 195), and 200 copies fill 20 rows.
    return MakeAffine2D(105.0f * static_cast<float>(I % 10), 65.0f * static_cast<float>(I / 10), 1, 0, 0, 1);
}

// The slab pipeline up to the cutter's polylines: quadratic copies, segment
// contours per placement, cut contours, flattening.
void BM_FlattenSlabToCutPaths(benchmark::State& state)
{
    const TRef<TCompoundGeo> label = Label();
    const TRef<TCutFileMaker> maker = MakeRef<TCutFileMaker>();
    int64_t points = 0;
    for (auto _ : state) {
        // The quadratic copy is made once per iteration, not once per placement; curves holds
        // pointers into it and is valid only while quads lives.
        const TRef<TCompoundGeo> quads = TCompoundGeo::CopyAsQuadratics(label.get(), true, 0.5f);
        std::vector<TGeoCurve*> curves;
        for (int i = 0; i < quads->Count(); ++i)
            curves.push_back(quads->GetCurve(i));
        for (int copy = 0; copy < LabelsPerSlab; ++copy) {
            auto list = maker->MakeSegContours(curves, Placement(copy), 1);
            const TRef<TCutfileData> data = maker->MakeCutfileData(list);
            for (int c = 0; c < data->Count(); ++c) {
                const TCutPath path =
                    data->GetContour(c)->MakeCutContour(nullptr)->MakeCutPath({ 0, 0 }, 0.001f, 0, 0, 30, 15);
                // points sums over every iteration, so points_per_s is a rate over the whole run
                // and points_per_slab divides by the iteration count.
                points += static_cast<int64_t>(path.size());
            }
        }
    }
    state.counters["points_per_s"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
    state.counters["points_per_slab"] = static_cast<double>(points) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FlattenSlabToCutPaths)->Unit(benchmark::kMillisecond);

// Every curve of the slab as a drawing path at 10 pixels per millimetre.
void BM_MakeGPPathSlab(benchmark::State& state)
{
    const TRef<TCompoundGeo> label = Label();
    int64_t points = 0;
    for (auto _ : state) {
        for (int copy = 0; copy < LabelsPerSlab; ++copy) {
            const TRef<IMatrix> toPixels = TMatrixObj::CreateFromElements(
                Affine2DToElements(Affine2DMultiply(Placement(copy), MakeAffine2D(0, 0, 10, 0, 0, 10))));
            for (int i = 0; i < label->Count(); ++i)
                points += label->GetCurve(i)->MakeGPPath(toPixels.get(), 0.25f).PointCount();
        }
    }
    // Each iteration converts 200 × 40 = 8,000 curves.
    state.counters["curves_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * LabelsPerSlab * CurvesPerLabel, benchmark::Counter::kIsRate);
    state.counters["path_points_per_slab"] = static_cast<double>(points) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MakeGPPathSlab)->Unit(benchmark::kMillisecond);

// 2,000 contours scattered over a slab, ordered as the job file writer does.
void BM_OrderCutContours(benchmark::State& state)
{
    // A fixed seed, so every run orders the same sites.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(0.0f, 1000.0f), y(0.0f, 1300.0f);
    std::vector<std::pair<TGPPointF, TGPPointF>> contours;
    for (int i = 0; i < 2000; ++i) {
        const TGPPointF entry { x(rng), y(rng) };
        // Every third contour is open, its exit 20 mm on.
        contours.push_back({ entry, i % 3 == 0 ? TGPPointF { entry.X + 20, entry.Y } : entry });
    }
    double before = 0, greedy = 0, after = 0;
    for (auto _ : state) {
        // The list is rebuilt in every iteration, so each pass starts from the same insertion
        // order; the first site, at the origin with index −1, is the starting point.
        TSiteList list;
        list.AddSite({ 0, 0 }, { 0, 0 }, -1);
        for (int i = 0; i < static_cast<int>(contours.size()); ++i)
            list.AddSite(contours[i].first, contours[i].second, i);
        before = list.TravelLength();
        list.OrderNearest();
        greedy = list.TravelLength();
        list.Optimize(1000, 100);
        after = list.TravelLength();
    }
    // All three lengths come from the last iteration.
    state.counters["travel_before_mm"] = before;
    state.counters["travel_greedy_mm"] = greedy;
    state.counters["travel_after_mm"] = after;
}
BENCHMARK(BM_OrderCutContours)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
