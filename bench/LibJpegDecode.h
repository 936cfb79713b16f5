#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

// libjpeg's own decoding of a JPEG file, or of its bytes in memory when File is null,
// in the colour space asked (its own three bytes a pixel, or the four of our images),
// into memory for all the rows taken at once and not cleared, and freed at the end.
inline void LibJpegDecode(std::FILE* File, const std::vector<uint8_t>& Bytes, J_COLOR_SPACE Space)
{
    jpeg_decompress_struct Info {};
    jpeg_error_mgr Errors {};
    Info.err = jpeg_std_error(&Errors);
    jpeg_create_decompress(&Info);
    if (File != nullptr)
        jpeg_stdio_src(&Info, File);
    else
        jpeg_mem_src(&Info, Bytes.data(), static_cast<unsigned long>(Bytes.size()));
    jpeg_read_header(&Info, TRUE);
    Info.out_color_space = Space;
    jpeg_start_decompress(&Info);
    const size_t RowBytes = size_t(Info.output_width) * size_t(Info.output_components);
    const auto Pixels = std::make_unique_for_overwrite<JSAMPLE[]>(RowBytes * Info.output_height);
    while (Info.output_scanline < Info.output_height) {
        JSAMPROW Row = Pixels.get() + Info.output_scanline * RowBytes;
        jpeg_read_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
}
