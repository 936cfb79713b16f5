#include "GR32_Pack.h"

#include "ByteStream.h"
#include "FastPack.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The most bytes one code byte can stand for: c c c 255 gives 258 bytes from 4.
constexpr int64_t MaxRunExpansion = 65;

uint8_t* FlushRun(uint8_t* Dst, uint8_t Value, int Repeats)
{
    *Dst++ = Value;
    if (Repeats >= 1)
        *Dst++ = Value;
    if (Repeats >= 2) {
        *Dst++ = Value;
        *Dst++ = uint8_t(Repeats - 2);
    }
    return Dst;
}

void WriteInt32(plat::TStream& Stream, int32_t Value)
{
    Stream.WriteBuffer(&Value, 4);
}

bool ReadInt32(plat::TStream& Stream, int32_t& Value)
{
    return Stream.Read(&Value, 4) == 4;
}

// A buffer of Size bytes, left as it comes (every byte read is written first);
// null when it cannot be allocated.
std::unique_ptr<uint8_t[]> TryBuffer(int64_t Size)
{
    try {
        return std::make_unique_for_overwrite<uint8_t[]>(size_t(Size));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The first of three equal bytes in [P, End) whose window lies wholly inside, or
// End when there is none.
const uint8_t* FindTriple(const uint8_t* P, const uint8_t* End)
{
#if defined(__SSE2__)
    for (; End - P >= 18; P += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 1));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 2));
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c))));
        if (mask != 0)
            return P + std::countr_zero(mask);
    }
#endif
    for (; End - P >= 3; ++P)
        if (P[0] == P[1] && P[1] == P[2])
            return P;
    return End;
}

// Copies Count bytes; spans of up to 16 bytes go as one 16-byte move when both
// sides have that much room, sparing the call.
void CopySpan(uint8_t* Dst, int64_t DstRoom, const uint8_t* Src, int64_t SrcRoom, int64_t Count)
{
#if defined(__SSE2__)
    if (Count <= 16 && DstRoom >= 16 && SrcRoom >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src)));
        return;
    }
#endif
    std::memcpy(Dst, Src, size_t(Count));
}

// Sets Count bytes to Value; up to 16 go as one 16-byte store when Dst has room.
void FillSpan(uint8_t* Dst, int64_t DstRoom, uint8_t Value, int64_t Count)
{
#if defined(__SSE2__)
    if (Count <= 16 && DstRoom >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst), _mm_set1_epi8(char(Value)));
        return;
    }
#endif
    std::memset(Dst, Value, size_t(Count));
}

// Sizes a well-formed stream can have: at least one pixel (an empty bitmap has no
// code), packed pixels that fit in what Width x Height pixels can take and what
// RleSize code bytes can decode to, and at least a quarter byte of them for every
// pixel. These bound every allocation by the input.
bool PlausibleSizes(int32_t Width, int32_t Height, int32_t RleSize, int32_t PackedSize)
{
    if (Width < 0 || Height < 0 || PackedSize < 0)
        return false;
    const int64_t pixels = int64_t(Width) * Height;
    return pixels > 0 && pixels <= TBitmap32::MaxPixels && PackedSize <= FastPackBufferSize(pixels)
        && PackedSize <= int64_t(RleSize) * MaxRunExpansion && pixels <= 4 * int64_t(PackedSize);
}

} // namespace

int64_t RunLengthEncode(const uint8_t* Src, uint8_t* Dst, int64_t Count)
{
    if (Count <= 0)
        return 0;
    uint8_t* const start = Dst;
    uint8_t current = Src[0];
    int repeats = 0;
    for (int64_t i = 1; i < Count; ++i) {
        const uint8_t c = Src[i];
        if (c == current && repeats < 254 && i != Count - 1) {
            ++repeats;
            continue;
        }
        Dst = FlushRun(Dst, current, repeats);
        current = c;
        repeats = 0;
    }
    Dst = FlushRun(Dst, current, repeats);
    return Dst - start;
}

int64_t RunLengthDecodeBounded(const uint8_t* Src, uint8_t* Dst, int64_t Count, int64_t Capacity)
{
    const uint8_t* p = Src;
    const uint8_t* const end = Src + std::max<int64_t>(Count, 0);
    int64_t written = 0;
    while (p < end && written < Capacity) {
        // Every byte up to and with the third of three equal bytes is copied; a
        // count byte follows unless the code ends there, and the bytes after it
        // start afresh.
        const uint8_t* const triple = FindTriple(p, end);
        const uint8_t* const copied = triple == end ? end : triple + 3;
        const int64_t literals = std::min<int64_t>(copied - p, Capacity - written);
        CopySpan(Dst + written, Capacity - written, p, end - p, literals);
        written += literals;
        p = copied;
        if (triple == end || written == Capacity)
            break;
        const int64_t more = p < end ? *p++ : 0;
        const int64_t copies = std::min(more, Capacity - written);
        if (copies > 0) {
            FillSpan(Dst + written, Capacity - written, *triple, copies);
            written += copies;
        }
    }
    return written;
}

void WritePackedBitmap32(const TBitmap32* Bitmap, plat::TStream& Stream)
{
    if (Bitmap == nullptr)
        return;
    const int64_t pixels = Bitmap->PixelCount();
    // Left as they come: both are written before they are read.
    const auto packed = std::make_unique_for_overwrite<uint8_t[]>(size_t(FastPackBufferSize(pixels)));
    uint8_t* out = packed.get();
    const int64_t packedSize = FastPack32(Bitmap->Bits(), out, pixels);
    const auto code = std::make_unique_for_overwrite<uint8_t[]>(size_t(packedSize * 4 / 3 + 4));
    const int64_t rleSize = RunLengthEncode(packed.get(), code.get(), packedSize);
    WriteInt32(Stream, Bitmap->Width());
    WriteInt32(Stream, Bitmap->Height());
    WriteInt32(Stream, int32_t(rleSize));
    WriteInt32(Stream, ~int32_t(rleSize));
    WriteInt32(Stream, int32_t(packedSize));
    Stream.WriteBuffer(code.get(), size_t(rleSize));
    const uint8_t trailer[8] = {};
    Stream.WriteBuffer(trailer, sizeof trailer);
}

std::unique_ptr<TBitmap32> ReadPackedBitmap32(plat::TStream& Stream, TAlphaForm Form)
{
    int32_t width, height, rleSize, rleCheck, packedSize;
    if (!ReadInt32(Stream, width) || !ReadInt32(Stream, height) || !ReadInt32(Stream, rleSize)
        || !ReadInt32(Stream, rleCheck))
        return nullptr;
    if (rleCheck != ~rleSize || rleSize <= 0 || !ReadInt32(Stream, packedSize))
        return nullptr;
    if (!PlausibleSizes(width, height, rleSize, packedSize) || rleSize > Stream.Size() - Stream.Position())
        return nullptr;
    const std::unique_ptr<uint8_t[]> code = TryBuffer(rleSize);
    if (!code || Stream.Read(code.get(), size_t(rleSize)) != size_t(rleSize))
        return nullptr;
    uint8_t trailer[8];
    if (Stream.Read(trailer, 8) != 8 || std::any_of(trailer, trailer + 8, [](uint8_t b) { return b != 0; }))
        return nullptr;
    // One byte more than the code may fill, to tell a code that decodes too far.
    const int64_t capacity = int64_t(packedSize) + 9;
    const std::unique_ptr<uint8_t[]> packed = TryBuffer(capacity);
    if (!packed)
        return nullptr;
    const int64_t decoded = RunLengthDecodeBounded(code.get(), packed.get(), rleSize, capacity);
    if (decoded > int64_t(packedSize) + 8)
        return nullptr;
    auto bitmap = std::make_unique<TBitmap32>(Form);
    if (!bitmap->SetSize(width, height))
        return nullptr;
    const uint8_t* src = packed.get();
    if (!FastUnpack32(src, packed.get() + decoded, bitmap->Bits(), bitmap->PixelCount()))
        return nullptr;
    return bitmap;
}
