/*
 * Rebuilds an image list at 32 bits per pixel, keeping its images.
 */
#include "GlobalImages.h"

#include "ImageList.h"

#include <vector>

void RecreateImageList32(plat::TImageList* imageList)
{
    if (!imageList)
        return;
    std::vector<QImage> images;
    images.reserve(static_cast<size_t>(imageList->Count()));
    for (int i = 0; i < imageList->Count(); ++i)
        images.push_back(imageList->Image(i));
    // Images are copied out before Recreate and added back after it, in order.
    imageList->Recreate(32, imageList->Masked());
    for (const QImage& image : images)
        imageList->Add(image);
}
