#pragma once

#include "DataClass.h"
#include "HotButton.h"
#include "MultiIconClass.h"
#include "ToolComponents.h"

#include <QGroupBox>

#include <memory>
#include <string>

// What a click of a tool button submits.
enum class TAutoActionType { aaNone, aaExecute, aaToggle, aaToggleNot, aaSetBool, aaSetValue };

// The value a click carries: ID is the button's PropertyID.
std::unique_ptr<TData> CreateCmdPayload(TAutoActionType action, int32_t propertyID, bool down, int32_t defaultValue);

// The tool button the windows place: painted by the global button drawer, showing a
// multi-state icon and the caption of its tool text, reporting a click as a user
// command through OnSubmitData.
class TStaticHotBtn : public ThotButton {
    Q_OBJECT

public:
    explicit TStaticHotBtn(QWidget* parent = nullptr);

    int32_t ToolID = -1;
    int32_t CtrlID = -1;
    int32_t OwnerID = -1;
    int32_t PropertyID = -1;
    int32_t DefaultValue = 0;
    TAutoActionType ActionType = TAutoActionType::aaExecute;

    TMultiStateIcon& ToolIcon() { return toolIcon_; }
    const TMultiStateIcon& ToolIcon() const { return toolIcon_; }
    void SetToolIcon(const TMultiStateIcon& icon);
    TToolText& ToolText() { return toolText_; }
    const TToolText& ToolText() const { return toolText_; }
    void SetToolText(const TToolText& text);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption) { caption_ = caption; }
    // "short|long"; the pointer's tip shows the short part.
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);

    TCmdProc OnSubmitData;
    // Offered to the windows; the button itself never raises it.
    TCmdProc OnPreviewData;

    // Completes the button once its form has set it up: the hint is made of the tool
    // text's Hint and FullHint.
    void Loaded();

    virtual std::unique_ptr<TData> CreateCmdData() const;

    // As wide as the translation's relayout makes a button for its caption (25 pixels
    // square without one); the caption and icon with a margin in height.
    QSize sizeHint() const override;

protected:
    void Render(QPainter& canvas, bool down, bool hot, bool enabled, bool pressed) override;
    void Click() override;

private:
    TMultiStateIcon toolIcon_;
    TToolText toolText_;
    std::string caption_;
    std::string hint_;
};

// A group box painted by the global button drawer.
class TStaticGroupBox : public QGroupBox {
    Q_OBJECT

public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};
