/*
 * Builds three fixed 2000 × 2000 pictures once and runs each codec on every one of them, with the
 * benchmark argument 0 to 2 choosing the picture. FastPack32 packs into a buffer sized by
 * FastPackBufferSize, FastUnpack32 runs with the default kernel and with each forced kernel, and
 * WritePackedBitmap32 and ReadPackedBitmap32 go through a memory stream. Data for every decode is
 * encoded before timing starts. Finish sets the byte throughput, the picture's name and the packed
 * size.
 */
#include "ByteStream.h"
#include "FastPack.h"
#include "GR32_Pack.h"

#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// The packed bitmap codec lies on the path of every document load and every cache
// park. Each codec runs on the same three 2000 x 2000 pictures: a photo, a flat
// label artwork and a mostly white slab band; zlib level 1 and LZ4 run beside it.
// Throughput counts the bitmap's bytes; "packed" is the compressed size.
namespace {

constexpr int Side = 2000;

std::vector<uint32_t> Photo()
{
    std::vector<uint32_t> pixels(size_t(Side) * Side);
    // Fixed seed 7, so every run packs the same noisy picture.
    std::mt19937 random(7);
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            // Brightness ranges from 0.25 to 0.95 across the picture; after scaling by the
            // channel's tint and adding ±3 of noise, each channel is clamped to 0–255.
            const double light = 0.5 + 0.25 * std::sin(x * 0.013) * std::cos(y * 0.021) + 0.2 * x / Side;
            auto channel = [&](double tint) {
                const int noise = int(random() % 7) - 3;
                return uint32_t(std::clamp(int(255 * light * tint) + noise, 0, 255));
            };
            pixels[size_t(y) * Side + x] = 0xFF000000u | channel(0.9) << 16 | channel(0.75) << 8 | channel(0.6);
        }
    return pixels;
}

std::vector<uint32_t> FlatArtwork()
{
    std::vector<uint32_t> pixels(size_t(Side) * Side, 0xFFFFFFFF);
    const uint32_t inks[] = { 0xFFE30613, 0xFF009FE3, 0xFF1D1D1B, 0xFFFFED00 };
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            // Cells are 250 pixels wide, 8 to a row, and the four inks repeat by cell index; pixel
            // (300, 290) lies in cell 9 but keeps the background, because its stripe value (50 +
            // 40) % 97 = 90 is not below 60.
            const int cell = (x / 250) + (y / 250) * 8;
            const bool inside = (x % 250) > 20 && (y % 250) > 30 && ((x % 250) + (y % 250)) % 97 < 60;
            if (inside)
                pixels[size_t(y) * Side + x] = inks[cell % 4];
        }
    return pixels;
}

std::vector<uint32_t> WhiteBand()
{
    std::vector<uint32_t> pixels(size_t(Side) * Side, 0xFFFFFFFF);
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            if ((x < 40 && (y % 400) < 40) || (y > 1900 && x % 13 < 4))
                pixels[size_t(y) * Side + x] = 0xFF000000;
    return pixels;
}

const std::vector<uint32_t>& Picture(int64_t index)
{
    // All three pictures are built together on the first call; index must be 0, 1 or 2, which is
    // what DenseRange(0, 2) passes.
    static const std::vector<uint32_t> pictures[] = { Photo(), FlatArtwork(), WhiteBand() };
    return pictures[index];
}

const char* PictureName(int64_t index)
{
    static const char* names[] = { "photo", "flat artwork", "white band" };
    return names[index];
}

int64_t PictureBytes(int64_t index)
{
    // 2000 × 2000 pixels × 4 bytes gives 16,000,000 bytes, the figure that throughput is counted
    // on.
    return int64_t(Picture(index).size()) * 4;
}

void Finish(benchmark::State& state, int64_t packedBytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * PictureBytes(state.range(0)));
    state.SetLabel(PictureName(state.range(0)));
    state.counters["packed"] = double(packedBytes);
}

std::vector<uint8_t> Packed(const std::vector<uint32_t>& pixels)
{
    std::vector<uint8_t> out(size_t(FastPackBufferSize(int64_t(pixels.size()))));
    uint8_t* dst = out.data();
    // The buffer is cut to the length that FastPack32 returns.
    out.resize(size_t(FastPack32(pixels.data(), dst, int64_t(pixels.size()))));
    return out;
}

void BM_FastPack32(benchmark::State& state)
{
    const std::vector<uint32_t>& pixels = Picture(state.range(0));
    std::vector<uint8_t> out(size_t(FastPackBufferSize(int64_t(pixels.size()))));
    int64_t length = 0;
    for (auto _ : state) {
        // The destination pointer is taken afresh from the buffer's start in every iteration.
        uint8_t* dst = out.data();
        length = FastPack32(pixels.data(), dst, int64_t(pixels.size()));
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state, length);
}

void Unpack32(benchmark::State& state, TFastPackKernel kernel)
{
    const std::vector<uint32_t>& pixels = Picture(state.range(0));
    // Packed once before timing, so only decoding is measured; src restarts at the start of the
    // packed data in each iteration.
    const std::vector<uint8_t> packed = Packed(pixels);
    std::vector<uint32_t> out(pixels.size());
    for (auto _ : state) {
        const uint8_t* src = packed.data();
        benchmark::DoNotOptimize(
            FastUnpack32(src, packed.data() + packed.size(), out.data(), int64_t(out.size()), kernel));
    }
    Finish(state, int64_t(packed.size()));
}

void BM_FastUnpack32(benchmark::State& state)
{
    Unpack32(state, TFastPackKernel::Default);
}
void BM_FastUnpack32Avx2(benchmark::State& state)
{
    Unpack32(state, TFastPackKernel::Avx2);
}
void BM_FastUnpack32Sse2(benchmark::State& state)
{
    Unpack32(state, TFastPackKernel::Sse2);
}
void BM_FastUnpack32Scalar(benchmark::State& state)
{
    Unpack32(state, TFastPackKernel::Scalar);
}

TBitmap32 BitmapOf(const std::vector<uint32_t>& pixels)
{
    TBitmap32 bitmap(Side, Side);
    std::copy(pixels.begin(), pixels.end(), bitmap.Bits());
    return bitmap;
}

void BM_WritePackedBitmap32(benchmark::State& state)
{
    const TBitmap32 bitmap = BitmapOf(Picture(state.range(0)));
    int64_t size = 0;
    for (auto _ : state) {
        // A new stream in every iteration, so the stream's growth is part of the timed write.
        plat::TMemoryStream stream;
        WritePackedBitmap32(&bitmap, stream);
        size = stream.Size();
    }
    Finish(state, size);
}

void BM_ReadPackedBitmap32(benchmark::State& state)
{
    const TBitmap32 bitmap = BitmapOf(Picture(state.range(0)));
    plat::TMemoryStream stream;
    WritePackedBitmap32(&bitmap, stream);
    for (auto _ : state) {
        // Written once before timing; rewinding the stream lets every iteration read the same
        // data.
        stream.SetPosition(0);
        benchmark::DoNotOptimize(ReadPackedBitmap32(stream));
    }
    Finish(state, stream.Size());
}

void BM_ZlibLevel1Compress(benchmark::State& state)
{
    const std::vector<uint32_t>& pixels = Picture(state.range(0));
    std::vector<uint8_t> out(compressBound(uLong(pixels.size() * 4)));
    uLongf length = 0;
    for (auto _ : state) {
        // compress2 replaces length with the compressed size, so it is reset to the buffer's
        // capacity before every call.
        length = uLongf(out.size());
        compress2(out.data(), &length, reinterpret_cast<const Bytef*>(pixels.data()), uLong(pixels.size() * 4), 1);
    }
    Finish(state, int64_t(length));
}

void BM_ZlibLevel1Uncompress(benchmark::State& state)
{
    const std::vector<uint32_t>& pixels = Picture(state.range(0));
    std::vector<uint8_t> packed(compressBound(uLong(pixels.size() * 4)));
    uLongf packedLength = uLongf(packed.size());
    compress2(packed.data(), &packedLength, reinterpret_cast<const Bytef*>(pixels.data()), uLong(pixels.size() * 4), 1);
    std::vector<uint32_t> out(pixels.size());
    for (auto _ : state) {
        // Reset to the output capacity each time, because uncompress overwrites it with the size
        // it produced.
        uLongf length = uLongf(out.size() * 4);
        uncompress(reinterpret_cast<Bytef*>(out.data()), &length, packed.data(), packedLength);
    }
    Finish(state, int64_t(packedLength));
}

void BM_Lz4Compress(benchmark::State& state)
{
    const std::vector<uint32_t>& pixels = Picture(state.range(0));
    // Input size in bytes; the 16,000,000 bytes fit in the int that LZ4 takes.
    const int inputSize = int(pixels.size() * 4);
    std::vector<char> out(size_t(LZ4_compressBound(inputSize)));
    int length = 0;
    for (auto _ : state)
        length =
            LZ4_compress_default(reinterpret_cast<const char*>(pixels.data()), out.data(), inputSize, int(out.size()));
    Finish(state, length);
}

void BM_Lz4Decompress(benchmark::State& state)
{
    const std::vector<uint32_t>& pixels = Picture(state.range(0));
    const int inputSize = int(pixels.size() * 4);
    std::vector<char> packed(size_t(LZ4_compressBound(inputSize)));
    const int packedLength = LZ4_compress_default(
        reinterpret_cast<const char*>(pixels.data()), packed.data(), inputSize, int(packed.size()));
    std::vector<uint32_t> out(pixels.size());
    // The exact original size is passed as the most that the safe decoder may write.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            LZ4_decompress_safe(packed.data(), reinterpret_cast<char*>(out.data()), packedLength, inputSize));
    Finish(state, packedLength);
}

} // namespace

// DenseRange(0, 2) runs each benchmark once for each picture index.
BENCHMARK(BM_FastPack32)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastUnpack32)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastUnpack32Avx2)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastUnpack32Sse2)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastUnpack32Scalar)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePackedBitmap32)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPackedBitmap32)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibLevel1Compress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibLevel1Uncompress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4Compress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4Decompress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
