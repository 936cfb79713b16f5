#pragma once

#include "BtnDraw_Interface.h"

// The drawer of a styled desktop: frames, group boxes and backgrounds come from the
// application's widget style; the faces stay the classic ones.
class TThemedBtnDrawer : public TStockBtnDrawer {
public:
    bool EraseBackground(QWidget* control, QPainter& dc) override;
    void DrawGroupBox(
        QPainter& dc, const QRect& rect, bool enabled, const std::string& caption, const QFont& font) override;
    void DrawFlatFrame(QPainter& canvas, const QRect& rect, bool down, bool disabled, bool pressed, bool hot) override;

protected:
    ~TThemedBtnDrawer() override = default;
};

// Whether the desktop draws controls with a visual style: every widget style but the
// plain classic one ("windows"), so Fusion and the desktop's own themes count; a proxy
// style counts as the style it wraps.
bool VisualStylesActive();

// The GUI singleton. With visual styles it installs the themed drawer for its whole
// life and puts the previous drawer back when it is freed. The program creates it once
// its application object exists.
class TGUI_Server : public TObject {
public:
    explicit TGUI_Server(bool visualStyles = VisualStylesActive());
    ~TGUI_Server() override;
    TGUI_Server(const TGUI_Server&) = delete;
    TGUI_Server& operator=(const TGUI_Server&) = delete;

private:
    bool installed_ = false;
    TRef<IBtnDrawer> savedDrawer_;
};

// The running server, or null.
TGUI_Server* GUI_Server();
