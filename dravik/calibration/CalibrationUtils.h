#pragma once

#include "TransDialogs.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class TMemIniFile;
}

// What the calibration dialogs share: their wizard texts and the little they ask of
// their windows, so that their logic runs without a display.

// The file of wizard texts and the cutter pictures, in the data folder.
constexpr const char* WizTextFileName = "QVWiztext.ini";
constexpr const char* BottomPictureFileName = "QVBottom.cmf";
constexpr const char* TopPictureFileName = "QVTop.cmf";

// The folder of the system settings file, with a trailing delimiter: it holds the
// wizard texts and the cutter pictures. Empty when the program-data folder is unknown.
std::string DravikDataFolder();

// The wizard texts in a data folder; an empty file when there is none.
std::unique_ptr<plat::TMemIniFile> OpenWizTextFile(const std::string& DataFolder);

// The text of Key in the section of a window: Default without a file, or when the
// file's text is not UTF-8; in the file the two characters backslash and n stand for
// a line break (a carriage return).
std::string ReadWizText(
    const plat::TMemIniFile* Ini, std::string_view Section, std::string_view Key, std::string_view Default);

// A wizard text as a label shows it: a label breaks its lines at line feeds, not at
// the carriage returns that stand for the line breaks in the text.
std::string WizLabelText(std::string Text);

// The wizard's three texts.
struct TWizardTexts {
    std::string Caption;
    std::string Title;
    std::string Body;
};

// What a calibration dialog's logic asks of its window.
class ICalibrationUI {
public:
    virtual ~ICalibrationUI() = default;
    // A message box with a translated text; the code of the button that closed it.
    virtual int MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) = 0;
    virtual bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) = 0;
    // The hourglass while the cutter measures.
    virtual void SetBusy(bool Busy) = 0;
    // Texts, buttons or progress changed: the window shows them.
    virtual void Changed() = 0;
    virtual void ProcessMessages() = 0;
    // Milliseconds within which a second click makes a double click.
    virtual int DoubleClickInterval() = 0;
};

// Replaces every "(Name)" in any letter case by Value.
std::string ReplacePlaceholder(std::string Text, std::string_view Name, std::string_view Value);

// The formatted translated message box: the message translated, its "[name]"
// placeholders filled from Args, shown with the type and buttons.
int TransMessageDlgFmt(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
    const std::vector<std::string>& Args, int HelpCtx = 0);
