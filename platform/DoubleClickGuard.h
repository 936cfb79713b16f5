#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class QMouseEvent;
class QWindow;

namespace plat {

// A double click counts only where both its clicks land on one widget. Qt gives the
// second click of a double click to whatever widget lies under the pointer by then: in
// the same window as a double-click event that a button takes for a press, in another
// window as a plain press. A click that shows a page, a dialog or another button where
// the pointer stands would have its second click press what took the first one's place.
// For as long as it lives, the guard drops such a second click, its press, the moves it
// drags and its release, before any window of the application takes them; a double
// click on one widget (a list's item, a word of a text) goes through. Both programs make
// one right after their application object.
class TDoubleClickGuard : public QObject {
public:
    TDoubleClickGuard();
    ~TDoubleClickGuard() override;
    TDoubleClickGuard(const TDoubleClickGuard&) = delete;
    TDoubleClickGuard& operator=(const TDoubleClickGuard&) = delete;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool DropsPress(QWindow* Window, const QMouseEvent& Event);
    bool SecondClickOf(const QMouseEvent& Event) const;
    bool DropsRestOfSecondClick(const QMouseEvent& Event);

    // The last press let through: the widget Qt gave it, where and when it came.
    QPointer<QWidget> FPressed;
    Qt::MouseButton FPressedButton = Qt::NoButton;
    QPointF FPressedAt;
    quint64 FPressedTime = 0;
    // The button of a second click being dropped, until its release.
    Qt::MouseButton FDropping = Qt::NoButton;
};

} // namespace plat
