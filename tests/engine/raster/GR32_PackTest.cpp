/*
 * Tests the run-length coder and the packed bitmap stream built on it. Encode and Decode wrap the
 * raw coder, with buffers sized for the worst-case growth and for a given capacity. The
 * hand-worked cases pin the exact code bytes, for example four zeros before an A code as 0 0 0 1:
 * three bytes of the run, then a count of one more. The packed-bitmap tests check the exact bytes
 * for a two-pixel bitmap and round trips that stop exactly at the end of their own data. They also
 * check that damaged or cut-short streams read as no bitmap.
 */
#include "GR32_Pack.h"
#include "SampleBitmaps.h"

#include "ByteStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encode(const Bytes& input)
{
    // A run of three equal bytes may cost a fourth count byte, so the code can grow to 4/3 of the
    // input; one spare byte lets the check below catch an overrun.
    Bytes out(input.size() * 4 / 3 + 1);
    out.resize(size_t(RunLengthEncode(input.data(), out.data(), int64_t(input.size()))));
    EXPECT_LE(out.size(), input.size() * 4 / 3);
    return out;
}

Bytes Decode(const Bytes& code, int64_t capacity)
{
    Bytes out(static_cast<size_t>(capacity));
    // Decoding stops at capacity, so a code describing more bytes is cut off rather than written
    // past the buffer.
    out.resize(size_t(RunLengthDecodeBounded(code.data(), out.data(), int64_t(code.size()), capacity)));
    return out;
}

Bytes Repeat(size_t length, uint8_t value)
{
    return Bytes(length, value);
}

// Count bytes rising from First: no two neighbours alike.
Bytes Ramp(uint8_t First, size_t Count)
{
    Bytes ramp(Count);
    for (size_t i = 0; i < Count; ++i)
        ramp[i] = uint8_t(First + i);
    return ramp;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

plat::TMemoryStream StreamOf(const Bytes& bytes)
{
    plat::TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), bytes.size());
    // Rewinds so that reading starts at the first byte written.
    stream.SetPosition(0);
    return stream;
}

std::unique_ptr<TBitmap32> ReadBytes(const Bytes& bytes)
{
    plat::TMemoryStream stream = StreamOf(bytes);
    return ReadPackedBitmap32(stream);
}

// A 2 x 1 bitmap of opaque black: its pixel stream is the two raw pixels
// 00 00 00 FF 00 00 00 FF, whose code is 00 00 00 (0) FF 00 00 00 (0) FF.
const Bytes TwoBlackPixels = { 2, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 0xF5, 0xFF, 0xFF, 0xFF, 8, 0, 0, 0, 0, 0, 0, 0,
    0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0 };

} // namespace

TEST(RunLength, CodesMatchHandWorkedBytes)
{
    const uint8_t A = 0x41, X = 0x58, c = 0x63;
    struct Case {
        const char* name;
        Bytes input;
        Bytes code;
    };
    // Ramp bytes have no equal neighbours, so they pass through the coder unchanged. Counts reach
    // at most 252, so one run code covers at most 255 bytes.
    const Case cases[] = {
        { "nothing", {}, {} },
        { "one byte", { A }, { A } },
        { "pair", { A, A }, { A, A } },
        { "triple at the end", { A, A, A }, { A, A, A } },
        { "X then triple", { X, A, A, A }, { X, A, A, A } },
        { "four", { A, A, A, A }, { A, A, A, 0, A } },
        { "five then X", { A, A, A, A, A, X }, { A, A, A, 2, X } },
        { "run after a run of its complement", { 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, A },
            { 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, A } },
        { "255 then one more", Repeat(256, c), { c, c, c, 252, c } },
        { "255 then three more", Repeat(258, c), { c, c, c, 252, c, c, c } },
        { "255 then more and X", Cat({ Repeat(260, c), { X } }), { c, c, c, 252, c, c, c, 2, X } },
        { "runs between long spans of single bytes",
            Cat({ Ramp(0, 40), Repeat(4, A), Ramp(100, 15), Repeat(3, X), Ramp(150, 30), Repeat(2, c), Ramp(0, 20) }),
            Cat({ Ramp(0, 40), { A, A, A, 1 }, Ramp(100, 15), { X, X, X, 0 }, Ramp(150, 30), { c, c }, Ramp(0, 20) }) },
        { "a pair before the last byte", Cat({ Ramp(0, 30), { A, A, A } }), Cat({ Ramp(0, 30), { A, A, A } }) },
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Encode(k.input), k.code) << k.name;
        // Spare capacity must not be filled, so decoding ends where the code ends.
        EXPECT_EQ(Decode(k.code, int64_t(k.input.size()) + 10), k.input) << k.name;
    }
}

TEST(RunLength, BoundedDecodeStopsAtCapacity)
{
    // Three 7s, a count of 100 more and a 9 make 104 bytes; each capacity cuts the output at that
    // many bytes.
    const Bytes code = { 7, 7, 7, 100, 9 };
    EXPECT_EQ(Decode(code, 50), Repeat(50, 7));
    EXPECT_EQ(Decode(code, 2), Repeat(2, 7));
    EXPECT_EQ(Decode(code, 104), Cat({ Repeat(103, 7), { 9 } }));
    EXPECT_EQ(Decode(code, 0), Bytes {});
}

TEST(PackedBitmap, WritesHandWorkedBytes)
{
    TBitmap32 bitmap(2, 1);
    bitmap.Clear(0xFF000000);
    plat::TMemoryStream stream;
    WritePackedBitmap32(&bitmap, stream);
    EXPECT_EQ(stream.Data(), TwoBlackPixels);
    auto read = ReadBytes(TwoBlackPixels);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Width(), 2);
    EXPECT_EQ(read->Height(), 1);
    EXPECT_EQ(read->Pixel(1, 0), 0xFF000000u);

    plat::TMemoryStream none;
    WritePackedBitmap32(nullptr, none);
    // Writing no bitmap writes nothing at all, not even a header.
    EXPECT_EQ(none.Size(), 0);
}

TEST(PackedBitmap, PicturesRoundTrip)
{
    const TBitmap32 pictures[] = { sample::Noise(33, 17, 9), sample::FlatArtwork(120, 45), sample::Gradient(64, 64),
        sample::SoftAlpha(31, 29), sample::FlatArtwork(1, 1) };
    for (const TBitmap32& picture : pictures) {
        plat::TMemoryStream stream;
        WritePackedBitmap32(&picture, stream);
        // The trailing bytes show that the reader consumes exactly its own data and stops just
        // before them.
        stream.WriteBuffer("next", 4);
        stream.SetPosition(0);
        auto read = ReadPackedBitmap32(stream);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->Width(), picture.Width());
        ASSERT_EQ(read->Height(), picture.Height());
        EXPECT_TRUE(std::equal(picture.Bits(), picture.Bits() + picture.PixelCount(), read->Bits()));
        EXPECT_EQ(stream.Position(), stream.Size() - 4);
    }
}

TEST(PackedBitmap, BadStreamsReadAsNothing)
{
    // Each case patches bytes at one offset of the valid two-pixel stream, so it breaks a single
    // field.
    auto with = [](size_t offset, std::initializer_list<uint8_t> bytes) {
        Bytes changed = TwoBlackPixels;
        std::copy(bytes.begin(), bytes.end(), changed.begin() + long(offset));
        return changed;
    };
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        { "check not the complement", with(12, { 0xF4 }) },
        { "trailer not zero", with(37, { 1 }) },
        { "negative width", with(0, { 0xFE, 0xFF, 0xFF, 0xFF }) },
        { "more pixels than the data can hold", with(0, { 0x80 }) },
        { "size beyond any bitmap", with(0, { 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F }) },
        { "packed size beyond the code", with(16, { 0xFF, 0xFF, 0, 0 }) },
        { "code decodes past the packed size", with(23, { 200 }) },
        { "pixel data end early", with(0, { 3 }) },
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ReadBytes(c.bytes)) << c.name;
    // Every strict prefix of the valid stream is refused as well, down to the empty one.
    for (size_t length = 0; length < TwoBlackPixels.size(); ++length)
        EXPECT_FALSE(ReadBytes(Bytes(TwoBlackPixels.begin(), TwoBlackPixels.begin() + long(length)))) << length;
}

TEST(PackedBitmap, EmptyBitmapWritesNoCode)
{
    TBitmap32 empty;
    plat::TMemoryStream stream;
    WritePackedBitmap32(&empty, stream);
    const Bytes expected = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0 };
    EXPECT_EQ(stream.Data(), expected);
    // The reader refuses the stream of an empty bitmap, so an empty bitmap does not round trip.
    EXPECT_FALSE(ReadBytes(expected));
}
