#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <initializer_list>
#include <vector>

class QMouseEvent;

namespace plat {

// A quick burst of clicks presses only what it was meant for. A click within the
// double-click time and distance of the click before it, let through or dropped,
// belongs to the same burst. Qt gives each click of a burst to whatever widget lies
// under the pointer by then: in the same window as a double-click event that a button
// takes for a press, in another window as a plain press. A click that shows a page, a
// dialog or another button where the pointer stands would have the next click press
// what took the first one's place. For as long as it lives, the guard drops such a
// click, its press, the moves it drags and its release, before any window of the
// application takes them:
// - a later click of a burst on what took the place of the widget that took the first
//   (that widget no longer stands where it was pressed, or the click lands where it
//   stood); a neighbour that stood beside it all along takes its click, and a double
//   click on one widget (a list's item, a word of a text) goes through;
// - a later click of a burst on a button that acts once a burst (ActsOncePerBurst),
//   once a click of the burst has pressed it.
// A press that an open popup or a widget holding the mouse takes, wherever it lands,
// is no first click: the next click starts a burst of its own. Both programs make one
// right after their application object.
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
    bool InBurst(const QMouseEvent& Event) const;
    void StartBurst(QWindow* Window, QWidget* Target, QPoint At);
    bool DropsInBurst(QWindow* Window, QWidget* Target, QPoint At) const;
    bool TookFirstOnesPlace(QWindow* Window, QWidget* Target, QPoint At) const;
    bool PressedAlready(QWidget* Target) const;
    void NotePressed(QWidget* Target);
    bool DropsRestOfDroppedClick(const QMouseEvent& Event);

    // The burst going on: its button, where and when its last press came.
    Qt::MouseButton FBurstButton = Qt::NoButton;
    QPointF FLastAt;
    quint64 FLastTime = 0;
    // The widget that took the burst's first press, its window, where the press came
    // and where the widget stood, in that window.
    QPointer<QWidget> FFirst;
    QPointer<QWindow> FFirstWindow;
    QPoint FFirstAt;
    QRect FFirstPlace;
    // The buttons acting once a burst that a click of it pressed.
    std::vector<QPointer<QWidget>> FPressedOnce;
    // The button of a click being dropped, until its release.
    Qt::MouseButton FDropping = Qt::NoButton;
};

// Each of the buttons starts another program, a print, a run or a long piece of work:
// a quick burst of clicks on it (a double click) presses it once. Clicks further apart
// than a double click each press it.
void ActsOncePerBurst(std::initializer_list<QWidget*> Buttons);

} // namespace plat
