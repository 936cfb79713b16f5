#include "JpegDecoder.h"

#include "ReservedImage.h"
#include "ReservedMemory.h"

#include <algorithm>
#include <csetjmp>
#include <utility>
#include <vector>

extern "C" {
#include <jpeglib.h>

// After the library's header, whose settings choose the messages this one names.
#include <jerror.h>
}

namespace {

// A file stored in several scans has all its coefficients held by libjpeg at once,
// before any row decodes. A block's coefficients take 128 bytes, and the first scan
// of a component codes each of its blocks in at least one Huffman code of one bit or
// more: 1024 bytes for each byte the file stores, and as many again for the blocks
// that pad a component to whole units. Arithmetic coding has no such least: a run of
// its likeliest decisions is stored in no bytes at all (its writer leaves the trailing
// zero bytes out, which its reader supplies), so a few hundred bytes rightly hold an
// image of any size. Such a file is held to the pixel limit alone, its coefficients
// then taking about twice the memory of its pixels at the most (two bytes a pixel for
// each of at most four components).
constexpr uint64_t MostCoefficientBytesPerStoredByte = 2048;

// libjpeg writes the rows of grey and colour files straight into the image's 32-bit
// pixels, in the order of their bytes in memory, the fourth byte 0xFF; CMYK rows are
// turned into colours apart.
constexpr J_COLOR_SPACE PixelOrder = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// libjpeg's errors end the reading by a jump back to where it started, with the
// library's text of the error kept.
struct TJpegErrors {
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
    // Whether libjpeg found the marker every JPEG starts with.
    bool StartSeen;
    // Whether the marker libjpeg read last began or restarted a scan, whose data follow.
    bool InScanData;
};

[[noreturn]] void LeaveOnError(j_common_ptr Info)
{
    auto* errors = reinterpret_cast<TJpegErrors*>(Info->err);
    (*Info->err->format_message)(Info, errors->Message);
    std::longjmp(errors->Jump, 1);
}

// libjpeg traces each marker it reads: the first tells that the data are JPEG data,
// and those of a scan that its data follow.
void FollowMarkers(TJpegErrors& Errors, int Code)
{
    if (Code == JTRC_SOI)
        Errors.StartSeen = true;
    if (Code == JTRC_SOS || Code == JTRC_RST)
        Errors.InScanData = true;
    else if (Code != JTRC_SOS_COMPONENT && Code != JTRC_SOS_PARAMS)
        Errors.InScanData = false;
}

// The warnings by which libjpeg says it found data cut short or corrupt, which it
// then makes up (a grey rest of the image, or blocks left out) and carries on. Bytes
// it skips before a marker are no damage where they lie between segments: some
// writers leave such padding, and nothing of the pixels is made up for it. Left over
// after a scan's data, they say its decoding ended short of them, as it does where
// corrupt data misled it (libjpeg-turbo's fast decoding passes a bad code unwarned).
bool DataLost(const TJpegErrors& Errors, int Code)
{
    switch (Code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
        return true;
    case JWRN_EXTRANEOUS_DATA:
        return Errors.InScanData;
    default:
        return false;
    }
}

// A picture made up past damage is no picture of the file: such a warning ends the
// reading as an error does. Other warnings and traces are not shown.
void StopOnLostData(j_common_ptr Info, int Level)
{
    auto& errors = *reinterpret_cast<TJpegErrors*>(Info->err);
    const int code = Info->err->msg_code;
    if (Level > 0)
        FollowMarkers(errors, code);
    else if (Level < 0 && DataLost(errors, code))
        LeaveOnError(Info);
}

// One decoding; all it keeps lives here, outside the function libjpeg's errors jump
// back into.
struct TJpegRead {
    TJpegSource Source;
    int64_t MaxPixels = 0;
    jpeg_decompress_struct Info {};
    TJpegErrors Errors {};
    // A row of CMYK samples.
    std::vector<JSAMPLE> Row;
    // The image's pixels, made usable as its rows decode.
    plat::TReservedMemory Pixels;
    TJpegDecoded Result;
};

constexpr const char* NoMemory = "needs more memory than there is";

// Adobe's CMYK JPEGs store the inks inverted.
QRgb InvertedCmykToRgb(const JSAMPLE* P)
{
    const int k = P[3];
    return qRgb(P[0] * k / 255, P[1] * k / 255, P[2] * k / 255);
}

void StoreCmykRow(QRgb* Line, JDIMENSION Width, const std::vector<JSAMPLE>& Row)
{
    for (JDIMENSION x = 0; x < Width; ++x)
        Line[x] = InvertedCmykToRgb(&Row[size_t(x) * 4]);
}

float DotsPerInch(int Unit, int Density)
{
    if (Unit == 1)
        return static_cast<float>(Density);
    if (Unit == 2)
        return static_cast<float>(Density * 2.54);
    return 0;
}

// The bytes of the coefficients libjpeg holds for a file stored in several scans: each
// component's blocks, padded to whole units.
uint64_t CoefficientBytes(const jpeg_decompress_struct& Info)
{
    auto roundedUp = [](uint64_t Count, int Multiple) { return (Count + Multiple - 1) / Multiple * Multiple; };
    uint64_t bytes = 0;
    for (int c = 0; c < Info.num_components; ++c) {
        const jpeg_component_info& component = Info.comp_info[c];
        bytes += roundedUp(component.width_in_blocks, component.h_samp_factor)
            * roundedUp(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
    }
    return bytes;
}

// The reason an image is refused before anything of it is decoded; empty when none.
std::string RefusedBeforeDecoding(j_decompress_ptr Info, uint64_t StoredBytes, int64_t MaxPixels)
{
    const uint64_t pixels = uint64_t(Info->output_width) * Info->output_height;
    if (pixels > uint64_t(std::max<int64_t>(MaxPixels, 0)))
        return "is too large: " + std::to_string(Info->output_width) + " x " + std::to_string(Info->output_height)
            + " pixels";
    if (jpeg_has_multiple_scans(Info) && !Info->arith_code
        && CoefficientBytes(*Info) > StoredBytes * MostCoefficientBytesPerStoredByte)
        return "holds too few bytes for the pixels it claims";
    return {};
}

// The pixel bytes that the rows of a file of one Huffman-coded scan can fill for each
// byte it stores: it codes each block of 64 pixels of a component in two bits at the
// least (its DC difference and the end of the block), four bytes a pixel.
constexpr uint64_t MostPixelBytesPerStoredByte = 1024;

constexpr uint64_t LargePage = plat::TReservedMemory::LargePageBytes;

// The rows begin this far into the pixels' memory, off a 32-byte bound: libjpeg-turbo
// then stores them through the cache rather than around it, which is the faster where
// the memory was written before, as an image read after another finds it.
constexpr uint64_t RowsLead = 16;

uint64_t LargePageEnd(uint64_t Bytes)
{
    return (Bytes + LargePage - 1) / LargePage * LargePage;
}

// The pixels' memory: to the end of a large page where they take one or more, so that
// their last rows lie on a large page too while they decode. Every byte of them is
// written as its row decodes, before the image is seen, so the pages of an image read
// before may be taken over.
bool ReservePixels(plat::TReservedMemory& Pixels, uint64_t Bytes)
{
    return Pixels.ReserveForOverwrite(Bytes >= LargePage ? LargePageEnd(Bytes) : Bytes);
}

// The pixels made usable up to End: at first as far as the stored bytes can fill,
// then at least twice as far each time, so that the system is seldom asked and
// damaged data take memory in proportion to their bytes. Pages already held are
// made usable as far as they go; past them and the first large page, to the end of
// one, so that none is taken in small pages. A file in proportion to its image so
// has its first large page whole at once: one begun in small pages stays in them, and
// on a virtual machine each small page costs more at its first write than the
// decoding of its pixels.
bool MakeRoom(plat::TReservedMemory& Pixels, uint64_t End, uint64_t PixelBytes, uint64_t StoredBytes)
{
    if (End <= Pixels.UsableBytes())
        return true;
    const uint64_t fillable = std::min(StoredBytes, Pixels.Size()) * MostPixelBytesPerStoredByte;
    uint64_t end = std::min(std::max({ End, Pixels.UsableBytes() * 2, fillable }), PixelBytes);
    if (end > LargePage && end > Pixels.HeldBytes())
        end = LargePageEnd(end);
    return Pixels.MakeUsable(0, std::min(end, Pixels.Size()));
}

void StartReading(TJpegRead& Read)
{
    if (Read.Source.File != nullptr)
        jpeg_stdio_src(&Read.Info, Read.Source.File);
    else
        jpeg_mem_src(&Read.Info, Read.Source.Bytes, static_cast<unsigned long>(Read.Source.Size));
}

// The data's rows decoded into Read.Pixels, top down. False, the reason in
// Read.Result, when the data are refused.
bool Decode(TJpegRead& Read)
{
    jpeg_decompress_struct& info = Read.Info;
    TJpegDecoded& result = Read.Result;
    if (setjmp(Read.Errors.Jump) != 0) {
        result.IsJpeg = Read.Errors.StartSeen;
        result.Reason =
            std::string(result.IsJpeg ? "is damaged: " : "cannot be read as a JPEG image: ") + Read.Errors.Message;
        return false;
    }
    jpeg_create_decompress(&info);
    StartReading(Read);
    jpeg_read_header(&info, TRUE);
    result.IsJpeg = true;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : PixelOrder;
    jpeg_calc_output_dimensions(&info);
    result.Reason = RefusedBeforeDecoding(&info, Read.Source.Size, Read.MaxPixels);
    if (!result.Reason.empty())
        return false;
    const uint64_t rowBytes = uint64_t(info.output_width) * 4;
    const uint64_t pixelBytes = RowsLead + rowBytes * info.output_height;
    if (!ReservePixels(Read.Pixels, pixelBytes)) {
        result.Reason = NoMemory;
        return false;
    }
    jpeg_start_decompress(&info);
    if (cmyk)
        Read.Row.resize(size_t(info.output_width) * 4);
    // Rows asked for a row group at a time, as many as libjpeg gives in one call.
    const JDIMENSION group = cmyk ? 1 : JDIMENSION(std::clamp(info.max_v_samp_factor, 1, MAX_SAMP_FACTOR));
    while (info.output_scanline < info.output_height) {
        const JDIMENSION y = info.output_scanline;
        const JDIMENSION count = std::min(group, info.output_height - y);
        if (!MakeRoom(Read.Pixels, RowsLead + (y + count) * rowBytes, pixelBytes, Read.Source.Size)) {
            result.Reason = NoMemory;
            return false;
        }
        uint8_t* line = Read.Pixels.Data() + RowsLead + y * rowBytes;
        JSAMPROW rows[MAX_SAMP_FACTOR];
        for (JDIMENSION r = 0; r < count; ++r)
            rows[r] = cmyk ? Read.Row.data() : line + r * rowBytes;
        if (jpeg_read_scanlines(&info, rows, count) == 0) {
            result.Reason = "is damaged: its rows end early";
            return false;
        }
        if (cmyk)
            StoreCmykRow(reinterpret_cast<QRgb*>(line), info.output_width, Read.Row);
    }
    // The image holds its pixels and no more.
    Read.Pixels.GiveBackFrom(pixelBytes);
    // Damage after the last row still says the data are not what they were written as.
    jpeg_finish_decompress(&info);
    result.HorizontalDpi = DotsPerInch(info.density_unit, info.X_density);
    result.VerticalDpi = DotsPerInch(info.density_unit, info.Y_density);
    return true;
}

} // namespace

TJpegDecoded DecodeJpegSource(const TJpegSource& Source, int64_t MaxPixels, QImage::Format Format)
{
    TJpegRead read;
    read.Source = Source;
    read.MaxPixels = MaxPixels;
    read.Info.err = jpeg_std_error(&read.Errors.Base);
    read.Errors.Base.error_exit = LeaveOnError;
    read.Errors.Base.emit_message = StopOnLostData;
    if (Decode(read)) {
        read.Result.Image = plat::ImageOverReserved(
            std::move(read.Pixels), int(read.Info.output_width), int(read.Info.output_height), Format, RowsLead);
        if (read.Result.Image.isNull())
            read.Result.Reason = "cannot be held as a picture";
    }
    jpeg_destroy_decompress(&read.Info);
    return std::move(read.Result);
}
