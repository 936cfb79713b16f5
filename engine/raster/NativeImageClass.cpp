#include "NativeImageClass.h"

#include "ByteStream.h"
#include "FastPack.h"
#include "GR32_Pack.h"

#include <algorithm>
#include <cstring>

namespace {

// The most bytes one byte of run-length code stands for (c c c 255 gives 258).
constexpr int64_t MaxRunExpansion = 65;
// The most bytes one byte of a FastPack stream unpacks to (a repeated block of
// eight pixels is two bytes).
constexpr int64_t MaxPackExpansion = 16;

bool ReadExactly(plat::TStream& Stream, void* Buffer, int64_t Count)
{
    return Count == 0 || int64_t(Stream.Read(Buffer, size_t(Count))) == Count;
}

bool ReadHeader(plat::TStream& Stream, TNativeImageHeader& Header)
{
    uint8_t bytes[TNativeImageHeader::Size];
    if (!ReadExactly(Stream, bytes, sizeof bytes))
        return false;
    std::memcpy(&Header.Magic, bytes, 4);
    std::memcpy(&Header.Width, bytes + 4, 4);
    std::memcpy(&Header.Height, bytes + 8, 4);
    Header.PixelType = bytes[12];
    Header.Flags = bytes[13];
    std::memcpy(&Header.PaletteCount, bytes + 17, 4);
    return true;
}

// Sizes a picture can have: both dimensions or neither, no more than a bitmap
// holds.
bool PlausibleSize(const TNativeImageHeader& Header)
{
    if (Header.Width < 0 || Header.Height < 0 || Header.PaletteCount < 0)
        return false;
    if ((Header.Width == 0) != (Header.Height == 0))
        return false;
    return int64_t(Header.Width) * Header.Height <= TBitmap32::MaxPixels;
}

// A packed row must be able to give Stride bytes: this bounds every row buffer by
// the bytes in the stream.
bool RowCanFill(int64_t Length, int64_t Stride, uint8_t Flags)
{
    const int64_t code = (Flags & TNativeImageData::CodedFlag) ? MaxRunExpansion : 1;
    return Length * code * MaxPackExpansion >= Stride;
}

uint32_t OpaqueGrey(uint32_t Level)
{
    return 0xFF000000 | Level << 16 | Level << 8 | Level;
}

uint32_t PaletteColor(const std::vector<uint32_t>& Palette, uint32_t Index, uint32_t GreyStep)
{
    return Index < Palette.size() ? Palette[Index] : OpaqueGrey(Index * GreyStep);
}

// Pixel X of a row of Bits-bit palette indices, the highest bits first.
uint32_t IndexAt(const uint8_t* Row, int32_t X, int32_t Bits)
{
    const int32_t perByte = 8 / Bits;
    const int32_t shift = 8 - Bits * (X % perByte + 1);
    return (Row[X / perByte] >> shift) & ((1u << Bits) - 1);
}

void ConvertRow(const TNativeImageData& Image, const uint8_t* Row, uint32_t* Dst)
{
    const int32_t bits = Image.BitsPerPixel();
    for (int32_t x = 0; x < Image.Width(); ++x) {
        switch (bits) {
        case 32:
            std::memcpy(&Dst[x], Row + 4 * int64_t(x), 4);
            break;
        case 24:
            Dst[x] = 0xFF000000 | uint32_t(Row[3 * x + 2]) << 16 | uint32_t(Row[3 * x + 1]) << 8 | Row[3 * x];
            break;
        default:
            Dst[x] = PaletteColor(Image.Palette(), IndexAt(Row, x, bits), 255 / ((1u << bits) - 1));
        }
    }
}

} // namespace

int32_t NativeImageStride(int32_t Width, uint8_t PixelType)
{
    const int64_t w = std::max(Width, 0);
    switch (PixelType & 0x7F) {
    case 0:
        return int32_t((w + 31) / 32 * 4);
    case 1:
        return int32_t((w + 7) / 8 * 4);
    case 2:
    case 3:
        return int32_t((w + 3) / 4 * 4);
    case 4:
    case 5:
        // One word more than plain alignment when 3 x Width is a multiple of 4.
        return int32_t((3 * w + 4) / 4 * 4);
    default:
        return int32_t(4 * w);
    }
}

int32_t NativeImageBitsPerPixel(uint8_t PixelType)
{
    switch (PixelType) {
    case 0:
        return 1;
    case 1:
        return 4;
    case 2:
    case 3:
        return 8;
    case 4:
    case 5:
        return 24;
    case 6:
    case 7:
    case 8:
        return 32;
    default:
        return 0;
    }
}

TNativeImageData::TNativeImageData() = default;

void TNativeImageData::SetFormat(int32_t Width, int32_t Height, uint8_t PixelType)
{
    FRows.clear();
    FPixelType = PixelType;
    FWidth = std::max(Width, 0);
    FHeight = std::max(Height, 0);
    FStride = NativeImageStride(FWidth, PixelType);
    FBitsPerPixel = NativeImageBitsPerPixel(PixelType);
    FUnitCount = PixelType > 1 ? FWidth : FStride;
    FRows.resize(size_t(FHeight));
}

bool TNativeImageData::LoadFromStream(plat::TStream& Stream)
{
    TNativeImageHeader header;
    if (!ReadHeader(Stream, header) || header.Magic != Magic || !PlausibleSize(header))
        return false;
    const int64_t stride = NativeImageStride(header.Width, header.PixelType);
    const bool packed = header.Flags & PackedFlag;
    int64_t left = Stream.Size() - Stream.Position();

    if (int64_t(header.PaletteCount) * 4 > left)
        return false;
    std::vector<uint32_t> palette(size_t(header.PaletteCount));
    if (!ReadExactly(Stream, palette.data(), int64_t(palette.size()) * 4))
        return false;
    left -= int64_t(palette.size()) * 4;

    // Plain rows are Stride bytes each (at least 4 in a picture with pixels); packed
    // ones are as long as their stored lengths say, two bytes each ahead of them. The
    // stream must hold that much before the table of rows or of lengths is made.
    if (int64_t(header.Height) * (packed ? 2 : stride) > left)
        return false;
    std::vector<uint16_t> lengths;
    if (packed) {
        lengths.resize(size_t(header.Height));
        if (!ReadExactly(Stream, lengths.data(), int64_t(lengths.size()) * 2))
            return false;
        left -= int64_t(lengths.size()) * 2;
        int64_t total = 0;
        for (uint16_t length : lengths) {
            if (!RowCanFill(length, stride, header.Flags))
                return false;
            total += length;
        }
        if (total > left)
            return false;
    }

    TNativeRows rows(size_t(header.Height));
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].resize(size_t(packed ? lengths[i] : stride));
        if (!ReadExactly(Stream, rows[i].data(), int64_t(rows[i].size())))
            return false;
    }

    SetFormat(header.Width, header.Height, header.PixelType);
    FPalette = std::move(palette);
    FRows = std::move(rows);
    FCoded = header.Flags & CodedFlag;
    FPacked = packed;
    return true;
}

int64_t TNativeImageData::CodedRowCapacity() const
{
    const int64_t plain = int64_t(FStride) + 4;
    if (!FPacked)
        return plain;
    switch (FBitsPerPixel) {
    case 24:
    case 32:
        return std::max(plain, FastPackBufferSize(FUnitCount));
    case 0:
        return plain;
    default:
        return std::max(plain, FastPackBytesBufferSize(FUnitCount));
    }
}

void TNativeImageData::DecompressRows()
{
    if (!FCoded)
        return;
    std::vector<uint8_t> buffer(static_cast<size_t>(CodedRowCapacity()));
    for (std::vector<uint8_t>& row : FRows) {
        const int64_t decoded =
            RunLengthDecodeBounded(row.data(), buffer.data(), int64_t(row.size()), int64_t(buffer.size()));
        row.assign(buffer.begin(), buffer.begin() + decoded);
        // Plain rows are read as Stride bytes: a short one ends in zeros.
        if (!FPacked)
            row.resize(size_t(FStride));
    }
    FCoded = false;
}

void TNativeImageData::UnpackRows()
{
    if (!FPacked)
        return;
    // Words, so that 32-bit pixels land aligned; the byte kinds use the same memory.
    std::vector<uint32_t> buffer((size_t(FStride) + 4 + 3) / 4);
    uint8_t* const bytes = reinterpret_cast<uint8_t*>(buffer.data());
    for (std::vector<uint8_t>& row : FRows) {
        // A row that ends early keeps zeros where its pixels are missing.
        std::fill(buffer.begin(), buffer.end(), 0);
        const uint8_t* src = row.data();
        const uint8_t* const end = src + row.size();
        switch (FBitsPerPixel) {
        case 1:
        case 4:
        case 8:
            FastUnpackBytes(src, end, bytes, FUnitCount);
            DeltaDecodeBytes(bytes, FUnitCount);
            break;
        case 24:
            FastUnpack24(src, end, bytes, FUnitCount);
            break;
        case 32:
            FastUnpack32(src, end, buffer.data(), FUnitCount);
            break;
        default:
            break;
        }
        row.assign(bytes, bytes + FStride);
    }
    FPacked = false;
}

const uint8_t* TNativeImageData::GetRow(int32_t Index) const
{
    if (Index < 0 || Index >= FHeight)
        return nullptr;
    return FRows[size_t(Index)].data();
}

std::unique_ptr<TBitmap32> NativeImageToBitmap32(const TNativeImageData& Image)
{
    if (Image.Coded() || Image.Packed() || Image.BitsPerPixel() == 0 || Image.Width() == 0)
        return nullptr;
    auto bitmap = std::make_unique<TBitmap32>(Image.Width(), Image.Height(), TAlphaForm::Straight);
    for (int32_t y = 0; y < Image.Height(); ++y)
        ConvertRow(Image, Image.GetRow(y), bitmap->ScanLine(y));
    return bitmap;
}
