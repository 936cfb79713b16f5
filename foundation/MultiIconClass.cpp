/*
 * Stores the per-state pictures of a tool-button icon and draws the picture a button state calls
 * for. DrawIconState asks ChooseIconPicture for a picture and a disabled flag. It then draws that
 * picture as it is, or through EmbossDisabled, which draws the picture's shape twice with
 * Silhouette in two system button colours.
 */
#include "MultiIconClass.h"

#include "SysColors.h"

#include <QPainter>

void TMultiStateIcon::SetPicture(TIconPicture which, const QImage& picture)
{
    pictures_[Index(which)] = picture;
    // Every picture that is set overwrites the size, so the last one decides it: a 16-wide picture
    // set after a 24-wide one leaves size 16.
    size_ = picture.width();
}

void TMultiStateIcon::Assign(const TMultiStateIcon& source)
{
    pictures_ = source.pictures_;
    size_ = source.size_;
}

static const QImage* PictureIfSet(const TMultiStateIcon& icon, TIconPicture which)
{
    return icon.HasPicture(which) ? &icon.Picture(which) : nullptr;
}

TIconChoice ChooseIconPicture(const TMultiStateIcon* icon, bool hot, bool disabled, bool down)
{
    if (!icon)
        return {};
    if (disabled) {
        if (const QImage* gray = PictureIfSet(*icon, TIconPicture::Gray))
            return { gray, false };
        // A disabled icon with no gray picture ignores hot and falls back to the on or normal
        // picture, which is then drawn embossed.
        hot = false;
    }
    const QImage* picture = nullptr;
    // When down and hot are both true, the picture falls back from OnHot to On, then to Hot, then
    // to Normal.
    if (down) {
        if (hot)
            picture = PictureIfSet(*icon, TIconPicture::OnHot);
        if (!picture)
            picture = PictureIfSet(*icon, TIconPicture::On);
    }
    if (!picture && hot)
        picture = PictureIfSet(*icon, TIconPicture::Hot);
    if (!picture)
        picture = PictureIfSet(*icon, TIconPicture::Normal);
    if (!picture)
        return {};
    return { picture, disabled };
}

static QImage Silhouette(const QImage& picture, const QColor& color)
{
    QImage shape = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&shape);
    // SourceIn keeps each pixel's alpha and replaces its colour, so transparent parts stay
    // transparent and the rest becomes one flat colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(shape.rect(), color);
    return shape;
}

QImage EmbossDisabled(const QImage& picture)
{
    // The result is one pixel larger each way to hold the highlight copy shifted right and down.
    // The shadow copy is drawn second, so it lies over the highlight.
    QImage result(picture.width() + 1, picture.height() + 1, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawImage(1, 1, Silhouette(picture, plat::SysColor(plat::TSysColor::BtnHighlight)));
    painter.drawImage(0, 0, Silhouette(picture, plat::SysColor(plat::TSysColor::BtnShadow)));
    return result;
}

void DrawIconState(QPainter& canvas, const TMultiStateIcon* icon, int x, int y, bool hot, bool disabled, bool down)
{
    const TIconChoice choice = ChooseIconPicture(icon, hot, disabled, down);
    if (!choice.Picture)
        return;
    if (choice.DisabledEffect)
        canvas.drawImage(x, y, EmbossDisabled(*choice.Picture));
    else
        canvas.drawImage(x, y, *choice.Picture);
}
