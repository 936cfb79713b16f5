/*
 * Times three number-text conversions: FloatToStr of a double, Format of a tab-separated line from
 * an integer, two doubles and a string, and TryStrToFloat parsing a 16-digit decimal into value.
 */
#include "NumberText.h"

#include <benchmark/benchmark.h>

// Job and slab files hold thousands of numbers; their text must stay cheap.

static void BM_FloatToStr(benchmark::State& state)
{
    double value = 1234.56789;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plat::FloatToStr(value));
        // The value changes in every iteration, so no two calls format the same number.
        value += 0.001;
    }
}
BENCHMARK(BM_FloatToStr);

static void BM_FormatLogLine(benchmark::State& state)
{
    double x = 12.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plat::Format("%d\t%.2f\t%.3f\t%s", { 7, x, x * 3, "found" }));
        x += 0.01;
    }
}
BENCHMARK(BM_FormatLogLine);

static void BM_TryStrToFloat(benchmark::State& state)
{
    double value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plat::TryStrToFloat("1234.56789012345", value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_TryStrToFloat);
