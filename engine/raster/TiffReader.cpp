#include "TiffReader.h"

#include "Bitmap32.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>

namespace {

// No single buffer of libtiff may be larger than the pixels of the largest bitmap.
constexpr tmsize_t MaxSingleAllocation = TBitmap32::MaxPixels * 4;

// libtiff's messages go to the reader, not to the terminal: the first error is the
// reason given, warnings are dropped.
int KeepFirstError(TIFF*, void* UserData, const char*, const char* Format, va_list Args)
{
    auto& error = *static_cast<std::string*>(UserData);
    if (error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, Format, Args);
        error = text;
    }
    return 1;
}

int DropWarning(TIFF*, void*, const char*, const char*, va_list)
{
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
        // Codes of at least 9 bits, each standing for at most 5120 bytes.
        return 5120 * 8 / 9 + 1;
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

// The reason the file's strips or tiles cannot hold the pixels they claim, checked
// before the image's memory is taken, so that a file of a few bytes that claims a
// large image costs no more than its bytes can decode to; empty when they can.
std::string DataCannotHoldPixels(TIFF* Tif, uint32_t Height)
{
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(Tif, TIFFTAG_COMPRESSION, &compression);
    const bool tiled = TIFFIsTiled(Tif) != 0;
    const uint64_t ratio =
        MostBytesPerStoredByte(compression, tiled ? TIFFTileRowSize64(Tif) : TIFFScanlineSize64(Tif));
    if (ratio == 0)
        return "is compressed in a way that is not read (compression " + std::to_string(compression) + ")";
    const uint64_t fileBytes = TIFFGetSizeProc(Tif)(TIFFClientdata(Tif));
    const uint32_t count = tiled ? TIFFNumberOfTiles(Tif) : TIFFNumberOfStrips(Tif);
    // Strips that share their bytes hold no more than the file.
    uint64_t stored = 0;
    for (uint32_t i = 0; i < count && stored < fileBytes; ++i)
        stored += std::min(TIFFGetStrileByteCount(Tif, i), fileBytes - stored);
    uint64_t needed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t decoded = tiled ? TIFFTileSize64(Tif) : TIFFVStripSize64(Tif, RowsOfStrip(Tif, i, Height));
        if (decoded / ratio > stored - needed)
            return "holds too few bytes for the pixels it claims";
        needed += decoded / ratio;
    }
    return {};
}

// libtiff packs red, green, blue and alpha from the lowest byte up, premultiplied;
// the bitmap's pixels hold alpha, red, green, blue from the highest.
void SwapRedAndBlue(QImage& Image)
{
    for (int y = 0; y < Image.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(Image.scanLine(y));
        for (int x = 0; x < Image.width(); ++x) {
            const uint32_t p = line[x];
            line[x] = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
        }
    }
}

} // namespace

std::optional<TRasterPicture> ReadTiffFile(const std::string& FileName, std::string& Error)
{
    std::string libraryError;
    const std::unique_ptr<TIFFOpenOptions, TOptionsFree> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepFirstError, &libraryError);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropWarning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), MaxSingleAllocation);
    // Read, not mapped: a file cut short while it is read must give an error, not a fault.
    const std::unique_ptr<TIFF, TTiffClose> tif(TIFFOpenExt(FileName.c_str(), "rm", options.get()));
    if (!tif) {
        Error = "The file " + FileName + " cannot be read as a TIFF image: " + libraryError;
        return std::nullopt;
    }
    uint32_t width = 0, height = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0) {
        Error = "The TIFF image " + FileName + " has no pixels";
        return std::nullopt;
    }
    if (int64_t(width) * height > TBitmap32::MaxPixels) {
        Error = "The TIFF image " + FileName + " is too large: " + std::to_string(width) + " x "
            + std::to_string(height) + " pixels";
        return std::nullopt;
    }
    char why[1024] = {};
    if (!TIFFRGBAImageOK(tif.get(), why)) {
        Error = "The TIFF image " + FileName + " is of a kind that cannot be shown: " + why;
        return std::nullopt;
    }
    if (const std::string reason = DataCannotHoldPixels(tif.get(), height); !reason.empty()) {
        Error = "The TIFF image " + FileName + " " + reason;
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
        Error = "The TIFF image " + FileName + " is damaged: " + libraryError;
        return std::nullopt;
    }
    SwapRedAndBlue(result.Image);
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    result.HorizontalDpi = DotsPerInch(tif.get(), TIFFTAG_XRESOLUTION, unit);
    result.VerticalDpi = DotsPerInch(tif.get(), TIFFTAG_YRESOLUTION, unit);
    return result;
}
