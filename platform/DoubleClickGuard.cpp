#include "DoubleClickGuard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWindow>

namespace plat {

namespace {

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
        return DropsRestOfSecondClick(*static_cast<QMouseEvent*>(Event));
    default:
        return false;
    }
}

bool TDoubleClickGuard::DropsPress(QWindow* Window, const QMouseEvent& Event)
{
    QWidget* Target = WidgetAt(Window, Event.position().toPoint());
    // An open popup or a widget holding the mouse takes the click wherever it lands.
    const bool Routed = QApplication::activePopupWidget() || QWidget::mouseGrabber();
    if (!Routed && Target && Target != FPressed && SecondClickOf(Event)) {
        FDropping = Event.button();
        return true;
    }
    FDropping = Qt::NoButton;
    FPressed = Target;
    FPressedButton = Event.button();
    FPressedAt = Event.globalPosition();
    FPressedTime = Event.timestamp();
    return false;
}

// Whether the press comes as a double click's second, within the double-click time and
// distance of the last press of the same button.
bool TDoubleClickGuard::SecondClickOf(const QMouseEvent& Event) const
{
    const QStyleHints* Hints = QGuiApplication::styleHints();
    const QPointF Moved = Event.globalPosition() - FPressedAt;
    return Event.button() == FPressedButton && Event.timestamp() >= FPressedTime
        && Event.timestamp() - FPressedTime < static_cast<quint64>(Hints->mouseDoubleClickInterval())
        && qAbs(Moved.x()) <= Hints->mouseDoubleClickDistance() && qAbs(Moved.y()) <= Hints->mouseDoubleClickDistance();
}

bool TDoubleClickGuard::DropsRestOfSecondClick(const QMouseEvent& Event)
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

} // namespace plat
