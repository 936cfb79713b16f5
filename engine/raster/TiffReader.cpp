#include "TiffReader.h"

#include "Bitmap32.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// No single buffer of libtiff may be larger than the pixels of the largest bitmap.
constexpr tmsize_t MaxSingleAllocation = TBitmap32::MaxPixels * 4;

// Before a file's data has shown that it decodes, reading it may take no more than
// this many bytes of memory for each byte of data it stores.
constexpr uint64_t MostBytesTakenPerStoredByte = 1024;

constexpr const char* NoDecodingReason = "its pixel data cannot be decoded";

// libtiff's messages go to the reader, not to the terminal. The first error is the
// reason given; when a decoder stopped, or carried on past damage, saying only a
// warning, its latest warning is given instead.
struct TLibraryMessages {
    std::string FirstError;
    std::string LastWarning;

    std::string Reason(const char* Otherwise) const
    {
        if (!FirstError.empty())
            return FirstError;
        if (!LastWarning.empty())
            return LastWarning;
        return Otherwise;
    }
};

std::string Formatted(const char* Format, va_list Args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, Format, Args);
    return text;
}

int KeepFirstError(TIFF*, void* UserData, const char*, const char* Format, va_list Args)
{
    auto& messages = *static_cast<TLibraryMessages*>(UserData);
    if (messages.FirstError.empty())
        messages.FirstError = Formatted(Format, Args);
    return 1;
}

int KeepLastWarning(TIFF*, void* UserData, const char*, const char* Format, va_list Args)
{
    static_cast<TLibraryMessages*>(UserData)->LastWarning = Formatted(Format, Args);
    return 1;
}

struct TTiffClose {
    void operator()(TIFF* Tif) const { TIFFClose(Tif); }
};

struct TOptionsFree {
    void operator()(TIFFOpenOptions* Options) const { TIFFOpenOptionsFree(Options); }
};

// A resolution without a unit gives only the pixels' shape, not their size.
float DotsPerInch(TIFF* Tif, uint32_t Tag, uint16_t Unit)
{
    float value = 0;
    if (!TIFFGetField(Tif, Tag, &value) || !std::isfinite(value) || !(value > 0))
        return 0;
    if (Unit == RESUNIT_INCH)
        return value;
    if (Unit == RESUNIT_CENTIMETER)
        return value * 2.54f;
    return 0;
}

// The most bytes one stored byte of a strip or tile can give once decoded, for the
// compressions read here (RowBytes: one decoded row); 0 for any other compression,
// whose output cannot be bounded by its size.
uint64_t MostBytesPerStoredByte(uint16_t Compression, uint64_t RowBytes)
{
    switch (Compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        // Two bytes repeat a byte at most 128 times.
        return 64;
    case COMPRESSION_LZW:
        // Each code after a clear adds one string to the table, one byte longer than
        // another, from code 258 up to 4095, the largest a code of 12 bits can name:
        // no code stands for more than 3839 bytes, and such a code takes 12 bits.
        return (3839 * 8 + 11) / 12;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        // Deflate's longest match, 258 bytes, takes at least two bits.
        return 1032;
    case COMPRESSION_JPEG:
        // Each block of 64 samples of up to 16 bits takes at least one bit.
        return 64 * 2 * 8;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        // Each row takes at least one bit.
        return std::max<uint64_t>(RowBytes, 1) * 8;
    default:
        return 0;
    }
}

// The rows of a strip: all but the last of each sample plane hold RowsPerStrip.
uint32_t RowsOfStrip(TIFF* Tif, uint32_t Strip, uint32_t Height)
{
    uint32_t rowsPerStrip = Height;
    TIFFGetFieldDefaulted(Tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, Height);
    const uint32_t stripsPerPlane = (Height - 1) / rowsPerStrip + 1;
    const uint32_t firstRow = Strip % stripsPerPlane * rowsPerStrip;
    return std::min(rowsPerStrip, Height - firstRow);
}

// The bytes of the file's strips or tiles; strips that share their bytes hold no
// more than the file.
uint64_t StoredBytes(TIFF* Tif)
{
    const uint64_t fileBytes = TIFFGetSizeProc(Tif)(TIFFClientdata(Tif));
    const uint32_t count = TIFFIsTiled(Tif) ? TIFFNumberOfTiles(Tif) : TIFFNumberOfStrips(Tif);
    uint64_t stored = 0;
    for (uint32_t i = 0; i < count && stored < fileBytes; ++i)
        stored += std::min(TIFFGetStrileByteCount(Tif, i), fileBytes - stored);
    return stored;
}

// The reason the file's strips or tiles cannot hold the pixels they claim, checked
// before anything is decoded, so that a file of a few bytes that claims a large image
// is refused at once; empty when they can.
std::string DataCannotHoldPixels(TIFF* Tif, uint32_t Height)
{
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(Tif, TIFFTAG_COMPRESSION, &compression);
    const bool tiled = TIFFIsTiled(Tif) != 0;
    const uint64_t ratio =
        MostBytesPerStoredByte(compression, tiled ? TIFFTileRowSize64(Tif) : TIFFScanlineSize64(Tif));
    if (ratio == 0)
        return "is compressed in a way that is not read (compression " + std::to_string(compression) + ")";
    const uint64_t stored = StoredBytes(Tif);
    const uint32_t count = tiled ? TIFFNumberOfTiles(Tif) : TIFFNumberOfStrips(Tif);
    uint64_t needed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t decoded = tiled ? TIFFTileSize64(Tif) : TIFFVStripSize64(Tif, RowsOfStrip(Tif, i, Height));
        if (decoded / ratio > stored - needed)
            return "holds too few bytes for the pixels it claims";
        needed += decoded / ratio;
    }
    return {};
}

// The reason an image is refused before any of its data is decoded; empty when none.
std::string RefusedBeforeDecoding(TIFF* Tif, uint32_t Width, uint32_t Height)
{
    if (Width == 0 || Height == 0)
        return "has no pixels";
    // Two 32-bit sizes multiply without overflow only as unsigned 64-bit numbers.
    if (uint64_t(Width) * Height > uint64_t(TBitmap32::MaxPixels))
        return "is too large: " + std::to_string(Width) + " x " + std::to_string(Height) + " pixels";
    char why[1024] = {};
    if (!TIFFRGBAImageOK(Tif, why))
        return std::string("is of a kind that cannot be shown: ") + why;
    return DataCannotHoldPixels(Tif, Height);
}

// Whether reading the image would take memory out of proportion to the bytes the
// file stores: its 32-bit pixels and the buffer libtiff decodes a strip or tile into.
// Such an image must first show that its data decodes.
bool OutOfProportion(TIFF* Tif, uint32_t Width, uint32_t Height)
{
    const uint64_t taken =
        uint64_t(Width) * Height * 4 + uint64_t(TIFFIsTiled(Tif) ? TIFFTileSize64(Tif) : TIFFStripSize64(Tif));
    return taken > StoredBytes(Tif) * MostBytesTakenPerStoredByte;
}

// A call of libtiff's decoders that neither failed nor complained. A decoder may
// carry on past damage, only saying so: a CCITT strip whose data ends early still
// gives all the rows it claims.
bool DecodedCleanly(tmsize_t Result, const TLibraryMessages& Messages)
{
    return Result >= 0 && Messages.FirstError.empty() && Messages.LastWarning.empty();
}

// The rows of a file in strips are decoded one at a time into a single row's memory,
// every sample plane in turn.
bool RowsDecode(TIFF* Tif, uint32_t Height, const TLibraryMessages& Messages)
{
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(Tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(Tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const uint16_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    std::vector<uint8_t> row(size_t(TIFFScanlineSize64(Tif)));
    for (uint16_t plane = 0; plane < planes; ++plane)
        for (uint32_t y = 0; y < Height; ++y)
            if (!DecodedCleanly(TIFFReadScanline(Tif, row.data(), y, plane), Messages))
                return false;
    return true;
}

// A tile cannot be decoded a row at a time: its first part is decoded, and a part
// twice as large each time the last one decoded, so that a tile whose data ends
// early has cost no more than twice what it gave.
bool TileDecodes(TIFF* Tif, uint32_t Tile, std::vector<uint8_t>& Buffer, const TLibraryMessages& Messages)
{
    constexpr tmsize_t FirstPart = 256 * 1024;
    const tmsize_t whole = TIFFTileSize(Tif);
    for (tmsize_t part = std::min(whole, FirstPart);; part = std::min(whole, part * 2)) {
        Buffer.resize(size_t(part));
        if (!DecodedCleanly(TIFFReadEncodedTile(Tif, Tile, Buffer.data(), part), Messages))
            return false;
        if (part == whole)
            return true;
    }
}

bool TilesDecode(TIFF* Tif, const TLibraryMessages& Messages)
{
    std::vector<uint8_t> buffer;
    const uint32_t count = TIFFNumberOfTiles(Tif);
    for (uint32_t tile = 0; tile < count; ++tile)
        if (!TileDecodes(Tif, tile, buffer, Messages))
            return false;
    return true;
}

// Whether all of the file's data decodes cleanly, found before the image's memory is
// taken: a file whose data does not is refused having cost memory for a row or a
// part of a tile, however large the image it claims. JPEG data in YCbCr is decoded
// to whole rows of colours, as libtiff's colour conversion reads it.
bool DataDecodes(TIFF* Tif, uint32_t Height, const TLibraryMessages& Messages)
{
    uint16_t compression = COMPRESSION_NONE, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(Tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(Tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(Tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    return TIFFIsTiled(Tif) ? TilesDecode(Tif, Messages) : RowsDecode(Tif, Height, Messages);
}

// libtiff packs red, green, blue and alpha from the lowest byte up, premultiplied;
// the bitmap's pixels hold alpha, red, green, blue from the highest.
// The rows follow each other without gaps, so the pixels are swapped in one pass.
void SwapRedAndBlue(QImage& Image)
{
    const size_t count = size_t(Image.width()) * size_t(Image.height());
    auto* pixels = reinterpret_cast<uint32_t*>(Image.bits());
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        pixels[i] = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
    }
}

} // namespace

std::optional<TRasterPicture> ReadTiffFile(const std::string& FileName, std::string& Error)
{
    TLibraryMessages messages;
    const std::unique_ptr<TIFFOpenOptions, TOptionsFree> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepFirstError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), KeepLastWarning, &messages);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), MaxSingleAllocation);
    // Read, not mapped: a file cut short while it is read must give an error, not a fault.
    const std::unique_ptr<TIFF, TTiffClose> tif(TIFFOpenExt(FileName.c_str(), "rm", options.get()));
    if (!tif) {
        Error = "The file " + FileName + " cannot be read as a TIFF image: " + messages.Reason("it is no TIFF file");
        return std::nullopt;
    }
    uint32_t width = 0, height = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    if (const std::string reason = RefusedBeforeDecoding(tif.get(), width, height); !reason.empty()) {
        Error = "The TIFF image " + FileName + " " + reason;
        return std::nullopt;
    }
    // What libtiff said of the directory says nothing of why the data would not decode.
    messages = {};
    if (OutOfProportion(tif.get(), width, height) && !DataDecodes(tif.get(), height, messages)) {
        Error = "The TIFF image " + FileName + " is damaged: " + messages.Reason(NoDecodingReason);
        return std::nullopt;
    }
    TRasterPicture result;
    result.Image = QImage(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (result.Image.isNull()) {
        Error = "There is not enough memory for the TIFF image " + FileName;
        return std::nullopt;
    }
    // Rows of 32-bit pixels follow each other without gaps, as libtiff fills them.
    auto* pixels = reinterpret_cast<uint32_t*>(result.Image.bits());
    if (!TIFFReadRGBAImageOriented(tif.get(), width, height, pixels, ORIENTATION_TOPLEFT, 1)) {
        Error = "The TIFF image " + FileName + " is damaged: " + messages.Reason(NoDecodingReason);
        return std::nullopt;
    }
    SwapRedAndBlue(result.Image);
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    result.HorizontalDpi = DotsPerInch(tif.get(), TIFFTAG_XRESOLUTION, unit);
    result.VerticalDpi = DotsPerInch(tif.get(), TIFFTAG_YRESOLUTION, unit);
    return result;
}
