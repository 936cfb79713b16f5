/*
 * Paints tool buttons and group boxes in a flat style and holds the one global drawer that paints
 * them. DrawButton is the entry point: it draws the frame through DrawFlatFrame, packs the button
 * state into a TFace and picks one of the three virtual face methods. Each face method ends in
 * DrawFace, which measures the caption, asks CalcFaceGeometry where the icon and caption go, then
 * draws the icon and the elided caption. Each drawing method that changes the pen or brush
 * brackets it with save and restore, so the caller's painter state survives.
 */
#include "BtnDraw_Interface.h"

#include "MultiIconClass.h"
#include "SysColors.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

using plat::SysColor;
using plat::TSysColor;

namespace {
// Created during static initialisation, so the stock drawer is in place before any control paints;
// SetBtnDrawer replaces it.
TRef<IBtnDrawer> theDrawer = MakeRef<TStockBtnDrawer>();
}

TRef<IBtnDrawer> BtnDrawer()
{
    return theDrawer;
}

void SetBtnDrawer(TRef<IBtnDrawer> drawer)
{
    theDrawer = std::move(drawer);
}

TFaceGeometry CalcFaceGeometry(
    TFaceLayout layout, const QRect& rect, int iconSize, int gap, int textWidth, int textHeight)
{
    // With no icon or no caption there is nothing to separate, so the gap is dropped; a negative
    // icon size then counts as no icon.
    if (iconSize <= 0 || textWidth <= 0)
        gap = 0;
    iconSize = std::max(iconSize, 0);
    const int w = rect.width();
    const int h = rect.height();
    const int left = rect.left();
    const int top = rect.top();
    const int right = left + w; // exclusive
    switch (layout) {
    case TFaceLayout::Centred: {
        // The caption's share is capped so the group leaves 6 pixels of the width free. With width
        // 100, icon 16, gap 4 and a 200-pixel caption, the group is 16 + 4 + 74 = 94 and starts 3
        // pixels in.
        const int group = iconSize + gap + std::min(textWidth, w - iconSize - gap - 6);
        const int x = (w - group) / 2;
        const int textLeft = left + iconSize + gap + x;
        // The text rectangle runs from just after the icon to 3 pixels short of the right edge,
        // over the full height. It is wider than the caption itself; DrawFace elides into it and
        // centres vertically.
        return { { left + x, top + (h - iconSize) / 2 }, QRect(QPoint(textLeft, top), QPoint(right - 3, top + h - 1)) };
    }
    case TFaceLayout::Left: {
        // The icon sits a fixed 10 pixels in from the left and is vertically centred; the caption
        // follows after the gap.
        const int textLeft = left + iconSize + gap + 10;
        return { { left + 10, top + (h - iconSize) / 2 },
            QRect(QPoint(textLeft, top), QPoint(right - 3, top + h - 1)) };
    }
    case TFaceLayout::Top:
        break;
    }
    // Icon above the caption, both centred; the caption's right end stays 5 pixels inside.
    const int iconY = top + (h - (iconSize + gap + textHeight)) / 2;
    // iconY above centres the whole stack of icon, gap and caption. The caption is held to 6
    // pixels under the width, then its right end is clipped again: width 60 and an 80-pixel
    // caption give textW 54 and textLeft 3, and right - 5 trims the rectangle to 52 pixels.
    const int textW = std::min(textWidth, w - 6);
    const int textLeft = left + (w - textW) / 2;
    const int textTop = iconY + iconSize + gap;
    const int textRight = std::min(textLeft + textW, right - 5);
    // Clipped so that a caption taller than the space left below the icon stays inside the
    // rectangle.
    const int textBottom = std::min(textTop + textHeight, top + h);
    return { { left + (w - iconSize) / 2, iconY },
        QRect(textLeft, textTop, textRight - textLeft, textBottom - textTop) };
}

static QBrush DitheredFace()
{
    // An 8 by 8 checkerboard of face and highlight pixels; as a brush it tiles into the dithered
    // fill of a pressed-in button.
    QImage pattern(8, 8, QImage::Format_RGB32);
    const QRgb face = SysColor(TSysColor::BtnFace).rgb();
    const QRgb highlight = SysColor(TSysColor::BtnHighlight).rgb();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pattern.setPixel(x, y, (x + y) % 2 == 0 ? face : highlight);
    return QBrush(pattern);
}

// One-pixel edge: topLeft on the top and left sides, bottomRight on the others.
static void DrawEdge(QPainter& canvas, const QRect& rect, const QColor& topLeft, const QColor& bottomRight)
{
    canvas.setPen(topLeft);
    canvas.drawLine(rect.topLeft(), rect.topRight());
    canvas.drawLine(rect.topLeft(), rect.bottomLeft());
    // The bottom-right pen draws second, so the bottom-left and top-right corner pixels take its
    // colour.
    canvas.setPen(bottomRight);
    canvas.drawLine(rect.bottomLeft(), rect.bottomRight());
    canvas.drawLine(rect.topRight(), rect.bottomRight());
}

void TStockBtnDrawer::DrawFlatFrame(
    QPainter& canvas, const QRect& rect, bool down, bool disabled, bool pressed, bool hot)
{
    // Nothing is drawn for a disabled or idle button, so whatever background is already there
    // stays.
    if (disabled || !(pressed || hot || down))
        return;
    canvas.save();
    canvas.fillRect(rect, SysColor(TSysColor::BtnFace));
    const QColor shadow = SysColor(TSysColor::BtnShadow);
    const QColor highlight = SysColor(TSysColor::BtnHighlight);
    // Down or pressed gives a sunken edge with a dithered interior; hover alone gives a raised
    // edge over the plain face.
    if (down || pressed) {
        DrawEdge(canvas, rect, shadow, highlight);
        canvas.fillRect(rect.adjusted(1, 1, -1, -1), DitheredFace());
    } else {
        DrawEdge(canvas, rect, highlight, shadow);
    }
    canvas.restore();
}

void TStockBtnDrawer::DrawFace(QPainter& canvas, const TFace& face, TFaceLayout layout)
{
    const QFontMetrics metrics(canvas.font());
    const QString caption = QString::fromStdString(face.Caption);
    // An empty caption measures 0 wide, which also makes CalcFaceGeometry drop the gap.
    const int textWidth = caption.isEmpty() ? 0 : metrics.horizontalAdvance(caption);
    const int textHeight = caption.isEmpty() ? 0 : metrics.height();
    const int iconSize = face.Icon ? face.Icon->Size() : 0;
    const TFaceGeometry geometry = CalcFaceGeometry(layout, face.Rect, iconSize, face.Gap, textWidth, textHeight);
    DrawIconState(canvas, face.Icon, geometry.Icon.x(), geometry.Icon.y(), face.Hot, face.Disabled, face.Down);
    // The icon has already been drawn, so it still shows when the caption is skipped, for example
    // when the text rectangle has no width left.
    if (caption.isEmpty() || geometry.Text.width() <= 0)
        return;
    QColor color = canvas.pen().color();
    // Colour precedence is disabled, then the Top layout, then hot; otherwise the painter's
    // current pen colour is kept.
    if (face.Disabled)
        color = SysColor(TSysColor::GrayText);
    else if (layout == TFaceLayout::Top)
        color = SysColor(TSysColor::BtnText);
    else if (face.Hot)
        color = SysColor(TSysColor::HotLight);
    canvas.save();
    canvas.setPen(color);
    // Elided to the rectangle's width, so a long caption ends in an ellipsis instead of running
    // past the frame.
    canvas.drawText(geometry.Text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        metrics.elidedText(caption, Qt::ElideRight, geometry.Text.width()));
    canvas.restore();
}

void TStockBtnDrawer::DrawFaceTop(QPainter& canvas, const TFace& face)
{
    DrawFace(canvas, face, TFaceLayout::Top);
}

void TStockBtnDrawer::DrawFaceCentred(QPainter& canvas, const TFace& face)
{
    DrawFace(canvas, face, TFaceLayout::Centred);
}

void TStockBtnDrawer::DrawFaceLeft(QPainter& canvas, const TFace& face)
{
    DrawFace(canvas, face, TFaceLayout::Left);
}

void TStockBtnDrawer::DrawButton(QPainter& canvas, const QRect& rect, bool glyphTop, bool glyphOnlyOrTop, bool down,
    bool disabled, bool pressed, bool hot, int gap, const TMultiStateIcon* icon, const std::string& caption,
    bool noDownFrame)
{
    // noDownFrame suppresses only the sunken frame; the face below still receives down for the
    // icon state.
    DrawFlatFrame(canvas, rect, down && !noDownFrame, disabled, pressed, hot);
    const TFace face { rect, down, disabled, hot, gap, icon, caption };
    // glyphTop wins over glyphOnlyOrTop; glyphOnlyOrTop alone centres the icon and caption as one
    // group.
    if (glyphTop)
        DrawFaceTop(canvas, face);
    else if (glyphOnlyOrTop)
        DrawFaceCentred(canvas, face);
    else
        DrawFaceLeft(canvas, face);
}

bool TStockBtnDrawer::EraseBackground(QWidget*, QPainter&)
{
    // Paints no background, so the control erases normally.
    return false;
}

void TStockBtnDrawer::DrawGroupBox(
    QPainter& dc, const QRect& rect, bool enabled, const std::string& caption, const QFont& font)
{
    const QFontMetrics metrics(font);
    // The frame starts half a line down, so its top edge runs through the middle of the caption.
    const int frameTop = rect.top() + metrics.height() / 2;
    const QRect frame(QPoint(rect.left() + 1, frameTop), QPoint(rect.right(), rect.bottom()));
    dc.save();
    dc.setBrush(Qt::NoBrush);
    // An etched line: the highlight frame with the shadow frame one pixel up and left of it.
    dc.setPen(SysColor(TSysColor::BtnHighlight));
    dc.drawRect(frame.adjusted(0, 0, -1, -1));
    dc.setPen(SysColor(TSysColor::BtnShadow));
    dc.drawRect(frame.adjusted(-1, -1, -2, -2));
    if (!caption.empty()) {
        // The caption is padded with a space on each side, and filling its rectangle with the face
        // colour blanks the frame line behind it.
        const QString text = QStringLiteral(" %1 ").arg(QString::fromStdString(caption));
        const QRect textRect(rect.left() + 8, rect.top(), metrics.horizontalAdvance(text), metrics.height());
        dc.fillRect(textRect, SysColor(TSysColor::BtnFace));
        // The text uses the font passed in, the same one its metrics were measured with, not the
        // painter's current font.
        dc.setFont(font);
        dc.setPen(SysColor(enabled ? TSysColor::BtnText : TSysColor::GrayText));
        dc.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    dc.restore();
}
