/*
 * Tests the translated dialog helpers against a scripted IUserDialogs that records every request
 * and answers with a preset value. DialogFixture installs the script through SetUserDialogs before
 * each test and clears it afterwards, so tests without the fixture reach real Qt message boxes.
 * The checks cover which button and type combinations go to MessageBox with a caption and icon and
 * which fall back to MessageDlg. They also cover the stripping and translation of (__ __)
 * messages, input queries, non-modal notices, the input query layout arithmetic and the debug
 * button that reloads a form's language file.
 */
#include "TransDialogs.h"

#include "TransManClass.h"

#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Dialogs that record what they were asked and answer from a script.
struct ScriptedDialogs : IUserDialogs {
    // One recorded request. Buttons and Icon are set only by MessageBox and Type only by
    // MessageDlg, so a test can tell which entry point a helper chose; DlgButtons stays 0 for
    // every other call.
    struct Box {
        std::string Text, Caption;
        std::optional<TMessageBoxButtons> Buttons;
        std::optional<TMessageBoxIcon> Icon;
        std::optional<TMsgDlgType> Type;
        TMsgDlgButtons DlgButtons = 0;
    };
    std::vector<Box> shown;
    // Returned by MessageBox and MessageDlg as the user's choice; InputQuery treats any value
    // other than idOK as a cancel.
    int answer = idOK;
    // The text InputQuery hands back when answer is idOK.
    std::string typed;

    int MessageBox(
        const std::string& text, const std::string& caption, TMessageBoxButtons buttons, TMessageBoxIcon icon) override
    {
        shown.push_back({ text, caption, buttons, icon, std::nullopt, 0 });
        return answer;
    }
    int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override
    {
        shown.push_back({ text, "", std::nullopt, std::nullopt, type, buttons });
        return answer;
    }
    void ShowMessage(const std::string& text) override { shown.push_back({ text, "", {}, {}, {}, 0 }); }
    bool InputQuery(const std::string& caption, const std::string&, std::string& value) override
    {
        // Records the value passed in, which is the text the query was opened with; on cancel the
        // caller's value is left untouched.
        shown.push_back({ value, caption, {}, {}, {}, 0 });
        if (answer != idOK)
            return false;
        value = typed;
        return true;
    }
};

struct DialogFixture : ::testing::Test {
    ScriptedDialogs dialogs;
    void SetUp() override { SetUserDialogs(&dialogs); }
    // Resetting to nullptr keeps the registration from outliving this member and lets later tests
    // without the fixture use the default dialogs.
    void TearDown() override { SetUserDialogs(nullptr); }
};

TEST_F(DialogFixture, KnownSetsAndTypesUseTheMessageBoxWithTranslatedCaption)
{
    // Each R= line is followed by its L= translation; only Confirm has one, so the mtConfirmation
    // case shows the caption is translated while the other cases keep their English type names.
    const std::vector<std::string> lines = { "R=Confirm", "L=Bestätigen", "R=Delete the job?", "L=Auftrag löschen?" };
    TransMan().LoadMessages(&lines);
    const struct {
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        const char* caption;
        TMessageBoxButtons box;
        TMessageBoxIcon icon;
    } cases[] = {
        { TMsgDlgType::mtWarning, mbOK, "Warning", TMessageBoxButtons::OK, TMessageBoxIcon::Exclamation },
        { TMsgDlgType::mtError, mbYes | mbNo, "Error", TMessageBoxButtons::YesNo, TMessageBoxIcon::Stop },
        { TMsgDlgType::mtInformation, mbYes | mbNo | mbCancel, "Information", TMessageBoxButtons::YesNoCancel,
            TMessageBoxIcon::Information },
        { TMsgDlgType::mtConfirmation, mbOK | mbCancel, "Bestätigen", TMessageBoxButtons::OKCancel,
            TMessageBoxIcon::Question },
        { TMsgDlgType::mtWarning, mbRetry | mbCancel, "Warning", TMessageBoxButtons::RetryCancel,
            TMessageBoxIcon::Exclamation },
    };
    for (const auto& c : cases) {
        dialogs.shown.clear();
        // idRetry is not a button of most cases, so getting it back shows the helper returns the
        // dialog's answer unchanged instead of mapping it.
        dialogs.answer = idRetry;
        // The (__ __) marks are removed and the inner text is looked up, giving the German text.
        EXPECT_EQ(TransMessageDlg("(__Delete the job?__)", c.type, c.buttons), idRetry);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        const auto& box = dialogs.shown[0];
        EXPECT_EQ(box.Text, "Auftrag löschen?");
        EXPECT_EQ(box.Caption, c.caption);
        EXPECT_EQ(box.Buttons, c.box);
        EXPECT_EQ(box.Icon, c.icon);
    }
}

TEST_F(DialogFixture, OtherSetsAndTypesFallBackToTheGeneralDialog)
{
    dialogs.answer = idNo;
    // mtCustom has no MessageBox counterpart, and Abort, Retry and Ignore form no MessageBox
    // button set, so both calls go to MessageDlg with their type and flags as given.
    EXPECT_EQ(TransMessageDlgW("Keep?", TMsgDlgType::mtCustom, mbYes | mbNo), idNo);
    EXPECT_EQ(TransMessageDlgW("Go on?", TMsgDlgType::mtWarning, mbAbort | mbRetry | mbIgnore), idNo);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].Type, TMsgDlgType::mtCustom);
    EXPECT_EQ(dialogs.shown[0].DlgButtons, mbYes | mbNo);
    EXPECT_EQ(dialogs.shown[1].Type, TMsgDlgType::mtWarning);
    EXPECT_FALSE(dialogs.shown[1].Buttons.has_value());
}

TEST_F(DialogFixture, ShowMessageTranslatesAndInputQueryReturnsTheEditedText)
{
    // No translation is loaded for this text, so only the marks are stripped.
    TransShowMessage("(__Nothing to cut__)");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].Text, "Nothing to cut");

    std::string value = "old";
    dialogs.typed = "new";
    EXPECT_TRUE(WideInputQuery("Name", "Job name:", value));
    EXPECT_EQ(value, "new");
    // Any answer but idOK cancels: the query returns false and value keeps "new".
    dialogs.answer = idCancel;
    EXPECT_FALSE(TransInputQuery("Name", "Job name:", value));
    EXPECT_EQ(value, "new");
}

// The system's notice is shown and left to the user: the call returns with the box up
// and not modal, under its type's caption, and the same notice again brings that box
// forward instead of adding a second.
TEST(TransDialogs, ANoticeReturnsAtOnceWithItsBoxUp)
{
    // No fixture here, so the default dialogs show a real box; the repeated notice must not open a
    // second one.
    UserDialogs().ShowNotice("The cutter is busy", TMsgDlgType::mtInformation);
    UserDialogs().ShowNotice("The cutter is busy", TMsgDlgType::mtInformation);
    std::vector<QMessageBox*> boxes;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            boxes.push_back(box);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes[0]->isModal());
    EXPECT_EQ(boxes[0]->text().toStdString(), "The cutter is busy");
    EXPECT_EQ(boxes[0]->windowTitle().toStdString(), "Information");
    boxes[0]->close();
    // Runs pending deferred deletions so a box scheduled for deletion does not linger into later
    // tests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Scripted dialogs that answer at once take a notice as any other message.
TEST_F(DialogFixture, ScriptedDialogsTakeANoticeAsAMessage)
{
    UserDialogs().ShowNotice("The cutter is busy", TMsgDlgType::mtWarning);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].Text, "The cutter is busy");
    EXPECT_EQ(dialogs.shown[0].Type, TMsgDlgType::mtWarning);
    // A notice reaches the script as a MessageDlg with only an OK button.
    EXPECT_EQ(dialogs.shown[0].DlgButtons, mbOK);
}

TEST(InputQueryLayout, ScalesWithTheFontsLetters)
{
    // Letters 7 pixels wide on average and 16 high; a two-line prompt of 32 pixels.
    const TInputQueryLayout layout = CalcInputQueryLayout(7, 16, 32, 22);
    // The client width is 45 letters: 45 * 7 = 315.
    EXPECT_EQ(layout.ClientWidth, 315);
    // The prompt spans 41 letters, 287 pixels, leaving 14 pixels, two letters, on each side of
    // 315.
    EXPECT_EQ(InputQueryPromptWidth(7), 287);
    EXPECT_EQ(layout.Prompt, QRect(14, 16, 287, 32));
    // The edit sits 5 pixels below the 32-pixel prompt, at 16 + 32 + 5 = 53.
    EXPECT_EQ(layout.Edit, QRect(14, 16 + 32 + 5, 287, 22));
    EXPECT_EQ(layout.OKButton, QRect(67, 53 + 22 + 15, 88, 28)); // 38 * 7 / 4 = 66.5 rounds up
    // Cancel follows OK on the same row: 67 + 88 + 6 = 161, with its top at 53 + 22 + 15 = 90.
    EXPECT_EQ(layout.CancelButton, QRect(161, 90, 88, 28));
    // 13 pixels below the buttons' bottom edge at 118.
    EXPECT_EQ(layout.ClientHeight, 90 + 28 + 13);
}

} // namespace

#include "IniFile.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

namespace {

TEST_F(DialogFixture, DebugButtonReloadsAndRetranslatesItsWindow)
{
    // The directory and the language file in it are removed when the test ends.
    QTemporaryDir dir;
    const std::string file = (dir.path() + "/debug.zqLng").toStdString();
    plat::TMemIniFile language(file);
    language.WriteString("DebugForm", "DebugForm.VC", "Fenster");
    ASSERT_TRUE(language.UpdateFile());

    auto man = MakeRef<TTransMan>();
    man->LoadLanguageFile(file, false);
    // Debug is on when the form is translated, which is what adds the Lng button checked below.
    man->Debug = true;
    QWidget form;
    form.setObjectName("DebugForm");
    man->TranslateForm(&form);

    QPushButton* button = form.findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Lng");
    EXPECT_EQ(button->geometry().topLeft(), QPoint(0, 0));
    // The button sits at the form's top-left corner and is 42 pixels wide.
    EXPECT_EQ(button->width(), 42);

    // The file changes only on disk, so the new title can come only from the button rereading it.
    language.WriteString("DebugForm", "DebugForm.VC", "Anderes Fenster");
    ASSERT_TRUE(language.UpdateFile());
    button->click();
    EXPECT_EQ(form.windowTitle(), "Anderes Fenster");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // After reloading, the button shows one message naming the form.
    EXPECT_EQ(dialogs.shown[0].Text, "DebugForm");
}

} // namespace
