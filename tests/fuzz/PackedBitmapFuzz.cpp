/*
 * The fuzz entry point first hands the whole input to the packed bitmap reader. When at least two
 * bytes remain, it reads a value count from them and gives the rest of the input to the 32-bit
 * pixel, byte and run-length round trips in turn. Each round trip returns early on input it
 * refuses, and Check aborts the process on any broken property so the fuzzer records it as a
 * finding.
 */
#include "ByteStream.h"
#include "FastPack.h"
#include "GR32_Pack.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

// The packed bitmap reader and the codec's unpackers on any bytes. What the reader
// accepts is written again and reads back to the same pixels; what an unpacker
// decodes packs and unpacks to the same values, with every kernel alike.
namespace {

// A broken round trip is as much a finding as a crash.
void Check(bool Condition, const char* What)
{
    if (Condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", What);
    std::abort();
}

// Dimensions are compared first, so std::equal reads b's bits only when both bitmaps hold the same
// pixel count.
bool SamePixels(const TBitmap32& a, const TBitmap32& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height()
        && std::equal(a.Bits(), a.Bits() + a.PixelCount(), b.Bits());
}

void FuzzPackedStream(const uint8_t* data, size_t size)
{
    plat::TMemoryStream input;
    input.WriteBuffer(data, size);
    input.SetPosition(0);
    std::unique_ptr<TBitmap32> bitmap = ReadPackedBitmap32(input);
    // This runs before the null test, so even a refused input must not leave the reader positioned
    // past the bytes it was given.
    Check(input.Position() <= int64_t(size), "the reader stays inside the stream");
    if (!bitmap)
        return;
    plat::TMemoryStream written;
    WritePackedBitmap32(bitmap.get(), written);
    written.SetPosition(0);
    std::unique_ptr<TBitmap32> again = ReadPackedBitmap32(written);
    Check(again && SamePixels(*bitmap, *again), "an accepted bitmap survives writing");
    // The reader must consume exactly what the writer produced, with no trailing bytes left over.
    Check(written.Position() == written.Size(), "the written stream is read to its end");
}

void FuzzPixelStream(const uint8_t* data, size_t size, int64_t count)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(count));
    const uint8_t* end = data;
    // The scalar kernel's result is the reference: each other kernel must agree on success and,
    // when it succeeds, on the pixels and on where it stopped reading.
    const bool good = FastUnpack32(end, data + size, pixels.data(), count, TFastPackKernel::Scalar);
    for (TFastPackKernel kernel : { TFastPackKernel::Sse2, TFastPackKernel::Avx2, TFastPackKernel::Gfni }) {
        std::vector<uint32_t> other(static_cast<size_t>(count));
        const uint8_t* src = data;
        const bool ok = FastUnpack32(src, data + size, other.data(), count, kernel);
        Check(ok == good && (!good || (other == pixels && src == end)), "every kernel decodes alike");
    }
    if (!good)
        return;
    std::vector<uint8_t> packed(static_cast<size_t>(FastPackBufferSize(count)));
    uint8_t* dst = packed.data();
    // Packing is checked the same way: each kernel's returned length must match, and so must its
    // first length bytes against the scalar output.
    const int64_t length = FastPack32(pixels.data(), dst, count, TFastPackKernel::Scalar);
    for (TFastPackKernel kernel : { TFastPackKernel::Sse2, TFastPackKernel::Avx2, TFastPackKernel::Gfni }) {
        std::vector<uint8_t> other(packed.size());
        dst = other.data();
        Check(FastPack32(pixels.data(), dst, count, kernel) == length
                && std::equal(other.begin(), other.begin() + length, packed.begin()),
            "every kernel packs alike");
    }
    std::vector<uint32_t> back(static_cast<size_t>(count));
    const uint8_t* src = packed.data();
    // Unpacking with no kernel argument must restore the pixels from the scalar packing while
    // reading only its length bytes.
    Check(FastUnpack32(src, packed.data() + length, back.data(), count) && back == pixels,
        "decoded pixels pack and unpack to themselves");
    std::vector<uint8_t> rgb(static_cast<size_t>(count) * 3);
    src = data;
    // The 24-bit unpacker runs on the raw input with no check of its result, so only a crash in it
    // counts as a finding.
    FastUnpack24(src, data + size, rgb.data(), count);
}

void FuzzByteStream(const uint8_t* data, size_t size, int64_t count)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    const uint8_t* src = data;
    if (!FastUnpackBytes(src, data + size, bytes.data(), count))
        return;
    std::vector<uint8_t> packed(static_cast<size_t>(FastPackBytesBufferSize(count)));
    uint8_t* dst = packed.data();
    const int64_t length = FastPackBytes(bytes.data(), dst, count);
    std::vector<uint8_t> back(static_cast<size_t>(count));
    src = packed.data();
    Check(FastUnpackBytes(src, packed.data() + length, back.data(), count) && back == bytes,
        "decoded bytes pack and unpack to themselves");
}

void FuzzRunLength(const uint8_t* data, size_t size, int64_t capacity)
{
    std::vector<uint8_t> decoded(static_cast<size_t>(capacity));
    // Decoding stops at the given capacity, and the vector shrinks to the number of bytes actually
    // produced.
    decoded.resize(size_t(RunLengthDecodeBounded(data, decoded.data(), int64_t(size), capacity)));
    // The buffer is one byte above the 4/3 bound checked below: 6 decoded bytes give a 9-byte
    // buffer and allow 8 bytes of code, while no decoded bytes give a 1-byte buffer and require
    // empty code.
    std::vector<uint8_t> code(decoded.size() * 4 / 3 + 1);
    code.resize(size_t(RunLengthEncode(decoded.data(), code.data(), int64_t(decoded.size()))));
    Check(code.size() <= decoded.size() * 4 / 3, "the code stays within 4/3");
    std::vector<uint8_t> back(decoded.size());
    back.resize(size_t(RunLengthDecodeBounded(code.data(), back.data(), int64_t(code.size()), int64_t(back.size()))));
    Check(back == decoded, "run-length code round trips");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzPackedStream(data, size);
    if (size < 2)
        return 0;
    // The first two bytes give the number of values the unpackers expect.
    const int64_t count = data[0] | data[1] << 8;
    // The count is little-endian and ranges from 0 to 65535. For example, bytes 0x10 0x01 give 272
    // values, and the run-length test then gets 4 * 272 = 1088 bytes of capacity.
    FuzzPixelStream(data + 2, size - 2, count);
    FuzzByteStream(data + 2, size - 2, count);
    FuzzRunLength(data + 2, size - 2, count * 4);
    return 0;
}
