/*
 * Keeps one process-wide pointer to the running TGUI_Server, which replaces the global button
 * drawer with a TThemedBtnDrawer for as long as it lives and puts the saved one back when it is
 * freed. The themed drawer paints flat tool frames and group boxes through QApplication::style()
 * with the application palette and no widget, and erases a control with its parent's background
 * brush.
 */
#include "GUITheme_Class.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QProxyStyle>
#include <QRegion>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace {
// Set by every constructor and cleared only by the server it points to, so the newest server wins.
TGUI_Server* theServer = nullptr;
}

TGUI_Server* GUI_Server()
{
    return theServer;
}

bool VisualStylesActive()
{
    const QStyle* style = QApplication::style();
    // A style that redraws a few elements (such as the menu style) counts as the style it wraps.
    while (const auto* proxy = qobject_cast<const QProxyStyle*>(style))
        style = proxy->baseStyle();
    // A null style counts as not styled; compare gives 0 only for "windows" in any letter case.
    return style && style->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) != 0;
}

TGUI_Server::TGUI_Server(bool visualStyles)
{
    theServer = this;
    if (!visualStyles)
        return;
    // Held as a reference, so the previous drawer stays alive until the destructor restores it.
    savedDrawer_ = BtnDrawer();
    SetBtnDrawer(MakeRef<TThemedBtnDrawer>());
    installed_ = true;
}

TGUI_Server::~TGUI_Server()
{
    // Without visual styles nothing was installed and savedDrawer_ is empty, so the current drawer
    // is left in place.
    if (installed_)
        SetBtnDrawer(std::move(savedDrawer_));
    // A server created later has already replaced the pointer, and it must not be cleared here.
    if (theServer == this)
        theServer = nullptr;
}

// Pressed takes precedence and leaves out On and the hover flags. Example: down and hot, not
// pressed, gives Enabled | AutoRaise | On | MouseOver | Raised.
static QStyle::State FrameState(bool down, bool disabled, bool pressed, bool hot)
{
    if (disabled)
        return QStyle::State_None;
    QStyle::State state = QStyle::State_Enabled | QStyle::State_AutoRaise;
    if (pressed)
        return state | QStyle::State_Sunken;
    if (down)
        state |= QStyle::State_On;
    if (hot)
        state |= QStyle::State_MouseOver | QStyle::State_Raised;
    return state;
}

void TThemedBtnDrawer::DrawFlatFrame(
    QPainter& canvas, const QRect& rect, bool down, bool disabled, bool pressed, bool hot)
{
    // A toolbar button at rest, or disabled, shows no panel in any style.
    if (disabled || !(down || pressed || hot))
        return;
    QStyleOption option;
    option.rect = rect;
    option.state = FrameState(down, disabled, pressed, hot);
    option.palette = QApplication::palette();
    QApplication::style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &canvas, nullptr);
}

void TThemedBtnDrawer::DrawGroupBox(
    QPainter& dc, const QRect& rect, bool enabled, const std::string& caption, const QFont& font)
{
    const QFontMetrics metrics(font);
    const QString text = QString::fromStdString(caption);
    // The caption starts 8 pixels in from the left edge and is one text line high; an empty
    // caption gets zero width.
    const QRect textRect(
        rect.left() + 8, rect.top(), text.isEmpty() ? 0 : metrics.horizontalAdvance(text), metrics.height());
    QStyleOptionFrame frame;
    // The frame starts half a text height down, so its top line runs through the middle of the
    // caption.
    frame.rect = QRect(QPoint(rect.left(), rect.top() + metrics.height() / 2), rect.bottomRight());
    frame.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
    frame.palette = QApplication::palette();
    frame.lineWidth = 1;
    dc.save();
    // The clip cuts the caption's rectangle out so the frame line is not drawn under the text;
    // save and restore undo the clip afterwards.
    if (!text.isEmpty())
        dc.setClipRegion(QRegion(rect).subtracted(QRegion(textRect)));
    QApplication::style()->drawPrimitive(QStyle::PE_FrameGroupBox, &frame, &dc, nullptr);
    dc.restore();
    if (text.isEmpty())
        return;
    dc.save();
    dc.setFont(font);
    QApplication::style()->drawItemText(
        &dc, textRect, Qt::AlignLeft | Qt::AlignVCenter, frame.palette, enabled, text, QPalette::WindowText);
    dc.restore();
}

// Qt composes a child over what its parent painted, so erasing fills the control with
// the parent's own background.
bool TThemedBtnDrawer::EraseBackground(QWidget* control, QPainter& dc)
{
    // Without a control or a parent nothing is painted and false is returned.
    if (!control || !control->parentWidget())
        return false;
    const QWidget* parent = control->parentWidget();
    dc.fillRect(control->rect(), parent->palette().brush(parent->backgroundRole()));
    return true;
}
