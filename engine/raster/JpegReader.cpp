/*
 * Reads a JPEG file into opaque 32-bit pixels by handing its open handle and stored size to the
 * decoder, and turns a refusal into a message that names the file.
 */
#include "JpegReader.h"

#include "JpegDecoder.h"

#include <cstdio>
#include <filesystem>
#include <utility>

std::optional<TJpegImage> ReadJpegFile(const std::string& FileName, std::string& Error)
{
    std::FILE* file = std::fopen(FileName.c_str(), "rb");
    if (file == nullptr) {
        Error = "The file " + FileName + " cannot be opened";
        return std::nullopt;
    }
    std::error_code sizeError;
    // A size that cannot be found is passed as 0, which the decoder takes as unknown.
    const uintmax_t storedBytes = std::filesystem::file_size(FileName, sizeError);
    TJpegDecoded decoded =
        DecodeJpegSource({ file, nullptr, sizeError ? 0 : storedBytes }, MaxJpegPixels, QImage::Format_RGB32);
    std::fclose(file);
    if (decoded.Image.isNull()) {
        Error = (decoded.IsJpeg ? "The JPEG image " : "The file ") + FileName + " " + decoded.Reason;
        return std::nullopt;
    }
    return TJpegImage { std::move(decoded.Image), decoded.HorizontalDpi, decoded.VerticalDpi };
}
