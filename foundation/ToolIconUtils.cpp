/*
 * Builds the extra pictures of a tool icon from its existing pictures, and applies this to tool
 * buttons. MapPixels converts a picture to straight-alpha ARGB and maps each pixel through a rule.
 * DeriveIconStates fills the missing disabled picture and hot picture. RebuildToolIcons runs it on
 * every tool button under a control and asks each button to repaint.
 */
#include "ToolIconUtils.h"

#include "MultiIconClass.h"
#include "StaticBtn.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

int ScreenDepth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 0;
}

namespace {

int Intensity(QRgb pixel)
{
    // The weights sum to 256, so the shift divides by 256 and white (255, 255, 255) gives 255.
    return (qRed(pixel) * 61 + qGreen(pixel) * 174 + qBlue(pixel) * 21) >> 8;
}

int ClampByte(double value)
{
    return std::clamp(static_cast<int>(std::nearbyint(value)), 0, 255);
}

// Applies the pixel rule to a straight-alpha copy of the picture.
template <typename Rule> QImage MapPixels(const QImage& source, Rule rule)
{
    // The converted copy is edited in place, so the source picture is never changed.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = rule(line[x]);
    }
    return image;
}

} // namespace

QImage DeriveDisabledPicture(const QImage& source)
{
    return MapPixels(source, [](QRgb pixel) {
        // Intensity 0 gives 40, and 255 gives 240. Alpha 255 becomes 84.
        const int v = ClampByte(std::pow(Intensity(pixel) / 255.0, 0.8) * 200 + 40);
        return qRgba(v, v, v, ClampByte(qAlpha(pixel) * 0.33));
    });
}

QImage DeriveWashedPicture(const QImage& source)
{
    return MapPixels(source, [](QRgb pixel) {
        // Intensity 0 gives 60; anything above about 179 clamps to 255. The blend weights 153/255
        // and 102/255 are three and two fifths.
        const int v = ClampByte(Intensity(pixel) / 255.0 * 280 + 60);
        auto blend = [v](int own) { return ClampByte((153.0 * v + 102.0 * own) / 255.0); };
        return qRgba(blend(qRed(pixel)), blend(qGreen(pixel)), blend(qBlue(pixel)), qAlpha(pixel));
    });
}

void DeriveIconStates(TMultiStateIcon& icon)
{
    // The size is read before pictures are replaced and applied again afterwards.
    const int size = icon.Size();
    if (!icon.HasPicture(TIconPicture::Gray)) {
        // A Pic_On with zero width counts as absent, so the plain picture is used instead.
        const QImage& source = icon.Pic_On().width() > 0 ? icon.Pic_On() : icon.Pic();
        if (!source.isNull())
            icon.SetPic_Gray(DeriveDisabledPicture(source));
    }
    if (!icon.HasPicture(TIconPicture::Hot) && icon.HasPicture(TIconPicture::Normal)) {
        const QImage original = icon.Pic();
        // Hot must be set from the copy before Pic is overwritten, or the hot picture would
        // already be washed out.
        icon.SetPic_Hot(original);
        icon.SetPic(DeriveWashedPicture(original));
    }
    if (size > 0)
        icon.SetSize(size);
}

void RebuildToolIcons(QWidget* control, int screenDepth)
{
    // On fewer than 24 bits, or with a null control, nothing is derived or repainted.
    if (!control || screenDepth < 24)
        return;
    auto rebuild = [](TStaticHotBtn* button) {
        DeriveIconStates(button->ToolIcon());
        button->InvalidateButton();
    };
    // The control itself is handled when it is a tool button, and then so is every descendant
    // button, since findChildren searches recursively.
    if (auto* button = qobject_cast<TStaticHotBtn*>(control))
        rebuild(button);
    for (TStaticHotBtn* button : control->findChildren<TStaticHotBtn*>())
        rebuild(button);
}
