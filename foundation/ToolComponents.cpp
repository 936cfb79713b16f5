/*
 * Only SetCaption and Assign notify the owner through OnChange; the other setters store their text
 * silently.
 */
#include "ToolComponents.h"

void TToolText::SetCaption(const std::string& caption)
{
    caption_ = caption;
    Changed();
}

void TToolText::Assign(const TToolText& source)
{
    caption_ = source.caption_;
    fullHint_ = source.fullHint_;
    fullCmdDesc_ = source.fullCmdDesc_;
    name_ = source.name_;
    hint_ = source.hint_;
    Changed();
}
