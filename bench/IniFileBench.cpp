#include "IniFile.h"
#include "NumberText.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// A slab file holds thousands of keys in one section; every read and write looks a
// key up by name, so a whole section must not be searched for each of them.

namespace {

constexpr int SectionKeys = 10000;

std::vector<std::string> KeyNames()
{
    std::vector<std::string> keys;
    for (int i = 0; i < SectionKeys; ++i)
        keys.push_back("Job" + plat::IntToStr(i));
    return keys;
}

// An ini object that is never loaded from or written to a file.
plat::TMemIniFile InMemory()
{
    return plat::TMemIniFile("");
}

} // namespace

static void BM_IniWriteSection(benchmark::State& state)
{
    const std::vector<std::string> keys = KeyNames();
    for (auto _ : state) {
        plat::TMemIniFile ini = InMemory();
        for (const std::string& key : keys)
            ini.WriteString("Slab", key, "12.5");
        benchmark::DoNotOptimize(ini);
    }
    state.SetItemsProcessed(state.iterations() * SectionKeys);
}
BENCHMARK(BM_IniWriteSection)->Unit(benchmark::kMillisecond);

static void BM_IniReadSection(benchmark::State& state)
{
    const std::vector<std::string> keys = KeyNames();
    plat::TMemIniFile ini = InMemory();
    for (const std::string& key : keys)
        ini.WriteString("Slab", key, "12.5");
    for (auto _ : state) {
        int found = 0;
        for (const std::string& key : keys)
            found += !ini.ReadString("SLAB", key, "").empty();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * SectionKeys);
}
BENCHMARK(BM_IniReadSection)->Unit(benchmark::kMillisecond);
