/*
 * Tests the FastPack pixel and byte packers against hand-worked streams, checks that every kernel
 * present gives the same bytes and round trips pictures, and checks that truncated or impossible
 * data is refused. Pack and Unpack wrap FastPack32 and FastUnpack32. They also check that the
 * stream pointer moves exactly over the bytes written or read, and Unpack decodes a second time
 * with padding after the data.
 */
#include "FastPack.h"
#include "SampleBitmaps.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The buffer is sized by FastPackBufferSize. FastPack32 moves dst to the end of its output and
// returns the same length, and the buffer is then trimmed to it.
Bytes Pack(const std::vector<uint32_t>& pixels, TFastPackKernel kernel = TFastPackKernel::Default)
{
    Bytes out(size_t(FastPackBufferSize(int64_t(pixels.size()))));
    uint8_t* dst = out.data();
    const int64_t length = FastPack32(pixels.data(), dst, int64_t(pixels.size()), kernel);
    EXPECT_EQ(dst - out.data(), length);
    out.resize(size_t(length));
    return out;
}

// Every kernel this machine has; the plain one first.
std::vector<TFastPackKernel> Kernels()
{
    std::vector<TFastPackKernel> kernels;
    // Scalar comes first, and any kernel FastPackKernelPresent rejects is left out.
    for (TFastPackKernel kernel : { TFastPackKernel::Scalar, TFastPackKernel::Sse2, TFastPackKernel::Avx2, TFastPackKernel::Gfni })
        if (FastPackKernelPresent(kernel))
            kernels.push_back(kernel);
    return kernels;
}

// Decodes the stream as it stands and again with unrelated bytes after it, which
// the vector kernels may look at but must not take in.
std::vector<uint32_t> Unpack(const Bytes& packed, size_t count, TFastPackKernel kernel = TFastPackKernel::Default)
{
    std::vector<uint32_t> pixels(count);
    const uint8_t* src = packed.data();
    // The first decode must use every packed byte and no more.
    EXPECT_TRUE(FastUnpack32(src, packed.data() + packed.size(), pixels.data(), int64_t(count), kernel));
    EXPECT_EQ(src, packed.data() + packed.size());
    Bytes padded = packed;
    // Forty 0x5A bytes follow the stream. Decoding must still stop at the packed length and give
    // the same pixels.
    padded.resize(packed.size() + 40, 0x5A);
    std::vector<uint32_t> again(count);
    src = padded.data();
    EXPECT_TRUE(FastUnpack32(src, padded.data() + padded.size(), again.data(), int64_t(count), kernel));
    EXPECT_EQ(src, padded.data() + packed.size());
    EXPECT_EQ(again, pixels);
    return pixels;
}

// Only the returned length is used here; where dst ends is not checked.
Bytes PackBytes(const Bytes& bytes)
{
    Bytes out(size_t(FastPackBytesBufferSize(int64_t(bytes.size()))));
    uint8_t* dst = out.data();
    out.resize(size_t(FastPackBytes(bytes.data(), dst, int64_t(bytes.size()))));
    return out;
}

std::vector<uint32_t> PixelsOf(const TBitmap32& bitmap)
{
    return std::vector<uint32_t>(bitmap.Bits(), bitmap.Bits() + bitmap.PixelCount());
}

} // namespace

TEST(FastPack, BitPlanesAreTheTransposedBits)
{
    std::mt19937_64 random(3);
    for (int i = 0; i < 200; ++i) {
        const uint64_t values = random();
        uint64_t expected = 0;
        // Bit m of byte k moves to bit k of byte m, an 8x8 bit transpose: bit 1 of byte 0 (bit 1)
        // becomes bit 8.
        for (int m = 0; m < 8; ++m)
            for (int k = 0; k < 8; ++k)
                if (values >> (8 * k + m) & 1)
                    expected |= uint64_t(1) << (8 * m + k);
        EXPECT_EQ(TransposeBitPlanes(values), expected);
    }
}

// Streams worked out by hand from the format: prediction from opaque black, the
// groups B-G, G, R-G, A, zigzag folding and the significant planes of each.
TEST(FastPack, PixelStreamsMatchHandWorkedBytes)
{
    // Pixels are 0xAARRGGBB, with B in the low byte.
    const uint32_t p = 0x80102030; // A 0x80, R 0x10, G 0x20, B 0x30
    // First pixel against 0xFF000000: B-G 0x10 -> 0x20, G 0x20 -> 0x40,
    // R-G -0x10 -> 0x1F, A -0x7F -> 0xFD; the seven pixels after it repeat it.
    const Bytes firstBlock = { 0x76, 0x85, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1,
        1 };
    struct Case {
        const char* name;
        std::vector<uint32_t> pixels;
        Bytes packed;
    };
    // Eight opaque black pixels equal their prediction, so the block is only two zero bytes. A run
    // of fewer than eight pixels is stored raw, low byte first.
    std::vector<Case> cases = {
        { "eight opaque black", std::vector<uint32_t>(8, 0xFF000000), { 0, 0 } },
        { "blue rising by one",
            { 0xFF000000, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006, 0xFF000007 },
            { 0x02, 0x00, 0x00, 0xFE } },
        { "all four groups", std::vector<uint32_t>(8, p), firstBlock },
        { "second block predicted by the first's last", std::vector<uint32_t>(16, p), firstBlock },
        { "raw tail", { 0x11223344, 0xFF000000 }, { 0x44, 0x33, 0x22, 0x11, 0x00, 0x00, 0x00, 0xFF } },
        { "block and tail", {}, firstBlock },
        { "nothing", {}, {} },
        // A repeated block, then one whose header starts with a zero byte: only R
        // rises by 1 on the first pixel, R-G 1 -> 2, planes 0 and 1 of the r group.
        { "repeat then a zero header byte", std::vector<uint32_t>(8, 0xFF000000), { 0, 0, 0x00, 0x02, 0x00, 0x01 } },
    };
    // Case 7 gets eight 0xFF010000 pixels after its eight black ones.
    cases[7].pixels.resize(16, 0xFF010000);
    // With 16 copies of p, the second block is predicted from the first block's last pixel, so
    // every difference is zero and two zero bytes follow.
    cases[3].packed.insert(cases[3].packed.end(), { 0, 0 });
    // Case 5 is one full block of p plus one pixel, which is stored raw as 04 03 02 01.
    cases[5].pixels = std::vector<uint32_t>(8, p);
    cases[5].pixels.push_back(0x01020304);
    cases[5].packed.insert(cases[5].packed.end(), { 0x04, 0x03, 0x02, 0x01 });
    for (const Case& c : cases) {
        // Each kernel present must make these exact bytes and decode them back.
        for (TFastPackKernel kernel : Kernels()) {
            EXPECT_EQ(Pack(c.pixels, kernel), c.packed) << c.name;
            EXPECT_EQ(Unpack(c.packed, c.pixels.size(), kernel), c.pixels) << c.name;
        }
    }
}

TEST(FastPack, ByteStreamMatchesHandWorkedBytes)
{
    // First half 1, 0 ... -> zigzag 2: planes 00 01; second half -1, 0 ... -> 1: plane 01.
    Bytes input(16, 0);
    input[0] = 1;
    input[8] = 0xFF;
    input.push_back(0xAB);
    // The 17th byte, 0xAB, lies outside the two halves of eight and is copied as it is.
    const Bytes expected = { 0x12, 0x00, 0x01, 0x01, 0xAB };
    EXPECT_EQ(PackBytes(input), expected);
    Bytes output(input.size());
    const uint8_t* src = expected.data();
    ASSERT_TRUE(FastUnpackBytes(src, expected.data() + expected.size(), output.data(), int64_t(output.size())));
    EXPECT_EQ(output, input);
    // Thirty-two zero bytes pack to two zero bytes.
    EXPECT_EQ(PackBytes(Bytes(32, 0)), (Bytes { 0, 0 }));
}

TEST(FastPack, PicturesRoundTripWithEveryKernelAlike)
{
    // Widths such as 37, 3 and 1 give pixel counts that are not multiples of eight, so tails are
    // packed too.
    const TBitmap32 pictures[] = {
        sample::Noise(37, 11, 1),
        sample::FlatArtwork(64, 33),
        sample::Gradient(101, 7),
        sample::SoftAlpha(40, 41),
        sample::Noise(3, 1, 2),
        sample::FlatArtwork(1, 1),
    };
    for (const TBitmap32& picture : pictures) {
        const std::vector<uint32_t> pixels = PixelsOf(picture);
        // The scalar output is the reference every other kernel must match, and it must fit the
        // buffer bound.
        const Bytes packed = Pack(pixels, TFastPackKernel::Scalar);
        EXPECT_LE(int64_t(packed.size()), FastPackBufferSize(int64_t(pixels.size())));
        for (TFastPackKernel kernel : Kernels()) {
            EXPECT_EQ(Pack(pixels, kernel), packed);
            EXPECT_EQ(Unpack(packed, pixels.size(), kernel), pixels);
        }
    }
}

TEST(FastPack, Unpack24GivesTheColoursOfOpaquePixels)
{
    TBitmap32 picture = sample::Gradient(21, 5);
    const std::vector<uint32_t> pixels = PixelsOf(picture);
    const Bytes packed = Pack(pixels);
    Bytes rgb(pixels.size() * 3);
    const uint8_t* src = packed.data();
    // FastUnpack24 writes three bytes per pixel, taken from bits 0-7, 8-15 and 16-23, so alpha is
    // not written.
    ASSERT_TRUE(FastUnpack24(src, packed.data() + packed.size(), rgb.data(), int64_t(pixels.size())));
    EXPECT_EQ(src, packed.data() + packed.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        EXPECT_EQ(rgb[3 * i], uint8_t(pixels[i])) << i;
        EXPECT_EQ(rgb[3 * i + 1], uint8_t(pixels[i] >> 8)) << i;
        EXPECT_EQ(rgb[3 * i + 2], uint8_t(pixels[i] >> 16)) << i;
    }
}

TEST(FastPack, BytesRoundTripAndDeltasInvert)
{
    std::mt19937 random(5);
    // 15, 16 and 17 fall just below, at and just past one 16-byte group.
    for (size_t count : { 0, 1, 15, 16, 17, 100, 1000 }) {
        Bytes input(count);
        for (uint8_t& b : input)
            b = uint8_t(random() % 7 == 0 ? random() : 40);
        Bytes delta = input;
        DeltaEncodeBytes(delta.data(), int64_t(delta.size()));
        const Bytes packed = PackBytes(delta);
        Bytes output(count);
        const uint8_t* src = packed.data();
        ASSERT_TRUE(FastUnpackBytes(src, packed.data() + packed.size(), output.data(), int64_t(count)));
        DeltaDecodeBytes(output.data(), int64_t(count));
        EXPECT_EQ(output, input) << count;
    }
    Bytes ramp = { 10, 12, 11, 255, 0 };
    DeltaEncodeBytes(ramp.data(), 5);
    // Each byte minus the one before it, mod 256: 12-10=2, 11-12=0xFF, 255-11=244, 0-255=1. The
    // first byte is kept.
    EXPECT_EQ(ramp, (Bytes { 10, 2, 0xFF, 244, 1 }));
}

// Every prefix of a good stream ends early, and a plane count above 8 is impossible:
// the unpackers say so and read nothing beyond the data.
TEST(FastPack, UnpackersRefuseShortOrImpossibleData)
{
    const std::vector<uint32_t> pixels = PixelsOf(sample::SoftAlpha(9, 3));
    const Bytes packed = Pack(pixels);
    // Every proper prefix, the empty one included, must be refused.
    for (size_t length = 0; length < packed.size(); ++length) {
        Bytes prefix(packed.begin(), packed.begin() + long(length));
        std::vector<uint32_t> out(pixels.size());
        const uint8_t* src = prefix.data();
        EXPECT_FALSE(FastUnpack32(src, prefix.data() + prefix.size(), out.data(), int64_t(out.size()))) << length;
        std::vector<uint8_t> rgb(pixels.size() * 3);
        src = prefix.data();
        // FastUnpack24 is checked only on prefixes of 0 and 1 bytes.
        if (length < 2) {
            EXPECT_FALSE(FastUnpack24(src, prefix.data() + prefix.size(), rgb.data(), int64_t(pixels.size())));
        }
    }
    // The header asks for 9 planes, which is impossible for 8-bit values.
    const Bytes impossible = { 0x09, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    std::vector<uint32_t> out(8);
    const uint8_t* src = impossible.data();
    EXPECT_FALSE(FastUnpack32(src, impossible.data() + impossible.size(), out.data(), 8));
    const Bytes impossibleBytes = { 0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    Bytes outBytes(16);
    src = impossibleBytes.data();
    EXPECT_FALSE(FastUnpackBytes(src, impossibleBytes.data() + impossibleBytes.size(), outBytes.data(), 16));
}
