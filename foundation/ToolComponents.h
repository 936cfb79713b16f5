#pragma once

#include <functional>
#include <string>

// The texts of a tool: its caption, hints and command description. The owning button
// sets OnChange to repaint itself when the caption changes.
class TToolText {
public:
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    const std::string& FullHint() const { return fullHint_; }
    void SetFullHint(const std::string& text) { fullHint_ = text; }
    const std::string& FullCmdDesc() const { return fullCmdDesc_; }
    void SetFullCmdDesc(const std::string& text) { fullCmdDesc_ = text; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& text) { name_ = text; }
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& text) { hint_ = text; }

    // Copies the five texts and notifies the owner.
    void Assign(const TToolText& source);

    std::function<void()> OnChange;

private:
    void Changed() const
    {
        if (OnChange)
            OnChange();
    }

    std::string caption_;
    std::string fullHint_;
    std::string fullCmdDesc_;
    std::string name_;
    std::string hint_;
};
