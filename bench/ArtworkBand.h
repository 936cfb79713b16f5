#pragma once

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

// A label's artwork as the slab renderer produces it: gradients, flat areas, curves and
// thin lines with anti-aliased edges, on an opaque 32-bit bitmap.
inline QImage LabelArtworkTile(int Width, int Height)
{
    QImage Tile(Width, Height, QImage::Format_ARGB32_Premultiplied);
    Tile.fill(Qt::white);
    QPainter P(&Tile);
    P.setRenderHint(QPainter::Antialiasing);
    QLinearGradient Sky(0, 0, 0, Height);
    Sky.setColorAt(0, QColor(250, 210, 90));
    Sky.setColorAt(1, QColor(200, 60, 40));
    P.fillRect(QRectF(Width * 0.05, Height * 0.05, Width * 0.9, Height * 0.5), Sky);
    QRadialGradient Sun(Width * 0.7, Height * 0.3, Height * 0.2);
    Sun.setColorAt(0, QColor(255, 255, 220));
    Sun.setColorAt(1, QColor(255, 160, 40, 0));
    P.setBrush(Sun);
    P.setPen(Qt::NoPen);
    P.drawEllipse(QPointF(Width * 0.7, Height * 0.3), Height * 0.2, Height * 0.2);
    QPainterPath Hills;
    Hills.moveTo(0, Height * 0.6);
    for (int X = 0; X <= Width; X += Width / 8)
        Hills.quadTo(X + Width / 16.0, Height * (0.45 + 0.1 * ((X / 7) % 3)), X + Width / 8.0, Height * 0.6);
    Hills.lineTo(Width, Height);
    Hills.lineTo(0, Height);
    P.setBrush(QColor(40, 120, 60));
    P.drawPath(Hills);
    P.setPen(QPen(QColor(20, 20, 20), 1.5));
    for (int Y = int(Height * 0.7); Y < Height * 0.95; Y += 9)
        P.drawLine(QPointF(Width * 0.1, Y), QPointF(Width * 0.9, Y + 2));
    P.setPen(QPen(Qt::black, 3));
    P.setBrush(Qt::NoBrush);
    P.drawRoundedRect(QRectF(3, 3, Width - 6, Height - 6), 20, 20);
    return Tile;
}

// A band of a slab: the tile repeated across and down, as placed label copies are.
inline QImage SlabBand(int Width, int Height, const QImage& Tile)
{
    QImage Band(Width, Height, QImage::Format_ARGB32_Premultiplied);
    Band.fill(Qt::white);
    QPainter P(&Band);
    for (int Y = 0; Y < Height; Y += Tile.height() + 20)
        for (int X = 0; X < Width; X += Tile.width() + 20)
            P.drawImage(X, Y, Tile);
    return Band;
}
