#pragma once

#include <QRect>

#include <cstdint>

// Integer point and rectangle shared by every area. Right and Bottom are exclusive:
// a rectangle covers the columns Left .. Right - 1 and the rows Top .. Bottom - 1.

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;

    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    friend bool operator==(const TRect&, const TRect&) = default;
};

// The same rectangle in Qt's terms (left, top, width, height) and back.
inline QRect ToQRect(const TRect& R)
{
    return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
}

inline TRect ToTRect(const QRect& R)
{
    return { R.left(), R.top(), R.left() + R.width(), R.top() + R.height() };
}
