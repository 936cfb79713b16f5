#pragma once

#include "LayerManager_Class.h"
#include "ReleaseObjClass.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class QIODevice;
class TDataStream;

// Textures: a full bitmap with a thumbnail and, for large textures, a quarter-size
// copy, stored as a self-contained blob:
//   string "<FileTexture>", string file name, 200-byte header, the encoded
//   thumbnail, medium and full bitmaps at the offsets the header gives (counted
//   from the blob's first byte), string "</FileTexture>".
// Texture bitmaps hold straight (not premultiplied) alpha.

// A new opaque bitmap of Width x Height averaged over the source's areas (every
// destination pixel starts from one white sample); null for a null or empty source
// or an empty size.
std::unique_ptr<TBitmap32> ResampleBitmap32(const TBitmap32* Source, int Width, int Height);

// The picture Qt's image readers find on the device, as a straight-alpha bitmap;
// null when none can be read, when it is JPEG data, or when its size, checked before
// anything is decoded, is 0 or above MaxPixels. JPEG data are DecodeJpeg's alone: Qt's
// reader would show damaged data with the rest made up, and take memory for the
// whole size the data claim.
std::unique_ptr<TBitmap32> ReadImageCapped(QIODevice& Device, int64_t MaxPixels);

enum TTextureEncoding : uint8_t {
    teNone = 0,
    teGreyBytes = 1,
    tePackedPixels = 2,
    teEncodedImage = 3,
};

// Where and how one bitmap of a blob is stored (20 bytes).
struct TTextureBitmapDesc {
    uint8_t Encoding = teNone;
    int32_t Offset = 0;
    int32_t Size = 0;
    int32_t Width = 0;
    int32_t Height = 0;

    bool Valid() const { return Size != 0 && Width != 0 && Height != 0; }
};

class TFileTexture32 : public TRefObj {
public:
    static constexpr uint32_t TextureMagic = 0x323354FE;
    static constexpr int HeaderSize = 200;
    static constexpr int TextureBlockSize = 48;
    // Colour mode 4 is a grey texture, stored as 8-bit values; 0 cannot be written.
    static constexpr int32_t GreyColorMode = 4;
    // Flag bit 0: the full bitmap came from JPEG data and is written as JPEG again.
    static constexpr uint32_t EncodedImageFlag = 1;
    static constexpr int32_t EncodedImageQuality = 80;
    // Decoded bitmaps larger than this many pixels are refused.
    static constexpr int64_t MaxDecodedPixels = 36000000;

    TFileTexture32();

    // Writes the blob; false, with nothing written, when the texture cannot be
    // written (no full bitmap, colour mode 0 or a dimension 0).
    bool SaveToStream(TDataStream& Stream);
    // A new texture from the blob at the stream's position, or null (wrong magic,
    // no full bitmap, short or damaged data).
    static TFileTexture32* LoadFromStream(TDataStream& Stream);

    // True when the full bitmap is present, reloading it from the texture file first
    // when it is missing and the texture did not come from a blob.
    bool EnsureLoaded();
    // Drops the medium and full bitmaps, and the thumbnail unless KeepThumbnail.
    void DropBitmaps(bool KeepThumbnail);
    // True when the larger dimension exceeds 4 x the size limit (0 meaning 512).
    bool IsLarge() const;

    int32_t Key() const;
    void SetKey(int32_t Key);
    const std::string& FileName() const { return FFileName; }
    void SetFileName(std::string FileName) { FFileName = std::move(FileName); }
    int32_t Dimension(int Index) const { return FDimensions[size_t(Index)]; }
    void SetDimensions(int32_t First, int32_t Second) { FDimensions = { First, Second }; }
    int32_t ColorMode() const { return FColorMode; }
    void SetColorMode(int32_t Mode) { FColorMode = Mode; }
    uint32_t Flags() const { return FFlags; }
    void SetFlags(uint32_t Flags) { FFlags = Flags; }
    int32_t SizeLimit() const { return FSizeLimit; }
    void SetSizeLimit(int32_t Limit) { FSizeLimit = Limit; }
    int32_t JpegQuality() const { return FJpegQuality; }
    void SetJpegQuality(int32_t Quality) { FJpegQuality = Quality; }
    bool LoadedFromStream() const { return FLoadedFromStream; }
    const TTextureBitmapDesc& ThumbnailDesc() const { return FDescs[0]; }
    const TTextureBitmapDesc& MediumDesc() const { return FDescs[1]; }
    const TTextureBitmapDesc& FullDesc() const { return FDescs[2]; }

    const TRef<ISharedBM32>& Thumbnail() const { return FThumbnail; }
    const TRef<ISharedBM32>& Medium() const { return FMedium; }
    const TRef<ISharedBM32>& Full() const { return FFull; }
    void SetFull(std::unique_ptr<TBitmap32> Bitmap) { FFull = MakeSharedBM32(std::move(Bitmap)); }

protected:
    ~TFileTexture32() override = default;

private:
    bool WriteBlob(TDataStream& Stream);
    void PrepareSmallerBitmaps();
    void WriteHeader(TDataStream& Stream) const;
    TTextureBitmapDesc WriteBitmap(
        TDataStream& Stream, const TRef<ISharedBM32>& Bitmap, TTextureEncoding Encoding) const;
    // The bitmap a descriptor stands for, read at Base + its offset; null when it
    // cannot be decoded. Decoding JPEG data sets the encoded-image flag.
    std::unique_ptr<TBitmap32> ReadBitmap(TDataStream& Stream, int64_t Base, const TTextureBitmapDesc& Desc);

    std::array<uint8_t, TextureBlockSize> FTextureBlock {};
    std::array<int32_t, 2> FDimensions {};
    int32_t FColorMode = 0;
    uint32_t FFlags = 0;
    std::array<TTextureBitmapDesc, 3> FDescs {};
    std::string FFileName;
    bool FLoadedFromStream = false;
    TRef<ISharedBM32> FMedium;
    TRef<ISharedBM32> FThumbnail;
    TRef<ISharedBM32> FFull;
    int32_t FSizeLimit = 0;
    int32_t FJpegQuality = 0;
};
