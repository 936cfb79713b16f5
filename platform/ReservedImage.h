#pragma once

#include "ReservedMemory.h"

#include <QImage>

#include <cstdint>

namespace plat {

// An image of Width x Height pixels of a 32-bit format over the memory, its rows packed
// from byte Lead on (a multiple of 4), which the image then owns and gives back when
// its last copy ends. A null image, the memory given back at once, when Qt makes no
// image of the size (a null image never hands back what it was given).
QImage ImageOverReserved(TReservedMemory&& Memory, int Width, int Height, QImage::Format Format, uint64_t Lead = 0);

// Whether Qt makes an image of 32-bit pixels of the size: it refuses rows of more than
// about 2^26 pixels, which a bitmap's pixel count allows. Asked of an image over one
// borrowed pixel, which takes no memory.
bool ImageCanHold(uint32_t Width, uint32_t Height);

} // namespace plat
