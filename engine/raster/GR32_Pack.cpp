#include "GR32_Pack.h"

#include "ByteStream.h"
#include "FastPack.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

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

// A buffer of Size bytes, empty when it cannot be allocated.
std::vector<uint8_t> TryBuffer(int64_t Size)
{
    try {
        return std::vector<uint8_t>(size_t(Size));
    } catch (const std::bad_alloc&) {
        return {};
    } catch (const std::length_error&) {
        return {};
    }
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
    int64_t read = 0;
    int64_t written = 0;
    if (Count > 0 && Capacity > 0) {
        // After a run the previous byte is the complement of the run's byte and
        // pairing is off, so that the next byte, whatever it is, starts afresh.
        uint8_t previous = uint8_t(~Src[0]);
        bool pairing = false;
        int equal = 0;
        while (read < Count && written < Capacity) {
            const uint8_t c = Src[read++];
            Dst[written++] = c;
            if (c != previous || !pairing) {
                previous = c;
                pairing = true;
                equal = 0;
                continue;
            }
            if (++equal < 2)
                continue;
            // The third equal byte: a count byte follows unless the code ends here.
            const int64_t more = read < Count ? Src[read++] : 0;
            const int64_t copies = std::min(more, Capacity - written);
            std::memset(Dst + written, c, size_t(copies));
            written += copies;
            previous = uint8_t(~c);
            pairing = false;
            equal = 0;
        }
    }
    return written;
}

void WritePackedBitmap32(const TBitmap32* Bitmap, plat::TStream& Stream)
{
    if (Bitmap == nullptr)
        return;
    const int64_t pixels = Bitmap->PixelCount();
    std::vector<uint8_t> packed(size_t(FastPackBufferSize(pixels)));
    uint8_t* out = packed.data();
    const int64_t packedSize = FastPack32(Bitmap->Bits(), out, pixels);
    std::vector<uint8_t> code(size_t(packedSize * 4 / 3 + 4));
    const int64_t rleSize = RunLengthEncode(packed.data(), code.data(), packedSize);
    WriteInt32(Stream, Bitmap->Width());
    WriteInt32(Stream, Bitmap->Height());
    WriteInt32(Stream, int32_t(rleSize));
    WriteInt32(Stream, ~int32_t(rleSize));
    WriteInt32(Stream, int32_t(packedSize));
    Stream.WriteBuffer(code.data(), size_t(rleSize));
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
    std::vector<uint8_t> code = TryBuffer(rleSize);
    if (code.empty() || Stream.Read(code.data(), code.size()) != code.size())
        return nullptr;
    uint8_t trailer[8];
    if (Stream.Read(trailer, 8) != 8 || std::any_of(trailer, trailer + 8, [](uint8_t b) { return b != 0; }))
        return nullptr;
    // One byte more than the code may fill, to tell a code that decodes too far.
    std::vector<uint8_t> packed = TryBuffer(int64_t(packedSize) + 9);
    if (packed.empty())
        return nullptr;
    const int64_t decoded = RunLengthDecodeBounded(code.data(), packed.data(), rleSize, int64_t(packed.size()));
    if (decoded > int64_t(packedSize) + 8)
        return nullptr;
    auto bitmap = std::make_unique<TBitmap32>(Form);
    if (!bitmap->SetSize(width, height))
        return nullptr;
    const uint8_t* src = packed.data();
    if (!FastUnpack32(src, packed.data() + decoded, bitmap->Bits(), bitmap->PixelCount()))
        return nullptr;
    return bitmap;
}
