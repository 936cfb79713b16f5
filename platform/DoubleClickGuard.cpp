#include "DoubleClickGuard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>

#include <algorithm>

namespace plat {

namespace {

// The property that marks a button acting once a burst.
constexpr const char* ActsOncePerBurstProperty = "actsOncePerBurst";

// The widget Qt gives a press at a point of a window: the topmost child there, or the
// window's own widget; none for a window that is not a widget's.
QWidget* WidgetAt(QWindow* Window, QPoint At)
{
    for (QWidget* TopLevel : QApplication::topLevelWidgets()) {
        if (TopLevel->windowHandle() != Window)
            continue;
        QWidget* Child = TopLevel->childAt(At);
        return Child ? Child : TopLevel;
    }
    return nullptr;
}

// The button acting once a burst that a press of Target presses: Target or the
// widget it is part of; none when there is no such button.
QWidget* ButtonActingOnce(QWidget* Target)
{
    for (QWidget* Widget = Target; Widget; Widget = Widget->isWindow() ? nullptr : Widget->parentWidget())
        if (Widget->property(ActsOncePerBurstProperty).toBool())
            return Widget;
    return nullptr;
}

} // namespace

TDoubleClickGuard::TDoubleClickGuard()
{
    QCoreApplication::instance()->installEventFilter(this);
}

TDoubleClickGuard::~TDoubleClickGuard()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool TDoubleClickGuard::eventFilter(QObject* Watched, QEvent* Event)
{
    // The pointer's events as the window system gives them to a window, before the
    // window hands them to its widgets and gives the focus.
    if (!Watched->isWindowType() || !Event->spontaneous())
        return false;
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
        return DropsPress(static_cast<QWindow*>(Watched), *static_cast<QMouseEvent*>(Event));
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return DropsRestOfDroppedClick(*static_cast<QMouseEvent*>(Event));
    default:
        return false;
    }
}

bool TDoubleClickGuard::DropsPress(QWindow* Window, const QMouseEvent& Event)
{
    const bool SameBurst = InBurst(Event);
    FBurstButton = Event.button();
    FLastAt = Event.globalPosition();
    FLastTime = Event.timestamp();
    FDropping = Qt::NoButton;
    const QPoint At = Event.position().toPoint();
    QWidget* Target = WidgetAt(Window, At);
    // An open popup or a widget holding the mouse takes the click wherever it lands:
    // the press that closes a menu or a list goes to it, and Qt may give the same press
    // again to what lies under the pointer.
    if (QApplication::activePopupWidget() || QWidget::mouseGrabber() || !Target) {
        FBurstButton = Qt::NoButton;
        return false;
    }
    if (!SameBurst) {
        StartBurst(Window, Target, At);
        return false;
    }
    if (DropsInBurst(Window, Target, At)) {
        FDropping = Event.button();
        return true;
    }
    NotePressed(Target);
    return false;
}

// Whether the press comes within the double-click time and distance of the burst's
// last press, of the same button.
bool TDoubleClickGuard::InBurst(const QMouseEvent& Event) const
{
    const QStyleHints* Hints = QGuiApplication::styleHints();
    const QPointF Moved = Event.globalPosition() - FLastAt;
    return FBurstButton != Qt::NoButton && Event.button() == FBurstButton && Event.timestamp() >= FLastTime
        && Event.timestamp() - FLastTime < static_cast<quint64>(Hints->mouseDoubleClickInterval())
        && qAbs(Moved.x()) <= Hints->mouseDoubleClickDistance() && qAbs(Moved.y()) <= Hints->mouseDoubleClickDistance();
}

void TDoubleClickGuard::StartBurst(QWindow* Window, QWidget* Target, QPoint At)
{
    FFirst = Target;
    FFirstWindow = Window;
    FFirstAt = At;
    FFirstPlace = QRect(Target->mapTo(Target->window(), QPoint(0, 0)), Target->size());
    FPressedOnce.clear();
    NotePressed(Target);
}

bool TDoubleClickGuard::DropsInBurst(QWindow* Window, QWidget* Target, QPoint At) const
{
    return TookFirstOnesPlace(Window, Target, At) || PressedAlready(Target);
}

// Whether Target, at a point of the window, is what took the place of the widget that
// took the burst's first press: that widget no longer stands where it was pressed, in
// the window on top there, or the press lands where it stood.
bool TDoubleClickGuard::TookFirstOnesPlace(QWindow* Window, QWidget* Target, QPoint At) const
{
    if (Target == FFirst)
        return false;
    const bool FirstStands = FFirst && Window == FFirstWindow && WidgetAt(Window, FFirstAt) == FFirst;
    return !FirstStands || FFirstPlace.contains(At);
}

bool TDoubleClickGuard::PressedAlready(QWidget* Target) const
{
    QWidget* Button = ButtonActingOnce(Target);
    return Button && std::find(FPressedOnce.begin(), FPressedOnce.end(), Button) != FPressedOnce.end();
}

void TDoubleClickGuard::NotePressed(QWidget* Target)
{
    if (QWidget* Button = ButtonActingOnce(Target))
        FPressedOnce.emplace_back(Button);
}

bool TDoubleClickGuard::DropsRestOfDroppedClick(const QMouseEvent& Event)
{
    if (FDropping == Qt::NoButton)
        return false;
    if (Event.type() == QEvent::MouseMove)
        return Event.buttons().testFlag(FDropping);
    if (Event.button() != FDropping)
        return false;
    if (Event.type() == QEvent::MouseButtonRelease)
        FDropping = Qt::NoButton;
    return true;
}

void ActsOncePerBurst(std::initializer_list<QWidget*> Buttons)
{
    for (QWidget* Button : Buttons)
        Button->setProperty(ActsOncePerBurstProperty, true);
}

} // namespace plat
