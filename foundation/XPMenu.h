#pragma once

#include <QColor>
#include <QImage>
#include <QProxyStyle>

class QPainter;
class QRect;

// The painter of the light, flat pop-up menu style: item background with an icon
// gutter, the selection and check-box frames, and separators.
class TXPMenuTheme {
public:
    struct TItemState {
        bool Selected = false;
        bool Checked = false;
    };

    QColor MenuColor { 240, 240, 240 };
    QColor SelectedColor { 224, 237, 243 };
    QColor SelectedBorder { 168, 216, 235 };
    QColor CheckColor { 230, 239, 244 };
    QColor CheckSelectedColor { 230, 239, 244 };

    // Changing the background discards the gutter bitmap; the next drawing rebuilds it.
    void SetMenuColor(const QColor& color);
    // 24 x 24: the menu colour with a (227, 227, 227) line at x 22 and a white line at x 23.
    const QImage& GutterBitmap();

    void DrawItem(QPainter& canvas, const QRect& rect, TItemState state);
    void DrawSeparator(QPainter& canvas, const QRect& rect);

    static constexpr int GutterSize = 24;
    // Where separator lines, and so the item texts, start right of the item's left edge.
    static constexpr int TextIndent = 31;

private:
    void DrawBackground(QPainter& canvas, const QRect& rect);
    void DrawCheckBox(QPainter& canvas, const QRect& rect, bool selected);

    QImage gutter_;
};

// The one menu theme of the program; null once the program has freed it at exit.
TXPMenuTheme* XPMenuTheme();

// Pop-up menu items drawn by the menu theme. Menu bar items keep the base style's
// drawing over the button face, as do menus written right to left.
class TXPMenuStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(
        ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override;

private:
    void DrawMenuItem(const class QStyleOptionMenuItem& item, QPainter& painter) const;
};
