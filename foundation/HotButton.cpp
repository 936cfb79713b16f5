#include "HotButton.h"

#include "SysColors.h"

#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

void THotButtonLogic::SetClientSize(int width, int height)
{
    width_ = width;
    height_ = height;
}

bool THotButtonLogic::Inside(int x, int y) const
{
    return x >= 0 && x < width_ && y >= 0 && y <= height_;
}

void THotButtonLogic::SetState(TState state)
{
    if (state == state_)
        return;
    state_ = state;
    Raise(OnInvalidate);
}

void THotButtonLogic::SetDown(bool down)
{
    down_ = down;
    if (down) {
        SetState(TState::Latched);
        return;
    }
    state_ = TState::Up;
    Raise(OnRepaint);
}

void THotButtonLogic::MouseDown(int, int)
{
    if (!enabled_)
        return;
    if (!down_)
        state_ = TState::Pressed;
    dragging_ = true;
    Raise(OnInvalidate);
}

void THotButtonLogic::MouseMove(int x, int y)
{
    if (dragging_) {
        if (down_)
            SetState(TState::Latched);
        else
            SetState(Inside(x, y) ? TState::Pressed : TState::Up);
        return;
    }
    if (!hot_)
        UpdateTracking(Inside(x, y));
}

void THotButtonLogic::MouseUp(int x, int y)
{
    if (!dragging_)
        return;
    dragging_ = false;
    state_ = down_ ? TState::Latched : TState::Up;
    hot_ = false;
    Raise(OnInvalidate);
    if (Inside(x, y))
        Raise(OnClick);
    UpdateTracking(Inside(x, y));
}

void THotButtonLogic::KeyDown()
{
    if (!enabled_ || keyHeld_ || dragging_)
        return;
    keyHeld_ = true;
    if (!down_)
        state_ = TState::Pressed;
    Raise(OnInvalidate);
}

void THotButtonLogic::KeyUp()
{
    if (!keyHeld_)
        return;
    KeyCancel();
    Raise(OnClick);
}

void THotButtonLogic::KeyCancel()
{
    if (!keyHeld_)
        return;
    keyHeld_ = false;
    state_ = down_ ? TState::Latched : TState::Up;
    Raise(OnInvalidate);
}

void THotButtonLogic::MouseEnter(bool captured)
{
    if (flat_ && !hot_ && enabled_ && !captured) {
        hot_ = true;
        Raise(OnRepaint);
    }
    Raise(OnEnter);
}

void THotButtonLogic::MouseLeave()
{
    const bool leaves = flat_ && hot_ && enabled_ && !dragging_;
    if (leaves)
        hot_ = false;
    Raise(OnExit);
    if (leaves)
        Raise(OnInvalidate);
}

void THotButtonLogic::UpdateTracking(bool pointerOver)
{
    if (!flat_ || !enabled_)
        return;
    if (pointerOver && !hot_)
        MouseEnter(false);
    else if (!pointerOver && hot_)
        MouseLeave();
}

void THotButtonLogic::Painted()
{
    if (hot_)
        Raise(OnStartTimer);
}

void THotButtonLogic::TimerTick(bool pointerOver)
{
    if (!hot_ || !flat_ || !enabled_)
        return;
    if (hot_ != pointerOver) {
        hot_ = pointerOver;
        Raise(OnInvalidate);
    }
    if (hot_)
        Raise(OnStartTimer);
}

ThotButton::ThotButton(QWidget* parent)
    : QWidget(parent)
{
    // An opaque button shows the button face.
    setBackgroundRole(QPalette::Button);
    setMouseTracking(true);
    // Reached by Tab as a push button is, but a click leaves the focus where the user's
    // typing goes, as tool buttons do.
    setFocusPolicy(Qt::TabFocus);
    hoverTimer_.setSingleShot(true);
    hoverTimer_.setInterval(100);
    connect(&hoverTimer_, &QTimer::timeout, this, [this] { logic_.TimerTick(PointerOver()); });
    logic_.OnInvalidate = [this] { InvalidateButton(); };
    logic_.OnRepaint = [this] { RepaintButton(); };
    logic_.OnClick = [this] { Click(); };
    logic_.OnEnter = [this] {
        if (OnEnter)
            OnEnter();
    };
    logic_.OnExit = [this] {
        if (OnExit)
            OnExit();
    };
    logic_.OnStartTimer = [this] { hoverTimer_.start(); };
}

ThotButton::~ThotButton()
{
    hoverTimer_.stop();
}

void ThotButton::SetFlat(bool flat)
{
    flat_ = flat;
    logic_.SetFlat(flat);
    update();
}

void ThotButton::SetLayout(THotButtonLayout layout)
{
    layout_ = layout;
    update();
}

void ThotButton::SetGap(int gap)
{
    gap_ = gap;
    update();
}

void ThotButton::SetTransparent(bool transparent)
{
    transparent_ = transparent;
    setAutoFillBackground(!transparent);
    update();
}

void ThotButton::SetMargin(int margin)
{
    if (margin < -1)
        return;
    margin_ = margin;
    update();
}

bool ThotButton::PointerOver() const
{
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
    Render(painter, logic_.Down(), logic_.Hot(), isEnabled(), logic_.Dragging() || logic_.KeyHeld());
    if (hasFocus())
        DrawFocusFrame(painter);
    logic_.Painted();
}

// The classic focus mark: a dotted frame two pixels inside the button.
void ThotButton::DrawFocusFrame(QPainter& painter) const
{
    painter.save();
    painter.setPen(QPen(plat::SysColor(plat::TSysColor::BtnText), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(2, 2, -3, -3));
    painter.restore();
}

void ThotButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    logic_.SetClientSize(width(), height());
    logic_.MouseDown(at.x(), at.y());
}

// The second press of a double click is a press as well; the double click itself
// counts only on a latched button.
void ThotButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (logic_.Down() && OnDblClick)
        OnDblClick();
    mousePressEvent(event);
}

void ThotButton::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    logic_.SetClientSize(width(), height());
    logic_.MouseMove(at.x(), at.y());
}

void ThotButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    logic_.SetClientSize(width(), height());
    logic_.MouseUp(at.x(), at.y());
}

void ThotButton::enterEvent(QEnterEvent*)
{
    const QWidget* grabber = QWidget::mouseGrabber();
    logic_.MouseEnter(grabber != nullptr && grabber != this);
}

void ThotButton::leaveEvent(QEvent*)
{
    logic_.MouseLeave();
}

static bool IsEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void ThotButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key != Qt::Key_Space && !(IsEnterKey(key) && enterClicks_)) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->isAutoRepeat())
        return;
    if (key == Qt::Key_Space)
        logic_.KeyDown();
    else
        Click();
}

void ThotButton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        logic_.KeyUp();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void ThotButton::focusOutEvent(QFocusEvent* event)
{
    logic_.KeyCancel();
    QWidget::focusOutEvent(event);
}

void ThotButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        logic_.SetEnabled(isEnabled());
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}
