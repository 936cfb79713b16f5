#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

// Where a button puts its icon relative to its caption.
enum class THotButtonLayout { blGlyphOnly, blGlyphLeft, blGlyphTop };

using TNotifyEvent = std::function<void()>;

// The press, drag, release and hover rules of a flat hot-tracking button, apart from
// any window so that they can be driven directly. Points are in client coordinates.
class THotButtonLogic {
public:
    enum class TState { Up = 0, Pressed = 2, Latched = 3 };

    // What the logic asks of its button.
    TNotifyEvent OnInvalidate;
    TNotifyEvent OnRepaint;
    TNotifyEvent OnClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TNotifyEvent OnStartTimer;

    void SetClientSize(int width, int height);
    void SetEnabled(bool enabled) { FEnabled = enabled; }
    void SetFlat(bool flat) { FFlat = flat; }

    TState State() const { return FState; }
    bool Hot() const { return FHot; }
    bool Dragging() const { return FDragging; }
    bool Down() const { return FDown; }
    void SetDown(bool down);

    // The row y = height counts as inside, the column x = width does not.
    bool Inside(int x, int y) const;

    void MouseDown(int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(int x, int y);
    // The space bar presses the button as the mouse does and clicks it when let go.
    void KeyDown();
    void KeyUp();
    // The focus went elsewhere while the key was held: no click.
    void KeyCancel();
    bool KeyHeld() const { return FKeyHeld; }
    // captured: some other window holds the mouse.
    void MouseEnter(bool captured);
    void MouseLeave();
    // Makes the hot state follow whether the pointer is over the button.
    void UpdateTracking(bool pointerOver);
    // Each paint of a hot button arms the hover timer...
    void Painted();
    // ... whose tick catches a pointer that left without a leave notice.
    void TimerTick(bool pointerOver);

private:
    static void Raise(const TNotifyEvent& event)
    {
        if (event)
            event();
    }
    void SetState(TState state);

    TState FState = TState::Up;
    bool FDown = false;
    bool FHot = false;
    bool FDragging = false;
    bool FKeyHeld = false;
    bool FEnabled = true;
    bool FFlat = true;
    int FWidth = 0;
    int FHeight = 0;
};

// A flat, hover-tracking graphic button. What it looks like is left to Render. Tab
// gives it the focus (a click does not), the space bar or Enter (unless told not to)
// clicks it, and a dotted frame shows that it holds the focus.
class ThotButton : public QWidget {
    Q_OBJECT

public:
    explicit ThotButton(QWidget* parent = nullptr);
    ~ThotButton() override;

    bool Down() const { return FLogic.Down(); }
    void SetDown(bool down) { FLogic.SetDown(down); }
    bool Flat() const { return FFlat; }
    void SetFlat(bool flat);
    THotButtonLayout Layout() const { return FLayout; }
    void SetLayout(THotButtonLayout layout);
    int Gap() const { return FGap; }
    void SetGap(int gap);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool transparent);
    int Margin() const { return FMargin; }
    // Values below -1 are refused.
    void SetMargin(int margin);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int spacing) { FSpacing = spacing; }
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int index) { FGroupIndex = index; }
    int GroupPos() const { return FGroupPos; }
    void SetGroupPos(int pos) { FGroupPos = pos; }
    // Whether Enter clicks the button while it holds the focus; when not, Enter goes on
    // to its window, where a dialog's default button takes it.
    bool EnterClicks() const { return FEnterClicks; }
    void SetEnterClicks(bool on) { FEnterClicks = on; }

    bool Hot() const { return FLogic.Hot(); }
    bool Dragging() const { return FLogic.Dragging(); }
    THotButtonLogic::TState ButtonState() const { return FLogic.State(); }

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    void InvalidateButton() { update(); }
    void RepaintButton() { repaint(); }

protected:
    virtual void Render(QPainter& canvas, bool down, bool hot, bool enabled, bool pressed);
    virtual void Click();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool PointerOver() const;
    void DrawFocusFrame(QPainter& painter) const;

    THotButtonLogic FLogic;
    QTimer FHoverTimer;
    bool FFlat = true;
    bool FEnterClicks = true;
    THotButtonLayout FLayout = THotButtonLayout::blGlyphOnly;
    int FGap = 4;
    bool FTransparent = true;
    int FMargin = -1;
    int FSpacing = 4;
    int FGroupIndex = 0;
    int FGroupPos = 0;
};
