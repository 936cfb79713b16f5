#include "LabelJobPacker.h"

#include <benchmark/benchmark.h>

#include <vector>

// The batch is packed again on every change of the batch list, on the GUI thread:
// a full Pack of mixed label sizes on a 200 mm media width, with the packing
// efficiency (the copies' area over width x used length) as a counter.
namespace {

std::vector<TRef<TLabelJob>> MixedBatch(int Jobs, int Copies)
{
    std::vector<TRef<TLabelJob>> Batch;
    for (int K = 0; K < Jobs; ++K) {
        // Sizes from 20 to 95 mm wide and 15 to 82 mm high, spread by fixed steps.
        const float Width = 20.0f + static_cast<float>((K * 37) % 76);
        const float Height = 15.0f + static_cast<float>((K * 53) % 68);
        Batch.push_back(MakeRef<TLabelJob>(K + 1, Width, Height, Copies));
    }
    return Batch;
}

double Efficiency(const TPackedRipListManager& Manager)
{
    double Area = 0.0;
    for (const TRef<TPackedFile>& Copy : Manager.Result()->Copies())
        Area += static_cast<double>(Copy->W) * Copy->H;
    return Area / (static_cast<double>(Manager.Width) * Manager.ResultHeight());
}

void PackBatch(benchmark::State& State)
{
    const int Jobs = static_cast<int>(State.range(0));
    const int Copies = static_cast<int>(State.range(1));
    double Used = 0.0;
    for (auto _ : State) {
        TRef<TPackedRipListManager> Manager = MakeRef<TPackedRipListManager>();
        Manager->SetBatch(MixedBatch(Jobs, Copies));
        Manager->Pack();
        Manager->RestoreOrientations();
        Used = Efficiency(*Manager);
        benchmark::DoNotOptimize(Manager->ResultHeight());
    }
    State.counters["efficiency"] = Used;
}

} // namespace

BENCHMARK(PackBatch)->Args({ 10, 10 })->Args({ 50, 20 })->Unit(benchmark::kMillisecond);
