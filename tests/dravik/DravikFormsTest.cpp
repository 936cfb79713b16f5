/*
 * Checks that each controller window, made fresh, takes its captions from the language file in
 * force and draws its named groups with the system's etched group frame. TForms holds one maker
 * per window, and a window is built only when its case runs, after TLanguageFile has loaded the
 * sections. TLanguageFile swaps the program's translation in for its own lifetime and loads the
 * former file back when it ends. ShownText reads whichever text a control shows, so a case can
 * compare it with the file's entry.
 */
#include "AdjustOffsetDlg.h"
#include "AutoBladeOffsetDlg.h"
#include "CalibrateMediaDlg.h"
#include "DravikDlg.h"
#include "JobSettingsClass.h"
#include "MarqJobViewDlg.h"
#include "MoveCutterDlg.h"
#include "UsbDirSendDlg.h"

#include "FileText.h"
#include "OwnControlLook.h"
#include "SettingsStore.h"
#include "StaticBtn.h"
#include "TransManClass.h"
#include "UserWindowInput.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// Every window of the controller as it is created: translated from the language file,
// and its groups drawn as the system's group boxes.

namespace {

using TFormMaker = std::function<std::unique_ptr<QWidget>()>;

// The windows, each made on its own.
struct TForms {
    // The job window's settings store is rooted here, so each TForms gives it an empty folder of
    // its own, removed when TForms ends.
    QTemporaryDir Settings;
    // The cutter dialogs below are all given this detector by the makers, which capture this
    // TForms, so each window is made and dropped within the TForms' life.
    TMarqDetector Detector;

    TFormMaker Detection = [] { return std::make_unique<TFQVVeskMarqDetFrm>(); };
    // The store is given DravikSettingsKey and the temporary folder, so making the job window
    // reads and writes only that folder.
    TFormMaker Job = [this] {
        return std::make_unique<TQVMarqMainFrm>(
            nullptr, std::make_unique<plat::TSettingsStore>(DravikSettingsKey, Settings.path().toStdString()));
    };
    // The positioning dialog starts at 0,0; the Enter and space bar test relies on this to tell
    // whether an arrow moved the head.
    TFormMaker MoveCutter = [this] { return std::make_unique<TMoveCutterFrm>(Detector, TGPPointF { 0, 0 }); };
    TFormMaker AdjustOffset = [this] { return std::make_unique<TAdjustOffsetFrm>(Detector); };
    TFormMaker AutoOffset = [this] { return std::make_unique<TAutoOffsetFrm>(Detector, nullptr); };
    TFormMaker CalibrateMedia = [this] { return std::make_unique<TCalibrateMediaFrm>(Detector, nullptr); };
    TFormMaker UsbSend = [] { return std::make_unique<TFrmUsbSend>(TFrmUsbSend::TChannelSource()); };
};

// The program's translation with a language file of these sections, for as long as
// the object lives.
class TLanguageFile {
public:
    // The current language file is recorded before anything is loaded, so the destructor can load
    // it back.
    explicit TLanguageFile(const std::string& Text)
        : FBefore(TransMan().LanguageFile)
    {
        // The file goes in a folder of this object's own, deleted with it.
        const std::string Path = FFolder.path().toStdString() + "/dravik.zqLng";
        EXPECT_TRUE(plat::WriteFileAtomically(Path, Text));
        TransMan().LoadLanguageFile(Path, false);
        TransMan().Translate = true;
    }
    // Undoes the constructor in reverse: translation is switched off, then the former file is
    // loaded again.
    ~TLanguageFile()
    {
        TransMan().Translate = false;
        TransMan().LoadLanguageFile(FBefore, false);
    }

private:
    std::string FBefore;
    QTemporaryDir FFolder;
};

// What a control shows: a tool button its tool text's caption, a button its text, a
// group its title.
std::string ShownText(const QObject* Control)
{
    // The tool button is tried first, so its tool text caption is what counts for it. A control of
    // none of the three kinds gives "?", which no case expects, so the comparison fails.
    if (const auto* Tool = qobject_cast<const TStaticHotBtn*>(Control))
        return Tool->ToolText().Caption();
    if (const auto* Button = qobject_cast<const QAbstractButton*>(Control))
        return Button->text().toStdString();
    if (const auto* Group = qobject_cast<const QGroupBox*>(Control))
        return Group->title().toStdString();
    return "?";
}

TEST(DravikForms, EveryWindowIsTranslatedWhenItIsCreated)
{
    // One section per window, each naming one control and the text it must show once translated;
    // the keys' suffixes are used as they stand.
    const TLanguageFile Language("[FQVVeskMarqDetFrm]\r\nstOpen.TC=Charger\r\n"
                                 "[QVMarqMainFrm]\r\ndStart.TC=D\xC3\xA9marrer\r\n"
                                 "[MoveCutterFrm]\r\ndUp.TC=Haut\r\n"
                                 "[AdjustOffsetFrm]\r\ndLeftg.TC=Gauche\r\n"
                                 "[AutoOffsetFrm]\r\ndNext.VC=Suivant\r\n"
                                 "[CalibrateMediaFrm]\r\ndCancel.VC=Annuler\r\n"
                                 "[FrmUsbSend]\r\nGroupBox1.VC=Transmission directe\r\n");
    // Made after Language, so every window and the settings folder go before the former language
    // file is loaded back.
    TForms Forms;
    struct TCase {
        // A reference into Forms, which outlives the Cases array.
        const TFormMaker& Make;
        const char* Control;
        const char* Text;
    };
    const TCase Cases[] = {
        { Forms.Detection, "stOpen", "Charger" },
        { Forms.Job, "dStart", "D\xC3\xA9marrer" },
        { Forms.MoveCutter, "dUp", "Haut" },
        { Forms.AdjustOffset, "dLeftg", "Gauche" },
        { Forms.AutoOffset, "dNext", "Suivant" },
        { Forms.CalibrateMedia, "dCancel", "Annuler" },
        { Forms.UsbSend, "GroupBox1", "Transmission directe" },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Control);
        // The window is made inside the loop, after the language is in force, so what is checked
        // is translation at creation; it is destroyed at the end of each pass.
        const std::unique_ptr<QWidget> Form = C.Make();
        const QObject* Control = Form->findChild<QObject*>(C.Control);
        // Stops this test at a missing control, so ShownText is never handed null.
        ASSERT_NE(Control, nullptr);
        EXPECT_EQ(ShownText(Control), C.Text);
    }
}

TEST(DravikForms, GroupsAreDrawnAsTheSystemsGroupBoxes)
{
    TForms Forms;
    struct TCase {
        const TFormMaker& Make;
        const char* Group;
    };
    const TCase Cases[] = {
        { Forms.Job, "gbSettings" },
        { Forms.Job, "gbOptions" },
        { Forms.Job, "gbDebug" },
        { Forms.AdjustOffset, "gbAdjust" },
        { Forms.UsbSend, "GroupBox1" },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Group);
        const std::unique_ptr<QWidget> Form = C.Make();
        // The window is shown and the group made visible, so ShowsEtchedFrame looks at a group
        // that is on screen.
        Form->show();
        auto* Group = Form->findChild<QWidget*>(C.Group);
        ASSERT_NE(Group, nullptr);
        Group->setVisible(true);
        EXPECT_TRUE(ShowsEtchedFrame(Group));
    }
}

// The laser positioning dialog opens with an arrow holding the focus: Enter presses
// "OK", as the dialog says, and the arrows move the head from the space bar.
TEST(DravikForms, EnterInThePositioningDialogPressesOKAndTheSpaceBarAnArrow)
{
    TForms Forms;
    const std::unique_ptr<QWidget> Form = Forms.MoveCutter();
    auto& Dialog = static_cast<TMoveCutterFrm&>(*Form);
    // After ShowActive the focus must be on a tool button, one of the arrows, or the test stops
    // here.
    ShowActive(Dialog);
    QWidget* Arrow = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<TStaticHotBtn*>(Arrow), nullptr);
    // Space presses the focused arrow: the focus stays on it and the head leaves 0,0.
    UserKey(Qt::Key_Space, " ");
    EXPECT_EQ(Arrow, QApplication::focusWidget());
    const TGPPointF Moved { Dialog.Controller.X, Dialog.Controller.Y };
    EXPECT_FALSE(Moved.X == 0 && Moved.Y == 0) << "the space bar presses the arrow";

    // Return accepts the dialog; the head must still be where the space bar left it, so Enter
    // presses OK and not the focused arrow.
    UserKey(Qt::Key_Return);
    EXPECT_TRUE(Dialog.Controller.Accepted);
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Dialog.Controller.X, Moved.X);
    EXPECT_EQ(Dialog.Controller.Y, Moved.Y) << "Enter moves the head no further";
}

} // namespace
