/*
 * Routes translated message boxes, notices and a text query through one replaceable IUserDialogs,
 * whose built-in implementation is TQtUserDialogs. TransMessageDlgW tries to express a dialog type
 * and button set as a system message box, with the type's caption translated through TranslateMsg;
 * otherwise it hands the raw type and flags to MessageDlg. Every Qt box maps Qt's pressed button
 * back to a TDialogResult code. The text query builds its own dialog, whose geometry comes from
 * CalcInputQueryLayout in dialog units of a quarter letter width and an eighth of the letter
 * height.
 */
#include "TransDialogs.h"

#include "TransManClass.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <cmath>

namespace {

// n × numerator / denominator rounded to the nearest integer, as dialog units scale.
int MulDiv(int n, int numerator, int denominator)
{
    // The product is formed in double, so it cannot overflow int before the division; lround
    // rounds halves away from zero, e.g. MulDiv(50, 7, 4) = 87.5 → 88.
    return static_cast<int>(std::lround(static_cast<double>(n) * numerator / denominator));
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Qt knows no main form: a box without an active window has no owner.
QWidget* DialogOwner()
{
    // Null when no window of the application is active; the box is then shown without a parent.
    return QApplication::activeWindow();
}

QMessageBox::Icon QtIcon(TMessageBoxIcon icon)
{
    switch (icon) {
    case TMessageBoxIcon::Exclamation:
        return QMessageBox::Warning;
    case TMessageBoxIcon::Stop:
        return QMessageBox::Critical;
    case TMessageBoxIcon::Information:
        return QMessageBox::Information;
    case TMessageBoxIcon::Question:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the enumeration; the box then has no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons QtButtons(TMessageBoxButtons buttons)
{
    switch (buttons) {
    case TMessageBoxButtons::OK:
        return QMessageBox::Ok;
    case TMessageBoxButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case TMessageBoxButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case TMessageBoxButtons::OKCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case TMessageBoxButtons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    }
    // Reached only for a value outside the enumeration; the box then gets a lone OK button.
    return QMessageBox::Ok;
}

// Turns the Qt standard button that exec() returned into a TDialogResult code; any value not
// listed counts as idCancel.
int ResultCode(int pressed)
{
    switch (pressed) {
    case QMessageBox::Ok:
        return idOK;
    case QMessageBox::Cancel:
        return idCancel;
    case QMessageBox::Abort:
        return idAbort;
    case QMessageBox::Retry:
        return idRetry;
    case QMessageBox::Ignore:
        return idIgnore;
    case QMessageBox::Yes:
        return idYes;
    case QMessageBox::No:
        return idNo;
    default:
        return idCancel;
    }
}

int RunMessageBox(
    const std::string& text, const QString& caption, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons)
{
    // The box lives on the stack, and exec() blocks in its own event loop until the box closes.
    QMessageBox box(icon, caption, Q(text), buttons, DialogOwner());
    return ResultCode(box.exec());
}

// A box that is shown and left to the user; it goes when closed. While one with the
// same text is still open, that one comes forward instead of a second.
void ShowModelessBox(const std::string& text, const QString& caption, QMessageBox::Icon icon)
{
    const QString shown = Q(text);
    // Only a visible, non-modal box with exactly the same text counts; a modal box showing the
    // same text does not stop a new one.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* open = qobject_cast<QMessageBox*>(window);
        if (open && open->isVisible() && !open->isModal() && open->text() == shown) {
            open->raise();
            return;
        }
    }
    // Owned by a modal window that is up, the box is not blocked by it.
    QWidget* owner = DialogOwner() ? DialogOwner() : QApplication::activeModalWidget();
    // Heap-allocated because it outlives this call; WA_DeleteOnClose frees it when the user closes
    // it, and NonModal keeps it from blocking other windows.
    auto* box = new QMessageBox(icon, caption, shown, QMessageBox::Ok, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

// The dialog built in code: the prompt, an edit of at most 255 characters with its
// text selected, and OK and Cancel, sized from the font's letters.
class TInputQueryDialog : public QDialog {
public:
    TInputQueryDialog(const std::string& caption, const std::string& prompt, const std::string& value)
    {
        setWindowTitle(Q(caption));
        // The font family is fixed, so all sizes below follow that font's metrics rather than the
        // application's font.
        setFont(QFont(QStringLiteral("Trebuchet MS")));
        const QFontMetrics metrics(font());
        const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        // Average letter width: the advance of the 52 letters divided by 52 and truncated, e.g.
        // 364 pixels gives 7.
        const int letterWidth = metrics.horizontalAdvance(letters) / 52;
        const int letterHeight = metrics.height();

        auto* label = new QLabel(Q(prompt), this);
        label->setWordWrap(true);
        const int promptWidth = InputQueryPromptWidth(letterWidth);
        // The prompt wraps, so its height is measured at the widest width it may take, giving the
        // label as many lines as the text needs.
        const int promptHeight = label->heightForWidth(promptWidth);
        FEdit = new QLineEdit(Q(value), this);
        FEdit->setMaxLength(255);
        // Selected so that typing replaces the suggested value at once.
        FEdit->selectAll();
        auto* ok = new QPushButton(QStringLiteral("OK"), this);
        // As the default button, OK is pressed by Enter.
        ok->setDefault(true);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

        // Geometry is computed only after the widgets exist, because the prompt and edit heights
        // are measured from them.
        const TInputQueryLayout layout =
            CalcInputQueryLayout(letterWidth, letterHeight, promptHeight, FEdit->sizeHint().height());
        label->setGeometry(layout.Prompt);
        FEdit->setGeometry(layout.Edit);
        ok->setGeometry(layout.OKButton);
        cancel->setGeometry(layout.CancelButton);
        // The layout is absolute, so the size is fixed; resizing would leave the parts where they
        // are.
        setFixedSize(layout.ClientWidth, layout.ClientHeight);
        // Centres the dialog on the primary screen; without a screen it stays where Qt places it.
        if (const QScreen* screen = QApplication::primaryScreen())
            move(screen->geometry().center() - rect().center());
    }

    std::string Value() const { return FEdit->text().toStdString(); }

private:
    QLineEdit* FEdit = nullptr;
};

struct TBoxStyle {
    const char* Caption;
    TMessageBoxIcon Icon;
};

// Fills style and returns true for the four standard types; mtCustom, or a value outside the enum,
// leaves style untouched and returns false, meaning no system box.
bool BoxStyleOf(TMsgDlgType type, TBoxStyle& style)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        // The captions carry "(__" and "__)" markers that StripMarkers removes before lookup, so
        // the message key here is "Warning".
        style = { "(__Warning__)", TMessageBoxIcon::Exclamation };
        return true;
    case TMsgDlgType::mtError:
        style = { "(__Error__)", TMessageBoxIcon::Stop };
        return true;
    case TMsgDlgType::mtInformation:
        style = { "(__Information__)", TMessageBoxIcon::Information };
        return true;
    case TMsgDlgType::mtConfirmation:
        style = { "(__Confirm__)", TMessageBoxIcon::Question };
        return true;
    case TMsgDlgType::mtCustom:
        break;
    }
    return false;
}

// The message dialog's caption: its type's, else the application's title.
QString DialogCaption(TMsgDlgType type)
{
    TBoxStyle style {};
    if (!BoxStyleOf(type, style))
        return QApplication::applicationDisplayName();
    return Q(TranslateMsg(style.Caption));
}

QMessageBox::Icon QtIconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

class TQtUserDialogs : public IUserDialogs {
public:
    int MessageBox(
        const std::string& text, const std::string& caption, TMessageBoxButtons buttons, TMessageBoxIcon icon) override
    {
        return RunMessageBox(text, Q(caption), QtIcon(icon), QtButtons(buttons));
    }

    int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override
    {
        // Each TMsgDlgBtn flag set in buttons adds its Qt button and other bits are ignored; e.g.
        // mbOK | mbIgnore gives OK and Ignore.
        static constexpr std::pair<TMsgDlgBtn, QMessageBox::StandardButton> buttonMap[] = { { mbYes, QMessageBox::Yes },
            { mbNo, QMessageBox::No }, { mbOK, QMessageBox::Ok }, { mbCancel, QMessageBox::Cancel },
            { mbAbort, QMessageBox::Abort }, { mbRetry, QMessageBox::Retry }, { mbIgnore, QMessageBox::Ignore } };
        QMessageBox::StandardButtons qtButtons;
        for (const auto& [flag, qtButton] : buttonMap)
            if (buttons & flag)
                qtButtons |= qtButton;
        return RunMessageBox(text, DialogCaption(type), QtIconOf(type), qtButtons);
    }

    void ShowMessage(const std::string& text) override
    {
        // Blocks like any other box but has no icon; the pressed button's code is dropped.
        RunMessageBox(text, QApplication::applicationDisplayName(), QMessageBox::NoIcon, QMessageBox::Ok);
    }

    void ShowNotice(const std::string& text, TMsgDlgType type) override
    {
        // Unlike the other methods this returns at once; the box stays up until the user closes
        // it.
        ShowModelessBox(text, DialogCaption(type), QtIconOf(type));
    }

    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override
    {
        TInputQueryDialog dialog(caption, prompt, value);
        // Cancel, Escape or closing the window returns false and leaves value untouched.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        value = dialog.Value();
        return true;
    }
};

// The built-in dialogs are a static object, so UserDialogs() always has an object to return.
TQtUserDialogs theQtDialogs;
// Set by SetUserDialogs and not owned here; null selects theQtDialogs.
IUserDialogs* theDialogs = nullptr;

// Matches the whole flag set exactly, so mbYes | mbCancel, or a known set with an extra flag,
// returns false and goes to the general dialog.
bool BoxButtonsOf(TMsgDlgButtons buttons, TMessageBoxButtons& boxButtons)
{
    switch (buttons) {
    case mbOK:
        boxButtons = TMessageBoxButtons::OK;
        return true;
    case mbYes | mbNo:
        boxButtons = TMessageBoxButtons::YesNo;
        return true;
    case mbYes | mbNo | mbCancel:
        boxButtons = TMessageBoxButtons::YesNoCancel;
        return true;
    case mbOK | mbCancel:
        boxButtons = TMessageBoxButtons::OKCancel;
        return true;
    case mbRetry | mbCancel:
        boxButtons = TMessageBoxButtons::RetryCancel;
        return true;
    default:
        return false;
    }
}

} // namespace

IUserDialogs& UserDialogs()
{
    return theDialogs ? *theDialogs : theQtDialogs;
}

void SetUserDialogs(IUserDialogs* dialogs)
{
    theDialogs = dialogs;
}

int TransMessageDlgW(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    TBoxStyle style {};
    TMessageBoxButtons boxButtons {};
    if (!BoxStyleOf(type, style) || !BoxButtonsOf(buttons, boxButtons))
        return UserDialogs().MessageDlg(text, type, buttons);
    // E.g. mtError with mbOK gives a Stop-icon box with an OK button under the translation of
    // "Error".
    return UserDialogs().MessageBox(text, TranslateMsg(style.Caption), boxButtons, style.Icon);
}

int TransMessageDlg(const std::string& key, TMsgDlgType type, TMsgDlgButtons buttons)
{
    // Only the text is translated; type and buttons pass through unchanged.
    return TransMessageDlgW(TranslateMsg(key), type, buttons);
}

void TransShowMessage(const std::string& key)
{
    // In the Qt dialogs this gets the application's display name as its caption.
    UserDialogs().ShowMessage(TranslateMsg(key));
}

bool WideInputQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    return UserDialogs().InputQuery(caption, prompt, value);
}

bool TransInputQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    // Caption and prompt are passed as given, without translation.
    return WideInputQuery(caption, prompt, value);
}

int InputQueryPromptWidth(int letterWidth)
{
    // 164 horizontal dialog units of a quarter letter width each; letterWidth 7 gives 287.
    return MulDiv(164, letterWidth, 4);
}

TInputQueryLayout CalcInputQueryLayout(int letterWidth, int letterHeight, int promptHeight, int editHeight)
{
    const int u = letterWidth, h = letterHeight;
    TInputQueryLayout layout;
    layout.ClientWidth = MulDiv(180, u, 4);
    const int left = MulDiv(8, u, 4);
    // The prompt starts 8 units in from the left and 8 vertical units, one letter height, from the
    // top.
    layout.Prompt = QRect(left, MulDiv(8, h, 8), InputQueryPromptWidth(u), promptHeight);
    // The edit sits 5 pixels below the prompt and is exactly as wide as it.
    layout.Edit = QRect(left, layout.Prompt.top() + promptHeight + 5, MulDiv(164, u, 4), editHeight);
    // 15 pixels below the edit; with letterWidth 7 and letterHeight 16 the buttons are 88 by 28,
    // OK at x 67 and Cancel at x 161, in a client 315 wide.
    const int buttonTop = layout.Edit.top() + editHeight + 15;
    const int buttonWidth = MulDiv(50, u, 4), buttonHeight = MulDiv(14, h, 8);
    layout.OKButton = QRect(MulDiv(38, u, 4), buttonTop, buttonWidth, buttonHeight);
    layout.CancelButton = QRect(MulDiv(92, u, 4), buttonTop, buttonWidth, buttonHeight);
    // A 13-pixel margin below the buttons closes the client area.
    layout.ClientHeight = buttonTop + buttonHeight + 13;
    return layout;
}
