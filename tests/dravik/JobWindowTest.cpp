/*
 * Exercises the job window TQVMarqMainFrm and the functions it uses for settings and preview
 * layout. The settings tests round-trip TJobRunOptions through a plat::TSettingsStore rooted in a
 * temporary folder. They show which stored value kinds LoadJobSettings accepts, and which ones
 * make it abandon the read and keep the caller's values. The window tests build the window on its
 * own temporary store, drive it with simulated keys, clicks and pointer moves, and then check its
 * geometry, its hint labels and the pixels of its preview. Each test makes its own folders, so no
 * stored value carries from one test to the next.
 */
#include "JobPreviewClass.h"
#include "JobSettingsClass.h"
#include "MarqJobViewDlg.h"

#include "FileText.h"
#include "ProgramLook.h"
#include "RecordingDialogs.h"
#include "SettingsStore.h"
#include "ShortDisk.h"
#include "StaticBtn.h"
#include "SysColors.h"
#include "UserKeys.h"
#include "UserPointer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

// The job window's stored settings, its switches and the layout of its preview.

namespace {

TEST(JobSettings, StoredValuesComeBackAndAWrongKindKeepsTheWindowsValues)
{
    QTemporaryDir Root;
    plat::TSettingsStore Store(DravikSettingsKey, Root.path().toStdString());
    TJobRunOptions Defaults;
    TJobRunOptions Read;
    // Read starts as a default object, so matching Defaults shows that an empty store leaves every
    // field as it was.
    LoadJobSettings(Store, Read);
    EXPECT_EQ(Read.XOffset, Defaults.XOffset) << "nothing stored yet";
    EXPECT_EQ(Read.SV, Defaults.SV);

    TJobRunOptions Saved;
    Saved.XOffset = 20.317;
    Saved.YOffset = -0.4;
    Saved.SV = 12;
    Saved.BC = 0.25;
    Saved.OC = 1.5;
    Saved.DoBC = false;
    Saved.DoOC = false;
    SaveJobSettings(Store, Saved);
    LoadJobSettings(Store, Read);
    EXPECT_EQ(Read.XOffset, 20.317);
    EXPECT_EQ(Read.YOffset, -0.4);
    EXPECT_EQ(Read.SV, 12);
    EXPECT_EQ(Read.BC, 0.25);
    EXPECT_EQ(Read.OC, 1.5);
    EXPECT_FALSE(Read.DoBC);
    EXPECT_FALSE(Read.DoOC);
    // The float key is written as binary data, while the boolean is written as the text "0"; the
    // next test shows that the reader insists on these kinds.
    EXPECT_EQ(Store.GetDataType(DravikSettingsSection, "JXMM"), plat::TSettingsType::Binary);
    EXPECT_EQ(Store.ReadString(DravikSettingsSection, "DOBC", ""), "0");

    // An integer stored as text that is no number gives the default; a float that is
    // no float abandons the whole read.
    Store.WriteString(DravikSettingsSection, "SV", "high");
    TJobRunOptions Text;
    LoadJobSettings(Store, Text);
    // Only SV falls back, and XOffset still carries the stored 20.317, so a bad integer spoils
    // just its own field and the read goes on.
    EXPECT_EQ(Text.SV, Defaults.SV);
    EXPECT_EQ(Text.XOffset, 20.317);
    Store.WriteString(DravikSettingsSection, "OC", "lots");
    TJobRunOptions Kept;
    LoadJobSettings(Store, Kept);
    // Kept is fresh, so equal defaults here mean that nothing from the store was applied once OC
    // failed to parse, not even values that parsed before it.
    EXPECT_EQ(Kept.XOffset, Defaults.XOffset);
    EXPECT_EQ(Kept.DoBC, Defaults.DoBC);
}

// Each case saves a full set of options with YOffset at -0.4 and then overwrites one key with the
// wrong kind. YOffset is the witness: it stays at the default when the read was abandoned and
// reads -0.4 when it went through. Floats stored as text and integers or booleans stored as binary
// abandon the read. An integer or boolean stored as text is accepted.
TEST(JobSettings, AFloatNotStoredAsBinaryOrAnIntegerStoredAsBinaryAbandonsTheRead)
{
    struct TCase {
        const char* Name;
        bool AsBinary;
        const char* Text;
        bool Abandoned;
    };
    const TCase Cases[] = {
        { "JXMM", false, "20.5", true },
        { "BC", false, "0.2", true },
        { "SV", true, nullptr, true },
        { "DOBC", true, nullptr, true },
        { "SV", false, "11", false },
        { "DOOC", false, "0", false },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A fresh folder per case keeps one case's overwritten key out of the next.
        QTemporaryDir Root;
        plat::TSettingsStore Store(DravikSettingsKey, Root.path().toStdString());
        TJobRunOptions Saved;
        Saved.YOffset = -0.4;
        SaveJobSettings(Store, Saved);
        // Four raw bytes, which are only valid for keys the reader expects as binary.
        if (C.AsBinary)
            Store.WriteBinary(DravikSettingsSection, C.Name, { 1, 0, 0, 0 });
        else
            Store.WriteString(DravikSettingsSection, C.Name, C.Text);
        TJobRunOptions Read;
        LoadJobSettings(Store, Read);
        // A default-constructed TJobRunOptions gives the YOffset the read should leave untouched.
        EXPECT_EQ(Read.YOffset, C.Abandoned ? TJobRunOptions().YOffset : -0.4);
    }
}

// Settings that cannot be written when the window goes, the disk being full, are said,
// naming the file, and the file that was there stays as it was.
TEST(JobWindow, SettingsThatCannotBeWrittenAreSaidWhenTheWindowGoes)
{
    QTemporaryDir Root;
    // Mounts a 1024-byte disk at the folder; without the rights to mount it the test is skipped
    // rather than failed.
    const TSmallDisk Disk(Root.path().toStdString(), 1024);
    if (!Disk.Mounted())
        GTEST_SKIP() << "this process may not mount a small disk (root only)";
    auto Store = std::make_unique<plat::TSettingsStore>(DravikSettingsKey, Root.path().toStdString());
    // Writing SV first makes the settings file exist, so its exact bytes can be compared after the
    // failed save.
    Store->WriteInteger(DravikSettingsSection, "SV", 9);
    const std::string File = Store->FileName();
    std::string Before;
    ASSERT_TRUE(plat::ReadWholeFile(File, Before));
    TRecordingDialogs Dialogs;
    {
        // The window takes ownership of the store, and its destructor at the closing brace is
        // where the settings are written.
        TQVMarqMainFrm Window(nullptr, std::move(Store));
        // Changing SV gives the window something different from the file to store.
        Window.Runner().Options.SV = 12;
        // The disk is filled after the window is built and before it goes, so only the save on
        // destruction hits the full disk.
        ASSERT_TRUE(FillDisk(Root.path().toStdString()));
    }
    // TRecordingDialogs captures message texts, and exactly one is expected: the failure is
    // reported once and names the file.
    ASSERT_EQ(Dialogs.Texts.size(), 1u);
    EXPECT_EQ(Dialogs.Texts[0], "Cannot write settings file \"" + File + "\"");
    std::string After;
    ASSERT_TRUE(plat::ReadWholeFile(File, After));
    // Byte-for-byte equality shows that the failed write left the earlier file whole.
    EXPECT_EQ(After, Before);
}

TEST(JobWindow, BatchModeAndJobGapChangedDuringARunCountAfterTheJob)
{
    QTemporaryDir Root;
    TQVMarqMainFrm Window(
        nullptr, std::make_unique<plat::TSettingsStore>(DravikSettingsKey, Root.path().toStdString()));
    // A reference into the runner, so each check below reads the live options rather than a copy.
    const TJobRunOptions& Options = Window.Runner().Options;
    ASSERT_TRUE(Options.BatchMode);
    // What the user changes while a job is cut, with no new "Start" to read the controls.
    Window.cBatchMode->setChecked(false);
    Window.rxJobGap->setValue(35);
    // The change reached the options straight from the control's signal, with no Start press.
    EXPECT_FALSE(Options.BatchMode) << "the loop stops after the current slab";
    EXPECT_EQ(Options.JobGap, 35);
}

TEST(JobWindow, SettingsEditedInTheWindowAreStoredWhenItGoesAndShownByTheNext)
{
    QTemporaryDir Root;
    // Every window opened here uses the same Root, so the second window reads what the first one
    // stored.
    auto OpenWindow = [&] {
        auto Window = std::make_unique<TQVMarqMainFrm>(
            nullptr, std::make_unique<plat::TSettingsStore>(DravikSettingsKey, Root.path().toStdString()));
        Window->show();
        return Window;
    };
    auto Window = OpenWindow();
    // TypeInto and PressSpace go through keyboard events, so focus handling and value parsing are
    // exercised as a user would meet them.
    TypeInto(Window->rxBC, "0.55");
    TypeInto(Window->rxSV, "14");
    TypeInto(Window->rxXos, "18.5");
    TypeInto(Window->rxYos, "-1.25");
    TypeInto(Window->rxOC, "1.5");
    PressSpace(Window->cDoOC);
    PressSpace(Window->cDoBC);
    ASSERT_EQ(Window->rxBC->value(), 0.55) << "the keys reach the edit";
    // The space press unchecked DoOC, which shows that it starts checked; DoBC is pressed the same
    // way and is checked unchecked after reopening.
    ASSERT_FALSE(Window->cDoOC->isChecked());
    Window->close();
    // Destroying the window is what writes its settings, so this must come before the store is
    // opened for reading.
    Window.reset();

    const plat::TSettingsStore Store(DravikSettingsKey, Root.path().toStdString());
    // Read straight from the store, to show the value was written to disk and not merely kept in
    // memory.
    EXPECT_EQ(Store.ReadFloat(DravikSettingsSection, "BC", 0), 0.55);
    Window = OpenWindow();
    EXPECT_EQ(Window->rxBC->value(), 0.55);
    EXPECT_EQ(Window->rxSV->value(), 14);
    EXPECT_EQ(Window->rxXos->value(), 18.5);
    EXPECT_EQ(Window->rxYos->value(), -1.25);
    EXPECT_EQ(Window->rxOC->value(), 1.5);
    EXPECT_FALSE(Window->cDoOC->isChecked());
    EXPECT_FALSE(Window->cDoBC->isChecked());
}

TEST(JobWindow, ClientSizeWithThePreviewAndTheProductPanel)
{
    QTemporaryDir Root;
    TQVMarqMainFrm Window(
        nullptr, std::make_unique<plat::TSettingsStore>(DravikSettingsKey, Root.path().toStdString()));
    Window.show();
    QCoreApplication::processEvents();
    // The window keeps this fixed size, and the preview pb must get at least 865 x 450, the size
    // the layout test below passes to ComputePreviewLayout.
    EXPECT_EQ(Window.size(), QSize(892, 657));
    EXPECT_GE(Window.pb->width(), 865);
    EXPECT_GE(Window.pb->height(), 450);
    const auto* Options = Window.findChild<QWidget*>("gbOptions");
    ASSERT_NE(Options, nullptr);
    EXPECT_LE(Options->geometry().bottom(), 657);
    const auto* Panel = Window.findChild<QWidget*>("Panel1");
    ASSERT_NE(Panel, nullptr);
    EXPECT_TRUE(Panel->isVisible());
    // Mapping the panel's right edge and top into window coordinates places it past x 800 and
    // within 40 px of the top.
    EXPECT_GT(Panel->mapTo(&Window, QPoint(Panel->width(), 0)).x(), 800) << "at the top right";
    EXPECT_LT(Panel->mapTo(&Window, QPoint(0, 0)).y(), 40);
}

// Whether the job is found by its barcode or picked with "Select Job", every caption of
// the options row shows whole in the fixed-size window, in the look the program takes
// at start-up, with Qt's own 9 pt font and with a desktop's 10 pt one.
TEST(JobWindow, TheOptionsRowShowsEveryCaptionWholeWithOrWithoutSelectJob)
{
    // The program's look is applied for the whole test, as it would be at start-up.
    const TProgramLook Look;
    // Puts the application's font back on every way out.
    struct TFontScope {
        // The font in force when the test starts, restored by the destructor even when an ASSERT
        // leaves the loop early.
        const QFont Installed = QApplication::font();
        ~TFontScope() { QApplication::setFont(Installed); }
    } const Fonts;
    for (const int Points : { 9, 10 }) {
        SCOPED_TRACE(Points);
        QFont Font = Fonts.Installed;
        Font.setPointSize(Points);
        QApplication::setFont(Font);
        QTemporaryDir Root;
        TQVMarqMainFrm Window(nullptr,
            std::make_unique<plat::TSettingsStore>(DravikSettingsKey, Root.path().toStdString()), SystemDravikClock(),
            std::string(LABELCUT_DRAVIK_DATA) + "/");
        Window.show();
        QCoreApplication::processEvents();
        const auto* Options = Window.findChild<QWidget*>("gbOptions");
        ASSERT_NE(Options, nullptr);
        // Going false, true, false checks that switching back to Select Job restores the row as
        // well as leaving it.
        for (const bool Barcodes : { false, true, false }) {
            SCOPED_TRACE(Barcodes ? "barcodes" : "Select Job");
            if (Window.cUseBarcodes->isChecked() != Barcodes)
                ClickAt(&Window, WindowPoint(Window.cUseBarcodes, QPoint(8, Window.cUseBarcodes->height() / 2)));
            QCoreApplication::processEvents();
            ASSERT_EQ(Window.cUseBarcodes->isChecked(), Barcodes);
            // The Select Job command shows only when barcodes are off.
            EXPECT_EQ(Window.dLoadJob->isVisible(), !Barcodes);
            EXPECT_EQ(Window.size(), QSize(892, 657));
            int Captions = 0;
            for (QWidget* W : Options->findChildren<QWidget*>()) {
                if (!W->isVisible()
                    || !(qobject_cast<QCheckBox*>(W) || qobject_cast<QLabel*>(W) || qobject_cast<TStaticHotBtn*>(W)))
                    continue;
                SCOPED_TRACE(W->objectName().toStdString());
                ++Captions;
                // A width below the size hint would clip the caption, and the rectangle check
                // catches anything pushed past the window's edge.
                EXPECT_GE(W->width(), W->sizeHint().width());
                EXPECT_TRUE(Window.rect().contains(QRect(WindowPoint(W, QPoint(0, 0)), W->size())));
            }
            // Seven captions with Select Job and six with barcodes, because dLoadJob is hidden
            // when barcodes are on.
            EXPECT_EQ(Captions, Barcodes ? 6 : 7) << "four check boxes, the gap's caption and the commands";
        }
    }
}

TEST(JobPreview, LayoutOfTheMediaBesideThePictureStrip)
{
    // No job: the full bounds 200 x 10, the height raised to 50.
    const TPreviewLayout Empty = ComputePreviewLayout(865, 450, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Empty.FullMaxX, 200);
    EXPECT_EQ(Empty.FullMaxY, 50);

    // A 210 by 400 job in an 865 x 450 area, used to check the direction of each axis of the ruler
    // transform.
    const TPreviewLayout L = ComputePreviewLayout(865, 450, 210, 400, 0, 0, 207.5f, 400);
    // The feed runs right to left, the width top to bottom.
    EXPECT_NEAR(L.Ruler.map(QPointF(0, 0)).x(), L.Media.right(), 1e-6);
    EXPECT_NEAR(L.Ruler.map(QPointF(0, 0)).y(), L.Media.top(), 1e-6);
    EXPECT_NEAR(L.Ruler.map(QPointF(210, 0)).y(), L.Media.bottom(), 1e-6);
    EXPECT_NEAR(L.Ruler.map(QPointF(0, 400)).x(), L.Media.left(), 1e-6);
    // The job transform agrees with the ruler at the far end of the feed, and the picture strip
    // sits wholly to the left of the media.
    EXPECT_NEAR(L.Job.map(QPointF(0, 400)).x(), L.Media.left(), 1e-6);
    EXPECT_LE(L.PictureStrip.right(), L.Media.left() + 1e-6);
    EXPECT_GE(L.Media.top(), 0);
    EXPECT_LE(L.Media.bottom(), 450);
}

TEST(JobPreview, TitleSitsAboveTheMediaAndANarrowMediaLendsItRoom)
{
    // A hand-made layout: strip at x 20 to 120 from y 30, media at x 140 and y 130, 500 wide.
    TPreviewLayout L;
    L.PictureStrip = QRectF(20, 30, 100, 400);
    L.Media = QRectF(140, 130, 500, 200);
    const TPreviewTitle Wide = PreviewTitlePlace(L, 865);
    // The area spans the media's width and runs from the strip's top (30) to 10 px above the media
    // (130 - 10 = 120), so it is 90 high, with the text centred and at the bottom.
    EXPECT_EQ(Wide.Area, QRectF(140, 30, 500, 90));
    EXPECT_EQ(Wide.Align, Qt::AlignHCenter | Qt::AlignBottom);

    L.Media.setWidth(50); // the empty job's narrow page: the title reaches to 40 px from the edge
    const TPreviewTitle Narrow = PreviewTitlePlace(L, 865);
    // A media only 50 wide widens the area to 865 - 40 - 140 = 685 px, stopping 40 px from the
    // right edge.
    EXPECT_EQ(Narrow.Area, QRectF(140, 30, 685, 90));

    L.Media.moveLeft(25); // media starting at the strip: left-aligned 40 px right of it
    const TPreviewTitle AtStrip = PreviewTitlePlace(L, 865);
    // With the media at x 25, left of the strip's right edge, the area starts at the strip's left
    // 20 + 40 = 60 and is left-aligned.
    EXPECT_EQ(AtStrip.Area.left(), 60);
    EXPECT_EQ(AtStrip.Align, Qt::AlignLeft | Qt::AlignBottom);
}

// The job window shown on its settings page.
void ShowSettingsPage(TQVMarqMainFrm& Window)
{
    Window.show();
    // Tab index 1 is the settings page; processing events lays it out before its geometry is read.
    Window.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
    QCoreApplication::processEvents();
}

// The pointer over the settings group's own margin, left of its controls.
void MoveOverGroupMargin(TQVMarqMainFrm& Window)
{
    // Three pixels in from the group's left edge, at mid-height; the ASSERT proves that no child
    // control covers this point.
    const QPoint Margin = WindowPoint(Window.gbSettings, QPoint(3, Window.gbSettings->height() / 2));
    ASSERT_EQ(Window.childAt(Margin), Window.gbSettings);
    MovePointer(&Window, Margin);
}

// A job window whose data folder holds the given wizard texts file (none for null),
// shown on its settings page.
struct TWizWindow {
    // Writes the wizard texts before building the window, because the window reads them from its
    // data folder while it is constructed.
    explicit TWizWindow(const char* WizTexts)
    {
        if (WizTexts)
            plat::WriteFileAtomically(Data.path().toStdString() + "/QVWiztext.ini", WizTexts);
        Window = std::make_unique<TQVMarqMainFrm>(nullptr,
            std::make_unique<plat::TSettingsStore>(DravikSettingsKey, Root.path().toStdString()), SystemDravikClock(),
            Data.path().toStdString() + "/");
        ShowSettingsPage(*Window);
    }
    // Declared before Window, so both folders are destroyed after the window and its final save to
    // Root.
    QTemporaryDir Root;
    QTemporaryDir Data;
    std::unique_ptr<TQVMarqMainFrm> Window;
};

TEST(JobWindow, CaptionAndHintsComeFromTheWizardTextsOrKeepTheirDesignedTexts)
{
    struct TCase {
        const char* Name;
        const char* File;
        const char* Caption;
        const char* MediaHint;
    };
    // The hint's text as designed, expected wherever the file supplies no usable value.
    const char* Designed = "Calculate best Laser Sensitivity value for different media types";
    const TCase Cases[] = {
        { "no file", nullptr, "Tessora V1.04", Designed },
        { "line breaks",
            "[QVMarqMainFrm]\r\nCaption=Two\\nWords\r\nlbMediaCalInfo=M\xC3\xA9"
            "dia\\nhint\r\n",
            // A title bar has one line: the caption keeps the carriage return. The label
            // breaks its line.
            "Two\rWords",
            "M\xC3\xA9"
            "dia\nhint" },
        { "another window's section", "[AutoOffsetFrm]\r\nCaption=Other\r\n", "Tessora V1.04", Designed },
        { "text that is no UTF-8", "[QVMarqMainFrm]\r\nCaption=Caf\xE9\r\nlbMediaCalInfo=\xFF\xFE\r\n", "Tessora V1.04",
            Designed },
        { "no ini at all", "\x01\x02\x7F binary", "Tessora V1.04", Designed },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TWizWindow W(C.File);
        EXPECT_EQ(W.Window->windowTitle().toStdString(), C.Caption);
        // A hint shows only while the pointer is over its button, so the media hint is read while
        // hovering there.
        MovePointerOver(W.Window->dCalMedia);
        EXPECT_FALSE(W.Window->lbMediaCalInfo->isHidden());
        EXPECT_EQ(W.Window->lbMediaCalInfo->text().toStdString(), C.MediaHint);
    }
}

TEST(JobWindow, AHintStaysUntilThePointerPassesOverTheSettingsGroup)
{
    TWizWindow W(nullptr);
    TQVMarqMainFrm& F = *W.Window;
    // The info icon is hidden until some hint shows.
    EXPECT_TRUE(F.imInfo->isHidden());
    MovePointerOver(F.dCalMedia);
    EXPECT_FALSE(F.imInfo->isHidden());
    EXPECT_FALSE(F.lbMediaCalInfo->isHidden());
    MovePointerOver(F.dCalibrateOffset);
    // While the media hint shows, hovering another button does not bring up that button's hint.
    EXPECT_TRUE(F.lbOffsetCalInfo->isHidden()) << "the media hint still shows";
    // Only the group's own margin clears the hints, icon included.
    MoveOverGroupMargin(F);
    for (QLabel* L : { F.imInfo, F.lbMediaCalInfo, F.lbOffsetCalInfo, F.lbBladeCompInfo })
        EXPECT_TRUE(L->isHidden()) << L->objectName().toStdString();
    MovePointerOver(F.dCalibrateOffset);
    EXPECT_FALSE(F.lbOffsetCalInfo->isHidden());
    MovePointerOver(F.dBladeTest);
    // With the media hint gone, the blade hint appears even while the offset hint still shows.
    EXPECT_FALSE(F.lbBladeCompInfo->isHidden()) << "only the media hint holds the others back";
}

// Each shipped hint is two lines of text, broken where its text says: at any width
// that holds the longer line, the label is two lines high.
TEST(JobWindow, TheShippedHintsShowTheirLineBreaks)
{
    QTemporaryDir Root;
    TQVMarqMainFrm Window(nullptr, std::make_unique<plat::TSettingsStore>(DravikSettingsKey, Root.path().toStdString()),
        SystemDravikClock(), std::string(LABELCUT_DRAVIK_DATA) + "/");
    ShowSettingsPage(Window);
    for (auto [Button, Hint] : { std::pair { Window.dCalMedia, Window.lbMediaCalInfo },
             std::pair { Window.dCalibrateOffset, Window.lbOffsetCalInfo },
             std::pair { Window.dBladeTest, Window.lbBladeCompInfo } }) {
        SCOPED_TRACE(Hint->objectName().toStdString());
        // Clears the previous hint first, since a media hint left showing would hold the others
        // back.
        MoveOverGroupMargin(Window);
        MovePointerOver(Button);
        ASSERT_FALSE(Hint->isHidden());
        // At 2000 px nothing wraps, so the height divided by line spacing counts only the line
        // breaks in the text; two lines rounds to 2.
        const double Lines = double(Hint->heightForWidth(2000)) / Hint->fontMetrics().lineSpacing();
        EXPECT_EQ(std::lround(Lines), 2);
    }
}

// Every point of a calibration button's face is the button's, with no hint, one or two
// hints shown, however many lines a hint takes: the info icon sits beside the hint it
// points at, as big as its picture, and a hint showing moves no button.
TEST(JobWindow, HintsAndTheirIconLeaveTheCalibrationButtonsInPlaceAndUncovered)
{
    std::string Long;
    // Twelve repetitions make an offset hint long enough to wrap onto four or more lines.
    for (int I = 0; I < 12; ++I)
        Long += "Measure the offset between the blade and the laser. ";
    const std::string File = "[QVMarqMainFrm]\r\nlbOffsetCalInfo=" + Long + "\r\n";
    TWizWindow W(File.c_str());
    TQVMarqMainFrm& F = *W.Window;
    TRecordingDialogs Dialogs; // the blade test's question, answered with OK
    // Each button's place before any hint shows, compared after every state.
    std::map<TStaticHotBtn*, QRect> Places;
    std::map<TStaticHotBtn*, int> Clicks;
    for (TStaticHotBtn* B : { F.dCalMedia, F.dCalibrateOffset, F.dBladeTest }) {
        Places[B] = QRect(WindowPoint(B, QPoint(0, 0)), B->size());
        // Counted on the way to the window's own handler.
        B->OnSubmitData = [&Clicks, B, Submit = B->OnSubmitData](const TRef<IUserCmd>& Cmd, TCmdContext Context) {
            ++Clicks[B];
            Submit(Cmd, Context);
        };
    }
    struct TState {
        const char* Name;
        std::function<void()> Reach;
        QLabel* Pointed; // the hint the icon points at
    };
    // Each from the group's margin, where no hint shows; a click moves the pointer too.
    const TState States[] = {
        { "no hint", [] {}, nullptr },
        { "media hint", [&] { MovePointerOver(F.dCalMedia); }, F.lbMediaCalInfo },
        { "offset hint", [&] { MovePointerOver(F.dCalibrateOffset); }, F.lbOffsetCalInfo },
        { "offset and blade hints",
            [&] {
                MovePointerOver(F.dCalibrateOffset);
                MovePointerOver(F.dBladeTest);
            },
            F.lbBladeCompInfo },
    };
    for (const TState& S : States) {
        SCOPED_TRACE(S.Name);
        MoveOverGroupMargin(F);
        S.Reach();
        QCoreApplication::processEvents();
        // The icon shows exactly when some hint does; with two hints it points at the blade hint.
        EXPECT_EQ(F.imInfo->isVisible(), S.Pointed != nullptr);
        if (S.Pointed) {
            ASSERT_TRUE(S.Pointed->isVisible());
            const QRect Icon(WindowPoint(F.imInfo, QPoint(0, 0)), F.imInfo->size());
            const QRect Hint(WindowPoint(S.Pointed, QPoint(0, 0)), S.Pointed->size());
            EXPECT_EQ(Icon.size(), F.imInfo->pixmap().deviceIndependentSize().toSize());
            EXPECT_EQ(Icon.top(), Hint.top()) << "at the hint's first line";
            EXPECT_LT(Icon.right(), Hint.left()) << "beside the hint";
            // Left of the hint and less than 30 px from it, aligned with the hint's first line.
            EXPECT_GT(Icon.left(), Hint.left() - 30);
        }
        if (S.Pointed == F.lbOffsetCalInfo) {
            EXPECT_GE(S.Pointed->height(), 4 * S.Pointed->fontMetrics().lineSpacing()) << "the long hint";
        }
        for (auto& [B, Place] : Places) {
            SCOPED_TRACE(B->objectName().toStdString());
            EXPECT_EQ(QRect(WindowPoint(B, QPoint(0, 0)), B->size()), Place) << "the button moved";
            int Covered = 0;
            // Every second pixel of each button must hit the button itself, so no label or icon
            // lies over its face.
            for (int Y = 0; Y < B->height(); Y += 2)
                for (int X = 0; X < B->width(); X += 2)
                    Covered += F.childAt(WindowPoint(B, QPoint(X, Y))) != B;
            EXPECT_EQ(Covered, 0);
            // Inset by 2 px, so the corner clicks land on the face and not its border.
            const QRect Face = B->rect().adjusted(2, 2, -2, -2);
            Clicks[B] = 0;
            for (QPoint P : { Face.center(), Face.topLeft(), Face.topRight(), Face.bottomLeft(), Face.bottomRight() })
                ClickAt(&F, WindowPoint(B, P));
            // Five clicks counted means each one reached the button, wherever it fell on the face.
            EXPECT_EQ(Clicks[B], 5);
        }
    }
}

// Wherever the pointer goes inside the settings group, away from the calibration
// buttons, the hints go: over the group's labels, edits and check boxes, the gaps
// between the buttons and the hint shown itself.
TEST(JobWindow, AnyPlaceOfTheSettingsGroupBesideTheButtonsHidesTheHints)
{
    TWizWindow W(nullptr);
    TQVMarqMainFrm& F = *W.Window;
    QLabel* SVLabel = nullptr;
    // The SV label is found by its text, since it has no member of its own.
    for (QLabel* L : F.gbSettings->findChildren<QLabel*>())
        if (L->text() == "Media Laser Sensitivity (SV)")
            SVLabel = L;
    ASSERT_NE(SVLabel, nullptr);
    // One pixel below the media button, in the gap before the next button.
    const QPoint BelowMedia(F.dCalMedia->width() / 2, F.dCalMedia->height() + 1);
    struct TPlace {
        const char* Name;
        std::function<QPoint()> At;
    };
    const TPlace Places[] = {
        { "a setting's label", [&] { return WindowPoint(SVLabel, SVLabel->rect().center()); } },
        { "an edit", [&] { return WindowPoint(F.rxSV, F.rxSV->rect().center()); } },
        { "a check box", [&] { return WindowPoint(F.cDoBC, F.cDoBC->rect().center()); } },
        { "between two buttons", [&] { return WindowPoint(F.dCalMedia, BelowMedia); } },
        { "the hint shown", [&] { return WindowPoint(F.lbMediaCalInfo, QPoint(10, 5)); } },
    };
    for (const TPlace& P : Places) {
        SCOPED_TRACE(P.Name);
        // The media hint is brought up again before each place, because the previous place hid it.
        MovePointerOver(F.dCalMedia);
        ASSERT_TRUE(F.lbMediaCalInfo->isVisible());
        const QPoint At = P.At();
        // Guards that each point really is off the button, so the hiding comes from the move and
        // not from the button.
        ASSERT_NE(F.childAt(At), F.dCalMedia);
        MovePointer(&F, At);
        for (QLabel* L : { F.imInfo, F.lbMediaCalInfo, F.lbOffsetCalInfo, F.lbBladeCompInfo })
            EXPECT_TRUE(L->isHidden()) << L->objectName().toStdString();
    }
}

TEST(JobWindow, PreviewDrawsTheCutterPicturesWhenBothAreInTheDataFolder)
{
    const std::string Pictures = LABELCUT_DRAVIK_DATA;
    QTemporaryDir Root;
    QTemporaryDir Empty;
    QTemporaryDir OnlyOne;
    // Only the bottom picture is copied, to show that one picture alone draws neither.
    QFile::copy(QString::fromStdString(Pictures + "/QVBottom.cmf"), OnlyOne.path() + "/QVBottom.cmf");
    struct TCase {
        const char* Name;
        std::string Folder;
        bool Pictures;
    };
    const TCase Cases[] = {
        { "installed pictures", Pictures + "/", true },
        { "no pictures", Empty.path().toStdString() + "/", false },
        { "only the bottom picture", OnlyOne.path().toStdString() + "/", false },
        { "no data folder", "", false },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TQVMarqMainFrm Window(nullptr,
            std::make_unique<plat::TSettingsStore>(DravikSettingsKey, Root.path().toStdString()), SystemDravikClock(),
            C.Folder);
        Window.show();
        QCoreApplication::processEvents();
        const QImage Shown = Window.pb->grab().toImage();
        const QRectF Strip = Window.pb->Layout().PictureStrip;
        const QRectF Media = Window.pb->Layout().Media;
        // The cutter's bed in the bottom picture, and its head in the top one.
        const QPoint Bed = (Strip.topLeft() + QPointF(100 * Strip.width() / 200, 100 * Strip.height() / 500)).toPoint();
        const QPoint Head =
            (Strip.topLeft() + QPointF(100 * Strip.width() / 200, 250 * Strip.height() / 500)).toPoint();
        // The alpha byte is masked off, so only the colour is compared: the pictures' colours with
        // both files, the plain background otherwise.
        EXPECT_EQ(Shown.pixel(Bed) & 0xFFFFFF, C.Pictures ? 0xC8C8C8u : 0xF0F0F0u);
        EXPECT_EQ(Shown.pixel(Head) & 0xFFFFFF, C.Pictures ? 0xA0A0A0u : 0xF0F0F0u);
        EXPECT_EQ(Shown.pixel(Media.center().toPoint()) & 0xFFFFFF, 0xFFFFFFu) << "white media";
        // The leftmost column at mid-height is the frame's edge, drawn in the system button-shadow
        // colour.
        EXPECT_EQ(Shown.pixel(0, Shown.height() / 2), plat::SysColor(plat::TSysColor::BtnShadow).rgba())
            << "the sunken frame";
        // Three rows down, the top edge must be darker than the background.
        EXPECT_LT(qGray(Shown.pixel(Shown.width() / 2, 3)), 0xF0) << "the inset shadow along the top";
    }
}

TEST(JobWindow, TheRulerRunsAlongTheTopOverTheMedia)
{
    QTemporaryDir Root;
    TQVMarqMainFrm Window(nullptr, std::make_unique<plat::TSettingsStore>(DravikSettingsKey, Root.path().toStdString()),
        SystemDravikClock(), "");
    Window.show();
    QCoreApplication::processEvents();
    const TBitmap32 Drawn = Window.pb->Draw();
    const QRectF Media = Window.pb->Layout().Media;
    // Ticks and numbers are dark pixels in the strip above the media; none left of it.
    auto DarkPixels = [&](int From, int To) {
        int Count = 0;
        for (int X = std::max(From, 2); X < To; ++X)
            for (int Y = 2; Y < 20; ++Y)
                Count += qGray(Drawn.Pixel(X, Y)) < 120;
        return Count;
    };
    EXPECT_GT(DarkPixels(int(Media.left()), int(Media.right())), 20);
    // Ten pixels are kept clear on each side, so antialiased edges of the strip or the media do
    // not count as ruler marks.
    EXPECT_EQ(DarkPixels(int(Window.pb->Layout().PictureStrip.left()) + 10, int(Media.left()) - 10), 0);
}

} // namespace
