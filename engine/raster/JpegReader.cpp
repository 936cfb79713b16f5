#include "JpegReader.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace {

struct TJpegErrors {
    jpeg_error_mgr Base;
    std::jmp_buf Jump;
};

[[noreturn]] void LeaveOnError(j_common_ptr Info)
{
    std::longjmp(reinterpret_cast<TJpegErrors*>(Info->err)->Jump, 1);
}

void KeepQuiet(j_common_ptr) { }

// Adobe's CMYK JPEGs store the inks inverted.
QRgb InvertedCmykToRgb(const JSAMPLE* P)
{
    const int k = P[3];
    return qRgb(P[0] * k / 255, P[1] * k / 255, P[2] * k / 255);
}

void StoreRow(QImage& Image, int Y, const std::vector<JSAMPLE>& Row, int Components)
{
    auto* line = reinterpret_cast<QRgb*>(Image.scanLine(Y));
    for (int x = 0; x < Image.width(); ++x) {
        const JSAMPLE* p = &Row[static_cast<size_t>(x) * Components];
        line[x] = Components == 4 ? InvertedCmykToRgb(p)
            : Components == 3     ? qRgb(p[0], p[1], p[2])
                                  : qRgb(p[0], p[0], p[0]);
    }
}

float DotsPerInch(int Unit, int Density)
{
    if (Unit == 1)
        return static_cast<float>(Density);
    if (Unit == 2)
        return static_cast<float>(Density * 2.54);
    return 0;
}

} // namespace

std::optional<TJpegImage> ReadJpegFile(const std::string& FileName)
{
    std::FILE* file = std::fopen(FileName.c_str(), "rb");
    if (file == nullptr)
        return std::nullopt;
    // Everything the error exit may leave behind lives outside the jump.
    std::optional<TJpegImage> result;
    std::vector<JSAMPLE> row;
    jpeg_decompress_struct info {};
    TJpegErrors errors {};
    info.err = jpeg_std_error(&errors.Base);
    errors.Base.error_exit = LeaveOnError;
    errors.Base.output_message = KeepQuiet;
    if (setjmp(errors.Jump) != 0) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    if (static_cast<long long>(info.image_width) * info.image_height > MaxJpegPixels)
        LeaveOnError(reinterpret_cast<j_common_ptr>(&info));
    jpeg_start_decompress(&info);
    result.emplace();
    result->Image =
        QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_RGB32);
    if (result->Image.isNull())
        LeaveOnError(reinterpret_cast<j_common_ptr>(&info));
    row.resize(static_cast<size_t>(info.output_width) * info.output_components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = { row.data() };
        const int y = static_cast<int>(info.output_scanline);
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            LeaveOnError(reinterpret_cast<j_common_ptr>(&info));
        StoreRow(result->Image, y, row, info.output_components);
    }
    result->HorizontalDpi = DotsPerInch(info.density_unit, info.X_density);
    result->VerticalDpi = DotsPerInch(info.density_unit, info.Y_density);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return result;
}
