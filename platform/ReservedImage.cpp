/*
 * Hands reserved memory to a QImage that owns it, and asks Qt beforehand whether it takes a 32-bit
 * image of a size.
 */
#include "ReservedImage.h"

#include <memory>
#include <utility>

namespace plat {

QImage ImageOverReserved(TReservedMemory&& Memory, int Width, int Height, QImage::Format Format, uint64_t Lead)
{
    // Kept on the heap so that the image's cleanup function deletes it when its last copy ends.
    auto pixels = std::make_unique<TReservedMemory>(std::move(Memory));
    QImage image(
        pixels->Data() + Lead, Width, Height, qsizetype(Width) * 4, Format,
        [](void* Owned) { delete static_cast<TReservedMemory*>(Owned); }, pixels.get());
    // Released only when Qt took it; otherwise pixels frees it on return.
    if (!image.isNull())
        (void)pixels.release();
    return image;
}

bool ImageCanHold(uint32_t Width, uint32_t Height)
{
    static const uint32_t borrowed = 0;
    return Width <= uint32_t(INT32_MAX) && Height <= uint32_t(INT32_MAX)
        && !QImage(reinterpret_cast<const uchar*>(&borrowed), int(Width), int(Height), qsizetype(Width) * 4,
            QImage::Format_ARGB32_Premultiplied)
                .isNull();
}

} // namespace plat
