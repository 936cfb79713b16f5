/*
 * Keeps a list of images that all have one size. Add converts each image once, through StoredForm,
 * into that size as premultiplied ARGB32, and Image and Draw use the stored copy. Recreate empties
 * the list under a new depth and mask.
 */
#include "ImageList.h"

#include <QPainter>

namespace plat {

TImageList::TImageList(int width, int height, int allocBy, int colorDepth, bool masked)
    : width_(width)
    , height_(height)
    , allocBy_(allocBy)
    , colorDepth_(colorDepth)
    , masked_(masked)
{
}

QImage TImageList::StoredForm(const QImage& image) const
{
    // The image is scaled to the list's size without regard to its aspect ratio. Below 32 bits, a
    // masked list makes a pixel with alpha 100 fully transparent and one with alpha 200 fully
    // opaque; an unmasked list makes every pixel opaque.
    QImage stored = image.scaled(width_, height_).convertToFormat(QImage::Format_ARGB32);
    if (colorDepth_ >= 32)
        return stored.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Without an alpha channel a pixel is either drawn fully or, through the mask, not at all.
    for (int y = 0; y < stored.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(stored.scanLine(y));
        for (int x = 0; x < stored.width(); ++x) {
            const int alpha = masked_ && qAlpha(line[x]) < 128 ? 0 : 255;
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
        }
    }
    return stored.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

int TImageList::Add(const QImage& image)
{
    // Capacity grows in steps of allocBy: with 4 images filling a capacity of 4 and allocBy 4,
    // room for 8 is reserved.
    if (allocBy_ > 0 && images_.size() == images_.capacity())
        images_.reserve(images_.size() + static_cast<size_t>(allocBy_));
    images_.push_back(StoredForm(image));
    return Count() - 1;
}

QImage TImageList::Image(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return images_[static_cast<size_t>(index)];
}

void TImageList::Draw(QPainter& canvas, int x, int y, int index) const
{
    if (index < 0 || index >= Count())
        return;
    canvas.drawImage(x, y, images_[static_cast<size_t>(index)]);
}

void TImageList::Recreate(int colorDepth, bool masked)
{
    if (width_ <= 0 || height_ <= 0)
        throw EInvalidOperation("InvalidImageList");
    images_.clear();
    colorDepth_ = colorDepth;
    masked_ = masked;
}

} // namespace plat
