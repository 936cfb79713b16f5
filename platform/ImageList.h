#pragma once

#include <QImage>

#include <stdexcept>
#include <vector>

class QPainter;

namespace plat {

// An operation the object's state does not allow (the runtime's invalid-operation error).
class EInvalidOperation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A list of equally sized images, as toolbars and menus draw them. The colour depth
// decides what the list keeps of an added image: a 32-bit list keeps its alpha, a
// list of fewer bits keeps only its colours plus, when masked, a one-bit mask.
class TImageList {
public:
    TImageList(int width = 16, int height = 16, int allocBy = 4, int colorDepth = 24, bool masked = true);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int AllocBy() const { return allocBy_; }
    int ColorDepth() const { return colorDepth_; }
    bool Masked() const { return masked_; }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    int Count() const { return static_cast<int>(images_.size()); }
    // Stores the image in the list's own form; returns its index.
    int Add(const QImage& image);
    // The stored image; a null image for an index out of range.
    QImage Image(int index) const;
    void Clear() { images_.clear(); }
    void Draw(QPainter& canvas, int x, int y, int index) const;

    // Replaces the list's storage by an empty one of the same size and growth step
    // with the given depth and mask; raises EInvalidOperation("InvalidImageList")
    // when no storage can be made for the list's size.
    void Recreate(int colorDepth, bool masked);

private:
    QImage StoredForm(const QImage& image) const;

    int width_;
    int height_;
    int allocBy_;
    int colorDepth_;
    bool masked_;
    int tag_ = 0;
    std::vector<QImage> images_;
};

} // namespace plat
