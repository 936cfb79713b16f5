/*
 * Writes and reads a file texture as one blob: opening tag, file name, a fixed-size header, the
 * encoded thumbnail, medium and full bitmaps, then the closing tag. The header carries the texture
 * block, magic, dimensions, colour mode, flags and three 20-byte descriptors whose offsets count
 * from the blob's first byte. Saving reserves the header, writes each bitmap, then seeks back to
 * fill in the descriptors. Loading reads the header, seeks to each descriptor's bytes and decodes
 * them by encoding, with sizes checked before anything is allocated. EnsureLoaded can reread the
 * full bitmap from the texture's file after DropBitmaps.
 */
#include "Texture32Class.h"

#include "Assertion.h"
#include "FastPack.h"
#include "GR32_Extra.h"
#include "JpegCodec.h"
#include "NumberText.h"
#include "Paths.h"
#include "StreamLoader.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The tags bracket the blob; the closing one is read back without being checked.
constexpr std::string_view OpeningTag = "<FileTexture>";
constexpr std::string_view ClosingTag = "</FileTexture>";
// The words that mark a texture block; nothing reads them back.
constexpr uint32_t BlockIdentity1 = 0x7478654B;
constexpr uint32_t BlockIdentity2 = 0x33657275;
constexpr uint32_t BlockTextureKind = 0x00000006;
// The key sits at byte 12 of the texture block; LoadFromStream sets it to 0.
constexpr int KeyOffset = 12;
constexpr int ThumbnailSide = 96;
// Used when FSizeLimit is 0; IsLarge compares the longer side against four times the limit.
constexpr int32_t DefaultSizeLimit = 512;

// memcpy writes in host byte order and allows unaligned positions in the header.
void PutU32(uint8_t* At, uint32_t Value)
{
    std::memcpy(At, &Value, 4);
}

uint32_t GetU32(const uint8_t* At)
{
    uint32_t value;
    std::memcpy(&value, At, 4);
    return value;
}

// Byte 0 holds the encoding and bytes 1 to 3 stay zero, then come offset, size, width and height
// as 32-bit words: 20 bytes, the stride that WriteHeader and LoadFromStream step by.
void PutDesc(uint8_t* At, const TTextureBitmapDesc& Desc)
{
    std::memset(At, 0, 20);
    At[0] = Desc.Encoding;
    PutU32(At + 4, uint32_t(Desc.Offset));
    PutU32(At + 8, uint32_t(Desc.Size));
    PutU32(At + 12, uint32_t(Desc.Width));
    PutU32(At + 16, uint32_t(Desc.Height));
}

TTextureBitmapDesc GetDesc(const uint8_t* At)
{
    return { At[0], int32_t(GetU32(At + 4)), int32_t(GetU32(At + 8)), int32_t(GetU32(At + 12)),
        int32_t(GetU32(At + 16)) };
}

std::vector<uint8_t> EncodeGreyBytes(const TBitmap32& Bitmap)
{
    // Only the low byte of each pixel is kept; DecodeGreyBytes copies it back into all three
    // colour bytes.
    const int64_t count = Bitmap.PixelCount();
    std::vector<uint8_t> grey(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        grey[size_t(i)] = uint8_t(Bitmap.Bits()[i]);
    // The bytes are delta-encoded in place before packing; decoding unpacks first, then undoes the
    // deltas.
    DeltaEncodeBytes(grey.data(), count);
    // The buffer is sized from the count (100 values give 131 / 16 * 17 = 136 bytes), then cut to
    // the length FastPackBytes returns.
    std::vector<uint8_t> packed(size_t((count + 31) / 16 * 17));
    uint8_t* out = packed.data();
    packed.resize(size_t(FastPackBytes(grey.data(), out, count)));
    return packed;
}

std::vector<uint8_t> EncodePackedPixels(const TBitmap32& Bitmap)
{
    std::vector<uint8_t> packed(size_t(FastPackBufferSize(Bitmap.PixelCount())));
    uint8_t* out = packed.data();
    packed.resize(size_t(FastPack32(Bitmap.Bits(), out, Bitmap.PixelCount())));
    return packed;
}

std::unique_ptr<TBitmap32> NewBitmap(int32_t Width, int32_t Height)
{
    // Non-positive sizes and anything over MaxDecodedPixels are refused before allocation; the
    // 64-bit product cannot overflow. A failed SetSize also gives null.
    if (Width <= 0 || Height <= 0 || int64_t(Width) * Height > TFileTexture32::MaxDecodedPixels)
        return nullptr;
    auto bitmap = std::make_unique<TBitmap32>(TAlphaForm::Straight);
    return bitmap->SetSize(Width, Height) ? std::move(bitmap) : nullptr;
}

// Packed data hold at least one byte for every 16 grey values and one for every 4
// pixels; sizes the data cannot hold are refused before anything is allocated.
bool DataCanHold(size_t DataSize, int32_t Width, int32_t Height, int64_t ValuesPerByte)
{
    // The added ValuesPerByte allows one last partial byte. With 16 per byte, 10 bytes allow at
    // most 16 * 10 + 16 = 176 values, so a 20 x 10 grey bitmap is refused.
    return int64_t(Width) * Height <= ValuesPerByte * int64_t(DataSize) + ValuesPerByte;
}

std::unique_ptr<TBitmap32> DecodeGreyBytes(const std::vector<uint8_t>& Data, int32_t Width, int32_t Height)
{
    if (!DataCanHold(Data.size(), Width, Height, 16))
        return nullptr;
    std::unique_ptr<TBitmap32> bitmap = NewBitmap(Width, Height);
    if (bitmap == nullptr)
        return nullptr;
    const int64_t count = bitmap->PixelCount();
    std::vector<uint8_t> grey(static_cast<size_t>(count));
    const uint8_t* src = Data.data();
    // The unpacker gets the end of the data, so it reads nothing past it; a failed unpack gives no
    // bitmap.
    if (!FastUnpackBytes(src, Data.data() + Data.size(), grey.data(), count))
        return nullptr;
    DeltaDecodeBytes(grey.data(), count);
    for (int64_t i = 0; i < count; ++i)
        bitmap->Bits()[i] = 0xFF000000u + grey[size_t(i)] * 0x010101u;
    return bitmap;
}

std::unique_ptr<TBitmap32> DecodePackedPixels(const std::vector<uint8_t>& Data, int32_t Width, int32_t Height)
{
    if (!DataCanHold(Data.size(), Width, Height, 4))
        return nullptr;
    std::unique_ptr<TBitmap32> bitmap = NewBitmap(Width, Height);
    if (bitmap == nullptr)
        return nullptr;
    const uint8_t* src = Data.data();
    if (!FastUnpack32(src, Data.data() + Data.size(), bitmap->Bits(), bitmap->PixelCount()))
        return nullptr;
    return bitmap;
}

// JPEG through libjpeg alone; any other picture format Qt reads, after its size is
// checked.
std::unique_ptr<TBitmap32> DecodeEncodedImage(const std::vector<uint8_t>& Data)
{
    // A null result from DecodeJpeg falls through to Qt, and ReadImageCapped then refuses JPEG
    // too, so Qt never decodes one.
    if (std::unique_ptr<TBitmap32> jpeg = DecodeJpeg(Data.data(), Data.size(), TFileTexture32::MaxDecodedPixels))
        return jpeg;
    // fromRawData does not copy, so the bytes must outlive the buffer; both live only in this
    // call.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(Data.data()), qsizetype(Data.size()));
    QBuffer buffer(&bytes);
    return ReadImageCapped(buffer, TFileTexture32::MaxDecodedPixels);
}

// A bitmap stored without alpha reads as transparent; the pixel at column 0 of row
// 1 (row 0 of a one-row bitmap) tells, and then every pixel becomes opaque.
void MakeOpaqueWhenAlphaMissing(TBitmap32& Bitmap)
{
    const int row = Bitmap.Height() > 1 ? 1 : 0;
    // Alpha is the top byte. A nonzero value at the tested pixel keeps every pixel's alpha as
    // stored.
    if ((Bitmap.Pixel(0, row) >> 24) != 0)
        return;
    for (int64_t i = 0; i < Bitmap.PixelCount(); ++i)
        Bitmap.Bits()[i] |= 0xFF000000u;
}

TBitmap32* BitmapOf(const TRef<ISharedBM32>& Shared)
{
    return Shared ? Shared->GetBitmap() : nullptr;
}

} // namespace

std::unique_ptr<TBitmap32> ReadImageCapped(QIODevice& Device, int64_t MaxPixels)
{
    QImageReader reader(&Device);
    // JPEG data go only through libjpeg, never through Qt's reader.
    if (reader.format() == "jpeg")
        return nullptr;
    // QImageReader::size reads the header without decoding, so the pixel cap holds before the
    // decode allocates; a format that cannot report its size is refused.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0 || int64_t(size.width()) * size.height() > MaxPixels)
        return nullptr;
    const QImage image = reader.read();
    if (image.isNull())
        return nullptr;
    // Converted to ARGB32 first, so FromImage always gets one pixel layout.
    return std::make_unique<TBitmap32>(TBitmap32::FromImage(image.convertToFormat(QImage::Format_ARGB32)));
}

std::unique_ptr<TBitmap32> ResampleBitmap32(const TBitmap32* Source, int Width, int Height)
{
    if (Source == nullptr || Source->Empty() || Width <= 0 || Height <= 0)
        return nullptr;
    // A source column or row adds to at most two target cells, with weights out of 256.
    struct TSpan {
        int First, FirstWeight, Second, SecondWeight;
    };
    // The destination cells a source column or row falls into, in 1/256 steps.
    auto spans = [](int SourceSize, int TargetSize) {
        std::vector<TSpan> result(static_cast<size_t>(SourceSize));
        for (int i = 0; i < SourceSize; ++i) {
            // Source 3 to target 2: i = 0 gives a = 0, b = 170, all in cell 0 with weight 170; i =
            // 1 gives a = 170, b = 341, so cell 0 weight 86 and cell 1 weight 85; i = 2 gives a =
            // 341, b = 512, so cell 1 weight 171.
            const int64_t a = int64_t(TargetSize) * i * 256 / SourceSize;
            const int64_t b = int64_t(TargetSize) * (i + 1) * 256 / SourceSize;
            TSpan& span = result[size_t(i)];
            if (a / 256 == b / 256) {
                span = { int(a / 256), int(b - a), 0, 0 };
                continue;
            }
            // A second cell beyond the last one is folded into the first.
            const int second = int(b / 256) < TargetSize ? int(b / 256) : 0;
            span = { int(a / 256), int(256 - a % 256), second, int(b % 256) };
        }
        return result;
    };
    const std::vector<TSpan> columns = spans(Source->Width(), Width);
    const std::vector<TSpan> rows = spans(Source->Height(), Height);
    struct TSum {
        // Every sum starts as one unit of white, so a cell no source pixel reaches comes out white
        // and the division never divides by zero.
        int64_t B = 255, G = 255, R = 255, Weight = 1;
    };
    std::vector<TSum> sums(size_t(Width) * size_t(Height));
    auto add = [&](int X, int Y, int64_t Weight, uint32_t Pixel) {
        if (Weight == 0)
            return;
        TSum& sum = sums[size_t(Y) * size_t(Width) + size_t(X)];
        // Alpha is not summed; the result is opaque.
        sum.B += Weight * (Pixel & 0xFF);
        sum.G += Weight * ((Pixel >> 8) & 0xFF);
        sum.R += Weight * ((Pixel >> 16) & 0xFF);
        sum.Weight += Weight;
    };
    for (int y = 0; y < Source->Height(); ++y) {
        const TSpan& row = rows[size_t(y)];
        const uint32_t* line = Source->ScanLine(y);
        for (int x = 0; x < Source->Width(); ++x) {
            const TSpan& column = columns[size_t(x)];
            // A pixel's weight in a cell is the product of its row and column weights, at most 256
            // * 256.
            add(column.First, row.First, int64_t(row.FirstWeight) * column.FirstWeight, line[x]);
            add(column.Second, row.First, int64_t(row.FirstWeight) * column.SecondWeight, line[x]);
            add(column.First, row.Second, int64_t(row.SecondWeight) * column.FirstWeight, line[x]);
            add(column.Second, row.Second, int64_t(row.SecondWeight) * column.SecondWeight, line[x]);
        }
    }
    auto result = std::make_unique<TBitmap32>(Width, Height, TAlphaForm::Straight);
    for (size_t i = 0; i < sums.size(); ++i) {
        const TSum& sum = sums[i];
        // Each channel is its weighted mean in the cell.
        result->Bits()[i] = 0xFF000000u | uint32_t(sum.R / sum.Weight) << 16 | uint32_t(sum.G / sum.Weight) << 8
            | uint32_t(sum.B / sum.Weight);
    }
    return result;
}

// Fills the texture block's fixed words; the key at byte 12 is set separately by SetKey.
TFileTexture32::TFileTexture32()
{
    PutU32(FTextureBlock.data(), BlockIdentity1);
    PutU32(FTextureBlock.data() + 4, BlockIdentity2);
    PutU32(FTextureBlock.data() + 8, 1);
    PutU32(FTextureBlock.data() + 16, BlockTextureKind);
}

int32_t TFileTexture32::Key() const
{
    return int32_t(GetU32(FTextureBlock.data() + KeyOffset));
}

void TFileTexture32::SetKey(int32_t Key)
{
    PutU32(FTextureBlock.data() + KeyOffset, uint32_t(Key));
}

bool TFileTexture32::IsLarge() const
{
    // With the default limit 512, a texture is large when its longer side exceeds 2048.
    const int32_t limit = FSizeLimit == 0 ? DefaultSizeLimit : FSizeLimit;
    return std::max(FDimensions[0], FDimensions[1]) > 4 * int64_t(limit);
}

void TFileTexture32::DropBitmaps(bool KeepThumbnail)
{
    // The medium and full bitmaps always go. EnsureLoaded can reread the full one later, but not
    // for a texture loaded from a stream.
    FMedium.Reset();
    FFull.Reset();
    if (!KeepThumbnail)
        FThumbnail.Reset();
}

bool TFileTexture32::SaveToStream(TDataStream& Stream)
{
    // The blob is built apart, so that a texture that cannot be written leaves
    // nothing half written behind; its offsets count from its first byte either way.
    plat::TMemoryStream blob;
    // Offsets come from this stream's positions, so they count from the blob's first byte, which
    // is the base LoadFromStream passes to ReadBitmap.
    TDataStream data(blob);
    if (!WriteBlob(data))
        return false;
    return Stream.WriteBuffer(blob.Memory(), size_t(blob.Size()));
}

bool TFileTexture32::WriteBlob(TDataStream& Stream)
{
    // Nothing is written without a full bitmap, a colour mode and both dimensions.
    if (BitmapOf(FFull) == nullptr || FColorMode == 0 || FDimensions[0] == 0 || FDimensions[1] == 0)
        return false;
    Stream.WriteString(OpeningTag);
    Stream.WriteString(FFileName);
    // Makes the thumbnail, and the medium bitmap when needed, before the bitmaps are written.
    PrepareSmallerBitmaps();
    // The header is written as zeros and filled in at the end, once the descriptors are known; the
    // stream then returns to the end.
    const int64_t headerAt = Stream.GetPosition();
    const std::vector<uint8_t> zeros(HeaderSize);
    Stream.WriteBuffer(zeros.data(), zeros.size());
    const TTextureEncoding plain = FColorMode == GreyColorMode ? teGreyBytes : tePackedPixels;
    // A texture whose full bitmap was read as an encoded image is written encoded again, at the
    // fixed quality.
    if (FFlags & EncodedImageFlag)
        FJpegQuality = EncodedImageQuality;
    // The thumbnail is always packed pixels. The medium uses the colour mode's plain encoding, and
    // the full bitmap is encoded as an image when a JPEG quality of 1 or more is set.
    FDescs[0] = WriteBitmap(Stream, FThumbnail, tePackedPixels);
    FDescs[1] = WriteBitmap(Stream, FMedium, plain);
    FDescs[2] = WriteBitmap(Stream, FFull, FJpegQuality >= 1 ? teEncodedImage : plain);
    // Only a missing full bitmap aborts; a missing thumbnail or medium just leaves an empty
    // descriptor.
    if (!FDescs[2].Valid())
        return false;
    const int64_t end = Stream.GetPosition();
    Stream.SetPosition(headerAt);
    WriteHeader(Stream);
    Stream.SetPosition(end);
    return Stream.WriteString(ClosingTag);
}

void TFileTexture32::PrepareSmallerBitmaps()
{
    const TBitmap32* full = BitmapOf(FFull);
    // Only large textures keep a medium bitmap; a small one drops any left from before.
    if (!IsLarge())
        FMedium.Reset();
    else if (BitmapOf(FMedium) == nullptr)
        FMedium = MakeSharedBM32(Downsample4(full));
    if (BitmapOf(FThumbnail) != nullptr)
        return;
    const int larger = std::max(full->Width(), full->Height());
    plat::Assert(larger > 0, "Texture32Class", 384);
    // A 1920 x 1080 texture gives a factor of 0.05, so a 96 x 54 thumbnail.
    const double factor = double(ThumbnailSide) / larger;
    FThumbnail = MakeSharedBM32(
        ResampleBitmap32(full, int(plat::Round(full->Width() * factor)), int(plat::Round(full->Height() * factor))));
}

void TFileTexture32::WriteHeader(TDataStream& Stream) const
{
    std::array<uint8_t, HeaderSize> header {};
    std::copy(FTextureBlock.begin(), FTextureBlock.end(), header.begin());
    // After the texture block come the magic at byte 52, the dimensions at 56 and 60, the colour
    // mode at 64, the flags at 68 and the descriptors at 72, 92 and 112.
    PutU32(header.data() + 52, TextureMagic);
    PutU32(header.data() + 56, uint32_t(FDimensions[0]));
    PutU32(header.data() + 60, uint32_t(FDimensions[1]));
    PutU32(header.data() + 64, uint32_t(FColorMode));
    PutU32(header.data() + 68, FFlags);
    for (size_t i = 0; i < FDescs.size(); ++i)
        PutDesc(header.data() + 72 + 20 * i, FDescs[i]);
    Stream.WriteBuffer(header.data(), header.size());
}

TTextureBitmapDesc TFileTexture32::WriteBitmap(
    TDataStream& Stream, const TRef<ISharedBM32>& Shared, TTextureEncoding Encoding) const
{
    const TBitmap32* bitmap = BitmapOf(Shared);
    if (bitmap == nullptr || bitmap->Empty())
        return {};
    std::vector<uint8_t> data;
    if (Encoding == teGreyBytes)
        data = EncodeGreyBytes(*bitmap);
    else if (Encoding == tePackedPixels)
        data = EncodePackedPixels(*bitmap);
    else if (!EncodeJpeg(*bitmap, FJpegQuality, data))
        return {};
    // The offset is the stream position before the data, truncated to 32 bits.
    TTextureBitmapDesc desc { Encoding, int32_t(Stream.GetPosition()), int32_t(data.size()), bitmap->Width(),
        bitmap->Height() };
    Stream.WriteBuffer(data.data(), data.size());
    return desc;
}

std::unique_ptr<TBitmap32> TFileTexture32::ReadBitmap(TDataStream& Stream, int64_t Base, const TTextureBitmapDesc& Desc)
{
    if (!Desc.Valid() || Desc.Offset < 0 || Desc.Size < 0)
        return nullptr;
    Stream.SetPosition(Base + Desc.Offset);
    // CountFits is asked before Size bytes are allocated, and a refusal gives null.
    if (!Stream.CountFits(Desc.Size, 1))
        return nullptr;
    std::vector<uint8_t> data(static_cast<size_t>(Desc.Size));
    if (!Stream.ReadBuffer(data.data(), data.size()))
        return nullptr;
    std::unique_ptr<TBitmap32> bitmap;
    if (Desc.Encoding == teGreyBytes)
        bitmap = DecodeGreyBytes(data, Desc.Width, Desc.Height);
    else if (Desc.Encoding == tePackedPixels)
        bitmap = DecodePackedPixels(data, Desc.Width, Desc.Height);
    else if (Desc.Encoding == teEncodedImage && (bitmap = DecodeEncodedImage(data)) != nullptr)
        FFlags |= EncodedImageFlag;
    if (bitmap != nullptr)
        MakeOpaqueWhenAlphaMissing(*bitmap);
    return bitmap;
}

TFileTexture32* TFileTexture32::LoadFromStream(TDataStream& Stream)
{
    const int64_t start = Stream.GetPosition();
    std::string opening, fileName;
    std::array<uint8_t, HeaderSize> header;
    // Reads in the order WriteBlob writes: tag, file name, header.
    if (!Stream.TryReadString(opening) || !Stream.TryReadString(fileName)
        || !Stream.ReadBuffer(header.data(), header.size()))
        return nullptr;
    // The magic is checked before any descriptor is used; each descriptor is then checked again by
    // ReadBitmap and the decoders.
    if (GetU32(header.data() + 52) != TextureMagic)
        return nullptr;
    TRef<TFileTexture32> texture = MakeRef<TFileTexture32>();
    // The texture block is copied, but the stored key is not kept.
    std::copy(header.begin(), header.begin() + TextureBlockSize, texture->FTextureBlock.begin());
    texture->SetKey(0);
    texture->FFileName = fileName;
    texture->FDimensions = { int32_t(GetU32(header.data() + 56)), int32_t(GetU32(header.data() + 60)) };
    texture->FColorMode = int32_t(GetU32(header.data() + 64));
    texture->FFlags = GetU32(header.data() + 68);
    for (size_t i = 0; i < texture->FDescs.size(); ++i)
        texture->FDescs[i] = GetDesc(header.data() + 72 + 20 * i);
    texture->FLoadedFromStream = true;
    // The full bitmap is required. The medium and thumbnail may fail without error and stay empty,
    // since MakeSharedBM32 gives an empty reference for null.
    texture->FFull = MakeSharedBM32(texture->ReadBitmap(Stream, start, texture->FullDesc()));
    if (!texture->FFull)
        return nullptr;
    texture->FMedium = MakeSharedBM32(texture->ReadBitmap(Stream, start, texture->MediumDesc()));
    texture->FThumbnail = MakeSharedBM32(texture->ReadBitmap(Stream, start, texture->ThumbnailDesc()));
    // Leave the stream after the blob.
    int64_t end = start;
    for (const TTextureBitmapDesc& desc : texture->FDescs)
        if (desc.Valid())
            end = std::max(end, start + int64_t(desc.Offset) + desc.Size);
    Stream.SetPosition(end);
    std::string closing;
    Stream.TryReadString(closing);
    // Detach hands the texture's reference to the caller; the early returns above let TRef release
    // it.
    return texture.Detach();
}

bool TFileTexture32::EnsureLoaded()
{
    if (BitmapOf(FFull) != nullptr)
        return true;
    // Rereading needs a texture not loaded from a stream, a valid full descriptor and an existing
    // file.
    if (FLoadedFromStream || !FullDesc().Valid() || !plat::FileExists(FFileName))
        return false;
    // The medium bitmap is dropped so that PrepareSmallerBitmaps rebuilds it from the reread full
    // bitmap at the next save.
    FMedium.Reset();
    try {
        // Base 0: the descriptor's offset counts from the file's start. A stream error makes the
        // call return false.
        TDataStream file(std::make_unique<plat::TFileStream>(FFileName, plat::TFileMode::OpenRead));
        FFull = MakeSharedBM32(ReadBitmap(file, 0, FullDesc()));
    } catch (const plat::EStreamError&) {
        return false;
    }
    return BitmapOf(FFull) != nullptr;
}
