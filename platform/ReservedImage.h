#pragma once

#include "ReservedMemory.h"

#include <QImage>

namespace plat {

// An image of Width x Height pixels of a 32-bit format over the memory, its rows packed
// from the first byte on, which the image then owns and gives back when its last copy
// ends. A null image, the memory given back at once, when Qt makes no image of the size
// (a null image never hands back what it was given).
QImage ImageOverReserved(TReservedMemory&& Memory, int Width, int Height, QImage::Format Format);

} // namespace plat
