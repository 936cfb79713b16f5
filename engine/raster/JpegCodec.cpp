#include "JpegCodec.h"

#include "JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: it jumps
// back to the call that started the work. Only plain data live across the jump.
struct TJpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

[[noreturn]] void JumpOnError(j_common_ptr Info)
{
    std::longjmp(reinterpret_cast<TJpegError*>(Info->err)->Jump, 1);
}

void IgnoreMessage(j_common_ptr) { }

bool Compress(
    jpeg_compress_struct& Info, const TBitmap32& Straight, int Quality, unsigned char*& Out, unsigned long& OutSize)
{
    TJpegError error;
    Info.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = JumpOnError;
    error.Manager.output_message = IgnoreMessage;
    if (setjmp(error.Jump)) {
        jpeg_destroy_compress(&Info);
        return false;
    }
    jpeg_create_compress(&Info);
    jpeg_mem_dest(&Info, &Out, &OutSize);
    Info.image_width = JDIMENSION(Straight.Width());
    Info.image_height = JDIMENSION(Straight.Height());
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, Quality, TRUE);
    jpeg_start_compress(&Info, TRUE);
    // The row lives in libjpeg's own pool, which it frees itself, error or not.
    JSAMPARRAY rows = (*Info.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&Info), JPOOL_IMAGE, JDIMENSION(Straight.Width()) * 3, 1);
    JSAMPLE* row = rows[0];
    while (Info.next_scanline < Info.image_height) {
        const uint32_t* in = Straight.ScanLine(int(Info.next_scanline));
        for (int x = 0; x < Straight.Width(); ++x) {
            row[3 * x] = JSAMPLE(in[x] >> 16);
            row[3 * x + 1] = JSAMPLE(in[x] >> 8);
            row[3 * x + 2] = JSAMPLE(in[x]);
        }
        jpeg_write_scanlines(&Info, rows, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    return true;
}

} // namespace

bool EncodeJpeg(const TBitmap32& Bitmap, int Quality, std::vector<uint8_t>& Jpeg)
{
    if (Bitmap.Empty())
        return false;
    const TBitmap32 straight = Bitmap.ConvertedTo(TAlphaForm::Straight);
    jpeg_compress_struct info {};
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const bool done = Compress(info, straight, Quality, out, outSize);
    if (done)
        Jpeg.assign(out, out + outSize);
    std::free(out);
    return done;
}

std::unique_ptr<TBitmap32> DecodeJpeg(const uint8_t* Data, size_t Size, int64_t MaxPixels)
{
    if (Data == nullptr || Size == 0)
        return nullptr;
    const TJpegDecoded decoded = DecodeJpegSource({ nullptr, Data, Size }, MaxPixels, QImage::Format_ARGB32);
    if (decoded.Image.isNull())
        return nullptr;
    // Pixels of this format are taken over as they are, not copied.
    return std::make_unique<TBitmap32>(TBitmap32::FromImage(decoded.Image));
}
