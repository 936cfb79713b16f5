#include "CutterCommandLayerClass.h"
#include "UsbDirSendDlg.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A section of cut contours as the command layer gathers it: moves and draws of
// 1/40 mm coordinates, in one text.
std::string SectionText(int points)
{
    TCutterCommandLayer layer([](const std::string&, std::string&) { return nullptr; });
    std::string text;
    for (int i = 0; i < points; ++i) {
        const float x = 10.0f + static_cast<float>(i % 400) * 0.5f;
        const float y = 20.0f + static_cast<float>(i / 400) * 0.5f;
        text += i % 50 == 0 ? layer.MoveText(x, y) : TCutterCommandLayer::PenDownText(x, y);
    }
    return text;
}

// Chunking a long send must stay linear in the text: a whole slab's cuts are sent
// at once behind the progress dialog.
void BM_ChunkLongSend(benchmark::State& state)
{
    const std::string text = SectionText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        size_t chunks = 0;
        for (size_t start = 0; start < text.size(); start = UsbChunkEnd(text, start) + 1)
            ++chunks;
        benchmark::DoNotOptimize(chunks);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ChunkLongSend)->Arg(10000)->Arg(100000);

// Building the command texts of a section's points.
void BM_BuildSectionText(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SectionText(static_cast<int>(state.range(0))));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BuildSectionText)->Arg(10000);

} // namespace
