#include "FastPack.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <immintrin.h>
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

constexpr uint64_t LowBytesMask(unsigned N)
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

// Runs Write, which stores whole 8-byte words, at Out directly while BlockRoom
// bytes are left and through a scratch block near the end of the buffer.
template <class Writer>
uint8_t* WriteWithin(uint8_t* Out, const uint8_t* End, Writer Write)
{
    if (End - Out >= BlockRoom)
        return Write(Out);
    uint8_t scratch[BlockRoom];
    const int64_t length = Write(scratch) - scratch;
    std::memcpy(Out, scratch, size_t(length));
    return Out + length;
}

// Raw pixels after the blocks.
uint8_t* PackTail(const uint32_t* Src, uint8_t* Out, int64_t Tail)
{
    std::memcpy(Out, Src, size_t(Tail) * 4);
    return Out + Tail * 4;
}

uint8_t* PackScalar(const uint32_t* Src, uint8_t* Out, int64_t Count)
{
    const uint8_t* const end = Out + FastPackBufferSize(Count);
    uint32_t pred = OpaqueBlack;
    const int64_t blocks = Count / 8;
    for (int64_t i = 0; i < blocks; ++i) {
        const uint32_t* px = Src + 8 * i;
        if (std::all_of(px, px + 8, [pred](uint32_t P) { return P == pred; })) {
            Out[0] = 0;
            Out[1] = 0;
            Out += 2;
            continue;
        }
        uint64_t groups[4];
        SplitBlockScalar(px, pred, groups);
        for (uint64_t& group : groups)
            group = ZigzagBytes(group);
        Out = WriteWithin(Out, end, [&groups](uint8_t* Dst) { return WriteZigzagBlock(Dst, groups); });
    }
    return PackTail(Src + 8 * blocks, Out, Count % 8);
}

// Raw pixels after the blocks.
bool UnpackTail(const uint8_t*& Src, const uint8_t* SrcEnd, uint32_t* Dst, int64_t Tail)
{
    if (SrcEnd - Src < Tail * 4)
        return false;
    std::memcpy(Dst, Src, size_t(Tail) * 4);
    Src += Tail * 4;
    return true;
}

// Blocks From..Blocks-1 through the checked block reader.
bool UnpackCheckedBlocks(
    const uint8_t*& Src, const uint8_t* SrcEnd, uint32_t* Dst, int64_t From, int64_t Blocks, uint32_t& Pred)
{
    for (int64_t i = From; i < Blocks; ++i) {
        if (SrcEnd - Src >= 2 && Src[0] == 0 && Src[1] == 0) {
            std::fill_n(Dst + 8 * i, 8, Pred);
            Src += 2;
            continue;
        }
        uint64_t groups[4];
        const uint8_t* next = ReadBlock(Src, SrcEnd, groups, true);
        if (next == nullptr)
            return false;
        Src = next;
        JoinBlockScalar(groups, Pred, Dst + 8 * i);
    }
    return true;
}

#if defined(__SSE2__)

// The vector kernels read a block without checks while this many bytes are left:
// the header and two 16-byte loads, the second at most 16 bytes in.
constexpr int64_t VectorBlockInput = 2 + 16 + 16;

uint32_t Load16(const uint8_t* P)
{
    return uint32_t(P[0]) | uint32_t(P[1]) << 8;
}

// A plane count above 8 in any nibble: bit 3 set together with a lower bit.
bool ImpossibleCounts(uint32_t Header)
{
    return ((((Header & 0x7777) + 0x7777) & Header & 0x8888)) != 0;
}

__m128i ZigzagVector(__m128i X)
{
    return _mm_xor_si128(_mm_add_epi8(X, X), _mm_cmpgt_epi8(_mm_setzero_si128(), X));
}

__m128i UnzigzagVector(__m128i Z)
{
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i half = _mm_and_si128(_mm_srli_epi16(Z, 1), _mm_set1_epi8(0x7F));
    return _mm_xor_si128(half, _mm_cmpeq_epi8(_mm_and_si128(Z, ones), ones));
}

// One delta swap of TransposeBitPlanes on both 64-bit halves.
template <int Shift>
__m128i SwapBits(__m128i X, __m128i Mask)
{
    const __m128i t = _mm_and_si128(_mm_xor_si128(X, _mm_srli_epi64(X, Shift)), Mask);
    return _mm_xor_si128(X, _mm_xor_si128(t, _mm_slli_epi64(t, Shift)));
}

__m128i TransposeVector(__m128i X)
{
    X = SwapBits<7>(X, _mm_set1_epi64x(0x00AA00AA00AA00AAll));
    X = SwapBits<14>(X, _mm_set1_epi64x(0x0000CCCC0000CCCCll));
    return SwapBits<28>(X, _mm_set1_epi64x(0x00000000F0F0F0F0ll));
}

// The zigzagged differences of a block's eight pixels to their predecessors,
// groups b and g in BG, r and a in RA: differences of four pixels at a time, then
// the bytes sorted into channels by three rounds of interleaving.
void SplitBlockVector(const uint32_t* Px, uint32_t Pred, __m128i& BG, __m128i& RA)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Px));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Px + 4));
    const __m128i prevA = _mm_or_si128(_mm_slli_si128(a, 4), _mm_cvtsi32_si128(int(Pred)));
    const __m128i prevB = _mm_or_si128(_mm_slli_si128(b, 4), _mm_srli_si128(a, 12));
    const __m128i dA = _mm_sub_epi8(a, prevA);
    const __m128i dB = _mm_sub_epi8(b, prevB);
    const __m128i u = _mm_unpacklo_epi8(dA, dB);
    const __m128i v = _mm_unpackhi_epi8(dA, dB);
    const __m128i s = _mm_unpacklo_epi8(u, v);
    const __m128i t = _mm_unpackhi_epi8(u, v);
    const __m128i bg = _mm_unpacklo_epi8(s, t); // B0..B7 G0..G7
    const __m128i ra = _mm_unpackhi_epi8(s, t); // R0..R7 A0..A7
    const __m128i g = _mm_unpackhi_epi64(bg, _mm_setzero_si128());
    BG = ZigzagVector(_mm_sub_epi8(bg, g));
    RA = ZigzagVector(_mm_sub_epi8(ra, g));
}

// The eight pixels of a block from its differences, b and g groups in BG, r and a
// in RA: channels interleaved into pixels, running sums over the block, the
// predecessor (in all four lanes) added. Returns the new predecessor.
__m128i JoinBlockVector(__m128i BG, __m128i RA, __m128i Pred, uint32_t* Px)
{
    const __m128i g = _mm_srli_si128(BG, 8);
    const __m128i dBG = _mm_add_epi8(BG, g);
    const __m128i dRA = _mm_add_epi8(RA, g);
    const __m128i pairsBG = _mm_unpacklo_epi8(dBG, _mm_srli_si128(dBG, 8));
    const __m128i pairsRA = _mm_unpacklo_epi8(dRA, _mm_srli_si128(dRA, 8));
    __m128i p0 = _mm_unpacklo_epi16(pairsBG, pairsRA);
    __m128i p1 = _mm_unpackhi_epi16(pairsBG, pairsRA);
    p0 = _mm_add_epi8(p0, _mm_slli_si128(p0, 4));
    p0 = _mm_add_epi8(p0, _mm_slli_si128(p0, 8));
    p1 = _mm_add_epi8(p1, _mm_slli_si128(p1, 4));
    p1 = _mm_add_epi8(p1, _mm_slli_si128(p1, 8));
    p1 = _mm_add_epi8(p1, _mm_shuffle_epi32(p0, 0xFF));
    p0 = _mm_add_epi8(p0, Pred);
    p1 = _mm_add_epi8(p1, Pred);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Px), p0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Px + 4), p1);
    return _mm_shuffle_epi32(p1, 0xFF);
}

// The number of blocks from Px on whose pixels all equal Pred, at most MaxBlocks.
int64_t RepeatingBlocks(const uint32_t* Px, int64_t MaxBlocks, uint32_t Pred)
{
    const __m128i pred = _mm_set1_epi32(int(Pred));
    int64_t blocks = 0;
    for (; blocks < MaxBlocks; ++blocks, Px += 8) {
        const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Px)), pred);
        const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Px + 4)), pred);
        if (_mm_movemask_epi8(_mm_and_si128(a, b)) != 0xFFFF)
            break;
    }
    return blocks;
}

// The number of blocks from Src on that repeat their predecessor (the bytes 0, 0
// each), at most MaxBlocks.
int64_t RepeatedBlocks(const uint8_t* Src, const uint8_t* SrcEnd, int64_t MaxBlocks)
{
    const int64_t limit = std::min<int64_t>(SrcEnd - Src, 2 * MaxBlocks);
    int64_t zeros = 0;
    for (; limit - zeros >= 16; zeros += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + zeros));
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
        if (mask != 0xFFFF)
            return (zeros + std::countr_one(mask)) / 2;
    }
    while (zeros < limit && Src[zeros] == 0)
        ++zeros;
    return zeros / 2;
}

void FillBlocks(uint32_t* Dst, int64_t Blocks, __m128i Pred)
{
    for (int64_t i = 0; i < Blocks; ++i, Dst += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst), Pred);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + 4), Pred);
    }
}

// Writes a block's header and the planes of the zigzagged groups in BG and RA,
// transposed by Kernel; Dst has BlockRoom bytes.
template <class Kernel>
uint8_t* WriteBlockVector(uint8_t* Dst, __m128i BG, __m128i RA)
{
    const __m128i planes[2] = { Kernel::Planes(BG), Kernel::Planes(RA) };
    unsigned header = 0;
    uint8_t* p = Dst + 2;
    for (int i = 0; i < 2; ++i) {
        const unsigned used = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(planes[i], _mm_setzero_si128())));
        const unsigned first = unsigned(std::bit_width(used & 0xFF));
        const unsigned second = unsigned(std::bit_width(used >> 8 & 0xFF));
        header |= (first | second << 4) << (8 * i);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), planes[i]);
        p += first;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_unpackhi_epi64(planes[i], planes[i]));
        p += second;
    }
    Dst[0] = uint8_t(header);
    Dst[1] = uint8_t(header >> 8);
    return p;
}

// The block loop of the vector packers: runs of repeating blocks become their
// zero bytes at once.
template <class Kernel>
uint8_t* PackVector(const uint32_t* Src, uint8_t* Out, int64_t Count)
{
    const uint8_t* const end = Out + FastPackBufferSize(Count);
    uint32_t pred = OpaqueBlack;
    const int64_t blocks = Count / 8;
    for (int64_t i = 0; i < blocks;) {
        const int64_t run = RepeatingBlocks(Src + 8 * i, blocks - i, pred);
        if (run > 0) {
            std::memset(Out, 0, size_t(run) * 2);
            Out += 2 * run;
            i += run;
            continue;
        }
        __m128i bg, ra;
        SplitBlockVector(Src + 8 * i, pred, bg, ra);
        pred = Src[8 * i + 7];
        Out = WriteWithin(Out, end, [bg, ra](uint8_t* Dst) { return WriteBlockVector<Kernel>(Dst, bg, ra); });
        ++i;
    }
    return PackTail(Src + 8 * blocks, Out, Count % 8);
}

// The block loop of the vector unpackers: runs of repeated blocks are filled at
// once, other blocks go through Kernel::Read, and the last blocks, within
// VectorBlockInput bytes of the end of the data, through the checked reader.
template <class Kernel>
bool UnpackVector(const uint8_t*& Src, const uint8_t* SrcEnd, uint32_t* Dst, int64_t Count)
{
    const int64_t blocks = Count / 8;
    __m128i pred = _mm_set1_epi32(int(OpaqueBlack));
    const uint8_t* src = Src;
    int64_t i = 0;
    while (i < blocks && SrcEnd - src >= VectorBlockInput) {
        const uint32_t header = Load16(src);
        if (header == 0) {
            const int64_t run = RepeatedBlocks(src, SrcEnd, blocks - i);
            FillBlocks(Dst + 8 * i, run, pred);
            src += 2 * run;
            i += run;
            continue;
        }
        if (ImpossibleCounts(header)) {
            Src = src;
            return false;
        }
        __m128i bg, ra;
        src = Kernel::Read(src, header, bg, ra);
        pred = JoinBlockVector(bg, ra, pred, Dst + 8 * i);
        ++i;
    }
    Src = src;
    uint32_t last = uint32_t(_mm_cvtsi128_si32(pred));
    return UnpackCheckedBlocks(Src, SrcEnd, Dst, i, blocks, last)
        && UnpackTail(Src, SrcEnd, Dst + 8 * blocks, Count % 8);
}

// Per header byte (two plane counts): keeps the first count bytes of each half.
struct TPlaneMasks {
    alignas(16) uint64_t Halves[256][2] = {};
    constexpr TPlaneMasks()
    {
        for (unsigned i = 0; i < 256; ++i) {
            Halves[i][0] = LowBytesMask(std::min(i & 15, 8u));
            Halves[i][1] = LowBytesMask(std::min(i >> 4, 8u));
        }
    }
};
constexpr TPlaneMasks PlaneMasks;

__m128i LoadPlanePair(const uint8_t* First, const uint8_t* Second, uint32_t Counts)
{
    const __m128i planes = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(First)),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Second)));
    return _mm_and_si128(planes, _mm_load_si128(reinterpret_cast<const __m128i*>(PlaneMasks.Halves[Counts])));
}

// Plain SSE2: bits transposed by delta swaps; each group's planes loaded as a
// word and cut to its count.
struct TSse2Kernel {
    static __m128i Planes(__m128i Values)
    {
        return TransposeVector(Values);
    }
    static const uint8_t* Read(const uint8_t* Src, uint32_t Header, __m128i& BG, __m128i& RA)
    {
        const uint8_t* p = Src + 2;
        const uint32_t c0 = Header & 15;
        const uint32_t o2 = c0 + (Header >> 4 & 15);
        const uint32_t o3 = o2 + (Header >> 8 & 15);
        BG = UnzigzagVector(TransposeVector(LoadPlanePair(p, p + c0, Header & 255)));
        RA = UnzigzagVector(TransposeVector(LoadPlanePair(p + o2, p + o3, Header >> 8)));
        return p + o3 + (Header >> 12);
    }
};

uint8_t* PackSse2(const uint32_t* Src, uint8_t* Out, int64_t Count)
{
    return PackVector<TSse2Kernel>(Src, Out, Count);
}

bool UnpackSse2(const uint8_t*& Src, const uint8_t* SrcEnd, uint32_t* Dst, int64_t Count)
{
    return UnpackVector<TSse2Kernel>(Src, SrcEnd, Dst, Count);
}

// Per header byte (two plane counts): a byte shuffle that moves each group's
// planes into its half, lowest plane first or, Reversed, highest first, and
// zeroes the missing ones.
template <bool Reversed>
struct TPlaneGather {
    alignas(16) uint8_t Order[256][16] = {};
    constexpr TPlaneGather()
    {
        for (unsigned i = 0; i < 256; ++i) {
            const unsigned first = std::min(i & 15, 8u);
            const unsigned second = std::min(i >> 4, 8u);
            for (unsigned k = 0; k < 8; ++k) {
                const unsigned lane = Reversed ? 7 - k : k;
                Order[i][lane] = k < first ? uint8_t(k) : 0x80;
                Order[i][8 + lane] = k < second ? uint8_t(first + k) : 0x80;
            }
        }
    }
};
constexpr TPlaneGather<false> PlaneGather;
constexpr TPlaneGather<true> ReversedPlaneGather;

// With AVX2 both registers of a block are transposed and unfolded at once, and
// the planes are gathered by byte shuffles.
struct TAvx2Kernel {
    static __m128i Planes(__m128i Values)
    {
        return TransposeVector(Values);
    }
    [[gnu::target("avx2")]] static __m128i Gather(const uint8_t* P, uint32_t Counts)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        return _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(PlaneGather.Order[Counts])));
    }
    template <int Shift>
    [[gnu::target("avx2")]] static __m256i SwapBits(__m256i X, int64_t Mask)
    {
        const __m256i t = _mm256_and_si256(_mm256_xor_si256(X, _mm256_srli_epi64(X, Shift)), _mm256_set1_epi64x(Mask));
        return _mm256_xor_si256(X, _mm256_xor_si256(t, _mm256_slli_epi64(t, Shift)));
    }
    [[gnu::target("avx2")]] static const uint8_t* Read(const uint8_t* Src, uint32_t Header, __m128i& BG, __m128i& RA)
    {
        const uint8_t* p = Src + 2;
        const uint32_t o2 = (Header & 15) + (Header >> 4 & 15);
        __m256i x = _mm256_inserti128_si256(_mm256_castsi128_si256(Gather(p, Header & 255)), Gather(p + o2, Header >> 8), 1);
        x = SwapBits<7>(x, 0x00AA00AA00AA00AAll);
        x = SwapBits<14>(x, 0x0000CCCC0000CCCCll);
        x = SwapBits<28>(x, 0x00000000F0F0F0F0ll);
        const __m256i ones = _mm256_set1_epi8(1);
        const __m256i half = _mm256_and_si256(_mm256_srli_epi16(x, 1), _mm256_set1_epi8(0x7F));
        x = _mm256_xor_si256(half, _mm256_cmpeq_epi8(_mm256_and_si256(x, ones), ones));
        BG = _mm256_castsi256_si128(x);
        RA = _mm256_extracti128_si256(x, 1);
        return p + o2 + (Header >> 8 & 15) + (Header >> 12);
    }
};

[[gnu::target("avx2"), gnu::flatten]] uint8_t* PackAvx2(const uint32_t* Src, uint8_t* Out, int64_t Count)
{
    return PackVector<TAvx2Kernel>(Src, Out, Count);
}

[[gnu::target("avx2"), gnu::flatten]] bool UnpackAvx2(
    const uint8_t*& Src, const uint8_t* SrcEnd, uint32_t* Dst, int64_t Count)
{
    return UnpackVector<TAvx2Kernel>(Src, SrcEnd, Dst, Count);
}

// With GFNI one affine transform over GF(2) transposes the bits of both halves:
// the eight bytes of a half, last first, are the matrix, and the unit bytes pick
// its columns. A second transform folds the zigzag back.
struct TGfniKernel {
    [[gnu::target("ssse3,gfni")]] static __m128i Transpose(__m128i Reversed)
    {
        return _mm_gf2p8affine_epi64_epi8(_mm_set1_epi64x(0x8040201008040201ll), Reversed, 0);
    }
    [[gnu::target("ssse3,gfni")]] static __m128i Planes(__m128i Values)
    {
        const __m128i reverse = _mm_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7);
        return Transpose(_mm_shuffle_epi8(Values, reverse));
    }
    [[gnu::target("ssse3,gfni")]] static __m128i Values(const uint8_t* P, uint32_t Counts)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(ReversedPlaneGather.Order[Counts]));
        // Bit i of the result is bit i + 1 of the value xor its bit 0; bit 7 is bit 0.
        const __m128i unzigzag = _mm_set1_epi64x(0x0305091121418101ll);
        return _mm_gf2p8affine_epi64_epi8(Transpose(_mm_shuffle_epi8(bytes, order)), unzigzag, 0);
    }
    [[gnu::target("ssse3,gfni")]] static const uint8_t* Read(
        const uint8_t* Src, uint32_t Header, __m128i& BG, __m128i& RA)
    {
        const uint8_t* p = Src + 2;
        const uint32_t o2 = (Header & 15) + (Header >> 4 & 15);
        BG = Values(p, Header & 255);
        RA = Values(p + o2, Header >> 8);
        return p + o2 + (Header >> 8 & 15) + (Header >> 12);
    }
};

[[gnu::target("ssse3,gfni"), gnu::flatten]] uint8_t* PackGfni(const uint32_t* Src, uint8_t* Out, int64_t Count)
{
    return PackVector<TGfniKernel>(Src, Out, Count);
}

[[gnu::target("ssse3,gfni"), gnu::flatten]] bool UnpackGfni(
    const uint8_t*& Src, const uint8_t* SrcEnd, uint32_t* Dst, int64_t Count)
{
    return UnpackVector<TGfniKernel>(Src, SrcEnd, Dst, Count);
}

#endif

// The kernel a call runs: the best one present for Default, else the one asked
// for or, where it is missing, the next plainer one.
TFastPackKernel Chosen(TFastPackKernel Kernel)
{
    constexpr TFastPackKernel fastestFirst[] = { TFastPackKernel::Gfni, TFastPackKernel::Avx2, TFastPackKernel::Sse2 };
    const auto* asked = std::find(std::begin(fastestFirst), std::end(fastestFirst), Kernel);
    if (Kernel == TFastPackKernel::Default)
        asked = std::begin(fastestFirst);
    const auto* present = std::find_if(asked, std::end(fastestFirst), FastPackKernelPresent);
    return present == std::end(fastestFirst) ? TFastPackKernel::Scalar : *present;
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

bool FastPackKernelPresent(TFastPackKernel Kernel)
{
    switch (Kernel) {
    case TFastPackKernel::Default:
    case TFastPackKernel::Scalar:
        return true;
#if defined(__SSE2__)
    case TFastPackKernel::Sse2:
        return true;
    case TFastPackKernel::Avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    case TFastPackKernel::Gfni:
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("gfni");
#endif
    default:
        return false;
    }
}

int64_t FastPack32(const uint32_t* Src, uint8_t*& Dst, int64_t Count, TFastPackKernel Kernel)
{
    if (Count <= 0)
        return 0;
    uint8_t* const start = Dst;
    switch (Chosen(Kernel)) {
#if defined(__SSE2__)
    case TFastPackKernel::Gfni:
        Dst = PackGfni(Src, start, Count);
        break;
    case TFastPackKernel::Avx2:
        Dst = PackAvx2(Src, start, Count);
        break;
    case TFastPackKernel::Sse2:
        Dst = PackSse2(Src, start, Count);
        break;
#endif
    default:
        Dst = PackScalar(Src, start, Count);
    }
    return Dst - start;
}

bool FastUnpack32(const uint8_t*& Src, const uint8_t* SrcEnd, uint32_t* Dst, int64_t Count, TFastPackKernel Kernel)
{
    if (Count <= 0)
        return true;
    switch (Chosen(Kernel)) {
#if defined(__SSE2__)
    case TFastPackKernel::Gfni:
        return UnpackGfni(Src, SrcEnd, Dst, Count);
    case TFastPackKernel::Avx2:
        return UnpackAvx2(Src, SrcEnd, Dst, Count);
    case TFastPackKernel::Sse2:
        return UnpackSse2(Src, SrcEnd, Dst, Count);
#endif
    default: {
        uint32_t pred = OpaqueBlack;
        return UnpackCheckedBlocks(Src, SrcEnd, Dst, 0, Count / 8, pred)
            && UnpackTail(Src, SrcEnd, Dst + Count / 8 * 8, Count % 8);
    }
    }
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
