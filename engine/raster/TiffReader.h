#pragma once

#include "RasterPicture.h"

#include <optional>
#include <string>

// The first image of a TIFF file read through libtiff, its pixels premultiplied,
// with the resolution the file records (none when it gives no unit).
//
// Nothing, and the reason in Error, for a file that is missing, is no TIFF, is
// damaged, is of a kind libtiff cannot turn into colours, is compressed in a way
// other than none, PackBits, LZW, Deflate, JPEG or CCITT, holds more than
// TBitmap32::MaxPixels pixels, has rows wider than a picture can hold, or whose strips
// or tiles are too few bytes to hold the pixels they claim (the last four refused
// before anything is decoded). Data are damaged when libtiff fails on them or says
// they are, also where its decoder carries on (a G4 or JPEG strip that ends early or
// is corrupt, a PackBits run past the end of its strip), so that no pixel is one the
// decoder made up or did not write (Deflate data that hold more than their strip, whose
// end libtiff's faster decoder leaves unwritten without a word, are decoded again
// through zlib). The reason is libtiff's, naming the file once and no row it does not
// know.
//
// An image whose pixels would take memory out of proportion to the bytes its file
// stores has all its data decoded first, once, into memory that grows with what
// decodes and then holds the pixels; damaged data are refused before the pixels'
// memory is taken. An image whose tiles, or strips whose rows cannot be decoded a few
// at a time (sample planes apart, PackBits, subsampled colour), are so large that
// decoding each whole beside the pixels would take far more memory (as one in a
// single tile) is decoded first too. Any other image is read into its pixels a few
// rows at a time. The pixels are those libtiff's own reading of the whole image gives,
// but where that reading misplaces subsampled colour in blocks of 4 x 4 (a tile cut by
// the image's edge, a strip whose rows hold an odd number of blocks): there they are
// those libtiff's colour conversion gives each pixel's samples. The picture holds no
// more memory than its pixels.
std::optional<TRasterPicture> ReadTiffFile(const std::string& FileName, std::string& Error);
