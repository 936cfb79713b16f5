#include "mmNumEdit.h"

#include "NumberText.h"
#include "UserPointer.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct TParseCase {
    const char* Text;
    TNumberFormat Format;
    std::optional<float> MM;
};

void Type(QWidget& Widget, const QString& Text)
{
    for (const QChar c : Text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&Widget, &press);
    }
}

void PressKey(QWidget& Widget, int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, Key, Modifiers);
    QCoreApplication::sendEvent(&Widget, &press);
}

void Leave(QWidget& Widget)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&Widget, &out);
}

// Opens the edit's context menu as a right click does and chooses the item whose
// caption (before its shortcut) is Caption.
void TriggerMenuAction(TmmNumEdit& Edit, const QString& Caption)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), Edit.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(&Edit, &event);
    QMenu* menu = Edit.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions())
        if (action->text().section(QLatin1Char('\t'), 0, 0) == Caption)
            chosen = action;
    ASSERT_NE(chosen, nullptr) << Caption.toStdString();
    chosen->trigger();
    delete menu;
}

// Replaces the whole text by typing, as a user does after the edit selected all.
void Retype(TmmNumEdit& Edit, const QString& Text)
{
    Edit.selectAll();
    PressKey(Edit, Qt::Key_Backspace);
    Type(Edit, Text);
}

// A window with a plain edit above a millimetre edit of 1 mm.
struct TEditWindow {
    QWidget Form;
    QLineEdit* Other = new QLineEdit(&Form);
    TmmNumEdit* Edit = new TmmNumEdit(&Form);

    TEditWindow()
    {
        Form.resize(240, 100);
        Other->setGeometry(10, 10, 120, 24);
        Edit->setGeometry(10, 50, 120, 24);
        Edit->SetValue(1);
    }

    // Shows the window and makes it active, with the focus on the plain edit.
    bool Activate()
    {
        Form.show();
        Form.activateWindow();
        if (!QTest::qWaitForWindowActive(&Form))
            return false;
        Other->setFocus();
        return true;
    }
};

// Drags Text over the window to a point of it and drops it there, as the window
// system delivers a drag: the window finds the widget under the point. Says whether
// the drop was taken.
bool DropText(QWidget& Window, QPoint At, const QString& Text)
{
    QMimeData data;
    data.setText(Text);
    QWindow* window = Window.windowHandle();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(At, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(At, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        return false;
    }
    QDropEvent drop(QPointF(At), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

// A point over the edit's text where the caret would go to Position.
QPoint PointAtPosition(QLineEdit& Edit, int Position)
{
    for (int x = 0; x < Edit.width(); ++x) {
        const QPoint at(x, Edit.height() / 2);
        if (Edit.cursorPositionAt(at) == Position)
            return WindowPoint(&Edit, at);
    }
    ADD_FAILURE() << "no point of the edit puts the caret at " << Position;
    return {};
}

} // namespace

TEST(mmNumEdit, EntryParsing)
{
    const TParseCase cases[] = {
        { "2in", TNumberFormat::umm, 50.8f },
        { "2 in", TNumberFormat::umm, 50.8f },
        { "5cm", TNumberFormat::umm, 50 },
        { "3m", TNumberFormat::umm, 3000 },
        { "12.5 mm", TNumberFormat::umm, 12.5f },
        { "5MM", TNumberFormat::uin, 127 }, // letters are matched case-sensitively
        { "1'", TNumberFormat::umm, 25.4f }, // an apostrophe means inches here
        { "1\"", TNumberFormat::umm, 304.8f }, // and a double quote feet
        { "1ft", TNumberFormat::umm, 304.8f },
        { "1y", TNumberFormat::umm, 914.4f },
        { "2", TNumberFormat::ucm, 20 },
        { "0.500 in", TNumberFormat::uin, 12.7f },
        { "1.000 M", TNumberFormat::um, 1000 },
        { "-1.5", TNumberFormat::umm, -1.5f },
        { "abc", TNumberFormat::umm, 0 },
        { "1.2.3", TNumberFormat::umm, std::nullopt },
        { "5-", TNumberFormat::umm, std::nullopt },
    };
    for (const TParseCase& c : cases) {
        const std::optional<float> mm = ParseEntryMM(c.Text, c.Format);
        ASSERT_EQ(mm.has_value(), c.MM.has_value()) << c.Text;
        if (mm) {
            EXPECT_FLOAT_EQ(*mm, *c.MM) << c.Text;
        }
    }
}

TEST(mmNumEdit, UnitWordsAndShownValues)
{
    EXPECT_EQ(UnitWordFormat("IN"), TNumberFormat::uin);
    EXPECT_EQ(UnitWordFormat("'"), TNumberFormat::uin);
    EXPECT_EQ(UnitWordFormat("\""), TNumberFormat::uf);
    EXPECT_EQ(UnitWordFormat("Ft"), TNumberFormat::uf);
    EXPECT_EQ(UnitWordFormat("M"), TNumberFormat::um);
    EXPECT_EQ(UnitWordFormat("2in"), std::nullopt);
    EXPECT_EQ(FormatMMValue(12.5, TNumberFormat::umm), "12.5 mm");
    EXPECT_EQ(FormatMMValue(12.5, TNumberFormat::uin), "0.492 in");
    EXPECT_EQ(FormatMMValue(12.5, TNumberFormat::ucm), "1.25 cm");
    EXPECT_EQ(FormatMMValue(1500, TNumberFormat::um), "1.500 M");
    EXPECT_EQ(FormatMMValue(914.4, TNumberFormat::uy), "1.000 Y");
    EXPECT_EQ(FormatMMValue(152.4, TNumberFormat::uf), "0.500 F");
    EXPECT_EQ(MMValueHint(25.4), "25.4 mm\r1.000 inches\r0.083 feet\r0.028 Yards");
}

TEST(mmNumEdit, CleanedTextAndBackspaceSteps)
{
    EXPECT_EQ(CleanedText("1,234.5 mm"), "1234.5");
    EXPECT_EQ(CleanedText(" m"), "0");
    EXPECT_EQ(CleanedText("-"), "-0");

    struct TStepCase {
        const char* Text;
        int Caret;
        int Decimals;
        const char* After;
        int CaretAfter;
    };
    const TStepCase cases[] = {
        { "12.345 mm", 5, -1, "12.35 mm", 4 },
        { "12.345 mm", 5, 3, "12.350 mm", 4 },
        { "12.345 mm", 3, -1, "1.345 mm", 1 }, // the separator is skipped
        { "1,234", 2, -1, ",234", 0 },
        { "5.5", 1, -1, "0.5", 0 },
        { "7", 1, -1, "0", 0 },
        { "-5", 1, -1, "5", 0 },
        { "-", 1, -1, "0", 0 },
        { "123", 0, -1, "123", 0 },
        { "123", 2, -1, "13", 1 },
    };
    for (const TStepCase& c : cases) {
        TEditText edit { c.Text, c.Caret };
        BackspaceStep(edit, c.Decimals);
        EXPECT_EQ(edit.Text, c.After) << c.Text << " at " << c.Caret;
        EXPECT_EQ(edit.Caret, c.CaretAfter) << c.Text << " at " << c.Caret;
    }
}

TEST(mmNumEdit, TypingAndLeavingStoresMillimetres)
{
    QWidget form;
    auto* edit = new TmmNumEdit(&form);
    EXPECT_EQ(edit->text(), "0.0 mm");
    EXPECT_EQ(edit->width(), 100);
    EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
    EXPECT_EQ(edit->Version(), "2.50.00.00");
    int valid = 0;
    edit->OnValidEntry = [&](TmmNumEdit&) { ++valid; };

    Retype(*edit, "2in");
    EXPECT_EQ(edit->text(), "2in");
    Leave(*edit);
    EXPECT_FLOAT_EQ(edit->Value(), 50.8f);
    EXPECT_EQ(edit->text(), "50.8 mm");
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(edit->Hint(), MMValueHint(50.8f));

    Retype(*edit, "in");
    Leave(*edit);
    EXPECT_EQ(edit->NumberFormat(), TNumberFormat::uin);
    EXPECT_EQ(edit->text(), "2.000 in");

    // Escape puts the stored value back; an empty entry does the same when left.
    Retype(*edit, "99");
    PressKey(*edit, Qt::Key_Escape);
    EXPECT_EQ(edit->text(), "2.000 in");
    Retype(*edit, "");
    Leave(*edit);
    EXPECT_EQ(edit->text(), "2.000 in");
    EXPECT_FLOAT_EQ(edit->Value(), 50.8f);
}

TEST(mmNumEdit, SmallChangesReportOnlyOnEnter)
{
    TmmNumEdit edit;
    edit.SetValue(10);
    int valid = 0;
    int enter = 0;
    edit.OnValidEntry = [&](TmmNumEdit&) { ++valid; };
    edit.OnEnterPress = [&](TmmNumEdit&) { ++enter; };
    Retype(edit, "10.05");
    Leave(edit);
    EXPECT_FLOAT_EQ(edit.Value(), 10.05f);
    EXPECT_EQ(valid, 0);
    Retype(edit, "10.1");
    PressKey(edit, Qt::Key_Return);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(enter, 1);
    EXPECT_EQ(edit.text(), "10.1 mm");

    // A read-only edit discards every key.
    edit.setReadOnly(true);
    PressKey(edit, Qt::Key_Return);
    Type(edit, "5");
    EXPECT_EQ(enter, 1);
    EXPECT_EQ(edit.text(), "10.1 mm");
}

TEST(mmNumEdit, RangeChecks)
{
    TmmNumEdit edit;
    edit.SetMinValue(10); // refused: above the maximum 0
    EXPECT_EQ(edit.MinValue(), 0);
    edit.SetMaxValue(100);
    edit.SetValue(40);
    Retype(edit, "150");
    Leave(edit);
    EXPECT_FLOAT_EQ(edit.Value(), 40);
    EXPECT_EQ(edit.text(), "40.0 mm");

    int invalid = 0;
    edit.OnInvalidEntry = [&](TmmNumEdit& Sender) {
        ++invalid;
        EXPECT_EQ(Sender.text(), "40.0 mm");
    };
    Retype(edit, "-3");
    Leave(edit);
    EXPECT_EQ(invalid, 1);
    EXPECT_FLOAT_EQ(edit.Value(), 40);

    edit.SetMinValue(50);
    edit.OnInvalidEntry = nullptr;
    Retype(edit, "20");
    Leave(edit);
    EXPECT_FLOAT_EQ(edit.Value(), 50); // the stored value clamped into the range
}

TEST(mmNumEdit, AnEntryThatIsNoNumberKeepsTheLength)
{
    TmmNumEdit edit;
    edit.SetNumberFormat(TNumberFormat::uin);
    edit.SetValue(50.8);
    Retype(edit, "1.2.3");
    Leave(edit);
    EXPECT_FLOAT_EQ(edit.Value(), 50.8f);
    EXPECT_EQ(edit.text(), "2.000 in");
}

TEST(mmNumEdit, ClipboardCleansAndDeletesLikeBackspace)
{
    TmmNumEdit edit;
    edit.SetValue(1234.5);
    edit.setText("1,234.5 mm");
    edit.setSelection(0, 2); // "1,"
    PressKey(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "1");
    edit.setSelection(3, 2); // "34"
    PressKey(edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "34");
    EXPECT_EQ(edit.text(), "1,2.5 mm");
    EXPECT_EQ(edit.cursorPosition(), 3);
}

TEST(mmNumEdit, PastedCharactersTakeThePlaceOfTheSelection)
{
    const struct {
        const char* Text;
        int Start;
        int Length;
        const char* Clipboard;
        const char* Pasted;
        float MM;
    } cases[] = {
        { "40.0 mm", 0, 7, "7", "7", 7 }, // the whole text, as the edit selects it when entered
        { "40.0 mm", 0, 7, "12.5 mm", "12.5 mm", 12.5f },
        { "40.0 mm", 0, 2, "7", "7.0 mm", 7 }, // the integer digits
        { "40.0 mm", 1, 1, "5", "45.0 mm", 45 },
        { "40.0 mm", 3, 1, "5", "40.5 mm", 40.5f }, // a fraction digit
        { "1,234.5 mm", 0, 3, "9", "9,34.5 mm", 934.5f },
    };
    for (const auto& c : cases) {
        TmmNumEdit edit;
        edit.SetValue(40);
        edit.setText(c.Text);
        edit.setSelection(c.Start, c.Length);
        QApplication::clipboard()->setText(c.Clipboard);
        PressKey(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit.text(), c.Pasted) << c.Text << " pasted over from " << c.Start;
        Leave(edit);
        EXPECT_FLOAT_EQ(edit.Value(), c.MM) << c.Text << " pasted over from " << c.Start;
    }
}

TEST(mmNumEdit, ContextMenuCopiesCutsAndPastesAsTheKeysDo)
{
    // On "1,2" of "1,234.5 mm" the edit's rules and a plain edit's differ in every
    // item: the copy is cleaned to 12, and the deletion keeps the separator.
    const struct {
        const char* Caption;
        Qt::Key Key;
    } items[] = {
        { "&Copy", Qt::Key_C },
        { "Cu&t", Qt::Key_X },
        { "&Paste", Qt::Key_V },
    };
    auto prepared = [](TmmNumEdit& Edit) {
        Edit.setText("1,234.5 mm");
        Edit.setSelection(0, 3);
        QApplication::clipboard()->setText("9");
    };
    for (const auto& item : items) {
        TmmNumEdit byKey;
        prepared(byKey);
        PressKey(byKey, item.Key, Qt::ControlModifier);
        const QString keyClipboard = QApplication::clipboard()->text();

        TmmNumEdit byMenu;
        prepared(byMenu);
        TriggerMenuAction(byMenu, item.Caption);
        EXPECT_EQ(QApplication::clipboard()->text(), keyClipboard) << item.Caption;
        EXPECT_EQ(byMenu.text(), byKey.text()) << item.Caption;
        EXPECT_EQ(byMenu.cursorPosition(), byKey.cursorPosition()) << item.Caption;
    }

    TmmNumEdit edit;
    edit.SetValue(1234.5);
    edit.selectAll();
    TriggerMenuAction(edit, "&Copy");
    EXPECT_EQ(QApplication::clipboard()->text(), "1234.5");
    QApplication::clipboard()->setText("7");
    TriggerMenuAction(edit, "&Paste");
    Leave(edit);
    EXPECT_FLOAT_EQ(edit.Value(), 7);
}

// X11 pastes its selection with the middle button; in this edit that goes through
// the paste rules as Ctrl+V does. A click that enters the edit finds its text selected,
// so the pasted number replaces it; in an edit already being typed in, the pasted
// characters go where the caret is, as with Ctrl+V. The click is a click on the window,
// routed by Qt. Only a platform with a selection pastes with the middle button: the
// test runs once more under a virtual X server for it.
TEST(mmNumEdit, MiddleClickPastesTheSelectionAsCtrlVPastesTheClipboard)
{
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard->supportsSelection())
        GTEST_SKIP() << "no selection on the " << QApplication::platformName().toStdString() << " platform";
    const struct {
        const char* Name;
        bool Typing;
        const char* Pasted;
        float MM;
    } cases[] = {
        { "entering the edit", false, "7", 7 },
        { "typing in the edit", true, "1.057 mm", 1.057f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TEditWindow window;
        QWidget& form = window.Form;
        TmmNumEdit* edit = window.Edit;
        ASSERT_TRUE(window.Activate());
        if (c.Typing) {
            edit->setFocus();
            edit->setCursorPosition(edit->text().indexOf(QLatin1Char(' ')));
            Type(*edit, "5");
        }
        clipboard->setText("7", QClipboard::Selection);
        // Over the edit's text, before its first digit.
        const QPoint at = edit->geometry().topRight() + QPoint(-edit->fontMetrics().horizontalAdvance("1.0 mm") - 6, 12);
        ASSERT_EQ(form.childAt(at), edit);
        QTest::mouseClick(form.windowHandle(), Qt::MiddleButton, Qt::NoModifier, at);
        EXPECT_EQ(edit->text().toStdString(), c.Pasted);
        window.Other->setFocus();
        EXPECT_FLOAT_EQ(edit->Value(), c.MM);
    }
}

// Text dropped on the edit is pasted by the paste rules. A drop that enters the edit
// finds its text selected, as a click does, so the dropped number replaces it, also in
// a window that is not active, as drops from other programs find it; in an edit being
// typed in, a drop on the selection takes the selection's place and a drop elsewhere
// goes in where it lands. A read-only edit takes no drop.
TEST(mmNumEdit, DroppedTextIsPastedByThePasteRules)
{
    enum class TEdit { Left, LeftInInactiveWindow, TypedIn, ReadOnly };
    const struct {
        const char* Name;
        TEdit State;
        const char* Text;
        int Start; // the selection of an edit being typed in
        int Length;
        int DropAt; // the caret position the drop point stands for
        const char* Dropped;
        const char* After;
        float MM;
    } cases[] = {
        { "entering the edit", TEdit::Left, "1.0 mm", 0, 0, 0, "7", "7", 7 },
        { "entering the edit of a window not active", TEdit::LeftInInactiveWindow, "1.0 mm", 0, 0, 0, "7", "7", 7 },
        { "on the selection", TEdit::TypedIn, "1,234.5 mm", 0, 3, 1, "9", "9,34.5 mm", 934.5f },
        { "on a selected fraction digit", TEdit::TypedIn, "1.0 mm", 2, 1, 3, "5", "1.5 mm", 1.5f },
        { "beside the selection", TEdit::TypedIn, "1.0 mm", 0, 1, 3, "5", "1.05 mm", 1.05f },
        { "read-only", TEdit::ReadOnly, "1.0 mm", 0, 0, 0, "7", "1.0 mm", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TEditWindow window;
        TmmNumEdit* edit = window.Edit;
        edit->setText(c.Text);
        edit->setReadOnly(c.State == TEdit::ReadOnly);
        ASSERT_TRUE(window.Activate());
        if (c.State == TEdit::TypedIn) {
            edit->setFocus();
            edit->setSelection(c.Start, c.Length);
        }
        QWidget otherWindow;
        if (c.State == TEdit::LeftInInactiveWindow) {
            otherWindow.show();
            otherWindow.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&otherWindow));
        }
        const QPoint at = PointAtPosition(*edit, c.DropAt);
        ASSERT_EQ(window.Form.childAt(at), edit);
        EXPECT_EQ(DropText(window.Form, at, c.Dropped), c.State != TEdit::ReadOnly);
        EXPECT_EQ(edit->text().toStdString(), c.After);
        ASSERT_TRUE(window.Activate());
        EXPECT_FLOAT_EQ(edit->Value(), c.MM);
    }
}

TEST(mmNumEdit, DecimalsChangeNoValue)
{
    const TNumberFormat formats[] = { TNumberFormat::umm, TNumberFormat::uin, TNumberFormat::ucm, TNumberFormat::um,
        TNumberFormat::uy, TNumberFormat::uf };
    for (const TNumberFormat format : formats) {
        TmmNumEdit edit;
        edit.SetNumberFormat(format);
        edit.SetValue(12.34);
        edit.SetDecimals(2);
        EXPECT_EQ(edit.Decimals(), 2);
        EXPECT_FLOAT_EQ(edit.Value(), 12.34f) << edit.text().toStdString();
        EXPECT_EQ(edit.text(), FormatMMValue(12.34f, format));
    }
}

TEST(mmNumEdit, HackEditStepsAndReplacement)
{
    QWidget form;
    TmmNumEdit* edit = new TmmNumEdit(&form);
    edit->setObjectName("WidthEdit");
    edit->setGeometry(10, 20, 120, 24);
    edit->SetMaxValue(2000);
    edit->SetMinValue(100);
    edit->SetValue(500);
    edit->SetNumberFormat(TNumberFormat::uin);
    int valid = 0;
    edit->OnValidEntry = [&](TmmNumEdit&) { ++valid; };

    ReplaceWithHackEdit(edit, true);
    auto* hack = dynamic_cast<THackEdit*>(edit);
    ASSERT_NE(hack, nullptr);
    EXPECT_EQ(hack->parentWidget(), &form);
    EXPECT_EQ(hack->objectName(), "WidthEdit");
    EXPECT_EQ(hack->geometry(), QRect(10, 20, 120, 24));
    EXPECT_EQ(hack->MinValue(), 100);
    EXPECT_EQ(hack->MaxValue(), 2000);
    EXPECT_FLOAT_EQ(hack->Value(), 500);
    EXPECT_EQ(hack->NumberFormat(), TNumberFormat::uin);
    EXPECT_TRUE(hack->alignment() & Qt::AlignLeft);

    hack->UpButton()->click();
    EXPECT_FLOAT_EQ(hack->Value(), 506.35f);
    EXPECT_EQ(valid, 1);
    hack->SetValue(1998);
    hack->SpinUp();
    EXPECT_FLOAT_EQ(hack->Value(), 2000);
    hack->SetNumberFormat(TNumberFormat::umm);
    hack->SetValue(103);
    hack->DownButton()->click();
    EXPECT_FLOAT_EQ(hack->Value(), 100);

    TmmNumEdit* none = nullptr;
    ReplaceWithHackEdit(none, false);
    EXPECT_EQ(none, nullptr);
}
