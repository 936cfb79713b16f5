/*
 * Benchmarks turning plot command lines into a contour list, and the per-contour overcut and
 * blade-offset copies made from that list, each at 100 and 2,000 labels. The input lines are built
 * before each timed loop. BM_LoadFromPlotLines parses them into a fresh list on every iteration.
 * BM_BladeOffsetCopy loads the list once and times only the copies.
 */
#include "RawCutGeo.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// A synthetic job as the label program writes it: a start stroke, then many
// rounded-rectangle labels of 64 points each, one plot line per point.
std::vector<std::string> SyntheticJobLines(int labels)
{
    std::vector<std::string> lines { "PU;PA0,0;", "PD40,0;" };
    constexpr int pointsPerLabel = 64;
    for (int label = 0; label < labels; ++label) {
        // Labels lie on a grid of 8 per row, 2400 units apart: label 9 gets originA 2400 and
        // originB 2400, so its first point is (4300, 3400).
        const int originA = (label / 8) * 2400;
        const int originB = (label % 8) * 2400;
        // The loop runs to pointsPerLabel inclusive, giving 65 lines per label; the modulo sends
        // the last point back to angle 0, so each outline ends where it began.
        for (int i = 0; i <= pointsPerLabel; ++i) {
            const double angle = 2.0 * std::numbers::pi * (i % pointsPerLabel) / pointsPerLabel;
            const int a = originA + 1000 + static_cast<int>(900 * std::cos(angle));
            const int b = originB + 1000 + static_cast<int>(700 * std::sin(angle));
            const std::string pair = std::to_string(a) + "," + std::to_string(b) + ";";
            lines.push_back(i == 0 ? "PU;PA" + pair : "PD" + pair);
        }
    }
    return lines;
}

void BM_LoadFromPlotLines(benchmark::State& state)
{
    const std::vector<std::string> lines = SyntheticJobLines(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TSimpleContourList list;
        benchmark::DoNotOptimize(list.LoadFromPlotLines(lines));
    }
    // Items are plot lines: for 100 labels that is 2 + 100 × 65 = 6502 lines per iteration.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_LoadFromPlotLines)->Arg(100)->Arg(2000);

void BM_BladeOffsetCopy(benchmark::State& state)
{
    TSimpleContourList list;
    list.LoadFromPlotLines(SyntheticJobLines(static_cast<int>(state.range(0))));
    int64_t points = 0;
    for (auto _ : state) {
        for (int i = 0; i < list.Count(); ++i) {
            // The last contour has no next one, and the null check then passes a default point as
            // its exit direction.
            const TSimpleContour* next = list.Items(i + 1);
            const TGPPointF exit = next != nullptr ? next->StartDirection() : TGPPointF {};
            auto overcut = list.Items(i)->OvercutCopy(2);
            auto compensated = overcut->BladeOffsetCopy(exit, 0.25f, 45);
            points += compensated->Count();
            benchmark::DoNotOptimize(compensated.get());
        }
    }
    state.SetItemsProcessed(points);
}
BENCHMARK(BM_BladeOffsetCopy)->Arg(100)->Arg(2000);

} // namespace
