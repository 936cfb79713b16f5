#pragma once

#include <QRect>

#include <string>

// Message dialogs with translated texts, and the text query. They go through one
// replaceable set of dialogs so that tests and unattended runs can script the answers.

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a message dialog, combined as a set.
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
};
using TMsgDlgButtons = unsigned;

// The code of the button that closed a dialog.
enum TDialogResult : int { idOK = 1, idCancel = 2, idAbort = 3, idRetry = 4, idIgnore = 5, idYes = 6, idNo = 7 };

// The system message box's button sets and icons.
enum class TMessageBoxButtons { OK, YesNo, YesNoCancel, OKCancel, RetryCancel };
enum class TMessageBoxIcon { Exclamation, Stop, Information, Question };

class IUserDialogs {
public:
    virtual ~IUserDialogs() = default;
    // The system message box; returns the pressed button's code.
    virtual int MessageBox(
        const std::string& text, const std::string& caption, TMessageBoxButtons buttons, TMessageBoxIcon icon) = 0;
    // The general message dialog for any type and button set; returns the button's code.
    virtual int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    // A message with OK that leaves the caller going on at once: it runs no event loop
    // of its own, so whatever the caller was doing carries on while the user reads it.
    // Dialogs that answer at once may show it as any other message.
    virtual void ShowNotice(const std::string& text, TMsgDlgType type) { MessageDlg(text, type, mbOK); }
    // True, with the edited value, when the user accepts.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
};

// The dialogs in use: the Qt dialogs unless others are installed.
IUserDialogs& UserDialogs();
// Installs dialogs that the caller keeps alive; null puts the Qt dialogs back.
void SetUserDialogs(IUserDialogs* dialogs);

// Yes/No, Yes/No/Cancel, OK, OK/Cancel and Retry/Cancel with a warning, error,
// information or confirmation type go to the system message box under the type's
// translated caption; other sets and types to the general message dialog.
int TransMessageDlgW(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);
// The same for a key that is translated first.
int TransMessageDlg(const std::string& key, TMsgDlgType type, TMsgDlgButtons buttons);
void TransShowMessage(const std::string& key);
bool WideInputQuery(const std::string& caption, const std::string& prompt, std::string& value);
bool TransInputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// Where the text query puts its parts, from the dialog font's average letter width
// and height and the measured heights of the wrapped prompt and of the edit.
struct TInputQueryLayout {
    int ClientWidth = 0;
    int ClientHeight = 0;
    QRect Prompt;
    QRect Edit;
    QRect OKButton;
    QRect CancelButton;
};
TInputQueryLayout CalcInputQueryLayout(int letterWidth, int letterHeight, int promptHeight, int editHeight);
// The widest the wrapped prompt may be.
int InputQueryPromptWidth(int letterWidth);
