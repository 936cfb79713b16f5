#pragma once

#include <QImage>

#include <cstdint>
#include <cstdio>
#include <string>

// Where JPEG data are read from: a file open for reading, or bytes in memory.
struct TJpegSource {
    std::FILE* File = nullptr;
    const uint8_t* Bytes = nullptr;
    // The bytes stored: the file's size, or the bytes in memory; 0 when unknown.
    uint64_t Size = 0;
};

// What a decoding gives: the picture, or why the data are refused.
struct TJpegDecoded {
    // Null when the data are refused.
    QImage Image;
    float HorizontalDpi = 0; // 0 when the data record no resolution
    float VerticalDpi = 0;
    // Whether the data start as JPEG data do, so that a refusal is of a JPEG image,
    // even one whose header is damaged.
    bool IsJpeg = false;
    // Why the data are refused, to be said after the picture's name.
    std::string Reason;
};

// JPEG data decoded through libjpeg into opaque 32-bit pixels of the format (RGB32 or
// ARGB32), grey and colour data straight into them, CMYK data through their inks.
// Refused, with the reason, are data that are no JPEG, are damaged (libjpeg finds
// them cut short or corrupt, where it would make up the rest; bytes it skips between
// segments are no damage), hold more than MaxPixels, or are stored in several
// Huffman-coded scans whose coefficients, all held at once, would take memory out of
// proportion to the bytes stored. The pixels' memory is
// made usable as the rows decode, at first as much as the bytes stored can fill, so
// data refused on the way have taken memory for what decoded or in proportion to
// their bytes.
TJpegDecoded DecodeJpegSource(const TJpegSource& Source, int64_t MaxPixels, QImage::Format Format);
