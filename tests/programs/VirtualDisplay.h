#pragma once

#include <QProcess>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

// An X server of its own (Xvfb) for programs started by a test, and what a window
// manager does on it: it lists the windows shown and asks a window to close, as the
// close button of a title bar does.
class TVirtualDisplay {
public:
    TVirtualDisplay();
    ~TVirtualDisplay();
    TVirtualDisplay(const TVirtualDisplay&) = delete;
    TVirtualDisplay& operator=(const TVirtualDisplay&) = delete;

    // False when the server did not start or could not be reached.
    bool Started() const { return FConnection != nullptr; }
    // The display's name for DISPLAY, such as ":3".
    const QString& Name() const { return FName; }

    struct TWindow {
        uint32_t Id = 0;
        std::string Title;
    };
    // The top-level windows on the screen, each with its title.
    std::vector<TWindow> ShownWindows() const;
    // Asks the window's program to close it (WM_DELETE_WINDOW).
    void Close(uint32_t Window) const;

private:
    uint32_t Atom(const char* Name) const;
    std::string Title(uint32_t Window) const;

    QProcess FServer;
    QString FName;
    xcb_connection_t* FConnection = nullptr;
    uint32_t FRoot = 0;
};
