#include "NativeImageClass.h"

#include "ByteStream.h"
#include "FastPack.h"
#include "GR32_Pack.h"
#include "LargestAllocation.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& out, const void* value, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(value);
    out.insert(out.end(), p, p + size);
}

// The 21 header bytes, then the given parts.
Bytes File(int32_t width, int32_t height, uint8_t pixelType, uint8_t flags, int32_t paletteCount,
    std::initializer_list<Bytes> parts, int32_t magic = 1234)
{
    Bytes out;
    Append(out, &magic, 4);
    Append(out, &width, 4);
    Append(out, &height, 4);
    out.push_back(pixelType);
    out.push_back(flags);
    out.insert(out.end(), { 0xEE, 0xEE, 0xEE }); // reserved, never read
    Append(out, &paletteCount, 4);
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

TRef<TNativeImageData> Load(const Bytes& file)
{
    TRef<TNativeImageData> image = MakeRef<TNativeImageData>();
    plat::TMemoryStream stream;
    stream.WriteBuffer(file.data(), file.size());
    stream.SetPosition(0);
    EXPECT_TRUE(image->LoadFromStream(stream));
    image->DecompressRows();
    image->UnpackRows();
    return image;
}

std::vector<uint32_t> Pixels(const TNativeImageData& image)
{
    std::unique_ptr<TBitmap32> bitmap = NativeImageToBitmap32(image);
    if (!bitmap)
        return {};
    EXPECT_EQ(bitmap->Form(), TAlphaForm::Straight);
    return { bitmap->Bits(), bitmap->Bits() + bitmap->PixelCount() };
}

Bytes Row(const TNativeImageData& image, int32_t y)
{
    return { image.GetRow(y), image.GetRow(y) + image.Stride() };
}

TEST(NativeImage, StrideBitsAndUnitsFollowThePixelType)
{
    struct Case {
        int32_t width;
        uint8_t type;
        int32_t stride, bits, units;
    };
    const Case cases[] = {
        { 33, 0, 8, 1, 8 },
        { 9, 1, 8, 4, 8 },
        { 5, 2, 8, 8, 5 },
        { 5, 3, 8, 8, 5 },
        { 3, 4, 12, 24, 3 },
        { 4, 4, 16, 24, 4 },
        { 4, 5, 16, 24, 4 },
        { 2, 6, 8, 32, 2 },
        { 2, 8, 8, 32, 2 },
        { 3, 9, 12, 0, 3 },
        { 4, 0x84, 16, 0, 4 },
        { 0, 6, 0, 32, 0 },
    };
    for (const Case& c : cases) {
        TRef<TNativeImageData> image = MakeRef<TNativeImageData>();
        image->SetFormat(c.width, 2, c.type);
        EXPECT_EQ(image->Stride(), c.stride) << c.width << " " << int(c.type);
        EXPECT_EQ(image->BitsPerPixel(), c.bits) << c.width << " " << int(c.type);
        EXPECT_EQ(image->UnitCount(), c.units) << c.width << " " << int(c.type);
        EXPECT_EQ(image->Rows().size(), 2u);
    }
    EXPECT_EQ(MakeRef<TNativeImageData>()->PixelType(), 3);
}

// Every packing kind, built by hand: plain, packed bytes with deltas, packed
// 24- and 32-bit pixels, run-length coded plain and packed rows.
TEST(NativeImage, HandBuiltFilesOfEachKindGiveTheirPixels)
{
    // 32-bit plain rows (Flags 0), two palette entries that 32-bit pixels ignore.
    const Bytes plain = File(2, 2, 6, 0, 2,
        { { 1, 2, 3, 4, 5, 6, 7, 8 },
            { 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0xFF } });
    TRef<TNativeImageData> image = Load(plain);
    EXPECT_FALSE(image->Packed());
    EXPECT_EQ(image->Palette(), (std::vector<uint32_t> { 0x04030201, 0x08070605 }));
    EXPECT_EQ(Pixels(*image), (std::vector<uint32_t> { 0x40302010, 0x80706050, 0xC0B0A090, 0xFFF0E0D0 }));

    // 1 bit, Width 33: a row is 8 bytes, packed as a raw tail of byte deltas.
    // Pixels 0 and 32 set: 80 00 00 00 80 00 00 00 -> deltas 80 80 00 00 80 80 00 00.
    const Bytes bits = File(33, 1, 0, 1, 2,
        { { 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF }, { 8, 0 },
            { 0x80, 0x80, 0x00, 0x00, 0x80, 0x80, 0x00, 0x00 } });
    image = Load(bits);
    EXPECT_EQ(Row(*image, 0), (Bytes { 0x80, 0, 0, 0, 0x80, 0, 0, 0 }));
    std::vector<uint32_t> expected(33, 0xFF000000);
    expected[0] = expected[32] = 0xFF0000FF;
    EXPECT_EQ(Pixels(*image), expected);

    // 8 bits, Width 17, no palette: seventeen bytes of 5 have the deltas 5, 0 ...;
    // the first half zigzags to 10 (planes 00 01 00 01), the second half is zero,
    // header 0x04, then the raw tail byte 0. Stride 20, so three bytes of padding.
    const Bytes grey = File(17, 1, 2, 1, 0, { { 6, 0 }, { 0x04, 0x00, 0x01, 0x00, 0x01, 0x00 } });
    image = Load(grey);
    Bytes greyRow(17, 5);
    greyRow.resize(20, 0);
    EXPECT_EQ(Row(*image, 0), greyRow);
    EXPECT_EQ(Pixels(*image), std::vector<uint32_t>(17, 0xFF050505));

    // 24 bits, Width 9: blue rising by one over a block (B-G planes 00 FE), then a
    // raw tail pixel of four bytes whose fourth is not used.
    const Bytes rgb = File(9, 1, 4, 1, 0, { { 8, 0 }, { 0x02, 0x00, 0x00, 0xFE, 0x44, 0x33, 0x22, 0x99 } });
    image = Load(rgb);
    EXPECT_EQ(image->Stride(), 28);
    expected = { 0xFF000000, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006, 0xFF000007,
        0xFF223344 };
    EXPECT_EQ(Pixels(*image), expected);

    // 32 bits packed and coded (Flags 3): sixteen pixels 0x80102030 are a block of
    // all four groups and a repeated block:
    //   76 85 | 00 00 00 00 00 01 | 00 00 00 00 00 00 01 | 01 01 01 01 01 | 01 00 01 01 01 01 01 01 | 00 00
    // whose run-length code is the 22 bytes below.
    const Bytes code = { 0x76, 0x85, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x01, 0x01, 0x04, 0x00,
        0x01, 0x01, 0x01, 0x03, 0x00, 0x00 };
    image = Load(File(16, 2, 7, 3, 0, { { 22, 0, 22, 0 }, code, code }));
    EXPECT_FALSE(image->Packed());
    EXPECT_FALSE(image->Coded());
    EXPECT_EQ(Pixels(*image), std::vector<uint32_t>(32, 0x80102030));

    // 32 bits coded but not packed (Flags 2): each stored row is Stride bytes of
    // code. The first decodes past its row (cut at Stride + 4), the second to six
    // bytes and ends in zeros.
    image = Load(File(2, 2, 6, 2, 0,
        { { 0x01, 0x01, 0x01, 0x02, 0x09, 0x09, 0x09, 0x09 }, { 0x05, 0x05, 0x05, 0x00, 0x06, 0x06, 0x06, 0x00 } }));
    EXPECT_EQ(Pixels(*image), (std::vector<uint32_t> { 0x01010101, 0x09090901, 0x06050505, 0x00000606 }));
}

// A row of noise packs to more than Stride + 4 bytes; its code must still decode
// in full.
TEST(NativeImage, IncompressibleCodedRowsKeepAllTheirPixels)
{
    std::vector<uint32_t> pixels(24);
    uint32_t seed = 12345;
    for (uint32_t& p : pixels) {
        seed = seed * 1103515245 + 12345;
        p = seed ^ seed >> 13;
    }
    Bytes packed(size_t(FastPackBufferSize(24)));
    uint8_t* dst = packed.data();
    packed.resize(size_t(FastPack32(pixels.data(), dst, 24)));
    ASSERT_GT(packed.size(), 24u * 4 + 4);
    Bytes code(packed.size() * 4 / 3 + 1);
    code.resize(size_t(RunLengthEncode(packed.data(), code.data(), int64_t(packed.size()))));
    const uint16_t length = uint16_t(code.size());
    TRef<TNativeImageData> image = Load(File(24, 1, 6, 3, 0, { { uint8_t(length), uint8_t(length >> 8) }, code }));
    EXPECT_EQ(Pixels(*image), pixels);
}

// Headers the stream cannot fill are refused before anything is allocated, and
// the image stays as it was.
TEST(NativeImage, InconsistentOrTruncatedFilesAreRefused)
{
    const Bytes row8 = { 1, 2, 3, 4, 5, 6, 7, 8 };
    const Bytes good = File(2, 1, 6, 0, 0, { row8 });
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        { "wrong magic", File(2, 1, 6, 0, 0, { row8 }, 1235) },
        { "short header", Bytes(good.begin(), good.begin() + 20) },
        { "negative width", File(-2, 1, 6, 0, 0, { row8 }) },
        { "negative height", File(2, -1, 6, 0, 0, { row8 }) },
        { "width without height", File(5, 0, 6, 0, 0, {}) },
        { "too many pixels", File(65536, 65536, 6, 1, 0, {}) },
        { "palette beyond the end", File(2, 1, 6, 0, 0x7FFFFFFF, { row8 }) },
        { "negative palette", File(2, 1, 6, 0, -1, { row8 }) },
        { "plain row cut short", Bytes(good.begin(), good.end() - 1) },
        { "plain rows beyond the end", File(2, 1000000, 6, 0, 0, { row8 }) },
        { "lengths beyond the end", File(16, 100000, 6, 1, 0, { { 2, 0 } }) },
        { "packed rows beyond the end", File(8, 2, 6, 1, 0, { { 2, 0, 3, 0 }, { 0, 0, 0, 0 } }) },
        { "packed row too short for its pixels", File(1000, 1, 6, 1, 0, { { 1, 0 }, { 0 } }) },
        { "coded row too short for its pixels", File(20000, 1, 6, 3, 0, { { 1, 0 }, { 0 } }) },
    };
    for (const Case& c : cases) {
        TRef<TNativeImageData> image = MakeRef<TNativeImageData>();
        plat::TMemoryStream stream;
        stream.WriteBuffer(c.file.data(), c.file.size());
        stream.SetPosition(0);
        EXPECT_FALSE(image->LoadFromStream(stream)) << c.name;
        EXPECT_EQ(image->Height(), 0) << c.name;
        EXPECT_EQ(image->PixelType(), 3) << c.name;
        EXPECT_TRUE(image->Rows().empty()) << c.name;
    }
    EXPECT_EQ(Pixels(*Load(good)), (std::vector<uint32_t> { 0x04030201, 0x08070605 }));
    EXPECT_EQ(Load(File(0, 0, 6, 0, 0, {}))->Height(), 0);
}

// A few bytes claiming millions of rows are refused without taking memory for the
// rows, their lengths or the palette they claim.
TEST(NativeImage, ClaimsTheStreamCannotFillTakeNoMemory)
{
    constexpr int32_t manyRows = 1 << 28;
    const Bytes junk(56, 0x01);
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        { "row lengths of one-pixel rows", File(1, manyRows, 0x10, 1, 2, { junk }) },
        { "coded row lengths", File(1, manyRows, 6, 3, 0, { junk }) },
        { "plain rows", File(1, manyRows, 6, 0, 0, { junk }) },
        { "palette", File(1, 1, 6, 0, 0x7FFFFFFF, { junk }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRef<TNativeImageData> image = MakeRef<TNativeImageData>();
        plat::TMemoryStream stream;
        stream.WriteBuffer(c.file.data(), c.file.size());
        stream.SetPosition(0);
        TLargestAllocation largest;
        if (!largest.Watching())
            GTEST_SKIP() << "allocations can be watched only in a sanitizer build";
        EXPECT_FALSE(image->LoadFromStream(stream));
        // No more than the stream holds, give or take a small table.
        const size_t allowed = c.file.size() * 16 + 1024;
        EXPECT_LE(largest.Bytes(), allowed);
        EXPECT_LE(largest.MostHeld(), allowed);
    }
}

// Rows with enough bytes but broken content give zeros where pixels are missing.
TEST(NativeImage, CorruptRowsGiveZerosNotCrashes)
{
    struct Case {
        const char* name;
        Bytes row;
        std::vector<uint32_t> pixels;
    };
    const Case cases[] = {
        { "impossible plane count", { 0x09, 0x00, 0, 0, 0, 0, 0, 0, 0, 0 }, std::vector<uint32_t>(9, 0) },
        { "block cut inside its planes", { 0x76, 0x85, 0x00 }, std::vector<uint32_t>(9, 0) },
        { "tail pixel cut short", { 0x00, 0x00, 0x01, 0x02 },
            { 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0 } },
    };
    for (const Case& c : cases) {
        const Bytes length = { uint8_t(c.row.size()), 0 };
        TRef<TNativeImageData> image = Load(File(9, 1, 6, 1, 0, { length, c.row }));
        EXPECT_EQ(Pixels(*image), c.pixels) << c.name;
    }
    // A coded row that decodes to too few bytes for its pixels gives zeros.
    TRef<TNativeImageData> image = Load(File(2, 1, 6, 3, 0, { { 3, 0 }, { 0x07, 0x07, 0x07 } }));
    EXPECT_EQ(Pixels(*image), (std::vector<uint32_t> { 0, 0 }));
    EXPECT_EQ(image->GetRow(1), nullptr);
    EXPECT_EQ(image->GetRow(-1), nullptr);
}

} // namespace
