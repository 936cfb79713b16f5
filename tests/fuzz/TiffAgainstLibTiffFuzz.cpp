// Reads the input as a TIFF file both with the TIFF reader and with libtiff's own
// reading of the whole image into colours, and stops the run where both read it and
// any pixel differs. The reader reads a file where it gives a picture, libtiff where
// its reading succeeds without an error on the way (it reads past data its decoders
// only warn of, which the reader refuses but where the warning says they decode
// whole). libtiff reads Deflate data through either of its decoders, libdeflate or
// zlib, and each pixel must be what one of those readings gives: where data hold more
// than a strip, libdeflate stops short of its end, leaving what libtiff's buffer held
// there, which the reader decodes again through zlib, and where they are cut short
// past a strip's end, the two may decode its last bytes apart. libdeflate decodes
// some data that zlib refuses, so where libtiff reads the image through libdeflate,
// its reading through zlib goes on past the strips or tiles zlib refuses. Not compared are
// colours subsampled in blocks of 4 x 4 as stored (not in JPEG data), which libtiff's
// reading misplaces where a tile is cut by the image's edge or a strip's rows hold an
// odd number of blocks (the reader's tests compare them with libtiff's conversion of
// each pixel's samples), and images of more than MostPixelsCompared pixels, so that
// the pictures fit the run's memory.

#include "FuzzSupport.h"
#include "TiffReader.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint64_t MostPixelsCompared = uint64_t(1) << 22;

int NoteError(TIFF*, void* UserData, const char*, const char*, va_list)
{
    *static_cast<bool*>(UserData) = true;
    return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Whether libtiff's reading of the whole image may misplace its colours.
bool ColoursInBlocksOfFourByFour(TIFF* Tif)
{
    uint16_t photometric = 0, compression = COMPRESSION_NONE, across = 1, down = 1;
    TIFFGetField(Tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(Tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(Tif, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
    return photometric == PHOTOMETRIC_YCBCR && compression != COMPRESSION_JPEG && across == 4 && down == 4;
}

// libtiff's reading of the whole image of Width x Height pixels, top row first, each
// pixel in the order of the picture's bytes, Deflate data decoded through the decoder
// (DEFLATE_SUBCODEC_...); empty when it fails or is not compared. A reading that goes
// on past strips or tiles that fail gives the pixels of those that do not.
std::vector<uint32_t> LibTiffPixels(
    const std::string& FileName, uint32_t Width, uint32_t Height, int Decoder, bool GoOnPastErrors)
{
    bool failed = false;
    const std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(
        TIFFOpenOptionsAlloc(), &TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), NoteError, &failed);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, nullptr);
    const std::unique_ptr<TIFF, decltype(&TIFFClose)> tif(
        TIFFOpenExt(FileName.c_str(), "rm", options.get()), &TIFFClose);
    fuzz::Check(tif != nullptr, "libtiff opens a file the reader has read");
    uint32_t width = 0, height = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    fuzz::Check(width == Width && height == Height, "the picture is as large as the image");
    if (uint64_t(Width) * Height > MostPixelsCompared || ColoursInBlocksOfFourByFour(tif.get()))
        return {};
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE)
        TIFFSetField(tif.get(), TIFFTAG_DEFLATE_SUBCODEC, Decoder);
    // What libtiff said of the file's tags says nothing of its data.
    failed = false;
    std::vector<uint32_t> pixels(size_t(Width) * Height);
    const int stop = GoOnPastErrors ? 0 : 1;
    if (!TIFFReadRGBAImageOriented(tif.get(), Width, Height, pixels.data(), ORIENTATION_TOPLEFT, stop)
        || (failed && !GoOnPastErrors))
        return {};
    // libtiff packs red, green, blue and alpha from the lowest byte up.
    for (uint32_t& p : pixels)
        p = (p & 0xFF00FF00u) | (p & 0xFFu) << 16 | (p >> 16 & 0xFFu);
    return pixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    fuzz::EnsureApplication();
    const fuzz::TScratchFile scratch(Data, Size, ".tif");
    std::string error;
    const std::optional<TRasterPicture> picture = ReadTiffFile(scratch.Name(), error);
    if (!picture) {
        fuzz::Check(!error.empty(), "a file that cannot be read says why");
        return 0;
    }
    const QImage& image = picture->Image;
    const auto width = uint32_t(image.width()), height = uint32_t(image.height());
    std::vector<uint32_t> readings[] = {
        LibTiffPixels(scratch.Name(), width, height, DEFLATE_SUBCODEC_LIBDEFLATE, false),
        LibTiffPixels(scratch.Name(), width, height, DEFLATE_SUBCODEC_ZLIB, false),
    };
    if (readings[0].empty() && readings[1].empty())
        return 0;
    // Deflate data that libdeflate decodes and zlib refuses in one strip or tile, while
    // libdeflate leaves another short that zlib fills: each strip or tile is one
    // decoder's, the first only libdeflate's.
    if (readings[1].empty())
        readings[1] = LibTiffPixels(scratch.Name(), width, height, DEFLATE_SUBCODEC_ZLIB, true);
    for (uint32_t y = 0; y < height; ++y) {
        const auto* ours = reinterpret_cast<const uint32_t*>(image.constScanLine(int(y)));
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = size_t(y) * width + x;
            fuzz::Check(
                std::any_of(std::begin(readings), std::end(readings),
                    [&](const std::vector<uint32_t>& Theirs) { return !Theirs.empty() && Theirs[at] == ours[x]; }),
                "the reader's pixels are libtiff's");
        }
    }
    return 0;
}
