#pragma once

#include "ReleaseObjClass.h"

#include <QRect>

#include <string>

class QFont;
class QPainter;
class QWidget;
class TMultiStateIcon;

// The painter through which tool buttons and group boxes draw themselves. One global
// drawer is installed at a time; a theme may replace it.
class IBtnDrawer : public virtual IInterface {
public:
    // Paints the control's background into the painter; false leaves the normal erase.
    virtual bool EraseBackground(QWidget* control, QPainter& dc) = 0;
    virtual void DrawGroupBox(
        QPainter& dc, const QRect& rect, bool enabled, const std::string& caption, const QFont& font) = 0;
    // noDownFrame: the button being drawn shows no latched-down frame (its CtrlID is -2).
    virtual void DrawButton(QPainter& canvas, const QRect& rect, bool glyphTop, bool glyphOnlyOrTop, bool down,
        bool disabled, bool pressed, bool hot, int gap, const TMultiStateIcon* icon, const std::string& caption,
        bool noDownFrame) = 0;

protected:
    ~IBtnDrawer() = default;
};

// Where a face puts the icon and the caption inside the button rectangle.
enum class TFaceLayout { Top, Centred, Left };

struct TFaceGeometry {
    QPoint Icon;
    QRect Text;
};

// The positions of a face: iconSize is 0 without an icon; textWidth and textHeight are
// the caption's measured extent (0 for an empty caption). An empty caption or a missing
// icon makes the gap 0.
TFaceGeometry CalcFaceGeometry(
    TFaceLayout layout, const QRect& rect, int iconSize, int gap, int textWidth, int textHeight);

// The classic painter: flat frames with edges, the three face layouts and an etched group box.
class TStockBtnDrawer : public TReleaseObj, public IBtnDrawer {
public:
    bool EraseBackground(QWidget* control, QPainter& dc) override;
    void DrawGroupBox(
        QPainter& dc, const QRect& rect, bool enabled, const std::string& caption, const QFont& font) override;
    void DrawButton(QPainter& canvas, const QRect& rect, bool glyphTop, bool glyphOnlyOrTop, bool down, bool disabled,
        bool pressed, bool hot, int gap, const TMultiStateIcon* icon, const std::string& caption,
        bool noDownFrame) override;

    struct TFace {
        QRect Rect;
        bool Down = false;
        bool Disabled = false;
        bool Hot = false;
        int Gap = 0;
        const TMultiStateIcon* Icon = nullptr;
        std::string Caption;
    };

    virtual void DrawFlatFrame(QPainter& canvas, const QRect& rect, bool down, bool disabled, bool pressed, bool hot);
    virtual void DrawFaceTop(QPainter& canvas, const TFace& face);
    virtual void DrawFaceCentred(QPainter& canvas, const TFace& face);
    virtual void DrawFaceLeft(QPainter& canvas, const TFace& face);

protected:
    ~TStockBtnDrawer() override = default;

private:
    void DrawFace(QPainter& canvas, const TFace& face, TFaceLayout layout);
};

// The global drawer: the classic one from start-up until a theme installs another;
// null after the program has dropped it at exit.
TRef<IBtnDrawer> BtnDrawer();
void SetBtnDrawer(TRef<IBtnDrawer> drawer);
