#pragma once

#include "GUITheme_Class.h"

#include <QString>

#include <memory>

// The look both programs take at start-up, once their application object exists: the
// GUI server, which picks the button drawer from the desktop's style, and the menu
// theme's style for every menu. Freeing it puts the previous drawer and style back.
class TProgramLook {
public:
    TProgramLook();
    ~TProgramLook();
    TProgramLook(const TProgramLook&) = delete;
    TProgramLook& operator=(const TProgramLook&) = delete;

private:
    // Made first: it reads the desktop's style before the menu style wraps it.
    std::unique_ptr<TGUI_Server> server_;
    QString previousStyle_;
};
