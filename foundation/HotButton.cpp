/*
 * THotButtonLogic keeps the button's state (up, pressed or latched) and its down, hot, dragging
 * and key-held flags, with no window of its own. ThotButton passes Qt mouse, key, focus and enable
 * events to it, and turns its callbacks into update, repaint, click and timer starts. Before each
 * mouse call the widget hands over its current size, so Inside tests against it. Painting a hot
 * button starts a single-shot 100 ms timer. Each tick compares the cursor with the button, so a
 * missed leave is caught, and re-arms the timer while the button stays hot.
 */
#include "HotButton.h"

#include "SysColors.h"

#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

void THotButtonLogic::SetClientSize(int width, int height)
{
    FWidth = width;
    FHeight = height;
}

bool THotButtonLogic::Inside(int x, int y) const
{
    return x >= 0 && x < FWidth && y >= 0 && y <= FHeight;
}

void THotButtonLogic::SetState(TState state)
{
    // Invalidates only on a real change, so repeated moves inside the button do not redraw it.
    if (state == FState)
        return;
    FState = state;
    Raise(OnInvalidate);
}

void THotButtonLogic::SetDown(bool down)
{
    FDown = down;
    // Latching goes through SetState, but releasing always sets Up and repaints at once, even when
    // the button is already up.
    if (down) {
        SetState(TState::Latched);
        return;
    }
    FState = TState::Up;
    Raise(OnRepaint);
}

void THotButtonLogic::MouseDown(int, int)
{
    if (!FEnabled)
        return;
    // A latched button keeps showing latched while pressed; dragging starts even so, so its
    // release can still click.
    if (!FDown)
        FState = TState::Pressed;
    FDragging = true;
    Raise(OnInvalidate);
}

void THotButtonLogic::MouseMove(int x, int y)
{
    // While dragging, the state follows the pointer: dragging from (5,5) out to (-3,5) shows the
    // button up, and dragging back in shows it pressed. Hover tracking waits until the drag ends.
    if (FDragging) {
        if (FDown)
            SetState(TState::Latched);
        else
            SetState(Inside(x, y) ? TState::Pressed : TState::Up);
        return;
    }
    // With FHot false, UpdateTracking can only enter; leaving is left to leaveEvent and the timer.
    if (!FHot)
        UpdateTracking(Inside(x, y));
}

void THotButtonLogic::MouseUp(int x, int y)
{
    if (!FDragging)
        return;
    FDragging = false;
    FState = FDown ? TState::Latched : TState::Up;
    // Hot is cleared before the click, and UpdateTracking then makes the button hot again only if
    // the pointer is still over it. The click fires only when the button is released inside.
    FHot = false;
    Raise(OnInvalidate);
    if (Inside(x, y))
        Raise(OnClick);
    UpdateTracking(Inside(x, y));
}

void THotButtonLogic::KeyDown()
{
    // A held key or a mouse drag already owns the press, so a second press is ignored.
    if (!FEnabled || FKeyHeld || FDragging)
        return;
    FKeyHeld = true;
    if (!FDown)
        FState = TState::Pressed;
    Raise(OnInvalidate);
}

void THotButtonLogic::KeyUp()
{
    if (!FKeyHeld)
        return;
    // Restores the state as focus loss does, and then clicks; KeyCancel alone never clicks.
    KeyCancel();
    Raise(OnClick);
}

void THotButtonLogic::KeyCancel()
{
    if (!FKeyHeld)
        return;
    FKeyHeld = false;
    FState = FDown ? TState::Latched : TState::Up;
    Raise(OnInvalidate);
}

void THotButtonLogic::MouseEnter(bool captured)
{
    // OnEnter is always raised. The button turns hot only when it is flat and enabled and no other
    // widget holds the mouse.
    if (FFlat && !FHot && FEnabled && !captured) {
        FHot = true;
        Raise(OnRepaint);
    }
    Raise(OnEnter);
}

void THotButtonLogic::MouseLeave()
{
    // During a drag the hot state is kept; the release's UpdateTracking settles it.
    const bool leaves = FFlat && FHot && FEnabled && !FDragging;
    if (leaves)
        FHot = false;
    Raise(OnExit);
    if (leaves)
        Raise(OnInvalidate);
}

void THotButtonLogic::UpdateTracking(bool pointerOver)
{
    if (!FFlat || !FEnabled)
        return;
    if (pointerOver && !FHot)
        MouseEnter(false);
    else if (!pointerOver && FHot)
        MouseLeave();
}

void THotButtonLogic::Painted()
{
    if (FHot)
        Raise(OnStartTimer);
}

void THotButtonLogic::TimerTick(bool pointerOver)
{
    if (!FHot || !FFlat || !FEnabled)
        return;
    // A pointer that has gone clears hot and invalidates; the next paint then arms no timer, so
    // polling stops.
    if (FHot != pointerOver) {
        FHot = pointerOver;
        Raise(OnInvalidate);
    }
    if (FHot)
        Raise(OnStartTimer);
}

ThotButton::ThotButton(QWidget* parent)
    : QWidget(parent)
{
    // An opaque button shows the button face.
    setBackgroundRole(QPalette::Button);
    // Moves with no button held must reach MouseMove for hover tracking.
    setMouseTracking(true);
    // Reached by Tab as a push button is, but a click leaves the focus where the user's
    // typing goes, as tool buttons do.
    setFocusPolicy(Qt::TabFocus);
    FHoverTimer.setSingleShot(true);
    FHoverTimer.setInterval(100);
    connect(&FHoverTimer, &QTimer::timeout, this, [this] { FLogic.TimerTick(PointerOver()); });
    FLogic.OnInvalidate = [this] { InvalidateButton(); };
    FLogic.OnRepaint = [this] { RepaintButton(); };
    FLogic.OnClick = [this] { Click(); };
    FLogic.OnEnter = [this] {
        if (OnEnter)
            OnEnter();
    };
    FLogic.OnExit = [this] {
        if (OnExit)
            OnExit();
    };
    FLogic.OnStartTimer = [this] { FHoverTimer.start(); };
}

ThotButton::~ThotButton()
{
    FHoverTimer.stop();
}

void ThotButton::SetFlat(bool flat)
{
    FFlat = flat;
    FLogic.SetFlat(flat);
    update();
}

void ThotButton::SetLayout(THotButtonLayout layout)
{
    FLayout = layout;
    update();
}

void ThotButton::SetGap(int gap)
{
    FGap = gap;
    update();
}

void ThotButton::SetTransparent(bool transparent)
{
    FTransparent = transparent;
    setAutoFillBackground(!transparent);
    update();
}

void ThotButton::SetMargin(int margin)
{
    if (margin < -1)
        return;
    FMargin = margin;
    update();
}

bool ThotButton::PointerOver() const
{
    // The timer tick carries no position, so the global cursor position is mapped into the widget.
    return rect().contains(mapFromGlobal(QCursor::pos()));
}

void ThotButton::Render(QPainter&, bool, bool, bool, bool) { }

void ThotButton::Click()
{
    if (OnClick)
        OnClick();
}

// Qt paints no hidden widget of its own accord; one that is grabbed or rendered
// explicitly is drawn as it would show.
void ThotButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Pressed covers a space-bar press as well as a mouse drag.
    Render(painter, FLogic.Down(), FLogic.Hot(), isEnabled(), FLogic.Dragging() || FLogic.KeyHeld());
    if (hasFocus())
        DrawFocusFrame(painter);
    // Called after drawing, so a hot button re-arms the hover timer.
    FLogic.Painted();
}

// The classic focus mark: a dotted frame two pixels inside the button.
void ThotButton::DrawFocusFrame(QPainter& painter) const
{
    painter.save();
    painter.setPen(QPen(plat::SysColor(plat::TSysColor::BtnText), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // A 1-pixel pen draws one pixel beyond the rectangle's right and bottom edges. On a
    // 20-pixel-wide button the frame runs from x = 2 to 17, two pixels in on each side.
    painter.drawRect(rect().adjusted(2, 2, -3, -3));
    painter.restore();
}

void ThotButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The widget may have been resized since the last event, and Inside needs the current size.
    FLogic.SetClientSize(width(), height());
    FLogic.MouseDown(at.x(), at.y());
}

// The second press of a double click is a press as well; the double click itself
// counts only on a latched button.
void ThotButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (FLogic.Down() && OnDblClick)
        OnDblClick();
    mousePressEvent(event);
}

void ThotButton::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    FLogic.SetClientSize(width(), height());
    FLogic.MouseMove(at.x(), at.y());
}

void ThotButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    FLogic.SetClientSize(width(), height());
    FLogic.MouseUp(at.x(), at.y());
}

void ThotButton::enterEvent(QEnterEvent*)
{
    const QWidget* grabber = QWidget::mouseGrabber();
    // The button's own grab during a drag does not count as captured.
    FLogic.MouseEnter(grabber != nullptr && grabber != this);
}

void ThotButton::leaveEvent(QEvent*)
{
    FLogic.MouseLeave();
}

static bool IsEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void ThotButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Other keys, and Enter when EnterClicks is off, go to the base class, so the window still
    // sees them.
    if (key != Qt::Key_Space && !(IsEnterKey(key) && FEnterClicks)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A held key gives one press, not a stream of clicks.
    if (event->isAutoRepeat())
        return;
    // Space presses now and clicks on release; Enter clicks at once, with no pressed look.
    if (key == Qt::Key_Space)
        FLogic.KeyDown();
    else
        Click();
}

void ThotButton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        FLogic.KeyUp();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void ThotButton::focusOutEvent(QFocusEvent* event)
{
    // Focus lost while space is held ends the press without a click.
    FLogic.KeyCancel();
    QWidget::focusOutEvent(event);
}

void ThotButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        FLogic.SetEnabled(isEnabled());
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}
