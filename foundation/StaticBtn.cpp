/*
 * Implements the tool button and group box painted through the global button drawer, and the
 * payload a button click submits. TStaticHotBtn sizes itself from its tool text's caption and its
 * icon, and re-lays itself out whenever either changes. Its tooltip shows the part of the hint
 * before '|'. A click runs the base click, then wraps CreateCmdData's payload, built by
 * CreateCmdPayload from ActionType, PropertyID, Down and DefaultValue, in a user command passed to
 * OnSubmitData.
 */
#include "StaticBtn.h"

#include "BtnDraw_Interface.h"
#include "TransCompUtils.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

std::unique_ptr<TData> CreateCmdPayload(TAutoActionType action, int32_t propertyID, bool down, int32_t defaultValue)
{
    // Execute carries -1, Toggle the inverse of down, ToggleNot down itself, SetBool whether
    // defaultValue is non-zero, and SetValue defaultValue. aaNone, and any value outside the
    // enumerators, gives a bare TData holding only the ID.
    switch (action) {
    case TAutoActionType::aaExecute:
        return std::make_unique<TDataInt>(propertyID, -1);
    case TAutoActionType::aaToggle:
        return std::make_unique<TDataBool>(propertyID, !down);
    case TAutoActionType::aaToggleNot:
        return std::make_unique<TDataBool>(propertyID, down);
    case TAutoActionType::aaSetBool:
        return std::make_unique<TDataBool>(propertyID, defaultValue != 0);
    case TAutoActionType::aaSetValue:
        return std::make_unique<TDataInt>(propertyID, defaultValue);
    case TAutoActionType::aaNone:
        break;
    }
    return std::make_unique<TData>(propertyID);
}

TStaticHotBtn::TStaticHotBtn(QWidget* parent)
    : ThotButton(parent)
{
    resize(25, 25);
    // Laid out like a push button: at least its width, its own height.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The caption decides the size hint, so each change to the tool text re-runs layout before
    // repainting.
    toolText_.OnChange = [this] {
        updateGeometry();
        InvalidateButton();
    };
}

void TStaticHotBtn::SetToolIcon(const TMultiStateIcon& icon)
{
    toolIcon_.Assign(icon);
    updateGeometry();
    InvalidateButton();
}

QSize TStaticHotBtn::sizeHint() const
{
    // 25 pixels serves both as the width handed over for a button without a caption and as the
    // least height.
    constexpr int Created = 25;
    const QString caption = QString::fromStdString(toolText_.Caption());
    const QFontMetrics metrics(font());
    const int textWidth = caption.isEmpty() ? 0 : metrics.horizontalAdvance(caption);
    const int textHeight = caption.isEmpty() ? 0 : metrics.height();
    const int iconSize = toolIcon_.Size();
    const bool glyphTop = Layout() == THotButtonLayout::blGlyphTop;
    const int width = ToolButtonWidthFor(textWidth, Created, glyphTop, iconSize, Spacing());
    // The gap counts only when both icon and caption are present. A glyph-top button with a
    // 16-pixel icon, 13-pixel text and a gap of 4 asks for 33 + 10 = 43 pixels.
    const int content = glyphTop ? iconSize + (iconSize > 0 && textHeight > 0 ? Gap() : 0) + textHeight
                                 : std::max(iconSize, textHeight);
    return { width, std::max(Created, content + 10) };
}

void TStaticHotBtn::SetToolText(const TToolText& text)
{
    toolText_.Assign(text);
}

void TStaticHotBtn::SetHint(const std::string& hint)
{
    hint_ = hint;
    // Without a '|', find returns npos and the whole hint becomes the tip.
    const std::string shortHint = hint.substr(0, hint.find('|'));
    setToolTip(QString::fromStdString(shortHint));
}

void TStaticHotBtn::Loaded()
{
    SetHint(JoinHints(toolText_.Hint(), toolText_.FullHint()));
}

std::unique_ptr<TData> TStaticHotBtn::CreateCmdData() const
{
    return CreateCmdPayload(ActionType, PropertyID, Down(), DefaultValue);
}

void TStaticHotBtn::Render(QPainter& canvas, bool down, bool hot, bool enabled, bool pressed)
{
    const TRef<IBtnDrawer> drawer = BtnDrawer();
    // Without a drawer, nothing is painted.
    if (!drawer)
        return;
    canvas.setFont(font());
    canvas.setPen(palette().color(QPalette::ButtonText));
    const bool glyphTop = Layout() == THotButtonLayout::blGlyphTop;
    const bool glyphOnlyOrTop = glyphTop || Layout() == THotButtonLayout::blGlyphOnly;
    drawer->DrawButton(canvas, rect(), glyphTop, glyphOnlyOrTop, down, !enabled, pressed, hot, Gap(), &toolIcon_,
        toolText_.Caption(), CtrlID == -2);
}

void TStaticHotBtn::Click()
{
    ThotButton::Click();
    // The base click runs even with no receiver; without OnSubmitData, no command is built.
    if (!OnSubmitData)
        return;
    const TRef<IUserCmd> cmd = MakeRef<TUserCmd>(
        OwnerID, CreateCmdData(), ToolID, CtrlID, -1, 0, uint8_t { 16 }, uint8_t { 15 }, uint16_t { 1023 });
    OnSubmitData(cmd, 1);
}

void TStaticGroupBox::paintEvent(QPaintEvent* event)
{
    const TRef<IBtnDrawer> drawer = BtnDrawer();
    // Without a drawer, the stock group box paints itself.
    if (!drawer) {
        QGroupBox::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // Without an erase of the drawer's own, the background Qt already painted stays.
    drawer->EraseBackground(this, painter);
    drawer->DrawGroupBox(painter, rect(), isEnabled(), title().toStdString(), font());
}
