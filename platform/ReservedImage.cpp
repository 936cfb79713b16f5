#include "ReservedImage.h"

#include <memory>
#include <utility>

namespace plat {

QImage ImageOverReserved(TReservedMemory&& Memory, int Width, int Height, QImage::Format Format)
{
    auto pixels = std::make_unique<TReservedMemory>(std::move(Memory));
    QImage image(
        pixels->Data(), Width, Height, qsizetype(Width) * 4, Format,
        [](void* Owned) { delete static_cast<TReservedMemory*>(Owned); }, pixels.get());
    if (!image.isNull())
        (void)pixels.release();
    return image;
}

} // namespace plat
