/*
 * Tests TFileTexture32 and TStoredTexture32: area resampling, the blob layout SaveToStream writes,
 * round trips through LoadFromStream for each pixel encoding, refusal of damaged blobs and JPEG
 * data, reloading from the texture file, and how keys and owners decide identity and when bitmaps
 * are dropped. Picture makes a repeatable opaque pattern and Texture wraps it in a texture with a
 * fixed file name. Save and Load go through a memory stream, and every blob offset below counts
 * from HeaderAt, past the two length-prefixed strings.
 */
#include "Texture32Class.h"
#include "TextureServer.h"

#include "../raster/JpegSamples.h"

#include "StreamLoader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

using Bytes = std::vector<uint8_t>;

// Red is x * 7 + seed, green y * 5 and blue x + y, each modulo 256, so neighbouring pixels differ
// and the seed shifts red only.
std::unique_ptr<TBitmap32> Picture(int width, int height, uint32_t seed = 1)
{
    auto bitmap = std::make_unique<TBitmap32>(width, height, TAlphaForm::Straight);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->SetPixel(x, y,
                0xFF000000u | uint32_t((x * 7 + seed) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8
                    | uint32_t((x + y) & 0xFF));
    return bitmap;
}

// Dimensions are set from the bitmap before it is stored; the fixed file name is what the name
// test reads "Oak planks" from.
TRef<TFileTexture32> Texture(std::unique_ptr<TBitmap32> full, int32_t colorMode = 1)
{
    TRef<TFileTexture32> texture = MakeRef<TFileTexture32>();
    texture->SetDimensions(full->Width(), full->Height());
    texture->SetColorMode(colorMode);
    texture->SetFileName("C:\\Textures\\Oak planks.tex");
    texture->SetFull(std::move(full));
    return texture;
}

// A failed save is a non-fatal expectation, and whatever the stream holds is still returned.
Bytes Save(TFileTexture32& texture)
{
    plat::TMemoryStream stream;
    TDataStream data(stream);
    EXPECT_TRUE(texture.SaveToStream(data));
    return stream.Data();
}

// Rewinds to 0 after writing so reading starts at the blob's first byte; a failed load gives a
// null reference, which tests read as false.
TRef<TFileTexture32> Load(const Bytes& blob)
{
    plat::TMemoryStream stream;
    stream.WriteBuffer(blob.data(), blob.size());
    stream.SetPosition(0);
    TDataStream data(stream);
    return TRef<TFileTexture32>::Adopt(TFileTexture32::LoadFromStream(data));
}

// Reads four bytes in native order through memcpy, so offsets need no alignment.
uint32_t U32At(const Bytes& bytes, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

void PutU32At(Bytes& bytes, size_t offset, uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

// Equal sizes, then every 32-bit pixel word equal.
bool SamePixels(const TBitmap32& a, const TBitmap32& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height()
        && std::equal(a.Bits(), a.Bits() + a.PixelCount(), b.Bits());
}

// The header follows the two strings: 4 + 13 bytes and 4 + 26 bytes.
constexpr size_t HeaderAt = 4 + 13 + 4 + 26;

} // namespace

TEST(Texture32, ResamplingAveragesAreasFromAWhiteStart)
{
    TBitmap32 pair(2, 1);
    pair.SetPixel(0, 0, 0xFF000000);
    pair.SetPixel(1, 0, 0xFFFFFFFF);
    auto grey = ResampleBitmap32(&pair, 1, 1);
    ASSERT_TRUE(grey);
    // Black and white averaged into one pixel give 0x7F in each channel.
    EXPECT_EQ(grey->Pixel(0, 0), 0xFF7F7F7Fu);
    auto same = ResampleBitmap32(&pair, 2, 1);
    EXPECT_EQ(same->Pixel(0, 0), 0xFF000000u) << "255 + 0 x 65536 over 65537";
    EXPECT_EQ(same->Pixel(1, 0), 0xFFFFFFFFu);
    // Null and empty sources give no bitmap.
    EXPECT_FALSE(ResampleBitmap32(nullptr, 4, 4));
    TBitmap32 empty;
    EXPECT_FALSE(ResampleBitmap32(&empty, 4, 4));
}

TEST(Texture32, BlobLayoutAndSmallerCopies)
{
    TRef<TFileTexture32> texture = Texture(Picture(60, 30));
    // Descriptors sit at 72, 92 and 112: an encoding byte, then the data offset at +4, size at +8,
    // width at +12 and height at +16; the one at 92 is the medium copy and 112 the full bitmap.
    // Data starts at HeaderAt + 200 and each block follows the one before, so offsets add up the
    // sizes.
    texture->SetSizeLimit(10); // large above 40 pixels
    const Bytes blob = Save(*texture);
    EXPECT_EQ(U32At(blob, 0), 13u);
    EXPECT_EQ(std::string(blob.begin() + 4, blob.begin() + 17), "<FileTexture>");
    ASSERT_EQ(U32At(blob, 17), 26u);
    EXPECT_EQ(U32At(blob, HeaderAt + 8), 1u);
    EXPECT_EQ(U32At(blob, HeaderAt + 12), 0u) << "no key";
    EXPECT_EQ(U32At(blob, HeaderAt + 48), 0u);
    EXPECT_EQ(U32At(blob, HeaderAt + 52), 0x323354FEu);
    EXPECT_EQ(U32At(blob, HeaderAt + 56), 60u);
    EXPECT_EQ(U32At(blob, HeaderAt + 60), 30u);
    EXPECT_EQ(U32At(blob, HeaderAt + 64), 1u);
    struct Desc {
        size_t at;
        uint8_t encoding;
        uint32_t width, height;
    };
    const Desc descs[] = { { 72, 2, 96, 48 }, { 92, 2, 15, 7 }, { 112, 2, 60, 30 } };
    uint32_t expectedOffset = HeaderAt + 200;
    for (const Desc& d : descs) {
        EXPECT_EQ(blob[HeaderAt + d.at], d.encoding) << d.at;
        EXPECT_EQ(U32At(blob, HeaderAt + d.at + 4), expectedOffset) << d.at;
        EXPECT_EQ(U32At(blob, HeaderAt + d.at + 12), d.width) << d.at;
        EXPECT_EQ(U32At(blob, HeaderAt + d.at + 16), d.height) << d.at;
        expectedOffset += U32At(blob, HeaderAt + d.at + 8);
    }
    // After the last block comes the closing tag, 14 then "</FileTexture>", ending the blob.
    EXPECT_EQ(U32At(blob, expectedOffset), 14u);
    EXPECT_EQ(std::string(blob.begin() + expectedOffset + 4, blob.end()), "</FileTexture>");
    // The 68 header bytes after the last descriptor stay 0.
    for (size_t i = HeaderAt + 132; i < HeaderAt + 200; ++i)
        ASSERT_EQ(blob[i], 0) << i;

    // Not large: no medium copy.
    TRef<TFileTexture32> small = Texture(Picture(30, 20));
    small->SetSizeLimit(10);
    const Bytes smallBlob = Save(*small);
    // At 30 x 20 the texture is under the limit of 10, so the medium descriptor is all zero.
    for (size_t i = 92; i < 112; ++i)
        EXPECT_EQ(smallBlob[HeaderAt + i], 0) << i;
}

TEST(Texture32, SizeLimitDecidesWhatIsLarge)
{
    TRef<TFileTexture32> texture = MakeRef<TFileTexture32>();
    texture->SetDimensions(3000, 1500);
    EXPECT_TRUE(texture->IsLarge());
    texture->SetDimensions(1000, 2000);
    EXPECT_FALSE(texture->IsLarge());
    // 1000 x 2000 is not large at the default limit, but is once the limit is 400.
    texture->SetSizeLimit(400);
    EXPECT_TRUE(texture->IsLarge());
}

TEST(Texture32, EveryEncodingRoundTrips)
{
    // Packed pixels, with the alpha of the picture kept.
    auto alpha = Picture(21, 13);
    // Alpha 0x80 in one pixel checks that packed pixels keep alpha.
    alpha->SetPixel(0, 1, 0x80123456);
    TRef<TFileTexture32> packed = Texture(std::make_unique<TBitmap32>(*alpha));
    TRef<TFileTexture32> loaded = Load(Save(*packed));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(SamePixels(*loaded->Full()->GetBitmap(), *alpha));
    // A thumbnail is stored but no medium copy, since 21 x 13 is not large.
    EXPECT_TRUE(loaded->Thumbnail());
    EXPECT_FALSE(loaded->Medium());
    EXPECT_TRUE(loaded->LoadedFromStream());
    EXPECT_EQ(loaded->FileName(), "C:\\Textures\\Oak planks.tex");

    // Grey bytes keep the blue channel as grey.
    TRef<TFileTexture32> grey = Texture(Picture(19, 11), TFileTexture32::GreyColorMode);
    loaded = Load(Save(*grey));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->FullDesc().Encoding, teGreyBytes);
    const TBitmap32& source = *grey->Full()->GetBitmap();
    for (int64_t i = 0; i < source.PixelCount(); ++i)
        ASSERT_EQ(loaded->Full()->GetBitmap()->Bits()[i], 0xFF000000u + (source.Bits()[i] & 0xFF) * 0x010101u) << i;

    // JPEG comes back close, marked as JPEG, and is written as JPEG at quality 80.
    TRef<TFileTexture32> jpeg = Texture(Picture(40, 24));
    jpeg->SetJpegQuality(95);
    loaded = Load(Save(*jpeg));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->FullDesc().Encoding, teEncodedImage);
    EXPECT_TRUE(loaded->Flags() & TFileTexture32::EncodedImageFlag);
    // JPEG is lossy, so each colour channel may differ by up to 12, but alpha must come back
    // opaque.
    const uint32_t expected = jpeg->Full()->GetBitmap()->Pixel(20, 12);
    const uint32_t actual = loaded->Full()->GetBitmap()->Pixel(20, 12);
    for (int shift : { 0, 8, 16 })
        EXPECT_NEAR(int((actual >> shift) & 0xFF), int((expected >> shift) & 0xFF), 12) << shift;
    EXPECT_EQ(actual >> 24, 0xFFu);
    const Bytes again = Save(*loaded);
    // The loaded texture's full bitmap is written encoded again.
    EXPECT_EQ(again[HeaderAt + 112], teEncodedImage);
    EXPECT_EQ(loaded->JpegQuality(), 80);
}

// A full bitmap stored as JPEG whose data libjpeg finds corrupt is no picture of the
// texture: the texture is refused, neither shown with the damage made up by libjpeg
// nor by Qt's reader.
TEST(Texture32, TexturesWithDamagedJpegAreRefused)
{
    TRef<TFileTexture32> jpeg = Texture(Picture(128, 96));
    jpeg->SetJpegQuality(95);
    const Bytes whole = Save(*jpeg);
    // The JPEG data start as libjpeg writes them, with a JFIF marker.
    const uint8_t imageStart[] = { 0xFF, 0xD8, 0xFF, 0xE0 };
    // Finds the start of the image, then its scan, then its end, each searched after the one
    // before; the middle of scan and end lies in the coded data.
    const auto soi = std::search(whole.begin(), whole.end(), std::begin(imageStart), std::end(imageStart));
    const uint8_t scanStart[] = { 0xFF, 0xDA };
    const auto sos = std::search(soi, whole.end(), std::begin(scanStart), std::end(scanStart));
    const uint8_t imageEnd[] = { 0xFF, 0xD9 };
    const auto eoi = std::search(sos, whole.end(), std::begin(imageEnd), std::end(imageEnd));
    // At least 64 bytes of scan, so the midpoint is well inside it.
    ASSERT_LT(sos + 64, eoi);
    const size_t middle = size_t((sos - whole.begin()) + (eoi - whole.begin())) / 2;
    const jpegsample::TCorrupted corrupted = jpegsample::CorruptedAt(whole, middle);
    // The undamaged blob loads, so any failure below comes from the damage.
    ASSERT_TRUE(Load(whole));
    EXPECT_FALSE(Load(corrupted.NoCode)) << "corrupt data";
    EXPECT_FALSE(Load(corrupted.EndInTheMiddle)) << "an end marker in the middle";
}

TEST(Texture32, PixelsWithoutAlphaBecomeOpaque)
{
    auto clear = Picture(9, 3);
    // Clears alpha in every pixel; loading gives opaque pixels back.
    for (int64_t i = 0; i < clear->PixelCount(); ++i)
        clear->Bits()[i] &= 0x00FFFFFF;
    TRef<TFileTexture32> loaded = Load(Save(*Texture(std::move(clear))));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Full()->GetBitmap()->Pixel(5, 2) >> 24, 0xFFu);
}

TEST(Texture32, UnwritableTextureWritesNothing)
{
    // One texture has no bitmap, the other colour mode 0; neither may write even a partial blob.
    TRef<TFileTexture32> none = MakeRef<TFileTexture32>();
    none->SetColorMode(1);
    none->SetDimensions(10, 10);
    TRef<TFileTexture32> noMode = Texture(Picture(4, 4), 0);
    for (TFileTexture32* texture : { none.get(), noMode.get() }) {
        plat::TMemoryStream stream;
        TDataStream data(stream);
        EXPECT_FALSE(texture->SaveToStream(data));
        EXPECT_EQ(stream.Size(), 0);
    }
}

TEST(Texture32, DamagedBlobsGiveNoTexture)
{
    const Bytes good = Save(*Texture(Picture(20, 10)));
    // Each case rewrites one 32-bit field of an otherwise valid blob, at the offsets laid out in
    // BlobLayoutAndSmallerCopies.
    auto changed = [&](size_t offset, uint32_t value) {
        Bytes bytes = good;
        PutU32At(bytes, offset, value);
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes blob;
    };
    const Case cases[] = {
        { "wrong magic", changed(HeaderAt + 52, 0x323354FF) },
        { "full descriptor size 0", changed(HeaderAt + 112 + 8, 0) },
        { "full data beyond the blob", changed(HeaderAt + 112 + 4, 100000) },
        { "negative offset", changed(HeaderAt + 112 + 4, 0xFFFFFF00) },
        { "more pixels than the cap", changed(HeaderAt + 112 + 12, 10000000) },
        { "more pixels than the data", changed(HeaderAt + 112 + 16, 1000) },
        { "unknown encoding", changed(HeaderAt + 112, 7) },
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Load(c.blob)) << c.name;
    // Every cut shorter than the blob minus its 18-byte closing tag (4 + 14) must fail.
    for (size_t length = 0; length < good.size() - 18; ++length)
        ASSERT_FALSE(Load(Bytes(good.begin(), good.begin() + long(length)))) << length;
    EXPECT_TRUE(Load(good));
}

TEST(Texture32, FullBitmapReloadsFromTheTextureFile)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/wood.tex";
    TRef<TFileTexture32> texture = Texture(Picture(12, 8));
    const TBitmap32 original = *texture->Full()->GetBitmap();
    const Bytes blob = Save(*texture);
    // The blob is written as the texture file, which the texture then names.
    plat::TFileStream(file, plat::TFileMode::Create).WriteBuffer(blob.data(), blob.size());
    texture->SetFileName(file);
    // Dropping with true frees the full bitmap but keeps the thumbnail; EnsureLoaded then reads
    // the same pixels back from the file.
    texture->DropBitmaps(true);
    EXPECT_FALSE(texture->Full());
    EXPECT_TRUE(texture->Thumbnail());
    ASSERT_TRUE(texture->EnsureLoaded());
    EXPECT_TRUE(SamePixels(*texture->Full()->GetBitmap(), original));

    TRef<TFileTexture32> fromBlob = Load(blob);
    fromBlob->SetFileName(file);
    // The same file name set on a texture read from a blob does not make it reload.
    fromBlob->DropBitmaps(false);
    EXPECT_FALSE(fromBlob->EnsureLoaded()) << "a texture read from a blob never reloads";
}

TEST(StoredTexture32, KeyNameAndOwner)
{
    TRef<TFileTexture32> texture = Texture(Picture(4, 4));
    texture->SetKey(77);
    // The stored item's ID is the key, and its name is the file name without folder or extension.
    TRef<TStoredTexture32> stored = MakeRef<TStoredTexture32>(texture.get());
    EXPECT_EQ(stored->GetID(), 77);
    EXPECT_EQ(stored->GetName(), "Oak planks");
    TRef<TStorageItem> clone = TRef<TStorageItem>::Adopt(stored->Clone());
    EXPECT_TRUE(stored->IsSame(clone.get()));
    // The clone matches the original and refers to the same texture.
    EXPECT_EQ(static_cast<TStoredTexture32*>(clone.get())->Texture(), texture.get());

    TRef<TFileTexture32> keyless = Texture(Picture(4, 4));
    TRef<TStoredTexture32> unkeyed = MakeRef<TStoredTexture32>(keyless.get());
    TRef<TStoredTexture32> unkeyed2 = MakeRef<TStoredTexture32>(keyless.get());
    // Without a key, two stored items for the same texture never match.
    EXPECT_FALSE(unkeyed->IsSame(unkeyed2.get()));
    unkeyed->SetOwnerID(0);
    // Owner 0 on an unkeyed item leaves the texture's bitmaps in place.
    EXPECT_TRUE(keyless->Full()) << "a texture without key keeps its bitmaps";

    stored->SetOwnerID(3);
    EXPECT_TRUE(texture->Full());
    // With a key, owner 3 keeps the bitmaps and owner 0 drops both the full bitmap and the
    // thumbnail.
    stored->SetOwnerID(0);
    EXPECT_FALSE(texture->Full());
    EXPECT_FALSE(texture->Thumbnail());
}
