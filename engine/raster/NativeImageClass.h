#pragma once

#include "Bitmap32.h"
#include "ReleaseObjClass.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace plat {
class TStream;
}

// The native raster image (".fp" files): a picture stored as rows, each row
// optionally packed with the FastPack codec and optionally run-length coded. We
// only read it. Little-endian, no padding:
//   int32 Magic 1234, int32 Width, int32 Height, uint8 PixelType, uint8 Flags,
//   3 reserved bytes, int32 PaletteCount,
//   PaletteCount colours (bytes B, G, R, A),
//   when Flags bit 0 (packed) is set: Height uint16 row lengths,
//   the rows one after the other (each Stride bytes long when not packed).
// Flags bit 1: the rows are run-length coded.
struct TNativeImageHeader {
    static constexpr int Size = 21;

    int32_t Magic = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    uint8_t PixelType = 0;
    uint8_t Flags = 0;
    int32_t PaletteCount = 0;
};

using TNativeRows = std::vector<std::vector<uint8_t>>;

class TNativeImageData : public TRefObj {
public:
    static constexpr int32_t Magic = 1234;
    static constexpr uint8_t PackedFlag = 1;
    static constexpr uint8_t CodedFlag = 2;

    // An empty image of pixel type 3.
    TNativeImageData();

    // Frees all rows and makes Height empty ones for the given format.
    void SetFormat(int32_t Width, int32_t Height, uint8_t PixelType);
    // Reads header, palette and rows as stored. False, with the image unchanged, for
    // a wrong magic number or a header whose counts the stream cannot fill: a
    // palette, lengths or rows beyond its end, or a row too short to give its pixels.
    bool LoadFromStream(plat::TStream& Stream);
    // Undo the run-length coding and then the packing of every row, each once.
    // Afterwards every row is Stride bytes; what a corrupt row cannot give is zero.
    void DecompressRows();
    void UnpackRows();
    // Row Index's bytes (Stride bytes after unpacking); null outside the image.
    const uint8_t* GetRow(int32_t Index) const;

    uint8_t PixelType() const { return FPixelType; }
    bool Packed() const { return FPacked; }
    bool Coded() const { return FCoded; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    int32_t Stride() const { return FStride; }
    int32_t UnitCount() const { return FUnitCount; }
    int32_t BitsPerPixel() const { return FBitsPerPixel; }
    const TNativeRows& Rows() const { return FRows; }
    const std::vector<uint32_t>& Palette() const { return FPalette; }

protected:
    ~TNativeImageData() override = default;

private:
    // The most bytes a row's code may decode to: room for the row's largest
    // packed stream while packed, else the row and one spare word.
    int64_t CodedRowCapacity() const;

    uint8_t FPixelType = 3;
    bool FPacked = false;
    bool FCoded = false;
    int32_t FHeight = 0;
    int32_t FWidth = 0;
    int32_t FStride = 0;
    int32_t FUnitCount = 0;
    int32_t FBitsPerPixel = 0;
    TNativeRows FRows;
    std::vector<uint32_t> FPalette;
};

// Bytes of one unpacked row and bits of one pixel for a pixel type.
int32_t NativeImageStride(int32_t Width, uint8_t PixelType);
int32_t NativeImageBitsPerPixel(uint8_t PixelType);

// The unpacked image as straight-alpha 32-bit pixels: 32-bit rows as they are,
// 24-bit rows opaque, 8-, 4- and 1-bit rows through the palette (the highest bits
// of a byte are its first pixel; an index the palette lacks gives the opaque grey
// of its level). Null while rows are still coded or packed, for 0-bit pixels and
// for an empty image.
std::unique_ptr<TBitmap32> NativeImageToBitmap32(const TNativeImageData& Image);
