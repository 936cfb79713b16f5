#include "TiffReader.h"

#include "Bitmap32.h"

#include <tiffio.h>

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
