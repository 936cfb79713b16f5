#include "FastPack.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint64_t Ones = 0x0101010101010101ull;
constexpr uint64_t High = 0x8080808080808080ull;
constexpr uint32_t OpaqueBlack = 0xFF000000u;
// A block of eight pixels takes at most 2 + 4 x 8 bytes; the kernels store whole
// 8-byte words, so they write directly only while this much room is left.
constexpr int64_t BlockRoom = 2 + 4 * 8 + 8;

uint64_t Load64(const uint8_t* P)
{
    uint64_t value;
    std::memcpy(&value, P, 8);
    return value;
}

void Store64(uint8_t* P, uint64_t Value)
{
    std::memcpy(P, &Value, 8);
}

uint64_t LowBytesMask(unsigned N)
{
    return N >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * N)) - 1;
}

// Byte-wise sums of eight bytes at once, modulo 256 each.
uint64_t AddBytes(uint64_t A, uint64_t B)
{
    return ((A & ~High) + (B & ~High)) ^ ((A ^ B) & High);
}

// Signed bytes folded to unsigned ones: 0, -1, 1, -2 ... become 0, 1, 2, 3 ...
uint64_t ZigzagBytes(uint64_t X)
{
    return ((X << 1) & ~Ones) ^ (((X >> 7) & Ones) * 0xFF);
}
uint64_t UnzigzagBytes(uint64_t Z)
{
    return ((Z >> 1) & ~High) ^ ((Z & Ones) * 0xFF);
}

// The number of planes a group needs: one more than its highest non-zero plane.
unsigned PlaneCount(uint64_t Planes)
{
    return Planes == 0 ? 0 : (71 - std::countl_zero(Planes)) / 8;
}

// The first N bytes at P as the low bytes of a word; the caller made sure they exist.
uint64_t LoadPlanes(const uint8_t* P, const uint8_t* End, unsigned N)
{
    if (End - P >= 8)
        return Load64(P) & LowBytesMask(N);
    uint64_t value = 0;
    std::memcpy(&value, P, N);
    return value;
}

// Reads one block's four groups (b, g, r, a, zigzag undone); nullptr when the data
// end early or a plane count is impossible. Without alpha the a group stays 0 and
// the alpha nibble is not read.
const uint8_t* ReadBlock(const uint8_t* Src, const uint8_t* End, uint64_t (&Groups)[4], bool WithAlpha)
{
    if (End - Src < 2)
        return nullptr;
    const unsigned header = Src[0] | Src[1] << 8;
    Src += 2;
    const int groups = WithAlpha ? 4 : 3;
    unsigned counts[4] = {};
    unsigned total = 0;
    for (int i = 0; i < groups; ++i) {
        counts[i] = (header >> (4 * i)) & 15;
        if (counts[i] > 8)
            return nullptr;
        total += counts[i];
    }
    if (End - Src < int64_t(total))
        return nullptr;
    Groups[3] = 0;
    for (int i = 0; i < groups; ++i) {
        Groups[i] = UnzigzagBytes(TransposeBitPlanes(LoadPlanes(Src, End, counts[i])));
        Src += counts[i];
    }
    return Src;
}

uint8_t Channel(uint32_t Pixel, int Shift)
{
    return uint8_t(Pixel >> Shift);
}

// The four groups of a block in plain code; Pred becomes the block's last pixel.
void SplitBlockScalar(const uint32_t* Px, uint32_t& Pred, uint64_t (&Groups)[4])
{
    uint64_t b = 0, g = 0, r = 0, a = 0;
    for (int k = 0; k < 8; ++k) {
        const uint32_t p = Px[k];
        const uint8_t dB = uint8_t(Channel(p, 0) - Channel(Pred, 0));
        const uint8_t dG = uint8_t(Channel(p, 8) - Channel(Pred, 8));
        const uint8_t dR = uint8_t(Channel(p, 16) - Channel(Pred, 16));
        const uint8_t dA = uint8_t(Channel(p, 24) - Channel(Pred, 24));
        b |= uint64_t(uint8_t(dB - dG)) << (8 * k);
        g |= uint64_t(dG) << (8 * k);
        r |= uint64_t(uint8_t(dR - dG)) << (8 * k);
        a |= uint64_t(dA) << (8 * k);
        Pred = p;
    }
    Groups[0] = b;
    Groups[1] = g;
    Groups[2] = r;
    Groups[3] = a;
}

// The eight pixels of a block from its groups in plain code.
void JoinBlockScalar(const uint64_t (&Groups)[4], uint32_t& Pred, uint32_t* Px)
{
    const uint64_t dB = AddBytes(Groups[0], Groups[1]);
    const uint64_t dR = AddBytes(Groups[2], Groups[1]);
    for (int k = 0; k < 8; ++k) {
        const int s = 8 * k;
        const uint32_t d = uint32_t(uint8_t(dB >> s)) | uint32_t(uint8_t(Groups[1] >> s)) << 8
            | uint32_t(uint8_t(dR >> s)) << 16 | uint32_t(uint8_t(Groups[3] >> s)) << 24;
        Pred = uint32_t(AddBytes(Pred, d));
        Px[k] = Pred;
    }
}

#if defined(__SSE2__)

__m128i Zigzag128(__m128i X)
{
    return _mm_xor_si128(_mm_add_epi8(X, X), _mm_cmpgt_epi8(_mm_setzero_si128(), X));
}

// The same groups as SplitBlockScalar, zigzag already applied: differences of
// four pixels at a time, then the bytes sorted into channels by three rounds of
// interleaving.
void SplitBlockVector(const uint32_t* Px, uint32_t& Pred, uint64_t (&Groups)[4])
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Px));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Px + 4));
    const __m128i prevA = _mm_or_si128(_mm_slli_si128(a, 4), _mm_cvtsi32_si128(int(Pred)));
    const __m128i prevB = _mm_or_si128(_mm_slli_si128(b, 4), _mm_srli_si128(a, 12));
    const __m128i dA = _mm_sub_epi8(a, prevA);
    const __m128i dB = _mm_sub_epi8(b, prevB);
    Pred = Px[7];
    const __m128i u = _mm_unpacklo_epi8(dA, dB);
    const __m128i v = _mm_unpackhi_epi8(dA, dB);
    const __m128i s = _mm_unpacklo_epi8(u, v);
    const __m128i t = _mm_unpackhi_epi8(u, v);
    const __m128i bg = _mm_unpacklo_epi8(s, t); // B0..B7 G0..G7
    const __m128i ra = _mm_unpackhi_epi8(s, t); // R0..R7 A0..A7
    const __m128i g = _mm_unpackhi_epi64(bg, _mm_setzero_si128());
    const __m128i zbg = Zigzag128(_mm_sub_epi8(bg, g));
    const __m128i zra = Zigzag128(_mm_sub_epi8(ra, g));
    Groups[0] = uint64_t(_mm_cvtsi128_si64(zbg));
    Groups[1] = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(zbg, zbg)));
    Groups[2] = uint64_t(_mm_cvtsi128_si64(zra));
    Groups[3] = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(zra, zra)));
}

// The eight pixels of a block from its groups: channels interleaved back into
// pixels, then running sums over four pixels at a time.
void JoinBlockVector(const uint64_t (&Groups)[4], uint32_t& Pred, uint32_t* Px)
{
    const __m128i bg = _mm_set_epi64x(int64_t(Groups[1]), int64_t(Groups[0]));
    const __m128i ra = _mm_set_epi64x(int64_t(Groups[3]), int64_t(Groups[2]));
    const __m128i g = _mm_unpackhi_epi64(bg, _mm_setzero_si128());
    const __m128i dBG = _mm_add_epi8(bg, g);
    const __m128i dRA = _mm_add_epi8(ra, g);
    const __m128i pairsBG = _mm_unpacklo_epi8(dBG, _mm_unpackhi_epi64(dBG, dBG));
    const __m128i pairsRA = _mm_unpacklo_epi8(dRA, _mm_unpackhi_epi64(dRA, dRA));
    __m128i p0 = _mm_unpacklo_epi16(pairsBG, pairsRA);
    __m128i p1 = _mm_unpackhi_epi16(pairsBG, pairsRA);
    p0 = _mm_add_epi8(p0, _mm_slli_si128(p0, 4));
    p0 = _mm_add_epi8(p0, _mm_slli_si128(p0, 8));
    p0 = _mm_add_epi8(p0, _mm_set1_epi32(int(Pred)));
    p1 = _mm_add_epi8(p1, _mm_slli_si128(p1, 4));
    p1 = _mm_add_epi8(p1, _mm_slli_si128(p1, 8));
    p1 = _mm_add_epi8(p1, _mm_shuffle_epi32(p0, 0xFF));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Px), p0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Px + 4), p1);
    Pred = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(p1, 0xFF)));
}

#endif

// True when all eight pixels equal the predecessor: the block is the two bytes 0, 0.
bool BlockRepeats(const uint32_t* Px, uint32_t Pred, bool Vector)
{
#if defined(__SSE2__)
    if (Vector) {
        const __m128i pred = _mm_set1_epi32(int(Pred));
        const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Px)), pred);
        const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Px + 4)), pred);
        return _mm_movemask_epi8(_mm_and_si128(a, b)) == 0xFFFF;
    }
#endif
    (void)Vector;
    return std::all_of(Px, Px + 8, [Pred](uint32_t P) { return P == Pred; });
}

bool UseVector(TFastPackKernel Kernel)
{
#if defined(__SSE2__)
    return Kernel == TFastPackKernel::Default;
#else
    (void)Kernel;
    return false;
#endif
}

// Scalar groups still need their zigzag; the vector split applies it itself.
void SplitBlock(const uint32_t* Px, uint32_t& Pred, uint64_t (&Groups)[4], bool Vector)
{
#if defined(__SSE2__)
    if (Vector) {
        SplitBlockVector(Px, Pred, Groups);
        return;
    }
#endif
    (void)Vector;
    SplitBlockScalar(Px, Pred, Groups);
    for (uint64_t& group : Groups)
        group = ZigzagBytes(group);
}

// Writes the header and the planes of four zigzagged groups; Dst has BlockRoom bytes.
uint8_t* WriteZigzagBlock(uint8_t* Dst, const uint64_t (&Zigzagged)[4])
{
    uint64_t planes[4];
    unsigned counts[4];
    for (int i = 0; i < 4; ++i) {
        planes[i] = TransposeBitPlanes(Zigzagged[i]);
        counts[i] = PlaneCount(planes[i]);
    }
    const unsigned header = counts[0] | counts[1] << 4 | counts[2] << 8 | counts[3] << 12;
    Dst[0] = uint8_t(header);
    Dst[1] = uint8_t(header >> 8);
    Dst += 2;
    for (int i = 0; i < 4; ++i) {
        Store64(Dst, planes[i]);
        Dst += counts[i];
    }
    return Dst;
}

} // namespace

uint64_t TransposeBitPlanes(uint64_t X)
{
    uint64_t t = (X ^ (X >> 7)) & 0x00AA00AA00AA00AAull;
    X ^= t ^ (t << 7);
    t = (X ^ (X >> 14)) & 0x0000CCCC0000CCCCull;
    X ^= t ^ (t << 14);
    t = (X ^ (X >> 28)) & 0x00000000F0F0F0F0ull;
    X ^= t ^ (t << 28);
    return X;
}

int64_t FastPackBufferSize(int64_t Count)
{
    return Count <= 0 ? 0 : Count / 4 + 4 * Count;
}

int64_t FastPackBytesBufferSize(int64_t Count)
{
    return Count <= 0 ? 0 : Count / 16 * 17 + Count % 16;
}

int64_t FastPack32(const uint32_t* Src, uint8_t*& Dst, int64_t Count, TFastPackKernel Kernel)
{
    if (Count <= 0)
        return 0;
    const bool vector = UseVector(Kernel);
    uint8_t* const start = Dst;
    uint8_t* const end = start + FastPackBufferSize(Count);
    uint8_t* out = start;
    uint32_t pred = OpaqueBlack;
    const int64_t blocks = Count / 8;
    for (int64_t i = 0; i < blocks; ++i) {
        // Flat runs of artwork and blank media are the common case.
        if (BlockRepeats(Src + 8 * i, pred, vector)) {
            out[0] = 0;
            out[1] = 0;
            out += 2;
            continue;
        }
        uint64_t groups[4];
        SplitBlock(Src + 8 * i, pred, groups, vector);
        if (end - out >= BlockRoom) {
            out = WriteZigzagBlock(out, groups);
            continue;
        }
        // Near the end of the buffer the whole-word stores go through a scratch block.
        uint8_t scratch[BlockRoom];
        const int64_t length = WriteZigzagBlock(scratch, groups) - scratch;
        std::memcpy(out, scratch, size_t(length));
        out += length;
    }
    const int64_t tail = Count % 8;
    std::memcpy(out, Src + 8 * blocks, size_t(tail) * 4);
    out += tail * 4;
    Dst = out;
    return out - start;
}

namespace {

bool Unpack(const uint8_t*& Src, const uint8_t* SrcEnd, uint32_t* Dst, int64_t Count, bool Vector)
{
    uint32_t pred = OpaqueBlack;
    const int64_t blocks = Count / 8;
    for (int64_t i = 0; i < blocks; ++i) {
        if (SrcEnd - Src >= 2 && Src[0] == 0 && Src[1] == 0) {
            std::fill_n(Dst + 8 * i, 8, pred);
            Src += 2;
            continue;
        }
        uint64_t groups[4];
        const uint8_t* next = ReadBlock(Src, SrcEnd, groups, true);
        if (next == nullptr)
            return false;
        Src = next;
#if defined(__SSE2__)
        if (Vector) {
            JoinBlockVector(groups, pred, Dst + 8 * i);
            continue;
        }
#endif
        JoinBlockScalar(groups, pred, Dst + 8 * i);
    }
    (void)Vector;
    const int64_t tail = Count % 8;
    if (SrcEnd - Src < tail * 4)
        return false;
    std::memcpy(Dst + 8 * blocks, Src, size_t(tail) * 4);
    Src += tail * 4;
    return true;
}

} // namespace

bool FastUnpack32(const uint8_t*& Src, const uint8_t* SrcEnd, uint32_t* Dst, int64_t Count, TFastPackKernel Kernel)
{
    if (Count <= 0)
        return true;
    return Unpack(Src, SrcEnd, Dst, Count, UseVector(Kernel));
}

bool FastUnpack24(const uint8_t*& Src, const uint8_t* SrcEnd, uint8_t* Dst, int64_t Count)
{
    if (Count <= 0)
        return true;
    uint32_t pred = OpaqueBlack;
    const int64_t blocks = Count / 8;
    for (int64_t i = 0; i < blocks; ++i) {
        uint64_t groups[4];
        const uint8_t* next = ReadBlock(Src, SrcEnd, groups, false);
        if (next == nullptr)
            return false;
        Src = next;
        uint32_t px[8];
        JoinBlockScalar(groups, pred, px);
        for (int k = 0; k < 8; ++k, Dst += 3)
            std::memcpy(Dst, &px[k], 3);
    }
    const int64_t tail = Count % 8;
    if (SrcEnd - Src < tail * 4)
        return false;
    for (int64_t k = 0; k < tail; ++k, Src += 4, Dst += 3)
        std::memcpy(Dst, Src, 3);
    return true;
}

int64_t FastPackBytes(const uint8_t* Src, uint8_t*& Dst, int64_t Count)
{
    if (Count <= 0)
        return 0;
    uint8_t* const start = Dst;
    uint8_t* out = start;
    const int64_t blocks = Count / 16;
    for (int64_t i = 0; i < blocks; ++i, Src += 16) {
        const uint64_t first = TransposeBitPlanes(ZigzagBytes(Load64(Src)));
        const uint64_t second = TransposeBitPlanes(ZigzagBytes(Load64(Src + 8)));
        const unsigned n1 = PlaneCount(first);
        const unsigned n2 = PlaneCount(second);
        *out++ = uint8_t(n1 | n2 << 4);
        // Exact lengths: the byte buffer has no room for whole-word stores.
        std::memcpy(out, &first, n1);
        out += n1;
        std::memcpy(out, &second, n2);
        out += n2;
    }
    const int64_t tail = Count % 16;
    std::memcpy(out, Src, size_t(tail));
    out += tail;
    Dst = out;
    return out - start;
}

bool FastUnpackBytes(const uint8_t*& Src, const uint8_t* SrcEnd, uint8_t* Dst, int64_t Count)
{
    if (Count <= 0)
        return true;
    const int64_t blocks = Count / 16;
    for (int64_t i = 0; i < blocks; ++i, Dst += 16) {
        if (SrcEnd - Src < 1)
            return false;
        const unsigned n1 = Src[0] & 15;
        const unsigned n2 = Src[0] >> 4;
        if (n1 > 8 || n2 > 8 || SrcEnd - Src - 1 < int64_t(n1 + n2))
            return false;
        ++Src;
        Store64(Dst, UnzigzagBytes(TransposeBitPlanes(LoadPlanes(Src, SrcEnd, n1))));
        Src += n1;
        Store64(Dst + 8, UnzigzagBytes(TransposeBitPlanes(LoadPlanes(Src, SrcEnd, n2))));
        Src += n2;
    }
    const int64_t tail = Count % 16;
    if (SrcEnd - Src < tail)
        return false;
    std::memcpy(Dst, Src, size_t(tail));
    Src += tail;
    return true;
}

void DeltaEncodeBytes(uint8_t* Buffer, int64_t Count)
{
    uint8_t previous = 0;
    for (int64_t i = 0; i < Count; ++i) {
        const uint8_t original = Buffer[i];
        Buffer[i] = uint8_t(original - previous);
        previous = original;
    }
}

void DeltaDecodeBytes(uint8_t* Buffer, int64_t Count)
{
    uint8_t sum = 0;
    for (int64_t i = 0; i < Count; ++i) {
        sum = uint8_t(sum + Buffer[i]);
        Buffer[i] = sum;
    }
}
