#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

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

// Delivers a left-button mouse event at a point of the widget, as a user's hand would.
inline void SendMouse(QWidget& widget, QEvent::Type type, QPoint at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

inline void ClickAt(QWidget& widget, QPoint press, QPoint release)
{
    SendMouse(widget, QEvent::MouseButtonPress, press);
    SendMouse(widget, QEvent::MouseMove, release);
    SendMouse(widget, QEvent::MouseButtonRelease, release);
}
