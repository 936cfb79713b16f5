#include "TiffReader.h"

#include "Bitmap32.h"
#include "JpegDecoder.h"
#include "ReservedImage.h"
#include "ReservedMemory.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// No single buffer of libtiff may be larger than the pixels of the largest bitmap.
constexpr tmsize_t MaxSingleAllocation = TBitmap32::MaxPixels * 4;

// Before a file's data has shown that it decodes, reading it may take no more than
// this many bytes of memory for each byte of data it stores.
constexpr uint64_t MostBytesTakenPerStoredByte = 1024;

// The most bytes the decoded data of an image may take at once: four 16-bit samples
// for each pixel of the largest bitmap.
constexpr uint64_t MostDecodedBytes = uint64_t(TBitmap32::MaxPixels) * 8;

// At most this many bytes of decoded rows are held beside the pixels of an image read
// a band of rows at a time: they stay in the processor's cache between being decoded
// and being put into the pixels.
constexpr uint64_t MostBandBytes = 1 << 20;

constexpr const char* NoDecodingReason = "its pixel data cannot be decoded";

// Words libtiff's decoders say of data that decode whole all the same: a JPEG strip
// holding more rows than the image (libtiff takes those it needs), and LZW data coded
// as early versions of libtiff coded them (which it decodes so).
bool SaysDataDecodeWhole(std::string_view Format)
{
    return Format.starts_with("JPEG strip size exceeds expected dimensions")
        || Format.starts_with("Old-style LZW codes");
}

// libtiff's text of a message, said plainly: without the file's name before it, which
// the reason given follows already, and without the place of a row libtiff numbers
// 4294967295 (its -1) before it knows which.
std::string Plain(const char* Format, va_list Args, const std::string& FileName)
{
    char text[512];
    std::vsnprintf(text, sizeof text, Format, Args);
    std::string plain = text;
    if (plain.starts_with(FileName + ": "))
        plain.erase(0, FileName.size() + 2);
    for (const std::string_view place :
        { " at scanline 4294967295", " for scanline 4294967295", " at row 4294967295, col 4294967295" })
        for (size_t at = plain.find(place); at != std::string::npos; at = plain.find(place))
            plain.erase(at, place.size());
    return plain;
}

// libjpeg's word that it skipped bytes before a marker of a JPEG strip or tile, which
// libtiff passes on. Such bytes are no damage where they lie between the data's
// segments, as some writers leave them.
bool SaysJpegBytesSkipped(const char* Module, std::string_view Text)
{
    return Module != nullptr && std::string_view(Module) == "JPEGLib" && Text.starts_with("Corrupt JPEG data: ")
        && Text.find(" extraneous bytes before marker ") != std::string_view::npos;
}

// libtiff's messages go to the reader, not to the terminal. Once the data decode, an
// error, or a warning but for those that say the data decode whole, says they are
// damaged, whatever the decoder returns: libtiff's decoders carry on past data that
// end early or are corrupt, leaving the rest unwritten or made up, and only say so.
// The first error is the reason given, else the first such warning.
struct TLibraryMessages {
    std::string FileName;
    std::string FirstError;
    std::string FirstWarning;
    // libjpeg skipped bytes before a marker. libtiff passes on only the first thing
    // libjpeg says of each strip or tile, so whether those bytes lay between segments,
    // and whether damage followed, is told by decoding the JPEG data again apart.
    bool JpegBytesSkipped = false;

    // What libtiff said forgotten, as it says nothing of what follows.
    void Forget()
    {
        FirstError.clear();
        FirstWarning.clear();
        JpegBytesSkipped = false;
    }

    // Whether a call of libtiff's decoders, which returned Result, neither failed nor
    // said the data are damaged, nor any call before it since what libtiff said was
    // forgotten.
    bool DecodedWhole(tmsize_t Result) const { return Result >= 0 && FirstError.empty() && FirstWarning.empty(); }

    std::string Reason(const char* Otherwise) const
    {
        if (!FirstError.empty())
            return FirstError;
        if (!FirstWarning.empty())
            return FirstWarning;
        return Otherwise;
    }
};

int KeepFirstError(TIFF*, void* UserData, const char*, const char* Format, va_list Args)
{
    auto& messages = *static_cast<TLibraryMessages*>(UserData);
    if (messages.FirstError.empty())
        messages.FirstError = Plain(Format, Args, messages.FileName);
    return 1;
}

int KeepFirstWarning(TIFF*, void* UserData, const char* Module, const char* Format, va_list Args)
{
    auto& messages = *static_cast<TLibraryMessages*>(UserData);
    if (!messages.FirstWarning.empty() || SaysDataDecodeWhole(Format))
        return 1;
    std::string text = Plain(Format, Args, messages.FileName);
    if (SaysJpegBytesSkipped(Module, text))
        messages.JpegBytesSkipped = true;
    else
        messages.FirstWarning = std::move(text);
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
    const std::string size = std::to_string(Width) + " x " + std::to_string(Height) + " pixels";
    // Two 32-bit sizes multiply without overflow only as unsigned 64-bit numbers.
    if (uint64_t(Width) * Height > uint64_t(TBitmap32::MaxPixels))
        return "is too large: " + size;
    if (!plat::ImageCanHold(Width, Height))
        return "is too wide: " + size;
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

// The rows whose samples libtiff decodes together: subsampled colour samples are
// stored in blocks of rows, but in JPEG data, which libjpeg decodes into whole rows of
// colours for libtiff's colour conversion.
uint32_t RowsInGroup(TIFF* Tif)
{
    uint16_t photometric = 0, planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    TIFFGetField(Tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(Tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(Tif, TIFFTAG_COMPRESSION, &compression);
    if (photometric != PHOTOMETRIC_YCBCR || planar != PLANARCONFIG_CONTIG || compression == COMPRESSION_JPEG)
        return 1;
    uint16_t across = 1, down = 1;
    TIFFGetFieldDefaulted(Tif, TIFFTAG_YCBCRSUBSAMPLING, &across, &down);
    return std::max<uint32_t>(down, 1);
}

// How an image's data lies: in strips, each as wide as the image, or in tiles,
// numbered across, then down, then sample plane after sample plane.
struct TBlockLayout {
    bool Tiled = false;
    uint32_t Width = 0; // of a strip or tile
    uint32_t Height = 0;
    uint32_t Across = 0; // strips or tiles in a row of them
    uint32_t PerPlane = 0;
    // The decoded rows of a strip or tile lie in groups of this many rows, each group
    // of GroupBytes: subsampled colour rows in blocks, any others a row at a time.
    uint32_t GroupRows = 1;
    uint64_t GroupBytes = 0;
    // Whether the rows of a strip can be decoded a few at a time, each call going on
    // from the last: not those of sample planes apart, whose strips are read in turn,
    // nor PackBits runs, which may cross the ends of rows, nor blocks of subsampled
    // colour rows, which libtiff reads a row at a time by a row size it rounds down.
    bool RowsApart = false;

    // Where row Row of a strip or tile, the first of its group, lies in its decoded data.
    uint64_t RowStart(uint32_t Row) const { return uint64_t(Row / GroupRows) * GroupBytes; }
};

TBlockLayout BlockLayout(TIFF* Tif, uint32_t Width, uint32_t Height)
{
    TBlockLayout layout;
    layout.Tiled = TIFFIsTiled(Tif) != 0;
    layout.GroupRows = RowsInGroup(Tif);
    if (layout.Tiled) {
        TIFFGetField(Tif, TIFFTAG_TILEWIDTH, &layout.Width);
        TIFFGetField(Tif, TIFFTAG_TILELENGTH, &layout.Height);
        layout.GroupBytes = TIFFVTileSize64(Tif, layout.GroupRows);
    } else {
        layout.Width = Width;
        layout.Height = Height;
        TIFFGetFieldDefaulted(Tif, TIFFTAG_ROWSPERSTRIP, &layout.Height);
        layout.Height = std::clamp<uint32_t>(layout.Height, 1, Height);
        layout.GroupBytes = TIFFVStripSize64(Tif, layout.GroupRows);
        uint16_t planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(Tif, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(Tif, TIFFTAG_COMPRESSION, &compression);
        layout.RowsApart =
            planar == PLANARCONFIG_CONTIG && compression != COMPRESSION_PACKBITS && layout.GroupRows == 1;
    }
    if (layout.Width != 0 && layout.Height != 0) {
        layout.Across = (Width - 1) / layout.Width + 1;
        layout.PerPlane = layout.Across * ((Height - 1) / layout.Height + 1);
    }
    return layout;
}

// The sample planes libtiff's colour conversion takes, in the order it takes them:
// red or grey, green, blue and alpha (-1 for none), the grey plane standing for all
// three colours. An image whose samples lie together has one plane.
using TPlanes = std::array<int, 4>;

TPlanes ConvertedPlanes(const TIFFRGBAImage& Conversion)
{
    if (Conversion.isContig)
        return { 0, -1, -1, -1 };
    const bool grey = Conversion.photometric == PHOTOMETRIC_MINISWHITE
        || Conversion.photometric == PHOTOMETRIC_MINISBLACK || Conversion.photometric == PHOTOMETRIC_PALETTE;
    const int colours = grey ? 1 : 3;
    return { 0, grey ? 0 : 1, grey ? 0 : 2, Conversion.alpha ? colours : -1 };
}

bool PlaneConverted(const TPlanes& Planes, int Plane)
{
    return std::find(Planes.begin(), Planes.end(), Plane) != Planes.end();
}

// The bytes a strip or tile takes once decoded.
uint64_t BlockBytes(TIFF* Tif, const TBlockLayout& Layout, uint32_t Block, uint32_t Height)
{
    return Layout.Tiled ? TIFFTileSize64(Tif) : TIFFVStripSize64(Tif, RowsOfStrip(Tif, Block, Height));
}

// Whether decoding first, into the memory that ends up holding the pixels, takes far
// less memory than reading in bands, which decodes each tile whole beside the pixels,
// as for an image in one tile, and so each strip whose rows cannot be decoded a few at
// a time. Decoding first takes the decoded data or the pixels, whichever is larger; it
// is taken for an image in proportion to its file only where it saves more than an
// eighth of the pixels' memory.
bool DecodingFirstTakesLess(TIFF* Tif, uint32_t Width, uint32_t Height)
{
    const TBlockLayout layout = BlockLayout(Tif, Width, Height);
    const uint64_t pixelBytes = uint64_t(Width) * Height * 4;
    const uint64_t buffer = layout.Tiled ? TIFFTileSize64(Tif) : TIFFStripSize64(Tif);
    if (layout.RowsApart || layout.PerPlane == 0 || buffer <= pixelBytes / 8 || buffer > MostDecodedBytes)
        return false;
    const uint64_t most = pixelBytes + buffer - pixelBytes / 8;
    const uint32_t count = layout.Tiled ? TIFFNumberOfTiles(Tif) : TIFFNumberOfStrips(Tif);
    uint64_t decoded = 0;
    for (uint32_t block = 0; block < count; ++block) {
        decoded += BlockBytes(Tif, layout, block, Height);
        if (decoded >= most)
            return false;
    }
    return true;
}

// Where each strip or tile of the planes converted lies once decoded, from the start
// of the decoded data, the planes of each place together, in the order they are
// decoded; the bytes of them all, or 0 when they cannot be counted or are too many.
uint64_t DecodedOffsets(
    TIFF* Tif, const TBlockLayout& Layout, uint32_t Height, const TPlanes& Planes, std::vector<uint64_t>& Offsets)
{
    Offsets.assign(size_t(Layout.PerPlane) * Planes.size(), 0);
    uint64_t bytes = 0;
    for (uint32_t place = 0; place < Layout.PerPlane; ++place)
        for (int plane = 0; plane < int(Planes.size()); ++plane) {
            if (!PlaneConverted(Planes, plane))
                continue;
            const uint32_t block = uint32_t(plane) * Layout.PerPlane + place;
            const uint64_t blockBytes = BlockBytes(Tif, Layout, block, Height);
            if (blockBytes == 0 || blockBytes > MostDecodedBytes - bytes)
                return 0;
            Offsets[block] = bytes;
            bytes += blockBytes;
        }
    return bytes;
}

// Whether strips and tiles are wide enough to hold a pixel and narrow enough for
// libtiff's colour conversion to step over.
bool LayoutCanBeRead(const TBlockLayout& Layout)
{
    return Layout.PerPlane != 0 && Layout.GroupBytes != 0 && Layout.Width <= uint32_t(INT32_MAX);
}

// libtiff packs red, green, blue and alpha from the lowest byte up, premultiplied;
// the bitmap's pixels hold alpha, red, green, blue from the highest. Made for wide
// vector registers too, where the processor has them, as every pixel passes here.
__attribute__((target_clones("avx2", "default"))) void SwapRedAndBlue(uint32_t* Pixels, size_t Count)
{
    for (size_t i = 0; i < Count; ++i) {
        const uint32_t p = Pixels[i];
        Pixels[i] = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
    }
}

// Why decoding stopped.
enum class TDecoded { Whole, Damaged, NoMemory };

// Decoding a file's strips or tiles, one after another, into the memory that finally
// holds the image's pixels, each where it lies for their conversion, before the
// pixels' memory is made usable. The memory never moves; it is made usable for the
// data as the data decodes.
struct TDecoding {
    TIFF* Tif = nullptr;
    const TLibraryMessages* Messages = nullptr;
    // The most bytes decoded in one call before the data has shown that it decodes.
    uint64_t MostAtOnce = 0;
    plat::TReservedMemory Memory;
    // Where the decoded data starts in the memory, and its bytes.
    uint64_t DataStart = 0;
    uint64_t DataBytes = 0;
    // The bytes of the data made usable so far.
    uint64_t Room = 0;

    uint8_t* DataAt(uint64_t Offset) const { return Memory.Data() + DataStart + Offset; }

    // The decoded data made usable up to End: at first as far as the file's size allows
    // before the data has shown that it decodes, then at least twice as far each time,
    // so that the system is seldom asked. False when there is not enough memory.
    bool MakeRoom(uint64_t End)
    {
        if (End <= Room)
            return true;
        const uint64_t room = std::max(End, std::min(DataBytes, std::max(MostAtOnce, Room * 2)));
        if (!Memory.MakeUsable(DataStart, DataStart + room))
            return false;
        Room = room;
        return true;
    }
};

// The first Bytes of a strip or tile decoded to To. libtiff decodes Deflate data of a
// whole strip or tile through libdeflate, which stops where they hold more than it
// before a match that would run past its end, and passes that over without a word:
// the last byte is then left as it was, which decoding again over another value tells
// from a last byte decoded so. Such data are decoded again through zlib, which fills
// the strip or tile whole.
tmsize_t DecodeBlock(TIFF* Tif, bool Tiled, uint32_t Block, uint8_t* To, uint64_t Bytes)
{
    auto decode = [&] {
        return Tiled ? TIFFReadEncodedTile(Tif, Block, To, tmsize_t(Bytes))
                     : TIFFReadEncodedStrip(Tif, Block, To, tmsize_t(Bytes));
    };
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(Tif, TIFFTAG_COMPRESSION, &compression);
    if ((compression != COMPRESSION_ADOBE_DEFLATE && compression != COMPRESSION_DEFLATE) || Bytes == 0)
        return decode();
    uint8_t& last = To[Bytes - 1];
    for (const uint8_t before : { uint8_t(0x5A), uint8_t(0xA5) }) {
        last = before;
        const tmsize_t result = decode();
        if (result < 0 || last != before)
            return result;
    }
    int decoder = DEFLATE_SUBCODEC_ZLIB;
    TIFFGetField(Tif, TIFFTAG_DEFLATE_SUBCODEC, &decoder);
    TIFFSetField(Tif, TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_ZLIB);
    const tmsize_t result = decode();
    TIFFSetField(Tif, TIFFTAG_DEFLATE_SUBCODEC, decoder);
    return result;
}

// A strip or tile decoded in one call when it is not too large; else its first rows
// are, and twice as many each time the last ones decoded, so that one whose data ends
// early has cost no more than twice what it gave. Only whole rows, or whole blocks of
// subsampled rows, are asked for, as libtiff's predictor takes them.
TDecoded DecodeInParts(TDecoding& Decoding, const TBlockLayout& Layout, uint32_t Block, uint64_t Whole, uint64_t Start)
{
    const uint64_t firstPart = std::max<uint64_t>(Decoding.MostAtOnce / Layout.GroupBytes, 1) * Layout.GroupBytes;
    for (uint64_t part = std::min(Whole, firstPart);; part = std::min(Whole, part * 2)) {
        if (!Decoding.MakeRoom(Start + part))
            return TDecoded::NoMemory;
        if (!Decoding.Messages->DecodedWhole(
                DecodeBlock(Decoding.Tif, Layout.Tiled, Block, Decoding.DataAt(Start), part)))
            return TDecoded::Damaged;
        if (part == Whole)
            return TDecoded::Whole;
    }
}

// A strip too large to be decoded in one call whose rows can be decoded a few at a time
// is decoded a row at a time into parts, each holding as many rows as all the parts
// before it, so that it is decoded once; any other strip as a tile is.
TDecoded DecodeStrip(TDecoding& Decoding, const TBlockLayout& Layout, uint32_t Strip, uint32_t Height, uint64_t Start)
{
    const uint32_t rows = RowsOfStrip(Decoding.Tif, Strip, Height);
    const uint64_t whole = TIFFVStripSize64(Decoding.Tif, rows);
    if (whole <= Decoding.MostAtOnce || !Layout.RowsApart)
        return DecodeInParts(Decoding, Layout, Strip, whole, Start);
    const auto plane = uint16_t(Strip / Layout.PerPlane);
    const uint32_t firstRow = Strip % Layout.PerPlane * Layout.Height;
    const auto firstPart = uint32_t(std::min<uint64_t>(Decoding.MostAtOnce / Layout.GroupBytes, rows));
    for (uint32_t row = 0; row < rows;) {
        const uint32_t partRows = std::min(rows - row, std::max({ row, firstPart, 1u }));
        if (!Decoding.MakeRoom(Start + Layout.RowStart(row + partRows)))
            return TDecoded::NoMemory;
        for (const uint32_t end = row + partRows; row < end; ++row) {
            uint8_t* to = Decoding.DataAt(Start + Layout.RowStart(row));
            if (!Decoding.Messages->DecodedWhole(TIFFReadScanline(Decoding.Tif, to, firstRow + row, plane)))
                return TDecoded::Damaged;
        }
    }
    return TDecoded::Whole;
}

// Every strip or tile of the planes the colour conversion takes, decoded one after
// another to where Offsets places it. A file whose data does not decode is refused
// having taken memory for what decoded and for no more than its stored bytes allow
// at once, however large the image it claims.
TDecoded DecodeData(TDecoding& Decoding, const TBlockLayout& Layout, uint32_t Height, const TPlanes& Planes,
    const std::vector<uint64_t>& Offsets)
{
    for (uint32_t place = 0; place < Layout.PerPlane; ++place)
        for (int plane = 0; plane < int(Planes.size()); ++plane) {
            if (!PlaneConverted(Planes, plane))
                continue;
            const uint32_t block = uint32_t(plane) * Layout.PerPlane + place;
            const TDecoded decoded = Layout.Tiled
                ? DecodeInParts(Decoding, Layout, block, TIFFTileSize64(Decoding.Tif), Offsets[block])
                : DecodeStrip(Decoding, Layout, block, Height, Offsets[block]);
            if (decoded != TDecoded::Whole)
                return decoded;
        }
    return TDecoded::Whole;
}

// One call of libtiff's colour conversion: Rows rows of the strips or tiles at a
// place, from their row FirstRow, put at X, Y of the image, Width pixels wide.
struct TPut {
    uint32_t Place = 0;
    uint32_t FirstRow = 0;
    uint32_t Rows = 0;
    uint32_t X = 0;
    uint32_t Y = 0;
    uint32_t Width = 0;
};

// The conversion's calls, top down: a whole tile at a time (clipped to the image), as
// libtiff's reading of a whole image makes them, and strips four rows at a time (a
// multiple of any subsampling of colour rows), so that the pixels put never reach far
// beyond the data they come from.
std::vector<TPut> Puts(const TBlockLayout& Layout, uint32_t Width, uint32_t Height)
{
    std::vector<TPut> puts;
    for (uint32_t place = 0; place < Layout.PerPlane; ++place) {
        const uint32_t x = place % Layout.Across * Layout.Width, y = place / Layout.Across * Layout.Height;
        const uint32_t rows = std::min(Layout.Height, Height - y), width = std::min(Layout.Width, Width - x);
        const uint32_t step = Layout.Tiled ? rows : 4;
        for (uint32_t row = 0; row < rows; row += step)
            puts.push_back({ place, row, std::min(step, rows - row), x, y + row, width });
    }
    return puts;
}

// How far the pixels of a call reach beyond the data it takes, at most: the decoded
// data must lie this far up in the memory for the pixels to be put over it from the
// front, so that no call puts pixels over data that it or a later call takes.
uint64_t PixelsAheadOfData(
    const std::vector<TPut>& Puts, const TBlockLayout& Layout, const std::vector<uint64_t>& Offsets, uint32_t Width)
{
    uint64_t ahead = 0;
    for (const TPut& put : Puts) {
        const uint64_t pixelsEnd = (uint64_t(put.Y + put.Rows - 1) * Width + put.X + put.Width) * 4;
        // The planes of a place lie together, the first plane's first.
        const uint64_t dataStart = Offsets[put.Place] + Layout.RowStart(put.FirstRow);
        ahead = std::max(ahead, pixelsEnd > dataStart ? pixelsEnd - dataStart : 0);
    }
    return ahead;
}

// The sample planes' decoded rows of one call of the conversion, in the order it takes
// them (red or grey, green, blue, alpha); null where a plane is not taken.
using TSamples = std::array<uint8_t*, 4>;

// The rows of a strip or tile that libtiff's colour conversion puts at a time: as many
// as keep the pixels just put in the processor's nearest cache while their red and
// blue are swapped, but at least four.
uint32_t RowsPutAtOnce(uint32_t Width)
{
    constexpr uint64_t cachedPixelBytes = 64 * 1024;
    return uint32_t(std::max<uint64_t>(cachedPixelBytes / (uint64_t(Width) * 4), 4));
}

// Whether libtiff's colour conversion would do no more than pack 8-bit red, green and
// blue samples that lie together into opaque pixels.
bool OnlyPacksRgb(const TIFFRGBAImage& Conversion)
{
    return Conversion.isContig && Conversion.photometric == PHOTOMETRIC_RGB && Conversion.bitspersample == 8
        && Conversion.samplesperpixel >= 3 && Conversion.alpha == 0;
}

// Opaque pixels of the 8-bit red, green and blue samples that begin every Stride bytes,
// packed in the bitmap's order. Made for wide vector registers too, where the
// processor has them.
__attribute__((target_clones("avx2", "default"))) void PackRgb(
    uint32_t* __restrict To, const uint8_t* __restrict From, size_t Count, size_t Stride)
{
    auto pixel = [](const uint8_t* Rgb) {
        return 0xFF000000u | uint32_t(Rgb[0]) << 16 | uint32_t(Rgb[1]) << 8 | Rgb[2];
    };
    // Samples of three, the most common, in a loop of its own, which is vectorised.
    if (Stride == 3) {
        for (size_t i = 0; i < Count; ++i)
            To[i] = pixel(From + 3 * i);
        return;
    }
    for (size_t i = 0; i < Count; ++i)
        To[i] = pixel(From + Stride * i);
}

// The pixels of rows of a strip or tile put into the image as libtiff's reading of a
// whole image puts them: 8-bit red, green and blue samples packed here, faster than
// libtiff packs them; any others by libtiff's colour conversion, called as that
// reading calls it, a few rows at a time, red and blue then swapped while the pixels
// just put are at hand.
void Put(
    TIFFRGBAImage& Conversion, const TBlockLayout& Layout, uint32_t* Pixels, const TPut& Call, const TSamples& Samples)
{
    const uint32_t width = Conversion.width;
    if (OnlyPacksRgb(Conversion)) {
        for (uint32_t row = 0; row < Call.Rows; ++row)
            PackRgb(Pixels + uint64_t(Call.Y + row) * width + Call.X, Samples[0] + Layout.RowStart(row), Call.Width,
                Conversion.samplesperpixel);
        return;
    }
    const auto fromSkew = int32_t(Layout.Width - Call.Width), toSkew = int32_t(width - Call.Width);
    // Subsampled colour rows are put a block of rows at a time: libtiff's conversion
    // steps over the skew between rows of 4 x 4 blocks short.
    const uint32_t step = Layout.GroupRows > 1 ? Layout.GroupRows : RowsPutAtOnce(Call.Width);
    for (uint32_t first = 0; first < Call.Rows; first += step) {
        const uint32_t rows = std::min(step, Call.Rows - first), y = Call.Y + first;
        TSamples from = Samples;
        for (uint8_t*& plane : from)
            if (plane)
                plane += Layout.RowStart(first);
        uint32_t* to = Pixels + uint64_t(y) * width + Call.X;
        if (Conversion.isContig)
            Conversion.put.contig(&Conversion, to, Call.X, y, Call.Width, rows, fromSkew, toSkew, from[0]);
        else
            Conversion.put.separate(
                &Conversion, to, Call.X, y, Call.Width, rows, fromSkew, toSkew, from[0], from[1], from[2], from[3]);
        for (uint32_t row = 0; row < rows; ++row)
            SwapRedAndBlue(to + uint64_t(row) * width, Call.Width);
    }
}

// The decoded data turned into the image's pixels in the same memory, made usable
// for them, by libtiff's own colour conversion; the rows top down in the file's order.
// The data lies far enough up in the memory that no call puts pixels over data still
// to be taken. False when there is not enough memory.
bool PutDecoded(TIFFRGBAImage& Conversion, const TBlockLayout& Layout, const TPlanes& Planes,
    const std::vector<uint64_t>& Offsets, const std::vector<TPut>& Puts, TDecoding& Decoding)
{
    if (!Decoding.Memory.MakeUsable(0, Decoding.Memory.Size()))
        return false;
    auto* pixels = reinterpret_cast<uint32_t*>(Decoding.Memory.Data());
    for (const TPut& put : Puts) {
        TSamples samples {};
        for (size_t s = 0; s < samples.size(); ++s)
            if (Planes[s] >= 0)
                samples[s] = Decoding.DataAt(
                    Offsets[size_t(Planes[s]) * Layout.PerPlane + put.Place] + Layout.RowStart(put.FirstRow));
        Put(Conversion, Layout, pixels, put, samples);
    }
    return true;
}

// The file's rows and columns turned top down and left to right, as libtiff's reading
// of a whole image turns them.
void Orient(QImage& Image, uint16_t Orientation)
{
    const bool rightToLeft = Orientation == ORIENTATION_TOPRIGHT || Orientation == ORIENTATION_RIGHTTOP
        || Orientation == ORIENTATION_BOTRIGHT || Orientation == ORIENTATION_RIGHTBOT;
    const bool bottomUp = Orientation == ORIENTATION_BOTRIGHT || Orientation == ORIENTATION_RIGHTBOT
        || Orientation == ORIENTATION_BOTLEFT || Orientation == ORIENTATION_LEFTBOT;
    if (rightToLeft || bottomUp)
        Image = std::move(Image).mirrored(rightToLeft, bottomUp);
}

std::string Damaged(const std::string& FileName, const TLibraryMessages& Messages)
{
    return "The TIFF image " + FileName + " is damaged: " + Messages.Reason(NoDecodingReason);
}

std::string NoMemoryFor(const std::string& FileName)
{
    return "There is not enough memory for the TIFF image " + FileName;
}

// The rows of a strip or tile decoded at a time when an image is read a band at a time:
// a whole tile, or a whole strip where it takes no more than MostBytes or its rows
// cannot be decoded a few at a time, else as many rows as do, but at least one.
uint32_t BandRows(TIFF* Tif, const TBlockLayout& Layout, uint32_t Height, uint64_t MostBytes)
{
    if (!Layout.RowsApart || BlockBytes(Tif, Layout, 0, Height) <= MostBytes)
        return Layout.Height;
    return uint32_t(std::clamp<uint64_t>(MostBytes / Layout.GroupBytes, 1, Layout.Height));
}

// The bytes of one plane's rows in a band: those of a whole strip or tile are those of
// the first, which holds the most rows.
uint64_t BandPlaneBytes(TIFF* Tif, const TBlockLayout& Layout, uint32_t Height, uint32_t Rows)
{
    return Rows == Layout.Height ? BlockBytes(Tif, Layout, 0, Height) : Layout.RowStart(Rows);
}

// Rows FirstRow up to FirstRow + Rows of a strip or tile decoded to To: a tile or a
// strip whole, or rows of a strip a row at a time. False when libtiff fails or says the
// data are damaged.
bool DecodeBand(TIFF* Tif, const TBlockLayout& Layout, uint32_t Block, uint32_t Height, uint32_t FirstRow,
    uint32_t Rows, uint8_t* To, const TLibraryMessages& Messages)
{
    if (Layout.Tiled || (FirstRow == 0 && Rows == RowsOfStrip(Tif, Block, Height)))
        return Messages.DecodedWhole(DecodeBlock(Tif, Layout.Tiled, Block, To, BlockBytes(Tif, Layout, Block, Height)));
    const auto plane = uint16_t(Block / Layout.PerPlane);
    const uint32_t stripStart = Block % Layout.PerPlane * Layout.Height;
    for (uint32_t row = 0; row < Rows; ++row)
        if (!Messages.DecodedWhole(
                TIFFReadScanline(Tif, To + Layout.RowStart(row), stripStart + FirstRow + row, plane)))
            return false;
    return true;
}

// The image's pixels put from each strip or tile a band of rows at a time, decoded
// into a buffer that stays in the processor's cache and turned into colours at once by
// libtiff's own colour conversion, as its reading of a whole image turns them; libtiff
// reads the data of an uncompressed tile straight into the band. The image's memory is
// taken once the first band has decoded, when libtiff no longer holds more than the
// stored bytes of a strip or tile. Damaged when libtiff fails or says the data are
// damaged.
TDecoded PutInBands(TIFFRGBAImage& Conversion, const TBlockLayout& Layout, const TPlanes& Planes, uint8_t* Band,
    uint32_t RowsPerBand, uint64_t PlaneBytes, const TLibraryMessages& Messages, QImage& Image)
{
    TIFF* tif = Conversion.tif;
    const uint32_t width = Conversion.width, height = Conversion.height;
    TSamples samples {};
    for (size_t s = 0; s < samples.size(); ++s)
        if (Planes[s] >= 0)
            samples[s] = Band + uint64_t(Planes[s]) * PlaneBytes;
    for (uint32_t place = 0; place < Layout.PerPlane; ++place) {
        const uint32_t x = place % Layout.Across * Layout.Width, y = place / Layout.Across * Layout.Height;
        const uint32_t rows = std::min(Layout.Height, height - y), putWidth = std::min(Layout.Width, width - x);
        for (uint32_t row = 0; row < rows; row += RowsPerBand) {
            const uint32_t bandRows = std::min(RowsPerBand, rows - row);
            for (int plane = 0; plane < int(Planes.size()); ++plane)
                if (PlaneConverted(Planes, plane)
                    && !DecodeBand(tif, Layout, uint32_t(plane) * Layout.PerPlane + place, height, row, bandRows,
                        Band + uint64_t(plane) * PlaneBytes, Messages))
                    return TDecoded::Damaged;
            if (Image.isNull())
                Image = QImage(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
            if (Image.isNull())
                return TDecoded::NoMemory;
            // Rows of 32-bit pixels follow each other without gaps, as libtiff fills them.
            Put(Conversion, Layout, reinterpret_cast<uint32_t*>(Image.bits()),
                { place, row, bandRows, x, y + row, putWidth }, samples);
        }
    }
    return TDecoded::Whole;
}

// libtiff's colour conversion of an image, set up before any of its data is decoded
// (it has JPEG data in YCbCr decoded to colours) and ended with this object; the
// layout of the image's data, which the conversion sets, and the planes it takes.
struct TReading {
    TIFFRGBAImage Conversion {};
    bool Begun = false;
    TBlockLayout Layout;
    TPlanes Planes {};

    TReading() = default;
    TReading(const TReading&) = delete;
    TReading& operator=(const TReading&) = delete;
    ~TReading()
    {
        if (Begun)
            TIFFRGBAImageEnd(&Conversion);
    }
};

// The reading of an image begun; what libtiff said on the way forgotten, as it says
// nothing of the data. False, and the reason in Error, when the image cannot be read
// so.
bool BeginReading(TReading& Reading, TIFF* Tif, uint32_t Width, uint32_t Height, const std::string& FileName,
    TLibraryMessages& Messages, std::string& Error)
{
    char why[1024] = {};
    Reading.Begun = TIFFRGBAImageBegin(&Reading.Conversion, Tif, 1, why) != 0;
    if (!Reading.Begun) {
        Error = "The TIFF image " + FileName + " is of a kind that cannot be shown: " + why;
        return false;
    }
    Messages.Forget();
    Reading.Layout = BlockLayout(Tif, Width, Height);
    Reading.Planes = ConvertedPlanes(Reading.Conversion);
    if (LayoutCanBeRead(Reading.Layout))
        return true;
    Error = "The TIFF image " + FileName + " has tiles of a size that cannot be read";
    return false;
}

// The image of a file whose data is decoded, and kept, before the image's memory is
// taken, then turned into colours without being decoded again; a null image, and the
// reason in Error, when it cannot be read.
QImage ReadDecodingFirst(TIFF* Tif, uint32_t Width, uint32_t Height, const std::string& FileName,
    TLibraryMessages& Messages, std::string& Error)
{
    TReading reading;
    if (!BeginReading(reading, Tif, Width, Height, FileName, Messages, Error))
        return {};
    std::vector<uint64_t> offsets;
    const uint64_t decodedBytes = DecodedOffsets(Tif, reading.Layout, Height, reading.Planes, offsets);
    if (decodedBytes == 0) {
        Error = "The TIFF image " + FileName + " is too large to be decoded";
        return {};
    }
    TDecoding decoding;
    decoding.Tif = Tif;
    decoding.Messages = &Messages;
    decoding.MostAtOnce = StoredBytes(Tif) * MostBytesTakenPerStoredByte;
    // The data is decoded to the end of memory that holds the pixels before it, far
    // enough up that the conversion puts no pixels over data still to be taken.
    const std::vector<TPut> puts = Puts(reading.Layout, Width, Height);
    const uint64_t pixelBytes = uint64_t(Width) * Height * 4;
    const uint64_t memoryBytes =
        std::max(pixelBytes, decodedBytes + PixelsAheadOfData(puts, reading.Layout, offsets, Width));
    decoding.DataStart = memoryBytes - decodedBytes;
    decoding.DataBytes = decodedBytes;
    const TDecoded decoded = decoding.Memory.Reserve(memoryBytes)
        ? DecodeData(decoding, reading.Layout, Height, reading.Planes, offsets)
        : TDecoded::NoMemory;
    if (decoded != TDecoded::Whole) {
        Error = decoded == TDecoded::Damaged ? Damaged(FileName, Messages) : NoMemoryFor(FileName);
        return {};
    }
    if (!PutDecoded(reading.Conversion, reading.Layout, reading.Planes, offsets, puts, decoding)) {
        Error = NoMemoryFor(FileName);
        return {};
    }
    // Beyond the pixels lay only data already turned into them.
    decoding.Memory.GiveBackFrom(pixelBytes);
    QImage image = plat::ImageOverReserved(
        std::move(decoding.Memory), int(Width), int(Height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        Error = "The TIFF image " + FileName + " cannot be held as a picture";
        return {};
    }
    Orient(image, reading.Conversion.orientation);
    return image;
}

// The image of a file read a band of rows at a time into the image's memory; a null
// image, and the reason in Error, when it cannot be read.
QImage ReadInBands(TIFF* Tif, uint32_t Width, uint32_t Height, const std::string& FileName, TLibraryMessages& Messages,
    std::string& Error)
{
    TReading reading;
    if (!BeginReading(reading, Tif, Width, Height, FileName, Messages, Error))
        return {};
    const uint32_t bandRows =
        BandRows(Tif, reading.Layout, Height, std::min(MostBandBytes, uint64_t(Width) * Height / 4));
    const uint64_t planeBytes = BandPlaneBytes(Tif, reading.Layout, Height, bandRows);
    const int planeCount = *std::max_element(reading.Planes.begin(), reading.Planes.end()) + 1;
    // Cleared, so that nothing the memory held before can show in the pixels.
    const std::unique_ptr<uint8_t[]> band(new (std::nothrow) uint8_t[planeBytes * uint64_t(planeCount)]());
    QImage image;
    const TDecoded decoded = band ? PutInBands(reading.Conversion, reading.Layout, reading.Planes, band.get(), bandRows,
                                 planeBytes, Messages, image)
                                  : TDecoded::NoMemory;
    if (decoded != TDecoded::Whole) {
        Error = decoded == TDecoded::Damaged ? Damaged(FileName, Messages) : NoMemoryFor(FileName);
        return {};
    }
    Orient(image, reading.Conversion.orientation);
    return image;
}

// The JPEG data of a strip or tile as a whole JPEG stream: the file's tables shared by
// its strips and tiles, without their end, then the data, without their start.
std::vector<uint8_t> JpegStream(TIFF* Tif, uint32_t Block)
{
    uint32_t tableBytes = 0;
    void* tableData = nullptr;
    if (!TIFFGetField(Tif, TIFFTAG_JPEGTABLES, &tableBytes, &tableData) || tableBytes < 4)
        tableBytes = 0;
    const auto* tables = static_cast<const uint8_t*>(tableData);
    const uint64_t fileBytes = TIFFGetSizeProc(Tif)(TIFFClientdata(Tif));
    const uint64_t dataBytes = std::min(TIFFGetStrileByteCount(Tif, Block), fileBytes);
    std::vector<uint8_t> stream(tableBytes == 0 ? 0 : tableBytes - 2);
    std::copy_n(tables, stream.size(), stream.begin());
    const size_t dataStart = stream.size();
    stream.resize(dataStart + dataBytes);
    const tmsize_t read = TIFFIsTiled(Tif) ? TIFFReadRawTile(Tif, Block, stream.data() + dataStart, tmsize_t(dataBytes))
                                           : TIFFReadRawStrip(Tif, Block, stream.data() + dataStart, tmsize_t(dataBytes));
    stream.resize(dataStart + size_t(std::max<tmsize_t>(read, 0)));
    if (dataStart != 0 && stream.size() >= dataStart + 2)
        stream.erase(stream.begin() + std::ptrdiff_t(dataStart), stream.begin() + std::ptrdiff_t(dataStart) + 2);
    return stream;
}

// Why the JPEG data of the image's strips or tiles, each decoded apart from libtiff
// where all that libjpeg says is heard, are damaged; empty when each decodes whole.
std::string JpegDataDamaged(TIFF* Tif)
{
    const uint32_t count = TIFFIsTiled(Tif) ? TIFFNumberOfTiles(Tif) : TIFFNumberOfStrips(Tif);
    for (uint32_t block = 0; block < count; ++block) {
        const std::vector<uint8_t> stream = JpegStream(Tif, block);
        const TJpegDecoded decoded = DecodeJpegSource(
            { nullptr, stream.data(), stream.size() }, TBitmap32::MaxPixels, QImage::Format_RGB32);
        if (decoded.Image.isNull()) {
            constexpr std::string_view damaged = "is damaged: ";
            return decoded.Reason.starts_with(damaged) ? decoded.Reason.substr(damaged.size()) : decoded.Reason;
        }
    }
    return {};
}

} // namespace

std::optional<TRasterPicture> ReadTiffFile(const std::string& FileName, std::string& Error)
{
    TLibraryMessages messages;
    messages.FileName = FileName;
    const std::unique_ptr<TIFFOpenOptions, TOptionsFree> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepFirstError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), KeepFirstWarning, &messages);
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
    TRasterPicture result;
    result.Image = OutOfProportion(tif.get(), width, height) || DecodingFirstTakesLess(tif.get(), width, height)
        ? ReadDecodingFirst(tif.get(), width, height, FileName, messages, Error)
        : ReadInBands(tif.get(), width, height, FileName, messages, Error);
    if (result.Image.isNull())
        return std::nullopt;
    if (messages.JpegBytesSkipped) {
        if (const std::string reason = JpegDataDamaged(tif.get()); !reason.empty()) {
            Error = "The TIFF image " + FileName + " is damaged: " + reason;
            return std::nullopt;
        }
    }
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    result.HorizontalDpi = DotsPerInch(tif.get(), TIFFTAG_XRESOLUTION, unit);
    result.VerticalDpi = DotsPerInch(tif.get(), TIFFTAG_YRESOLUTION, unit);
    return result;
}
