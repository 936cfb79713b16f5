#pragma once

#include <QColor>
#include <QImage>

// Small pictures and pixel reads shared by the tests of the own controls.
inline QImage SolidPicture(const QColor& color, int size = 16)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

inline QImage BlankCanvas(int width, int height, const QColor& color = Qt::white)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

inline QColor PixelAt(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}
