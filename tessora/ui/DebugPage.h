#pragma once

#include "DebugPageController.h"
#include "ElapsedText.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class TLabelCutJobGui;

// The main window's hidden debug page: developer tools on the current packing and the
// current slab. The Admin menu's "ShowHide Debug" shows it; becoming the active page
// runs nothing. Its buttons only call the debug page controller and show the results.
class TDebugPage : public QWidget {
public:
    explicit TDebugPage(TLabelCutJobGui& Window, QWidget* Parent = nullptr);

    TDebugPageController& Controller() { return FController; }

    QPushButton* Button1 = nullptr; // "do pack"
    QPushButton* Button2 = nullptr; // zone ends and the sample mark layout
    QPushButton* Button3 = nullptr; // the packed items sorted, with frames
    QPushButton* Button4 = nullptr; // the packing rendered into the view and onto the clipboard
    QPushButton* SpeedButton10 = nullptr; // "Tiff"
    QPushButton* Button6 = nullptr; // "build cf"
    QPushButton* SpeedButton11 = nullptr; // lighten the view's picture
    QPushButton* SpeedButton12 = nullptr; // repaint the view
    // The two log memos; "build cf" writes into the second.
    QPlainTextEdit* Memo2 = nullptr;
    QPlainTextEdit* Memo3 = nullptr;
    // Cut lines over the slab view and over slab TIFF output; the slab's copies without
    // their artwork in the slab view, slab previews and TIFF output.
    QCheckBox* cDebugOutput = nullptr;
    QCheckBox* cDebugWF = nullptr;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void SpeedButton10Click();
    void Button6Click();
    void SpeedButton11Click();

private:
    static void ShowLines(QPlainTextEdit* Memo, const std::vector<std::string>& Lines);
    // Draws into the view's last picture and shows it without a redraw.
    void DrawOverView(const std::function<void(TBitmap32& Picture, const IMatrix& View)>& Draw);

    TLabelCutJobGui& FWindow;
    TDebugPageController FController;
    TElapsedText FElapsed;
};
