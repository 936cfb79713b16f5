#pragma once

#include <QImage>

#include <array>

class QPainter;

// The five pictures of a tool button's icon, one per button state.
enum class TIconPicture {
    Normal, // Pic
    Gray, // Pic_Gray: disabled
    Hot, // Pic_Hot: under the pointer
    On, // Pic_On: latched down
    OnHot, // Pic_OnHot: latched down and under the pointer
};

// The icon of a tool button: one picture per button state and the icon size.
// The icon owns copies of its pictures.
class TMultiStateIcon {
public:
    const QImage& Picture(TIconPicture which) const { return pictures_[Index(which)]; }
    // Stores a copy of the picture; the icon size becomes the picture's width.
    void SetPicture(TIconPicture which, const QImage& picture);
    bool HasPicture(TIconPicture which) const { return !Picture(which).isNull(); }

    const QImage& Pic() const { return Picture(TIconPicture::Normal); }
    const QImage& Pic_Gray() const { return Picture(TIconPicture::Gray); }
    const QImage& Pic_Hot() const { return Picture(TIconPicture::Hot); }
    const QImage& Pic_On() const { return Picture(TIconPicture::On); }
    const QImage& Pic_OnHot() const { return Picture(TIconPicture::OnHot); }
    void SetPic(const QImage& picture) { SetPicture(TIconPicture::Normal, picture); }
    void SetPic_Gray(const QImage& picture) { SetPicture(TIconPicture::Gray, picture); }
    void SetPic_Hot(const QImage& picture) { SetPicture(TIconPicture::Hot, picture); }
    void SetPic_On(const QImage& picture) { SetPicture(TIconPicture::On, picture); }
    void SetPic_OnHot(const QImage& picture) { SetPicture(TIconPicture::OnHot, picture); }

    int Size() const { return size_; }
    void SetSize(int size) { size_ = size; }

    // Copies the five pictures and the size.
    void Assign(const TMultiStateIcon& source);

private:
    static size_t Index(TIconPicture which) { return static_cast<size_t>(which); }

    std::array<QImage, 5> pictures_;
    int size_ = 0;
};

// Which picture a button state shows, and whether it is drawn embossed as disabled.
struct TIconChoice {
    const QImage* Picture = nullptr; // null: nothing is drawn
    bool DisabledEffect = false;
};

TIconChoice ChooseIconPicture(const TMultiStateIcon* icon, bool hot, bool disabled, bool down);

// Draws the picture of the given state at (x, y); a null icon draws nothing.
void DrawIconState(QPainter& canvas, const TMultiStateIcon* icon, int x, int y, bool hot, bool disabled, bool down);

// The picture as the desktop shows a disabled icon: its shape embossed in the
// button highlight, one pixel right and down, under the same shape in the button shadow.
QImage EmbossDisabled(const QImage& picture);
