#include "CalibrateMediaDlg.h"
#include "DravikDlg.h"
#include "JobPreviewClass.h"
#include "JobRunRig.h"
#include "JobSettingsClass.h"
#include "MarqJobViewDlg.h"
#include "UsbDirSendDlg.h"

#include "FileText.h"
#include "GateChannel.h"
#include "MarqJobFile.h"
#include "OwnControlLook.h"
#include "SettingsStore.h"
#include "TransDialogs.h"
#include "UserKeys.h"
#include "UserPointer.h"
#include "UserStopsSend.h"
#include "UserWindowInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

// A job cut through the real windows, offscreen, on the simulated cutter and virtual
// time: what the job window draws and does while it cuts, and what the detection
// window does with a second start's file meanwhile.

namespace {

// The alignment check's dialog, when it is the one open.
QWidget* OpenAlignmentDialog()
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal->objectName() == "AdjustOffsetFrm" ? modal : nullptr;
}

const TSlabMarks Marks12 = RigSlabMarks(200, 400, 100, false, 12);
const QColor PictureColour(200, 160, 40);

// Yes where offered, else OK, else Ignore; every text is kept. Input boxes take the
// queued texts, and are cancelled without one.
class TAnsweringDialogs : public IUserDialogs {
public:
    std::vector<std::string> Texts;
    std::deque<std::string> Inputs;
    // Told of every message while its box would be open.
    std::function<void(const std::string& Text)> OnMessage;
    int MessageBox(const std::string& Text, const std::string&, TMessageBoxButtons Buttons, TMessageBoxIcon) override
    {
        Note(Text);
        return Buttons == TMessageBoxButtons::YesNo || Buttons == TMessageBoxButtons::YesNoCancel ? idYes : idOK;
    }
    int MessageDlg(const std::string& Text, TMsgDlgType, TMsgDlgButtons Buttons) override
    {
        Note(Text);
        return (Buttons & mbYes) ? idYes : (Buttons & mbOK) ? idOK : idIgnore;
    }
    void ShowMessage(const std::string& Text) override { Note(Text); }
    bool InputQuery(const std::string&, const std::string&, std::string& Value) override
    {
        if (Inputs.empty())
            return false;
        Value = Inputs.front();
        Inputs.pop_front();
        return true;
    }

private:
    void Note(const std::string& Text)
    {
        Texts.push_back(Text);
        if (OnMessage)
            OnMessage(Text);
    }
};

// The two windows of the program on the rig's cutter. Without scripted dialogs the
// program's own message boxes come up.
class TWindowRun {
public:
    explicit TWindowRun(bool ScriptedDialogs = true, std::string DataFolder = {})
    {
        if (ScriptedDialogs)
            SetUserDialogs(&Dialogs);
        Detect = std::make_unique<TFQVVeskMarqDetFrm>(std::move(Rig.Detect));
        Job = std::make_unique<TQVMarqMainFrm>(nullptr,
            std::make_unique<plat::TSettingsStore>(DravikSettingsKey, Settings.path().toStdString()), Rig.Clock,
            std::move(DataFolder));
        Detect->SetJobWindow(Job.get());
        // No port is announced here; the rig's channel takes any path.
        Detect->Controller().Layer.DevicePath = "usb#vid_0483&pid_5750#SIM1#/dev/usb/lp0";
        // The rig's sensor sits on the blade, and the window is told so.
        Job->rxXos->setValue(0);
        Job->rxYos->setValue(0);
        Job->cBatchMode->setChecked(false);
    }
    ~TWindowRun()
    {
        Detect->SetJobWindow(nullptr);
        Job.reset();
        Detect.reset();
        SetUserDialogs(nullptr);
    }

    // "Detect Now": the job window comes up with the detector.
    void Connect()
    {
        ASSERT_TRUE(Detect->DetectNowClick());
        ASSERT_TRUE(Job->isVisible());
    }

    // A slab on the media whose file names a picture of one colour.
    void AddSlabWithPicture(const TSlabMarks& Marks, const TPolylines& Contours)
    {
        Rig.AddSlab(Marks, RigScenarioPose(Marks), Contours);
        const std::string Picture = Rig.JobsFolder() + "slab.png";
        QImage Image(100, 200, QImage::Format_RGB32);
        Image.fill(PictureColour);
        ASSERT_TRUE(Image.save(QString::fromStdString(Picture)));
        const TBounds2D Box { 0, 0, Marks.BoxWidth, Marks.BoxHeight };
        TMarqJobFile::FromSlab(Marks.SlabNumber, Box, Box, Marks.DoubleMarks, MarkCmdTextFor(Marks), Picture, "",
            MarqPlotLinesOf(Contours))
            .SaveToFile(Rig.JobsFolder() + MarqJobFileName(Marks.SlabNumber));
    }

    // Slab 13's Marq job file in the jobs folder, its slab not on the media: the file a
    // second start hands over. Answers its path.
    std::string AddSlab13File()
    {
        const std::string File = Rig.JobsFolder() + MarqJobFileName(13);
        TMarqJobFile::FromSlab(13, { 0, 0, 150, 300 }, { 0, 0, 150, 300 }, false,
            MarkCmdTextFor(RigSlabMarks(150, 300, 100, false, 13)), "", "", MarqPlotLinesOf(RigContours(150, 300)))
            .SaveToFile(File);
        return File;
    }

    // The job window's "Settings" page, where the calibration tools are.
    void ShowSettingsPage() { Job->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1); }
    // Ctrl and a right click in the preview's corner show the service tools, on the
    // "Settings" page.
    void ShowServiceTools()
    {
        QTest::mouseClick(Job->windowHandle(), Qt::RightButton, Qt::ControlModifier, WindowPoint(Job->pb, { 5, 5 }));
        ShowSettingsPage();
    }
    // Every write to the cutter from now on goes into Writes.
    void RecordWrites()
    {
        Rig.OnWrite = [this](std::string_view Bytes) { Writes.emplace_back(Bytes); };
    }

    // The layout a preview of this size should have for a slab of these marks.
    TPreviewLayout ExpectedLayout(const TSlabMarks& Marks, QSize Size)
    {
        TMarqDetector& D = Detect->Controller().Detector;
        return ComputePreviewLayout(
            Size.width(), Size.height(), Marks.BoxWidth, Marks.BoxHeight, 0, 0, D.PageWidth(), D.PageHeight());
    }

    TJobRunRig Rig;
    QTemporaryDir Settings;
    TAnsweringDialogs Dialogs;
    std::unique_ptr<TFQVVeskMarqDetFrm> Detect;
    std::unique_ptr<TQVMarqMainFrm> Job;
    std::vector<std::string> Writes;
};

// While it lives, notes and closes every modal window that comes up besides Main.
class TOtherWindows {
public:
    explicit TOtherWindows(const QWidget* Main)
    {
        QObject::connect(&FWatch, &QTimer::timeout, [this, Main] {
            QWidget* Modal = QApplication::activeModalWidget();
            if (Modal && Modal != Main) {
                Opened.push_back(Modal->objectName().toStdString());
                Modal->close();
            }
        });
        FWatch.start(5);
    }

    std::vector<std::string> Opened;

private:
    QTimer FWatch;
};

QRgb PixelAt(const QImage& Image, const QTransform& Job, float X, float Y)
{
    return Image.pixel(Job.map(QPointF(X, Y)).toPoint()) & 0xFFFFFF;
}

// Pixels of exactly this colour within two pixels of the vertical line at x.
int ColourNearColumn(const QImage& Image, double X, QRgb Colour, double Top, double Bottom)
{
    int Count = 0;
    for (int Col = static_cast<int>(X) - 2; Col <= static_cast<int>(X) + 2; ++Col)
        for (int Row = static_cast<int>(Top); Row < static_cast<int>(Bottom); ++Row)
            Count += (Image.pixel(Col, Row) & 0xFFFFFF) == Colour;
    return Count;
}

TEST(JobWindowRun, ASelectedJobIsLaidOutOnTheMedia)
{
    TWindowRun W;
    W.AddSlabWithPicture(Marks12, RigContours(200, 400));
    W.Connect();
    W.Job->cUseBarcodes->setChecked(false);
    W.Job->TabSet1->setCurrentIndex(1); // "Show Cut Only"
    W.Dialogs.Inputs = { "12" };
    ClickOn(W.Job->dLoadJob);
    ASSERT_EQ(W.Job->Runner().CurrentJobId(), 12);
    const QImage Shot = W.Job->pb->grab().toImage();
    const TPreviewLayout L = W.ExpectedLayout(Marks12, Shot.size());
    // The side at feed 20 of the rectangle (20..70, 20..60), in the cut colour.
    EXPECT_GT(ColourNearColumn(Shot, L.Job.map(QPointF(0, 20)).x(), 0x0080FF, L.Job.map(QPointF(25, 0)).y(),
                  L.Job.map(QPointF(65, 0)).y()),
        10);
}

// The windows' commands are tool buttons: a click at their place in the window runs
// the same handler as before, the pointer over one shows it hot, and Tab and the space
// bar still reach and press them.
TEST(JobWindowRun, ToolButtonsRunTheirCommandsFromTheMouseAndTheKeyboard)
{
    TWindowRun W;
    W.AddSlabWithPicture(Marks12, RigContours(200, 400));
    const std::string File12 = W.Rig.JobsFolder() + MarqJobFileName(12);
    TFQVVeskMarqDetFrm& Detect = *W.Detect;
    ShowActive(Detect);

    // "Load Marq File" asks for the file and loads it.
    QTimer Chooser;
    QObject::connect(&Chooser, &QTimer::timeout, [&] {
        if (auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            Dialog->selectFile(QString::fromStdString(File12));
            QMetaObject::invokeMethod(Dialog, "accept");
        }
    });
    Chooser.start(5);
    ClickOn(Detect.stOpen);
    Chooser.stop();
    EXPECT_EQ(Detect.labelJobName->text().toStdString(), "JOB 12");
    ASSERT_TRUE(Detect.stMarq->isEnabled());

    // "Cut Marq Job" keeps the detection window open beside the job window.
    const QPoint AtMarq = Detect.stMarq->mapTo(&Detect, Detect.stMarq->rect().center());
    EXPECT_FALSE(ShowsRaisedEdge(Detect.stMarq));
    MovePointer(&Detect, AtMarq);
    EXPECT_TRUE(ShowsRaisedEdge(Detect.stMarq));
    Detect.cKeepOpen->setChecked(false);
    ClickAt(&Detect, AtMarq);
    EXPECT_TRUE(Detect.cKeepOpen->isChecked());
    ASSERT_TRUE(W.Job->isVisible());

    // "Calibrate Offset" of the service tab only asks.
    auto* Pages = Detect.findChild<QTabWidget*>("PageControl1");
    Pages->setTabVisible(4, true);
    Pages->setCurrentIndex(4);
    ClickOn(Detect.findChild<QWidget*>("stCalOffset"));
    ASSERT_EQ(W.Dialogs.Texts.size(), 1u);
    EXPECT_EQ(W.Dialogs.Texts[0].substr(0, 36), "Perform Blade Offset Auto Calibrate?");

    // The job window: "Select Job" from the keyboard, then "Start" with the mouse.
    TQVMarqMainFrm& Job = *W.Job;
    ShowActive(Job);
    Job.cUseBarcodes->setChecked(false);
    W.Dialogs.Inputs = { "12" };
    Job.rxJobGap->setFocus();
    UserKey(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Job.dLoadJob);
    UserKey(Qt::Key_Space, " ");
    ASSERT_EQ(Job.Runner().CurrentJobId(), 12);
    ClickOn(Job.dStart);
    EXPECT_EQ(Job.lbstatus->text().toStdString(), "Job Processed");

    // The calibration tools of the settings page light up as well.
    Job.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
    EXPECT_FALSE(ShowsRaisedEdge(Job.dBladeTest));
    MovePointerOver(Job.dBladeTest);
    EXPECT_TRUE(ShowsRaisedEdge(Job.dBladeTest));
}

// The strip over the media reads a 166 mm slab's feed in whole millimetres, 0 at the
// right edge where the feed starts and the slab's length at the left.
TEST(JobWindowRun, TheRulerReadsTheSlabsFeedInMillimetres)
{
    TWindowRun W;
    const TSlabMarks Marks = RigSlabMarks(120, 166, 83, false, 7);
    W.AddSlabWithPicture(Marks, RigContours(120, 166));
    W.Connect();
    W.Job->cUseBarcodes->setChecked(false);
    W.Dialogs.Inputs = { "7" };
    ClickOn(W.Job->dLoadJob);
    ASSERT_EQ(W.Job->Runner().CurrentJobId(), 7);
    std::optional<TPreviewRuler> R = W.Job->pb->Ruler();
    ASSERT_TRUE(R);
    EXPECT_EQ(R->Ruler.UnitText, " mm");
    EXPECT_NEAR(R->Start, 166, 1e-3);
    EXPECT_NEAR(R->End, 0, 1e-3);

    std::map<long, std::string> Labels;
    const TRulerObjEx::TFormatLabel Format = R->Ruler.OnFormatLabel;
    R->Ruler.OnFormatLabel = [&](double Value) {
        std::string Text = Format(Value);
        Labels[std::lround(Value)] = Text;
        return Text;
    };
    ASSERT_TRUE(R->Ruler.Render(R->Start, R->End, 0));
    for (const auto& [Feed, Text] : Labels)
        EXPECT_EQ(Text, std::to_string(Feed)) << "the number at feed " << Feed;
    EXPECT_TRUE(Labels.count(0));
    const auto Last = std::prev(Labels.upper_bound(166));
    EXPECT_GE(Last->first, 140) << "the last number on the slab";
}

TEST(JobWindowRun, PreviewShowsTheMarksVeilAndCutsOnTheMediaFromTheFirstMarkOn)
{
    TWindowRun W;
    W.AddSlabWithPicture(Marks12, RigContours(200, 400));
    W.Connect();
    TMarqDetector& D = W.Detect->Controller().Detector;
    QImage Shot;
    W.Rig.Clock.OnSleep = [&] {
        const TMarkRow& Row = D.FarRow();
        if (Shot.isNull() && Row.size() == 5 && Row[1]->Found && Row[2]->Attempted && !Row[3]->Attempted)
            Shot = W.Job->pb->grab().toImage();
    };
    W.Job->StartClick();
    W.Rig.Clock.OnSleep = nullptr;
    EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Job Processed");
    ASSERT_FALSE(Shot.isNull()) << "the run read the third mark";

    const TPreviewLayout L = W.ExpectedLayout(Marks12, Shot.size());
    const float PW = D.PageWidth();
    // The marks on the media, where the job puts them: read, and not yet read.
    EXPECT_EQ(PixelAt(Shot, L.Job, PW, 0), 0x00C000u);
    EXPECT_EQ(PixelAt(Shot, L.Job, PW, 100), 0x00C000u);
    EXPECT_EQ(PixelAt(Shot, L.Job, PW, 300), 0x7F7F7Fu);
    EXPECT_EQ(PixelAt(Shot, L.Job, PW, 400), 0x7F7F7Fu);
    // The picture shows where the marks have been read, under a veil beyond.
    EXPECT_EQ(PixelAt(Shot, L.Job, 10, 90), PictureColour.rgb() & 0xFFFFFF);
    const QColor Veiled = QColor::fromRgb(PixelAt(Shot, L.Job, 95, 350));
    EXPECT_NEAR(Veiled.red(), 241, 2);
    EXPECT_NEAR(Veiled.green(), 232, 2);
    EXPECT_NEAR(Veiled.blue(), 202, 2);
    // Section lines: blue behind a mark found, silver before any read.
    const double Top = L.Job.map(QPointF(0, 0)).y();
    const double Bottom = L.Job.map(QPointF(PW - 10, 0)).y();
    EXPECT_GT(ColourNearColumn(Shot, L.Job.map(QPointF(0, 100)).x(), 0x0000FF, Top, Bottom), 10);
    EXPECT_GT(ColourNearColumn(Shot, L.Job.map(QPointF(0, 400)).x(), 0xC0C0C0, Top, Bottom), 10);
    // The first section's cuts, kept in the cut colour: the rectangle at (20..70, 20..60).
    EXPECT_GT(ColourNearColumn(Shot, L.Job.map(QPointF(0, 20)).x(), 0x0080FF, L.Job.map(QPointF(25, 0)).y(),
                  L.Job.map(QPointF(65, 0)).y()),
        10);
}

TEST(JobWindowRun, AContourJustCutIsDrawnInBlueAtOnce)
{
    TWindowRun W;
    W.AddSlabWithPicture(Marks12, RigContours(200, 400));
    W.Connect();
    W.Job->cManualAligncheck->setChecked(true);
    // The alignment dialog after the third contour (the first is the start stroke): the
    // preview as it is then, and "Cut All".
    QImage Shot;
    int Dialogs = 0;
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        QWidget* Modal = OpenAlignmentDialog();
        if (!Modal)
            return;
        if (++Dialogs < 3) {
            Modal->findChild<QPushButton*>("dNext")->click();
            return;
        }
        Shot = W.Job->pb->grab().toImage();
        Modal->findChild<QPushButton*>("dCutAll")->click();
    });
    Watch.start(5);
    W.Job->StartClick();
    Watch.stop();
    ASSERT_FALSE(Shot.isNull());
    EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Job Processed");
    const TPreviewLayout L = W.ExpectedLayout(Marks12, Shot.size());
    // Away from the section lines, which are blue as well.
    auto OnSectionLine = [&](int X) {
        for (float Feed : { 100, 200, 300, 400 })
            if (std::abs(X - L.Job.map(QPointF(0, Feed)).x()) < 3)
                return true;
        return false;
    };
    int Blue = 0;
    for (int Y = 0; Y < Shot.height(); ++Y)
        for (int X = 0; X < Shot.width(); ++X)
            Blue += !OnSectionLine(X) && (Shot.pixel(X, Y) & 0xFFFFFF) == 0x0000FF;
    EXPECT_GT(Blue, 20);
}

TEST(JobWindowRun, EscAndClosingLeaveARunningJobWindowAlone)
{
    TWindowRun W;
    W.AddSlabWithPicture(Marks12, RigContours(200, 400));
    W.Detect->cKeepOpen->setChecked(true);
    W.Detect->show();
    W.Connect();
    SendKey(W.Job.get(), Qt::Key_Escape);
    EXPECT_TRUE(W.Job->isVisible()) << "the job window has no Esc action";
    bool Tried = false;
    W.Rig.Clock.OnSleep = [&] {
        if (Tried || W.Job->lbstatus->text() != "Processing job")
            return;
        Tried = true;
        SendKey(W.Job.get(), Qt::Key_Escape);
        W.Job->close();
        W.Detect->close();
    };
    W.Job->StartClick();
    W.Rig.Clock.OnSleep = nullptr;
    EXPECT_TRUE(Tried);
    EXPECT_TRUE(W.Job->isVisible());
    EXPECT_TRUE(W.Detect->isVisible()) << "closing the detection window would end the program";
    EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Job Processed");
    // Idle, the window closes as before.
    W.Job->close();
    EXPECT_FALSE(W.Job->isVisible());
}

// What the user types into the settings while a job is cut, one key between two turns
// of the run's event pump, stays as typed through the run, an "Abort" and the end of
// the run, and is what the run and the store then take.
TEST(JobWindowRun, SettingsEditedDuringARunSurviveTheRun)
{
    struct TKey {
        QWidget* Target;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        QString Text;
    };
    for (bool Abort : { false, true }) {
        SCOPED_TRACE(Abort ? "aborted" : "run to its end");
        TWindowRun W;
        // A mark every 40 mm: a turn of the pump for each key.
        W.AddSlabWithPicture(RigSlabMarks(200, 400, 40, false, 12), RigContours(200, 400));
        W.Connect();
        std::vector<TKey> Keys;
        auto Type = [&](QWidget* Edit, const QString& Text) {
            Keys.push_back({ Edit, Qt::Key_A, Qt::ControlModifier, {} });
            for (QChar C : Text)
                Keys.push_back({ Edit, 0, Qt::NoModifier, QString(C) });
        };
        Type(W.Job->rxBC, "0.55");
        Type(W.Job->rxSV, "14");
        Keys.push_back({ W.Job->cDoOC, Qt::Key_Space, Qt::NoModifier, " " });
        if (Abort)
            Keys.push_back({ W.Job->dStop, Qt::Key_Space, Qt::NoModifier, " " });
        size_t Next = 0;
        bool Pumped = true;
        W.Rig.Clock.OnSleep = [&] {
            if (!Pumped || Next == Keys.size() || W.Job->lbstatus->text() != "Processing job")
                return;
            const TKey& K = Keys[Next++];
            SendKey(K.Target, K.Key, K.Modifiers, K.Text);
            // The next key waits for the pump to have turned.
            Pumped = false;
            QMetaObject::invokeMethod(
                W.Job.get(), [&Pumped] { Pumped = true; }, Qt::QueuedConnection);
        };
        W.Job->StartClick();
        W.Rig.Clock.OnSleep = nullptr;
        ASSERT_EQ(Next, Keys.size()) << "every key came during the run";
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), Abort ? "Job Aborted/Failed" : "Job Processed");
        EXPECT_EQ(W.Job->rxBC->value(), 0.55);
        EXPECT_EQ(W.Job->rxSV->value(), 14);
        EXPECT_FALSE(W.Job->cDoOC->isChecked());
        const TJobRunOptions& Options = W.Job->Runner().Options;
        EXPECT_EQ(Options.BC, 0.55);
        EXPECT_EQ(Options.SV, 14);
        EXPECT_FALSE(Options.DoOC);
    }
}

TEST(JobWindowRun, ASecondStartDuringACutWaitsUntilTheRunHasEnded)
{
    TWindowRun W;
    W.AddSlabWithPicture(Marks12, RigContours(200, 400));
    // The other job: a file only, with other contours.
    const TSlabMarks Marks13 = RigSlabMarks(150, 300, 100, false, 13);
    const std::string File13 = W.Rig.JobsFolder() + MarqJobFileName(13);
    TMarqJobFile::FromSlab(13, { 0, 0, 150, 300 }, { 0, 0, 150, 300 }, false, MarkCmdTextFor(Marks13), "", "",
        MarqPlotLinesOf(RigContours(150, 300)))
        .SaveToFile(File13);
    W.Connect();
    TMarqDetector& D = W.Detect->Controller().Detector;

    bool Handed = false;
    std::string WaitingText;
    W.Rig.Clock.OnSleep = [&] {
        if (Handed || W.Job->lbstatus->text() != "Processing job")
            return;
        Handed = true;
        W.Detect->HandOver(true, File13 + std::string(1, '\0'));
        if (W.Job->lbWaiting->isVisible())
            WaitingText = W.Job->lbWaiting->text().toStdString();
    };
    W.Job->StartClick();
    W.Rig.Clock.OnSleep = nullptr;
    ASSERT_TRUE(Handed);
    EXPECT_NE(WaitingText.find("PackedJob_0013.MarqData"), std::string::npos) << "the user sees the file waiting";

    // The run cut its own slab, without a reply lost on the way.
    EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Job Processed");
    EXPECT_EQ(W.Job->Runner().CurrentJobId(), 12);
    const TCutPlacement Placement = W.Rig.CutPlacement(0);
    EXPECT_GT(Placement.Samples, 1000);
    EXPECT_LE(Placement.MaxDeviation, 0.25);
    for (const std::string& Line : W.Detect->Controller().Layer.memoCom.Lines())
        EXPECT_EQ(Line.find("TIMEOUT"), std::string::npos) << Line;
    EXPECT_TRUE(W.Dialogs.Texts.empty()) << W.Dialogs.Texts.front();
    EXPECT_EQ(W.Detect->WaitingHandOver(), File13);

    // With the run wound up, the waiting file is loaded and "Detect Now" runs.
    QCoreApplication::processEvents();
    EXPECT_TRUE(W.Detect->WaitingHandOver().empty());
    EXPECT_EQ(W.Detect->labelJobName->text().toStdString(), "JOB 13");
    EXPECT_EQ(D.JobFileName, File13);
    EXPECT_FALSE(W.Job->lbWaiting->isVisible());
    EXPECT_TRUE(W.Job->isVisible());
}

// A double click on "Start": the run starts and "Abort" takes Start's place at once;
// the second click, let in by the run's first pause, presses nothing there, and the run
// goes on with no question.
TEST(JobWindowRun, ADoubleClickOnStartPressesNoAbort)
{
    TWindowRun W;
    W.AddSlabWithPicture(Marks12, RigContours(200, 400));
    W.Connect();
    TQVMarqMainFrm& Job = *W.Job;
    ShowActive(Job);
    Job.cManualAligncheck->setChecked(false);
    const QPoint StartAt = WindowPoint(Job.dStart, Job.dStart->rect().center());
    const int FirstClickTime = HandTime();
    bool AbortThere = false;
    W.Rig.Clock.OnSleep = [&] {
        if (AbortThere || !Job.dStop->isVisible())
            return;
        AbortThere = WidgetAt(Job, StartAt) == Job.dStop;
        QuickSecondClickAt(&Job, StartAt, FirstClickTime);
    };
    ClickAt(&Job, StartAt);
    W.Rig.Clock.OnSleep = nullptr;
    ASSERT_TRUE(AbortThere) << "Abort stands where Start stood";
    EXPECT_EQ(W.Dialogs.Texts, std::vector<std::string> {});
    EXPECT_EQ(Job.lbstatus->text().toStdString(), "Job Processed");
}

TEST(JobWindowRun, DetectionWindowKeepsThePictureOfTheFileItLoaded)
{
    TWindowRun W;
    W.AddSlabWithPicture(Marks12, RigContours(200, 400));
    const std::string File13 = W.Rig.JobsFolder() + MarqJobFileName(13);
    const TSlabMarks Marks13 = RigSlabMarks(150, 300, 100, false, 13);
    TMarqJobFile::FromSlab(13, { 0, 0, 150, 300 }, { 0, 0, 150, 300 }, false, MarkCmdTextFor(Marks13), "", "",
        MarqPlotLinesOf({ { { 10, 10 }, { 140, 290 } } }))
        .SaveToFile(File13);
    W.Detect->show();
    ASSERT_TRUE(W.Detect->LoadMarqFileClick(W.Rig.JobsFolder() + MarqJobFileName(12)));
    const QImage Loaded = W.Detect->pb->grab().toImage();
    W.Detect->cKeepOpen->setChecked(true);
    W.Connect();
    // The job window loads another slab into the detector they share.
    ASSERT_TRUE(W.Job->Runner().LoadJobById(13));
    EXPECT_EQ(W.Detect->pb->grab().toImage(), Loaded);
}

// Slab 12 is cut, its job stays loaded in the job window; then the detector's job is
// replaced behind the job window's back, or slab 12's file is written again, and a
// reprint of slab 12 comes onto the cutter. The reprint is cut from its own file, where
// its design lies: not with the contours or the page width of whatever came between.
TEST(JobWindowRun, ASlabIsCutFromItsOwnFileAfterTheJobWasReplacedElsewhere)
{
    const TPolylines Contours = RigContours(200, 400);
    // Slab 12 as "Build Print" writes it again, its labels moved 6 mm across and 4 mm on.
    TPolylines Rebuilt = Contours;
    for (auto& Line : Rebuilt)
        for (TGPPointF& P : Line)
            P = { P.X + 6, P.Y + 4 };
    const std::string Marq12 = TJobRunRig::MarqFileText(Marks12, Contours);
    const TSlabMarks Marks13 = RigSlabMarks(150, 300, 100, false, 13);
    struct TCase {
        const char* Name;
        std::function<void(TWindowRun& W)> Between;
        bool Rebuilt = false;
    };
    const TCase Cases[] = {
        { "a second start hands over slab 13's file",
            [&](TWindowRun& W) {
                W.Detect->HandOver(true, W.Rig.JobsFolder() + MarqJobFileName(13) + std::string(1, '\0'));
            } },
        { "\"Load Marq File\" of a file 2 mm narrower, then \"Cut Marq Job\"",
            [&](TWindowRun& W) {
                const std::string Narrow = W.Rig.JobsFolder() + "narrow.MarqData";
                std::string Text = Marq12;
                Text.replace(Text.find("PW=203.75"), 9, "PW=201.75");
                ASSERT_TRUE(plat::WriteFileAtomically(Narrow, Text));
                W.Detect->show();
                ASSERT_TRUE(W.Detect->LoadMarqFileClick(Narrow));
                W.Detect->CutMarqJobClick();
            } },
        { "\"Detect Now\"", [&](TWindowRun& W) { W.Detect->DetectNowClick(); } },
        { "slab 12's file written again", [&](TWindowRun& W) {
             ASSERT_TRUE(plat::WriteFileAtomically(
                 W.Rig.JobsFolder() + MarqJobFileName(12), TJobRunRig::MarqFileText(Marks12, Rebuilt)));
         },
            true },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TWindowRun W;
        TMediaPose Pose;
        Pose.FirstMark = { 2.5f, -3.0f };
        W.Rig.AddSlab(Marks12, Pose, Contours);
        Pose.FirstMark.Y += 440;
        W.Rig.LaySlab(Marks12, Pose, C.Rebuilt ? Rebuilt : Contours);
        TMarqJobFile::FromSlab(13, { 0, 0, 150, 300 }, { 0, 0, 150, 300 }, false, MarkCmdTextFor(Marks13), "", "",
            MarqPlotLinesOf(RigContours(150, 300)))
            .SaveToFile(W.Rig.JobsFolder() + MarqJobFileName(13));
        W.Connect();
        TMarqJobRunner& Runner = W.Job->Runner();
        W.Job->StartClick();
        ASSERT_EQ(W.Job->lbstatus->text().toStdString(), "Job Processed");
        ASSERT_EQ(Runner.CurrentJobId(), 12);
        // The operator brings the reprint's first mark under the head.
        ASSERT_TRUE(Runner.FeedToNextJob());

        C.Between(W);
        if (!C.Rebuilt) {
            EXPECT_FALSE(Runner.JobLoaded());
            EXPECT_EQ(Runner.CurrentJobId(), 0);
            EXPECT_EQ(Runner.JobName(), "");
            EXPECT_TRUE(Runner.KeptCutContours().empty());
        }
        W.Job->StartClick();
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Job Processed");
        EXPECT_EQ(Runner.CurrentJobId(), 12);
        EXPECT_TRUE(W.Dialogs.Texts.empty()) << W.Dialogs.Texts.front();
        const TCutPlacement Placement = W.Rig.CutPlacement(1);
        EXPECT_GT(Placement.Samples, 1000);
        EXPECT_LE(Placement.MaxDeviation, 0.25);
    }
}

// "Load Marq File" of a file that cannot be used: the labels and the preview no longer
// show the job loaded before, and the detector holds none.
TEST(JobWindowRun, AFileThatCannotBeLoadedLeavesTheDetectionWindowWithoutAJob)
{
    TWindowRun W;
    W.AddSlabWithPicture(Marks12, RigContours(200, 400));
    W.Detect->show();
    const QImage Empty = W.Detect->pb->grab().toImage();
    ASSERT_TRUE(W.Detect->LoadMarqFileClick(W.Rig.JobsFolder() + MarqJobFileName(12)));
    ASSERT_EQ(W.Detect->labelJobName->text().toStdString(), "JOB 12");
    ASSERT_NE(W.Detect->pb->grab().toImage(), Empty);

    const std::string Bad = W.Rig.JobsFolder() + "bad.MarqData";
    ASSERT_TRUE(plat::WriteFileAtomically(Bad, "[PARAMS]\r\nPW=210\r\nPH=297\r\n[PLTDATA]\r\n"));
    EXPECT_FALSE(W.Detect->LoadMarqFileClick(Bad));
    ASSERT_EQ(W.Dialogs.Texts.size(), 1u);
    EXPECT_EQ(W.Dialogs.Texts[0], "Unable to load the Marq File\r" + Bad);
    EXPECT_EQ(W.Detect->labelJobName->text().toStdString(), "No File Loaded.");
    EXPECT_EQ(W.Detect->labelJobSize->text().toStdString(), "");
    EXPECT_EQ(W.Detect->labelFN->text().toStdString(), "");
    EXPECT_EQ(W.Detect->pb->grab().toImage(), Empty);
    EXPECT_FALSE(W.Detect->stMarq->isEnabled());
    TMarqDetector& D = W.Detect->Controller().Detector;
    EXPECT_EQ(D.Job().Count(), 0);
    EXPECT_EQ(D.JobFileName, "");
}

// Barcodes off: slab 12 selected, a second start hands over slab 13's file, then a job
// that is not in the jobs folder is selected. Neither window goes on offering a job the
// detector no longer holds: the detection window shows no file and cannot cut, as after
// a file of its own that could not be loaded.
TEST(JobWindowRun, ASelectedJobThatIsMissingLeavesTheDetectionWindowWithoutAJob)
{
    TWindowRun W;
    W.AddSlabWithPicture(Marks12, RigContours(200, 400));
    const std::string File13 = W.Rig.JobsFolder() + MarqJobFileName(13);
    TMarqJobFile::FromSlab(13, { 0, 0, 150, 300 }, { 0, 0, 150, 300 }, false,
        MarkCmdTextFor(RigSlabMarks(150, 300, 100, false, 13)), "", "", MarqPlotLinesOf(RigContours(150, 300)))
        .SaveToFile(File13);
    W.Detect->show();
    const QImage Empty = W.Detect->pb->grab().toImage();
    W.Connect();
    ShowActive(*W.Job);
    W.Job->cUseBarcodes->setChecked(false);
    W.Dialogs.Inputs = { "12" };
    UserClickOn(W.Job->dLoadJob);
    ASSERT_EQ(W.Job->Runner().CurrentJobId(), 12);
    W.Detect->HandOver(true, File13 + std::string(1, '\0'));
    ASSERT_EQ(W.Detect->labelJobName->text().toStdString(), "JOB 13");
    ASSERT_TRUE(W.Detect->stMarq->isEnabled());

    ShowActive(*W.Job);
    W.Dialogs.Inputs = { "99" };
    UserClickOn(W.Job->dLoadJob);
    EXPECT_EQ(W.Dialogs.Texts, std::vector<std::string> { "Unable to Locate Job: 99" });
    EXPECT_FALSE(W.Job->Runner().JobLoaded());
    EXPECT_FALSE(W.Job->dStart->isEnabled());
    EXPECT_EQ(W.Detect->labelJobName->text().toStdString(), "No File Loaded.");
    EXPECT_EQ(W.Detect->labelJobSize->text().toStdString(), "");
    EXPECT_EQ(W.Detect->labelFN->text().toStdString(), "");
    EXPECT_EQ(W.Detect->pb->grab().toImage(), Empty);
    EXPECT_FALSE(W.Detect->stMarq->isEnabled());
    EXPECT_EQ(W.Detect->Controller().Detector.JobFileName, "");
}

TEST(JobWindowRun, AbortOrIgnoreAfterFailedMarksComesUnderWarning)
{
    TWindowRun W(false);
    W.AddSlabWithPicture(Marks12, RigContours(200, 400));
    W.Connect();
    bool Failing = false;
    W.Rig.Clock.OnSleep = [&] {
        if (!Failing && W.Job->lbstatus->text() == "Processing job") {
            Failing = true;
            W.Rig.Cutter.FailScans(100000);
        }
    };
    // The program's own boxes: the question's caption is kept, then Abort, Yes and OK.
    std::vector<std::pair<std::string, std::string>> Boxes;
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!Box)
            return;
        Boxes.emplace_back(Box->windowTitle().toStdString(), Box->text().toStdString());
        for (auto Button : { QMessageBox::Abort, QMessageBox::Yes, QMessageBox::Ok })
            if (QAbstractButton* B = Box->button(Button)) {
                B->click();
                return;
            }
    });
    Watch.start(5);
    W.Job->StartClick();
    Watch.stop();
    W.Rig.Clock.OnSleep = nullptr;
    W.Rig.Cutter.FailScans(0);
    ASSERT_FALSE(Boxes.empty());
    EXPECT_EQ(Boxes[0].first, "Warning");
    EXPECT_NE(Boxes[0].second.find("Unable to detect some of the marks"), std::string::npos);
}

// The service tools appear with a right click and Ctrl in the preview's corner, and
// what they send reaches the cutter.
TEST(JobWindowRun, ServiceToolsShowFromThePreviewCornerAndSendToTheCutter)
{
    TWindowRun W;
    W.Connect();
    auto* Debug = W.Job->findChild<QWidget*>("gbDebug");
    ASSERT_NE(Debug, nullptr);
    EXPECT_TRUE(Debug->isHidden());
    auto RightClick = [&](QPoint At, Qt::KeyboardModifiers Keys) {
        QMouseEvent Press(
            QEvent::MouseButtonPress, At, W.Job->pb->mapToGlobal(At), Qt::RightButton, Qt::RightButton, Keys);
        QApplication::sendEvent(W.Job->pb, &Press);
    };
    RightClick({ 5, 5 }, Qt::NoModifier);
    RightClick({ 30, 5 }, Qt::ControlModifier);
    EXPECT_TRUE(Debug->isHidden()) << "without Ctrl, or outside the corner";
    RightClick({ 5, 5 }, Qt::ControlModifier);
    EXPECT_FALSE(Debug->isHidden());

    W.RecordWrites();
    W.ShowSettingsPage(); // "Settings", where they show
    ClickOn(Debug->findChild<QWidget*>("Button5"));
    EXPECT_EQ(W.Writes, std::vector<std::string> { "!PG;" }) << "the first command of the list";

    // The blade test asks first and sends nothing on No.
    struct TNo : TAnsweringDialogs {
        int MessageDlg(const std::string& Text, TMsgDlgType, TMsgDlgButtons) override
        {
            Texts.push_back(Text);
            return idNo;
        }
    } No;
    SetUserDialogs(&No);
    ClickOn(W.Job->dBladeTest);
    EXPECT_EQ(W.Writes.size(), 1u);
    ASSERT_EQ(No.Texts.size(), 1u);
    EXPECT_EQ(No.Texts[0].substr(0, 41), "Ready to cut blade compensation test?\r\rPl");
    SetUserDialogs(&W.Dialogs);
    ClickOn(W.Job->dBladeTest);
    ASSERT_EQ(W.Writes.size(), 2u);
    EXPECT_EQ(W.Writes[1].substr(0, 7), "PU;!PG;");
}

// The calibration dialogs the window opens draw the cutter pictures of its data folder:
// the head's carriage (grey 160) at box pixel (150, 50).
TEST(JobWindowRun, CalibrationDialogsShowTheWindowsCutterPictures)
{
    TWindowRun W(true, std::string(LABELCUT_DRAVIK_DATA) + "/");
    W.AddSlabWithPicture(Marks12, RigContours(200, 400));
    W.Connect();
    W.Job->cManualAligncheck->setChecked(true);
    std::vector<std::string> WithPictures;
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        auto* Modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QWidget* Box = Modal ? Modal->findChild<QWidget*>("pb") : nullptr;
        if (!Box)
            return;
        if ((Box->grab().toImage().pixel(150, 50) & 0xFFFFFF) == 0xA0A0A0)
            WithPictures.push_back(Modal->objectName().toStdString());
        if (auto* CutAll = Modal->findChild<QPushButton*>("dCutAll"))
            CutAll->click();
        else
            Modal->reject();
    });
    Watch.start(5);
    W.ShowSettingsPage();
    ClickOn(W.Job->dCalibrateOffset);
    W.Job->StartClick();
    Watch.stop();
    EXPECT_EQ(WithPictures, (std::vector<std::string> { "AutoOffsetFrm", "AdjustOffsetFrm" }));
}

// Cancel, Esc or closing the "Calibrate Media" window while its sweep runs stop the
// sweep where it is: the head goes back to the side mark's centre and takes it as the
// origin again, as after a whole sweep, and the cutter gets nothing more; the
// sensitivity in force and the cursor come back, and the window closes only then,
// keeping the job window and its "Start" from the user until it has.
TEST(JobWindowRun, LeavingTheMediaSweepStopsTheCutterBeforeTheWindowCloses)
{
    enum class TWay { Cancel, Esc, Close };
    for (TWay Way : { TWay::Cancel, TWay::Esc, TWay::Close }) {
        SCOPED_TRACE(static_cast<int>(Way));
        TWindowRun W;
        W.AddSlabWithPicture(Marks12, RigContours(200, 400));
        W.Connect();
        W.ShowSettingsPage();
        TMarqDetector& D = W.Detect->Controller().Detector;
        W.RecordWrites();
        // "Next" once the window is up.
        TCalibrateMediaFrm* Dialog = nullptr;
        QTimer Watch;
        QObject::connect(&Watch, &QTimer::timeout, [&] {
            auto* Modal = qobject_cast<TCalibrateMediaFrm*>(QApplication::activeModalWidget());
            if (!Modal || Dialog)
                return;
            Dialog = Modal;
            ClickOn(Dialog->findChild<QPushButton*>("dNext"));
        });
        // Left at SV 6, and "Start" clicked at once.
        size_t WritesAtLeave = 0;
        bool OpenAfterLeave = false;
        W.Rig.Clock.OnSleep = [&] {
            if (WritesAtLeave || !Dialog || Dialog->Controller.Progress < 2)
                return;
            WritesAtLeave = W.Writes.size();
            if (Way == TWay::Cancel)
                ClickOn(Dialog->findChild<QPushButton*>("dCancel"));
            else if (Way == TWay::Esc)
                QTest::keyClick(Dialog->windowHandle(), Qt::Key_Escape);
            else
                Dialog->windowHandle()->close();
            OpenAfterLeave = Dialog->isVisible();
            ClickOn(W.Job->dStart);
        };
        Watch.start(5);
        ClickOn(W.Job->dCalMedia);
        Watch.stop();
        W.Rig.Clock.OnSleep = nullptr;
        ASSERT_GT(WritesAtLeave, 0u) << "the sweep ran";
        EXPECT_TRUE(OpenAfterLeave) << "the window waits for the sweep to stop";
        // The first new origin is the side mark, the second its centre.
        std::vector<size_t> Origins;
        for (size_t I = 0; I < WritesAtLeave; ++I)
            if (W.Writes[I] == "!PG;")
                Origins.push_back(I);
        ASSERT_EQ(Origins.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(W.Writes.begin() + static_cast<std::ptrdiff_t>(WritesAtLeave), W.Writes.end()),
            (std::vector<std::string> { "MS;PU0,0;", "!PG;" }))
            << "after the window was left, the head went back to the side mark's centre, the origin since, and no more";
        EXPECT_EQ(QApplication::activeModalWidget(), W.Job.get()) << "the window closed";
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(D.SV, 9);
        EXPECT_EQ(W.Job->rxSV->value(), 9);
        EXPECT_FALSE(D.Aborted);
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Idle.") << "no run started";
        EXPECT_TRUE(W.Dialogs.Texts.empty()) << W.Dialogs.Texts.front();
    }
}

// While a job is cut, the settings page's calibration buttons and the service tools
// beside them are refused as "Select Job" is: a click on one, handled in the run's
// event pumping, opens nothing and sends nothing between two sections, and the slab is
// cut where it is printed.
TEST(JobWindowRun, CalibrationToolsAreRefusedWhileAJobIsCut)
{
    for (const char* Name :
        { "dCalMedia", "dCalibrateOffset", "dBladeTest", "Button2", "Button3", "Button4", "Button5" }) {
        SCOPED_TRACE(Name);
        TWindowRun W;
        W.AddSlabWithPicture(Marks12, RigContours(200, 400));
        W.Connect();
        W.ShowServiceTools();
        ASSERT_FALSE(W.Job->findChild<QWidget*>("gbDebug")->isHidden());
        auto* Tool = W.Job->findChild<QWidget*>(Name);
        W.RecordWrites();
        // Any window that comes up besides the job window is noted and closed.
        TOtherWindows Others(W.Job.get());
        bool Clicked = false;
        W.Rig.Clock.OnSleep = [&] {
            if (Clicked || W.Job->lbstatus->text() != "Processing job")
                return;
            Clicked = true;
            ClickOn(Tool);
        };
        ClickOn(W.Job->dStart);
        W.Rig.Clock.OnSleep = nullptr;
        ASSERT_TRUE(Clicked);
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Job Processed");
        EXPECT_EQ(W.Dialogs.Texts, std::vector<std::string> { "This feature is unavailable while a job is being cut" });
        EXPECT_TRUE(Others.Opened.empty()) << Others.Opened.front();
        for (const std::string& Bytes : W.Writes)
            EXPECT_EQ(Bytes.find("PU;!PG;"), std::string::npos) << "the blade test's start";
        const TCutPlacement Placement = W.Rig.CutPlacement(0);
        EXPECT_GT(Placement.Samples, 1000);
        EXPECT_LE(Placement.MaxDeviation, 0.25);
    }
}

// Brings the tab page that holds a tool forward, its tab shown, as the user would
// before clicking it.
void ShowOnItsPage(QWidget* Tool)
{
    for (QWidget* Page = Tool; Page; Page = Page->parentWidget()) {
        QWidget* Stack = Page->parentWidget();
        auto* Tabs = qobject_cast<QTabWidget*>(Stack ? Stack->parentWidget() : nullptr);
        const int Index = Tabs ? Tabs->indexOf(Page) : -1;
        if (Index < 0)
            continue;
        Tabs->setTabVisible(Index, true);
        Tabs->setCurrentIndex(Index);
    }
}

// The information boxes that are up without holding the program: each one's text, the
// box then closed.
std::vector<std::string> CloseModelessBoxes()
{
    std::vector<std::string> Texts;
    for (QWidget* Window : QApplication::topLevelWidgets()) {
        auto* Box = qobject_cast<QMessageBox*>(Window);
        if (!Box || !Box->isVisible() || Box->isModal())
            continue;
        Texts.push_back(Box->text().toStdString());
        Box->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return Texts;
}

// Every command of both windows that would use the cutter or the detector's job,
// clicked at a point of its window at a moment of a run: reading the first mark, the
// pause after the job origin's page command, while a section's cuts are being written,
// and the pause of the feed past the page at the end. The program's own boxes are up.
// Each click is refused in a box that is shown and left to the user: no modal window
// comes up inside the run, and the cutter gets the very commands of a run without the
// clicks.
TEST(JobWindowRun, ACommandRefusedDuringARunLeavesTheRunAsItWas)
{
    enum class TMoment { FirstMark, PagePause, MidSection, FinalFeed, None };
    struct TTool {
        const char* Name;
        std::function<QWidget*(TWindowRun& W)> Button;
    };
    const TTool Tools[] = {
        { "Select Job", [](TWindowRun& W) { return W.Job->dLoadJob; } },
        { "Calibrate Media", [](TWindowRun& W) { return W.Job->dCalMedia; } },
        { "Calibrate Offset", [](TWindowRun& W) { return W.Job->dCalibrateOffset; } },
        { "Blade Test", [](TWindowRun& W) { return W.Job->dBladeTest; } },
        { "Feed Test", [](TWindowRun& W) { return W.Job->findChild<QWidget*>("Button2"); } },
        { "Center Mark", [](TWindowRun& W) { return W.Job->findChild<QWidget*>("Button3"); } },
        { "Run Test", [](TWindowRun& W) { return W.Job->findChild<QWidget*>("Button4"); } },
        { "<- Send", [](TWindowRun& W) { return W.Job->findChild<QWidget*>("Button5"); } },
        { "Load Marq File", [](TWindowRun& W) { return W.Detect->stOpen; } },
        { "Cut Marq Job", [](TWindowRun& W) { return W.Detect->stMarq; } },
        { "Detect Now", [](TWindowRun& W) { return W.Detect->findChild<QWidget*>("dDetectNew"); } },
        { "Sys1 Calibrate Offset", [](TWindowRun& W) { return W.Detect->findChild<QWidget*>("stCalOffset"); } },
        // Dropping the list down refreshes it and chooses a port: the run's would go.
        { "USB port list", [](TWindowRun& W) { return W.Detect->comboDirUsbPort; } },
    };
    const std::string Refusal = "This feature is unavailable while a job is being cut";

    // Slab 12 selected, the detection window open beside the job window.
    auto Run = [&](TMoment At, std::vector<std::string>& Writes, std::vector<std::string>& Refused,
                   std::vector<std::string>& Modal) {
        TWindowRun W(false);
        W.AddSlabWithPicture(Marks12, RigContours(200, 400));
        W.Detect->show();
        ASSERT_TRUE(W.Detect->LoadMarqFileClick(W.Rig.JobsFolder() + MarqJobFileName(12)));
        W.Detect->CutMarqJobClick();
        W.Job->cUseBarcodes->setChecked(false);
        ShowActive(*W.Job);
        // The job number typed into the input box.
        SetUserDialogs(&W.Dialogs);
        W.Dialogs.Inputs = { "12" };
        UserClickOn(W.Job->dLoadJob);
        SetUserDialogs(nullptr);
        ASSERT_EQ(W.Job->Runner().CurrentJobId(), 12);
        W.ShowServiceTools();
        TOtherWindows Others(nullptr);
        int Pages = 0;
        std::string LastWrite;
        bool Done = At == TMoment::None;
        auto ClickEveryTool = [&] {
            Done = true;
            for (const TTool& T : Tools) {
                QWidget* Button = T.Button(W);
                ShowOnItsPage(Button);
                UserClickOn(Button);
                for (const std::string& Text : CloseModelessBoxes())
                    Refused.push_back(std::string(T.Name) + ": " + Text);
            }
        };
        W.Rig.OnWrite = [&](std::string_view Bytes) {
            Writes.emplace_back(Bytes);
            LastWrite = Bytes;
            Pages += Bytes == "!PG;";
            if (!Done && At == TMoment::MidSection && W.Job->lbstatus->text() == "Processing job"
                && Bytes.find("PD") != std::string_view::npos)
                ClickEveryTool();
        };
        W.Rig.Clock.OnSleep = [&] {
            if (Done)
                return;
            const bool PagePause = LastWrite == "!PG;";
            if ((At == TMoment::FirstMark && W.Job->lbstatus->text() == "Reading First Mark" && Pages == 0)
                || (At == TMoment::PagePause && PagePause && Pages == 2)
                || (At == TMoment::FinalFeed && PagePause && Pages == 3))
                ClickEveryTool();
        };
        UserClickOn(W.Job->dStart);
        W.Rig.Clock.OnSleep = nullptr;
        W.Rig.OnWrite = nullptr;
        EXPECT_TRUE(Done) << "the moment came";
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Job Processed");
        Modal = Others.Opened;
    };

    std::vector<std::string> Baseline, Unused, NoModal;
    Run(TMoment::None, Baseline, Unused, NoModal);
    ASSERT_FALSE(Baseline.empty());
    std::vector<std::string> EveryToolRefused;
    for (const TTool& T : Tools)
        EveryToolRefused.push_back(std::string(T.Name) + ": " + Refusal);
    for (TMoment At : { TMoment::FirstMark, TMoment::PagePause, TMoment::MidSection, TMoment::FinalFeed }) {
        SCOPED_TRACE(static_cast<int>(At));
        std::vector<std::string> Writes, Refused, Modal;
        Run(At, Writes, Refused, Modal);
        EXPECT_EQ(Refused, EveryToolRefused);
        EXPECT_TRUE(Modal.empty()) << Modal.size() << " modal windows held the run, the first " << Modal.front();
        EXPECT_EQ(Writes, Baseline);
    }
}

// The blade test's pauses keep the windows alive, but what would use the cutter waits:
// "Start", a calibration tool (which would open inside the test) and the detection
// window's "Cut Marq Job" beside the job window are refused, and the user is told that
// the cutter is being calibrated. The test's commands go out whole and alone, and the
// cutter stays the test's until it ends.
TEST(JobWindowRun, WhatWouldUseTheCutterWaitsForTheBladeTest)
{
    struct TCase {
        const char* Name;
        std::function<QWidget*(TWindowRun& W)> Button;
        bool Barcodes = true;
    };
    const TCase Cases[] = {
        { "Start", [](TWindowRun& W) { return W.Job->dStart; } },
        { "Cut Marq Job", [](TWindowRun& W) { return W.Detect->stMarq; } },
        { "Calibrate Media", [](TWindowRun& W) { return W.Job->dCalMedia; } },
        { "Calibrate Offset", [](TWindowRun& W) { return W.Job->dCalibrateOffset; } },
        { "Blade Test", [](TWindowRun& W) { return W.Job->dBladeTest; } },
        // Would load slab 12 into the detector in the middle of the test.
        { "Select Job", [](TWindowRun& W) { return W.Job->dLoadJob; }, false },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TWindowRun W;
        W.AddSlabWithPicture(Marks12, RigContours(200, 400));
        // The detection window stays open beside the job window.
        W.Detect->show();
        ASSERT_TRUE(W.Detect->LoadMarqFileClick(W.Rig.JobsFolder() + MarqJobFileName(12)));
        W.Detect->CutMarqJobClick();
        ASSERT_TRUE(W.Job->isVisible());
        W.Job->cUseBarcodes->setChecked(C.Barcodes);
        W.Dialogs.Inputs = { "12" };
        W.ShowSettingsPage();
        W.RecordWrites();
        const TMarqDetector& D = W.Detect->Controller().Detector;
        const uint64_t JobSerial = D.JobSerial();
        TOtherWindows Others(W.Job.get());
        int Sleeps = 0;
        bool Busy = true;
        W.Rig.Clock.OnSleep = [&] {
            if (++Sleeps == 1) // in the test's pause, well after the click that started it
                LaterClickOn(C.Button(W));
            else
                Busy = Busy && W.Job->CutterBusy();
        };
        ClickOn(W.Job->dBladeTest);
        W.Rig.Clock.OnSleep = nullptr;
        ASSERT_GE(Sleeps, 2);
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Idle.");
        EXPECT_TRUE(Others.Opened.empty()) << Others.Opened.front();
        ASSERT_EQ(W.Dialogs.Texts.size(), 2u);
        EXPECT_EQ(W.Dialogs.Texts[0].substr(0, 37), "Ready to cut blade compensation test?");
        EXPECT_EQ(W.Dialogs.Texts[1], "This feature is unavailable while the cutter is being calibrated");
        EXPECT_TRUE(Busy) << "the cutter was given up before the blade test ended";
        EXPECT_EQ(D.JobSerial(), JobSerial) << "the detector's job was left as it was";
        EXPECT_EQ(W.Job->Runner().CurrentJobId(), 0);
        ASSERT_EQ(W.Writes.size(), 1u);
        EXPECT_EQ(W.Writes[0].substr(0, 7), "PU;!PG;");
        EXPECT_EQ(W.Writes[0].find("PU;!PG;", 1), W.Writes[0].rfind("PU;!PG;")) << "one blade test";
    }
}

// The service tools that pause between their moves keep the windows alive too, and
// "Start" clicked during a pause waits for the tool as it waits for the blade test.
TEST(JobWindowRun, StartWaitsForTheServiceTools)
{
    for (const char* Name : { "Button2", "Button3", "Button4" }) {
        SCOPED_TRACE(Name);
        TWindowRun W;
        W.AddSlabWithPicture(Marks12, RigContours(200, 400));
        W.Connect();
        W.ShowServiceTools();
        bool Clicked = false;
        W.Rig.Clock.OnSleep = [&] {
            if (Clicked)
                return;
            Clicked = true;
            ClickOn(W.Job->dStart);
        };
        ClickOn(W.Job->findChild<QWidget*>(Name));
        W.Rig.Clock.OnSleep = nullptr;
        ASSERT_TRUE(Clicked);
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Idle.");
        EXPECT_EQ(W.Dialogs.Texts,
            std::vector<std::string> { "This feature is unavailable while the cutter is being calibrated" });
        EXPECT_FALSE(W.Job->CutterBusy());
    }
}

// A close of either window while the blade test, a service test or a calibration
// wizard has the cutter is refused as during a run: the job window stays, and the
// program does not end under the tool, which goes on to its end. The refused close is
// not carried out later; once the tool has ended, a close closes as before.
TEST(JobWindowRun, ClosingAWindowIsRefusedWhileAToolHasTheCutter)
{
    struct TTool {
        const char* Name;
        const char* Button;
        // The wizard's window, closed by the user once the close was tried; none for
        // a tool that runs in the job window.
        const char* Wizard;
    };
    const TTool Tools[] = {
        { "Blade Test", "dBladeTest", nullptr },
        { "Feed Test", "Button2", nullptr },
        { "Calibrate Media", "dCalMedia", "CalibrateMediaFrm" },
        { "Calibrate Offset", "dCalibrateOffset", "AutoOffsetFrm" },
    };
    for (const TTool& T : Tools) {
        for (bool JobWindow : { true, false }) {
            SCOPED_TRACE(
                std::string(T.Name) + (JobWindow ? ", the job window closed" : ", the detection window closed"));
            TWindowRun W;
            W.AddSlabWithPicture(Marks12, RigContours(200, 400));
            // The detection window open beside the job window.
            W.Detect->show();
            ASSERT_TRUE(W.Detect->LoadMarqFileClick(W.Rig.JobsFolder() + MarqJobFileName(12)));
            W.Detect->CutMarqJobClick();
            ASSERT_TRUE(W.Job->isVisible());
            W.ShowServiceTools();
            int Ended = 0;
            QObject::connect(W.Detect.get(), &TFQVVeskMarqDetFrm::Closed, [&Ended] { ++Ended; });
            QWidget& Closed = JobWindow ? static_cast<QWidget&>(*W.Job) : static_cast<QWidget&>(*W.Detect);
            auto BothOpen = [&] { return W.Job->isVisible() && W.Detect->isVisible() && Ended == 0; };

            bool Tried = false;
            bool Busy = false;
            bool Stayed = false;
            auto TryClose = [&] {
                Tried = true;
                Busy = W.Job->CutterBusy();
                UserCloseWindow(Closed);
                Stayed = BothOpen();
            };
            W.Rig.Clock.OnSleep = [&] {
                if (!T.Wizard && !Tried)
                    TryClose();
            };
            QTimer Watch;
            QObject::connect(&Watch, &QTimer::timeout, [&] {
                QWidget* Modal = QApplication::activeModalWidget();
                if (!T.Wizard || !Modal || Modal->objectName() != T.Wizard)
                    return;
                if (!Tried)
                    TryClose();
                Modal->close();
            });
            Watch.start(5);
            ClickOn(W.Job->findChild<QWidget*>(T.Button));
            Watch.stop();
            W.Rig.Clock.OnSleep = nullptr;
            ASSERT_TRUE(Tried) << "the close came while the tool ran";
            EXPECT_TRUE(Busy);
            EXPECT_TRUE(Stayed) << "the close was carried out under the tool";
            EXPECT_FALSE(W.Job->CutterBusy());
            EXPECT_TRUE(BothOpen()) << "the close was carried out once the tool had ended";
            for (const std::string& Text : W.Dialogs.Texts)
                EXPECT_EQ(Text.find("Unable to communicate"), std::string::npos) << Text;

            UserCloseWindow(Closed);
            EXPECT_FALSE(Closed.isVisible());
            EXPECT_EQ(Ended, JobWindow ? 0 : 1);
        }
    }
}

// "<- Send" of a text long enough for the progress dialog, through the real dialog and
// its sender thread onto the rig's cutter. The sender's writes wait until the test
// opens the gate.
class TLongSendThroughTheDialog {
public:
    // 1200 characters of commands.
    static std::string Text()
    {
        std::string Long;
        for (int I = 0; I < 200; ++I)
            Long += "PU0,0;";
        return Long;
    }

    explicit TLongSendThroughTheDialog(TWindowRun& W)
    {
        TCutterCommandLayer& Layer = W.Detect->Controller().Layer;
        Layer.LongSend = [this, &Layer](const std::string& Path, const std::string& Text) {
            TFrmUsbSend::TChannelSource Channels;
            Channels.Open = [this, &Layer](const std::string&, std::string& Error) {
                std::shared_ptr<plat::IDeviceChannel> Channel = Layer.Reader().AcquireChannel(Error);
                if (Channel)
                    Channel = Gate = std::make_shared<TGateChannel>(Channel);
                return Channel;
            };
            Channels.LetGo = [&Layer] { Layer.Reader().Close(); };
            return SendWithProgressDialog(Channels, Path, Text, Layer.WriteTimeout());
        };
        W.Job->ComboBox1->setEditText(QString::fromStdString(Text()));
    }

    // While it is up, the dialog of the send; null before and after.
    static QWidget* Dialog()
    {
        QWidget* Modal = QApplication::activeModalWidget();
        return Modal && Modal->objectName() == "FrmUsbSend" ? Modal : nullptr;
    }

    std::shared_ptr<TGateChannel> Gate;
};

// A long "<- Send" has the cutter until its whole text is out: "Start" and a tool
// clicked meanwhile start nothing, and a second start's file is shown as waiting, left
// out of the detector, and loaded once the send is done.
TEST(JobWindowRun, WhatWouldUseTheCutterWaitsForALongSend)
{
    TWindowRun W;
    W.AddSlabWithPicture(Marks12, RigContours(200, 400));
    const std::string File13 = W.AddSlab13File();
    W.Connect();
    W.ShowServiceTools();
    TLongSendThroughTheDialog Send(W);
    W.RecordWrites();
    TMarqDetector& D = W.Detect->Controller().Detector;
    const std::string FileBefore = D.JobFileName;

    bool During = false;
    bool Busy = false;
    std::string WaitingText;
    std::string FileDuring;
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        if (During || !TLongSendThroughTheDialog::Dialog() || !Send.Gate)
            return;
        During = true;
        Busy = W.Job->CutterBusy();
        UserClickOn(W.Job->dStart);
        UserClickOn(W.Job->dBladeTest);
        W.Detect->HandOver(true, File13 + std::string(1, '\0'));
        // The user looks at the preview page.
        W.Job->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(0);
        if (W.Job->lbWaiting->isVisible())
            WaitingText = W.Job->lbWaiting->text().toStdString();
        FileDuring = D.JobFileName;
        Send.Gate->Allow(100);
    });
    Watch.start(5);
    ClickOn(W.Job->findChild<QWidget*>("Button5"));
    Watch.stop();
    ASSERT_TRUE(During) << "the progress dialog came up";
    EXPECT_TRUE(Busy);
    EXPECT_NE(WaitingText.find("PackedJob_0013.MarqData"), std::string::npos) << "the user sees the file waiting";
    EXPECT_EQ(FileDuring, FileBefore) << "the handed-over file went into the detector during the send";
    EXPECT_EQ(W.Writes, std::vector<std::string> { TLongSendThroughTheDialog::Text() }) << "the send alone";
    EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Idle.");
    EXPECT_TRUE(W.Dialogs.Texts.empty()) << W.Dialogs.Texts.front();

    // The send done, the waiting file is loaded and "Detect Now" runs.
    EXPECT_FALSE(W.Job->CutterBusy());
    EXPECT_TRUE(W.Detect->WaitingHandOver().empty());
    EXPECT_EQ(W.Detect->labelJobName->text().toStdString(), "JOB 13");
    EXPECT_EQ(D.JobFileName, File13);
    EXPECT_FALSE(W.Job->lbWaiting->isVisible());
}

// The detection window hears that the cutter is free after the tool that had it has
// wound up, and by then the cutter may be busy again: "Start" clicked the moment a
// long send gives the cutter up keeps it. The file that waited for the send goes on
// waiting through the run, which cuts its own slab untouched, and is loaded after it.
TEST(JobWindowRun, AFileWaitingForALongSendWaitsOnThroughARunStartedAsTheSendEnds)
{
    TWindowRun W;
    W.AddSlabWithPicture(Marks12, RigContours(200, 400));
    const std::string File13 = W.AddSlab13File();
    W.Connect();
    W.ShowServiceTools();
    TLongSendThroughTheDialog Send(W);
    TMarqDetector& D = W.Detect->Controller().Detector;

    bool HandedOver = false;
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        if (HandedOver || !TLongSendThroughTheDialog::Dialog() || !Send.Gate)
            return;
        HandedOver = true;
        W.Detect->HandOver(true, File13 + std::string(1, '\0'));
        Send.Gate->Allow(100);
    });
    // The send gives the cutter up; heard here before the detection window's queued
    // handler hears it, and the user clicks "Start" at once.
    bool Started = false;
    int32_t JobCut = 0;
    QObject::connect(W.Job.get(), &TQVMarqMainFrm::CutterBusyChanged, W.Job.get(), [&](bool Busy) {
        if (Busy || Started || !HandedOver)
            return;
        Started = true;
        UserClickOn(W.Job->dStart);
    });
    bool WaitedThroughTheRun = true;
    W.Rig.Clock.OnSleep = [&] {
        if (!W.Job->Runner().Processing())
            return;
        WaitedThroughTheRun = WaitedThroughTheRun && W.Detect->WaitingHandOver() == File13;
        JobCut = W.Job->Runner().CurrentJobId();
    };
    Watch.start(5);
    ClickOn(W.Job->findChild<QWidget*>("Button5"));
    Watch.stop();
    W.Rig.Clock.OnSleep = nullptr;
    ASSERT_TRUE(Started) << "the send gave the cutter up after the hand-over";
    EXPECT_TRUE(WaitedThroughTheRun);
    EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Job Processed");
    EXPECT_EQ(JobCut, 12);
    const TCutPlacement Placement = W.Rig.CutPlacement(0);
    EXPECT_GT(Placement.Samples, 1000);
    EXPECT_LE(Placement.MaxDeviation, 0.25);
    EXPECT_TRUE(W.Dialogs.Texts.empty()) << W.Dialogs.Texts.front();

    // With the run wound up, the waiting file was loaded.
    EXPECT_TRUE(W.Detect->WaitingHandOver().empty());
    EXPECT_EQ(W.Detect->labelJobName->text().toStdString(), "JOB 13");
    EXPECT_EQ(D.JobFileName, File13);
}

// Slab 12 with one circle of 300 draws in its first section: a section long enough
// for the send dialog, sent in two chunks.
void AddCircleSlab(TWindowRun& W)
{
    std::vector<TGPPointF> Circle;
    for (int I = 0; I <= 300; ++I) {
        const double A = 2 * std::numbers::pi * I / 300;
        Circle.push_back({ static_cast<float>(100 + 25 * std::cos(A)), static_cast<float>(50 + 25 * std::sin(A)) });
    }
    W.AddSlabWithPicture(Marks12, { Circle });
}

// A section long enough for the send dialog, stopped by the user: with Esc and Yes to
// the question, or by closing the dialog's window as a window manager does, which asks
// nothing. The run ends as aborted, not as a section the cutter could not be reached
// with. A dialog that does not end by itself is ended from outside after ten seconds.
TEST(JobWindowRun, ASectionSendTheUserStoppedEndsTheRunAsAborted)
{
    for (bool CloseWindow : { false, true }) {
        SCOPED_TRACE(CloseWindow ? "the window closed" : "Esc");
        TWindowRun W;
        AddCircleSlab(W);
        W.Connect();
        TLongSendThroughTheDialog Send(W);
        bool Pressed = false;
        bool Stuck = false;
        QElapsedTimer SincePressed;
        QTimer Watch;
        QObject::connect(&Watch, &QTimer::timeout, [&] {
            auto* Dialog = qobject_cast<QDialog*>(TLongSendThroughTheDialog::Dialog());
            if (!Dialog || !Send.Gate)
                return;
            if (Pressed) {
                Stuck = SincePressed.elapsed() > 10000;
                if (Stuck)
                    Dialog->done(QDialog::Rejected);
                return;
            }
            Pressed = true;
            SincePressed.start();
            if (CloseWindow)
                UserCloseWindow(*Dialog);
            else
                QTest::keyClick(Dialog->windowHandle(), Qt::Key_Escape);
            Send.Gate->Allow(100);
        });
        Watch.start(5);
        ClickOn(W.Job->dStart);
        Watch.stop();
        ASSERT_TRUE(Pressed) << "the send dialog came up";
        EXPECT_FALSE(Stuck) << "the send dialog ended by itself";
        const std::vector<std::string> Said = CloseWindow
            ? std::vector<std::string> { "Job Aborted/failed" }
            : std::vector<std::string> { "Abort Transmission?", "Job Aborted/failed" };
        EXPECT_EQ(W.Dialogs.Texts, Said);
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Job Aborted/Failed");
        EXPECT_FALSE(W.Job->CutterBusy());
    }
}

// A text of whole commands longer than a line edit keeps, pasted into the Send box,
// goes out whole.
TEST(JobWindowRun, TheSendBoxSendsAllOfALongPastedText)
{
    TWindowRun W;
    W.AddSlabWithPicture(Marks12, RigContours(200, 400));
    W.Connect();
    W.ShowServiceTools();
    ShowActive(*W.Job);
    TLongSendThroughTheDialog Send(W);
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        if (TLongSendThroughTheDialog::Dialog() && Send.Gate)
            Send.Gate->Allow(100);
    });
    Watch.start(5);
    std::string Text;
    for (int I = 0; I < 2400; ++I)
        Text += "PU400,0;PU0,0;";
    QGuiApplication::clipboard()->setText(QString::fromStdString(Text));
    UserClickOn(W.Job->ComboBox1->lineEdit());
    QTest::keyClick(W.Job->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(W.Job->windowHandle(), Qt::Key_V, Qt::ControlModifier);
    W.RecordWrites();
    UserClickOn(W.Job->findChild<QWidget*>("Button5"));
    std::string Received;
    for (const std::string& Write : W.Writes)
        Received += Write;
    EXPECT_EQ(Received.size(), Text.size())
        << "ends in " << Received.substr(Received.size() - std::min<size_t>(Received.size(), 14));
    EXPECT_TRUE(Received == Text);
    EXPECT_TRUE(W.Dialogs.Texts.empty()) << W.Dialogs.Texts.front();
}

// A long send the user stopped, with Esc or a click on Cancel and Yes to the question,
// once its first chunk is out, ends after that chunk, which leaves the blade down
// between two draws: the blade is lifted at once. A section of a run so stopped ends
// the run as aborted, not as a section the cutter could not be reached with; a text of
// the Send box so stopped says nothing.
TEST(JobWindowRun, ALongSendTheUserStoppedEndsWithTheBladeUp)
{
    struct TCase {
        const char* Name;
        bool Run;
        std::vector<std::string> Said;
        const char* Status;
    };
    const TCase Cases[] = {
        { "a section of the run, Esc", true, { "Abort Transmission?", "Job Aborted/failed" }, "Job Aborted/Failed" },
        { "the Send box's text, Cancel", false, { "Abort Transmission?" }, "Idle." },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TWindowRun W;
        AddCircleSlab(W);
        W.Connect();
        TLongSendThroughTheDialog Send(W);
        std::string Draws;
        for (int I = 0; I < 200; ++I)
            Draws += "PD400,0;PD0,0;";
        if (!C.Run) {
            W.ShowServiceTools();
            W.Job->ComboBox1->setEditText(QString::fromStdString(Draws));
        }
        // The first chunk goes out; the user stops the send once it is taken.
        std::atomic<size_t> FirstChunk { 0 };
        W.Rig.OnWrite = [&](std::string_view Bytes) {
            if (!FirstChunk && Bytes.size() >= TCutterCommandLayer::LongSendThreshold)
                FirstChunk = Bytes.size();
        };
        size_t Before = 0;
        bool Allowed = false;
        bool Pressed = false;
        QTimer Watch;
        QObject::connect(&Watch, &QTimer::timeout, [&] {
            QWidget* Dialog = TLongSendThroughTheDialog::Dialog();
            if (Pressed || !Dialog || !Send.Gate)
                return;
            if (!Allowed) {
                Allowed = true;
                Before = W.Rig.Cutter.Received().size();
                Send.Gate->Allow(1);
                return;
            }
            if (!FirstChunk || W.Rig.Cutter.Received().size() != Before + FirstChunk)
                return;
            Pressed = true;
            if (C.Run)
                QTest::keyClick(Dialog->windowHandle(), Qt::Key_Escape);
            else
                ClickOn(Dialog->findChild<QPushButton*>("dAbort"));
            Send.Gate->Allow(100);
        });
        Watch.start(5);
        ClickOn(C.Run ? static_cast<QWidget*>(W.Job->dStart) : W.Job->findChild<QWidget*>("Button5"));
        Watch.stop();
        ASSERT_TRUE(Pressed) << "the send dialog came up";
        EXPECT_EQ(W.Dialogs.Texts, C.Said);
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), C.Status);
        const std::vector<TCutterCommand> Commands = W.Rig.Cutter.Commands();
        ASSERT_GE(Commands.size(), 2u);
        EXPECT_EQ(Commands[Commands.size() - 2].Kind, TCutterCommand::TKind::PenDownTo) << "stopped between draws";
        EXPECT_EQ(Commands.back().Text, "PU");
        EXPECT_FALSE(W.Rig.Cutter.BladeDown());
        EXPECT_FALSE(W.Job->CutterBusy());
    }
}

// A write that stops partway, some of its bytes taken and then the cable pulled, may
// leave part of a command on the cutter with the blade down: the run's or the tool's
// failure message ends by saying that the cutter must be switched off and on before
// the next job, and the job log says so once. A calibration wizard says what it could
// not send, and the job window says the rest once the wizard is closed.
TEST(JobWindowRun, AWriteThatStopsPartwaySaysTheCutterMustBeSwitchedOffAndOn)
{
    const std::string Warning = "The cutter may hold part of a command, with the blade down. It must be switched "
                                "off and on before the next job.";
    const std::string Section = "Section 1 could not be sent to the cutter.\r\n\r\nThe job has been stopped; the "
                                "sections after it were not cut.\r\n\r\n"
        + Warning;
    const std::string Unsent = "Unable to communicate with cutter";
    struct TCase {
        const char* Name;
        const char* Click;
        // The first write that holds this stops partway.
        const char* Breaks;
        // The section is a long send through the send dialog.
        bool SendDialog;
        std::vector<std::string> Said;
    };
    const TCase Cases[] = {
        { "a section of the run", "dStart", "PD", false, { Section } },
        { "a chunk of a section's long send", "dStart", "PD", true, { Section } },
        { "a mark read of the run", "dStart", "MK", false, { Unsent + "\r\n\r\n" + Warning } },
        { "the blade test", "dBladeTest", "PD", false, { Unsent + "\r\n\r\n" + Warning } },
        { "Calibrate Media", "dCalMedia", "!PG", false, { Unsent, Warning } },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TWindowRun W;
        if (C.SendDialog)
            AddCircleSlab(W);
        else
            W.AddSlabWithPicture(Marks12, RigContours(200, 400));
        W.Connect();
        W.ShowServiceTools();
        std::optional<TLongSendThroughTheDialog> Send;
        if (C.SendDialog)
            Send.emplace(W);
        // The send dialog's writes let through; the wizard's "Next", and the wizard
        // closed once it has said what it could not send.
        bool Next = false;
        QTimer Watch;
        QObject::connect(&Watch, &QTimer::timeout, [&] {
            if (Send && Send->Gate)
                Send->Gate->Allow(100);
            auto* Wizard = qobject_cast<TCalibrateMediaFrm*>(QApplication::activeModalWidget());
            if (Wizard && !Next) {
                Next = true;
                ClickOn(Wizard->findChild<QPushButton*>("dNext"));
            } else if (Wizard && !W.Dialogs.Texts.empty()) {
                Wizard->windowHandle()->close();
            }
        });
        Watch.start(5);
        bool Broken = false;
        W.Rig.OnWrite = [&](std::string_view Bytes) {
            if (Broken || Bytes.find(C.Breaks) == std::string_view::npos)
                return;
            Broken = true;
            // About half of it, ending inside a command.
            size_t Half = Bytes.size() / 2;
            if (Bytes[Half - 1] == ';')
                --Half;
            W.Rig.Cutter.AcceptOnly(Half);
            W.Rig.Unplug();
        };
        ClickOn(W.Job->findChild<QWidget*>(C.Click));
        Watch.stop();
        ASSERT_TRUE(Broken);
        std::vector<std::string> Said = W.Dialogs.Texts;
        if (!Said.empty() && Said.front().rfind("Ready to cut blade compensation test?", 0) == 0)
            Said.erase(Said.begin());
        EXPECT_EQ(Said, C.Said);
        const std::vector<std::string>& Log = W.Job->Runner().JobLog().Lines();
        EXPECT_EQ(std::count(Log.begin(), Log.end(), Warning), 1);
    }
}

const std::string BrokenWarning = "The cutter may hold part of a command, with the blade down. It must be switched "
                                  "off and on before the next job.";
const std::string SectionUnsent = "Section 1 could not be sent to the cutter.\r\n\r\nThe job has been stopped; the "
                                  "sections after it were not cut.";
const std::string CutterUnreached = "Unable to communicate with cutter";

// The lines of the job log that hold exactly this text.
long LogLines(TWindowRun& W, const std::string& Text)
{
    const std::vector<std::string>& Log = W.Job->Runner().JobLog().Lines();
    return std::count(Log.begin(), Log.end(), Text);
}

// 2800 characters of draws for the Send box: two chunks of the send dialog.
std::string SendBoxDraws()
{
    std::string Draws;
    for (int I = 0; I < 200; ++I)
        Draws += "PD400,0;PD0,0;";
    return Draws;
}

// A long send that did not go out whole, a run's section or the Send box's text, is said
// by how it ended. The device failed (the cable pulled) or took nothing within the
// write's (shortened) time-out. Inside a command, whether or not the user stopped the
// send while the device was taking that chunk, the send broke off: no "PU;" goes into
// the half command, and the message and the job log say that the cutter must be
// switched off and on. After whole commands the message says only what was not sent.
TEST(JobWindowRun, ALongSendThatDidNotGoOutWholeIsSaidByHowItEnded)
{
    struct TCase {
        const char* Name;
        bool Run;
        std::optional<TUserStop> Stop;
        // The device takes the first chunk up to inside a command, else whole.
        bool InsideACommand;
        // The device then fails, else takes nothing.
        bool Fails;
    };
    const TCase Cases[] = {
        { "a section, the window closed, the cable pulled", true, TUserStop::WindowClosed, true, true },
        { "a section, Esc, nothing more taken", true, TUserStop::Esc, true, false },
        { "the Send box, Cancel, the cable pulled", false, TUserStop::Cancel, true, true },
        { "a section, nothing taken of the second chunk", true, std::nullopt, false, false },
        { "a section, the cable pulled before the second chunk", true, std::nullopt, false, true },
        { "the Send box, nothing taken of the second chunk", false, std::nullopt, false, false },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TWindowRun W;
        AddCircleSlab(W);
        W.Connect();
        W.Detect->Controller().Layer.SetWriteTimeout(300);
        TLongSendThroughTheDialog Send(W);
        if (!C.Run) {
            W.ShowServiceTools();
            W.Job->ComboBox1->setEditText(QString::fromStdString(SendBoxDraws()));
        }
        // The first chunk as it is written, on the send's thread.
        std::atomic<bool> Written { false };
        std::atomic<size_t> Before { 0 };
        std::atomic<size_t> Taken { 0 };
        std::string Chunk;
        W.Rig.OnWrite = [&](std::string_view Bytes) {
            if (Written || Bytes.size() < TCutterCommandLayer::LongSendThreshold)
                return;
            Chunk = Bytes;
            const size_t Take = C.InsideACommand ? Bytes.find("PD", 700) + 3 : Bytes.size();
            if (C.InsideACommand)
                W.Rig.Cutter.AcceptOnly(Take);
            Before = W.Rig.Cutter.Received().size();
            Taken = Take;
            Written = true;
        };
        int Step = 0;
        QTimer Watch;
        QObject::connect(&Watch, &QTimer::timeout, [&] {
            auto* Dialog = qobject_cast<TFrmUsbSend*>(TLongSendThroughTheDialog::Dialog());
            if (!Dialog || !Send.Gate)
                return;
            if (Step == 0) {
                Step = 1;
                Send.Gate->Allow(1);
            } else if (Step == 1 && Written && W.Rig.Cutter.Received().size() == Before + Taken) {
                Step = 2;
                if (C.Stop)
                    UserStopsSend(*C.Stop, *Dialog);
                if (C.Fails)
                    W.Rig.Unplug();
                else
                    W.Rig.Cutter.TakeNothing(1);
                Send.Gate->Allow(100);
            }
        });
        Watch.start(5);
        ClickOn(C.Run ? static_cast<QWidget*>(W.Job->dStart) : W.Job->findChild<QWidget*>("Button5"));
        Watch.stop();
        ASSERT_EQ(Step, 2) << "the first chunk was taken";

        std::vector<std::string> Said = C.Stop ? QuestionsOfStop(*C.Stop) : std::vector<std::string> {};
        const std::string Unsent = C.Run ? SectionUnsent : CutterUnreached;
        Said.push_back(C.InsideACommand ? Unsent + "\r\n\r\n" + BrokenWarning : Unsent);
        EXPECT_EQ(W.Dialogs.Texts, Said);
        EXPECT_EQ(LogLines(W, BrokenWarning), C.InsideACommand ? 1 : 0);
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), C.Run ? "Unable to send section 1" : "Idle.");
        EXPECT_TRUE(W.Rig.Cutter.Received().substr(Before) == Chunk.substr(0, Taken))
            << "nothing after " << Chunk.substr(Taken - 5, 5) << ": " << W.Rig.Cutter.Received().substr(Before + Taken);
        EXPECT_FALSE(W.Job->CutterBusy());
    }
}

// The cutter takes nothing (paused, or its buffer full) when the user stops a long send
// of a run's section or of the Send box: the send's dialog ends at once, the lift of the
// blade waits only a moment, and the windows answer throughout, all well within the
// write's (shortened) time-out. The blade could not be lifted, and the run's or the
// tool's message says that it may still be down.
TEST(JobWindowRun, AStopWhileTheCutterTakesNothingEndsAtOnce)
{
    const std::string Unlifted = "The send was stopped, but the cutter took nothing more: the blade could not be "
                                 "lifted and may still be down.";
    struct TCase {
        const char* Name;
        bool Run;
        TUserStop Stop;
    };
    const TCase Cases[] = {
        { "a section, the window closed", true, TUserStop::WindowClosed },
        { "a section, Cancel", true, TUserStop::Cancel },
        { "the Send box, Esc", false, TUserStop::Esc },
    };
    constexpr int WriteTimeoutMs = 5000;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TWindowRun W;
        AddCircleSlab(W);
        W.Connect();
        W.Detect->Controller().Layer.SetWriteTimeout(WriteTimeoutMs);
        TLongSendThroughTheDialog Send(W);
        if (!C.Run)
            W.ShowServiceTools();
        std::atomic<bool> Waiting { false };
        size_t Before = 0;
        W.Rig.OnWrite = [&](std::string_view Bytes) {
            if (Bytes.size() >= TCutterCommandLayer::LongSendThreshold)
                Waiting = true;
        };
        // The windows answer: the longest time between two turns of this timer's tick
        // from the stop on.
        QElapsedTimer SinceStop;
        QElapsedTimer SinceTick;
        qint64 LongestGap = 0;
        QTimer Pulse;
        QObject::connect(&Pulse, &QTimer::timeout, [&] {
            if (SinceStop.isValid() && SinceTick.isValid())
                LongestGap = std::max(LongestGap, SinceTick.elapsed());
            SinceTick.start();
        });
        Pulse.start(10);
        int Step = 0;
        QTimer Watch;
        QObject::connect(&Watch, &QTimer::timeout, [&] {
            auto* Dialog = qobject_cast<TFrmUsbSend*>(TLongSendThroughTheDialog::Dialog());
            if (!Dialog || !Send.Gate)
                return;
            if (Step == 0) {
                Step = 1;
                Before = W.Rig.Cutter.Received().size();
                // The section's first chunk and the lift after the stop.
                W.Rig.Cutter.TakeNothing(2);
                Send.Gate->Allow(100);
            } else if (Step == 1 && Waiting) {
                Step = 2;
                SinceStop.start();
                UserStopsSend(C.Stop, *Dialog);
            }
        });
        Watch.start(5);
        ClickOn(C.Run ? static_cast<QWidget*>(W.Job->dStart) : W.Job->findChild<QWidget*>("Button5"));
        const qint64 Ended = SinceStop.isValid() ? SinceStop.elapsed() : -1;
        Watch.stop();
        Pulse.stop();
        ASSERT_EQ(Step, 2) << "the user stopped the send";
        EXPECT_LT(Ended, WriteTimeoutMs / 2);
        EXPECT_LT(LongestGap, WriteTimeoutMs / 2);
        std::vector<std::string> Said = QuestionsOfStop(C.Stop);
        Said.push_back(C.Run ? "Job Aborted/failed\r\n\r\n" + Unlifted : Unlifted);
        EXPECT_EQ(W.Dialogs.Texts, Said);
        EXPECT_EQ(LogLines(W, Unlifted), 1);
        EXPECT_EQ(W.Rig.Cutter.Received().size(), Before) << "the cutter took nothing";
        EXPECT_FALSE(W.Job->CutterBusy());
    }
}

// A mark read's write takes 8 of its bytes and fails, and so does its one more try: the
// cutter is reset and the read sent again, which works. A run or a tool that then
// finishes says in its last message, and in the job log, that the cutter may hold part
// of a command. It is said there only: the Send box's "!PG;" with the cutter gone
// afterwards says only that it could not reach the cutter.
TEST(JobWindowRun, AWriteThatBrokeOffIsSaidInTheRunOrToolThatFinishes)
{
    struct TCase {
        const char* Name;
        const char* Click;
        const char* Status;
    };
    const TCase Cases[] = {
        { "a run", "dStart", "Job Processed" },
        { "Center Mark", "Button3", "Idle." },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TWindowRun W;
        W.AddSlabWithPicture(Marks12, RigContours(200, 400));
        W.Connect();
        W.ShowServiceTools();
        // The cutter sees the reset after the half read.
        W.Rig.Cutter.ExpectProtocolErrors();
        bool Broken = false;
        int FailNext = 0;
        W.Rig.OnWrite = [&](std::string_view Bytes) {
            if (FailNext > 0) {
                --FailNext;
                W.Rig.Cutter.FailWrites(1);
            } else if (!Broken && Bytes.rfind("MK", 0) == 0) {
                Broken = true;
                W.Rig.Cutter.AcceptOnly(8);
                FailNext = 2;
            }
        };
        ClickOn(W.Job->findChild<QWidget*>(C.Click));
        ASSERT_TRUE(Broken);
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), C.Status);
        EXPECT_EQ(W.Dialogs.Texts, std::vector<std::string> { BrokenWarning });
        EXPECT_EQ(LogLines(W, BrokenWarning), 1);

        W.Rig.Unplug();
        W.Job->ComboBox1->setEditText("!PG;");
        ClickOn(W.Job->findChild<QWidget*>("Button5"));
        EXPECT_EQ(W.Dialogs.Texts, (std::vector<std::string> { BrokenWarning, CutterUnreached }));
    }
}

// The cutter unplugged while Dravik is idle: the blade test and every service tool
// that drives the cutter say that their commands could not be sent. Plugged back, the
// tool's first command goes out on the device opened afresh, and nothing is said.
TEST(JobWindowRun, ToolsSayWhenTheirCommandsCouldNotBeSent)
{
    struct TCase {
        const char* Name;
        const char* FirstSent;
    };
    const TCase Cases[] = {
        { "dBladeTest", "PU;!PG;" },
        { "Button2", "MS;PU0,0;" }, // Feed Test
        { "Button3", "MK" }, // Center Mark
        { "Button4", "MS;PU0,0;" }, // Run Test
        { "Button5", "!PG;" }, // "<- Send"
    };
    for (const TCase& C : Cases) {
        for (bool PluggedBack : { false, true }) {
            SCOPED_TRACE(std::string(C.Name) + (PluggedBack ? ", plugged back" : ", unplugged"));
            TWindowRun W;
            W.AddSlabWithPicture(Marks12, RigContours(200, 400));
            W.Connect();
            W.ShowServiceTools();
            W.RecordWrites();
            W.Rig.Unplug();
            if (PluggedBack)
                W.Rig.Plug();
            ClickOn(W.Job->findChild<QWidget*>(C.Name));
            std::vector<std::string> Said = W.Dialogs.Texts;
            if (!Said.empty() && Said.front().rfind("Ready to cut blade compensation test?", 0) == 0)
                Said.erase(Said.begin());
            if (PluggedBack) {
                EXPECT_TRUE(Said.empty()) << Said.front();
                const std::string First = W.Writes.empty() ? std::string() : W.Writes.front();
                EXPECT_EQ(First.rfind(C.FirstSent, 0), 0u) << "the first write: " << First;
            } else {
                EXPECT_EQ(Said, std::vector<std::string> { "Unable to communicate with cutter" });
                EXPECT_TRUE(W.Writes.empty());
            }
            EXPECT_FALSE(W.Job->CutterBusy());
        }
    }
}

// "Feed Test" and "Run Test" with a move whose write fails, and so does its one more
// try: the test stops there, reads no edge or mark after it and logs no measurement,
// and says it could not reach the cutter.
TEST(JobWindowRun, AFeedTestWhoseMoveCannotBeSentReadsNothingAfterIt)
{
    struct TCase {
        const char* Name;
        const char* Button;
        // The failing write: the Nth move.
        int Nth;
        // The log lines before the test says it stopped.
        std::vector<std::string> Before;
    };
    const char* Stopped = "A move could not be sent; the test was stopped";
    const TCase Cases[] = {
        { "Feed Test, the move home", "Button2", 1, {} },
        { "Feed Test, a feed", "Button2", 3, { "Start" } },
        { "Run Test, the move home", "Button4", 1, {} },
        { "Run Test, a feed", "Button4", 2, { "Start", "", "Feed 100.0 x 5" } },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TWindowRun W;
        W.Rig.AddSlab(RigSlabMarks(100, 200, 50, false, 0), TMediaPose {}, {});
        W.Connect();
        W.ShowServiceTools();
        int Moves = 0;
        size_t FailAt = 0;
        W.Rig.OnWrite = [&](std::string_view Bytes) {
            W.Writes.emplace_back(Bytes);
            if (FailAt || !Bytes.starts_with("MS;PU") || ++Moves < C.Nth)
                return;
            FailAt = W.Writes.size();
            W.Rig.Cutter.FailWrites(2);
        };
        ClickOn(W.Job->findChild<QWidget*>(C.Button));

        ASSERT_GT(FailAt, 0u) << "the write was made";
        const std::string& Failed = W.Writes[FailAt - 1];
        const auto Other = std::find_if(W.Writes.begin() + static_cast<std::ptrdiff_t>(FailAt), W.Writes.end(),
            [&](const std::string& Text) { return Text != Failed; });
        EXPECT_TRUE(Other == W.Writes.end()) << "nothing after " << Failed << " but its one more try, yet " << *Other;
        std::vector<std::string> Log = W.Job->Runner().JobLog().Lines();
        // The mark report after "Start" is the rig's to measure.
        for (std::string& Line : Log)
            if (Line.rfind("0\t", 0) == 0)
                Line.clear();
        for (std::string& Line : Log)
            if (Line.rfind("Start\t", 0) == 0)
                Line = "Start";
        std::vector<std::string> Expected = C.Before;
        Expected.push_back(Stopped);
        EXPECT_EQ(Log, Expected);
        EXPECT_EQ(W.Dialogs.Texts, std::vector<std::string> { "Unable to communicate with cutter" });
        EXPECT_FALSE(W.Job->CutterBusy());
    }
}

// A move to the point that is to become the cutter's origin whose write fails, and so
// does its one more try: no page command follows it, and nothing more goes to the
// cutter. A run ends as a failure that names the move, not as "Job Processed" with the
// slab cut where the head happened to stand; a tool says it could not reach the cutter.
// A page command at the job origin that cannot be sent ends the run the same way.
// Slabs 12 and 13 one after the other on the media, cut in batch mode.
void LayTwoSlabsForABatch(TWindowRun& W)
{
    TMediaPose Pose;
    Pose.FirstMark = { 2.5f, -3.0f };
    W.Rig.AddSlab(Marks12, Pose, RigContours(200, 400));
    Pose.FirstMark.Y += 400 + 40;
    W.Rig.AddSlab(RigSlabMarks(200, 300, 100, false, 13), Pose, RigContours(200, 300));
    W.Job->cBatchMode->setChecked(true);
}

TEST(JobWindowRun, AMoveToANewOriginThatCannotBeSentIsFollowedByNoPageCommand)
{
    enum class TDo { Start, BatchStart, CenterMark, CalibrateMedia };
    struct TCase {
        const char* Name;
        TDo Do;
        // The failing write: the Nth of those beginning with Prefix while the status
        // line reads During.
        const char* During;
        const char* Prefix;
        int Nth;
        // The status line afterwards and the beginning of the one message.
        const char* Status;
        const char* Said;
    };
    const char* JobOrigin = "The move to the job origin could not be sent to the cutter.";
    const char* Unreached = "Unable to communicate with cutter";
    const TCase Cases[] = {
        { "first mark's centre", TDo::Start, "Reading First Mark", "MS;PU", 1,
            "Unable to send the move to the first mark",
            "The move to the first mark's centre could not be sent to the cutter." },
        { "job origin", TDo::Start, "Detecting Primary Marks...", "MS;PU", 1,
            "Unable to send the move to the job origin", JobOrigin },
        { "job origin's page command", TDo::Start, "Detecting Primary Marks...", "!PG;", 1,
            "Unable to send the move to the job origin", JobOrigin },
        { "next job's first mark", TDo::BatchStart, "Job Processed", "MS;PU", 1,
            "Unable to send the move to the next job",
            "The move to the next job's first mark could not be sent to the cutter." },
        { "Center Mark", TDo::CenterMark, "Idle.", "MS;PU", 1, "Idle.", Unreached },
        { "Calibrate Media, to the side mark's centre", TDo::CalibrateMedia, "Idle.", "MS;PU", 1, "Idle.", Unreached },
        { "Calibrate Media, back to it after the sweep", TDo::CalibrateMedia, "Idle.", "MS;PU", 2, "Idle.", Unreached },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TWindowRun W;
        if (C.Do == TDo::BatchStart)
            LayTwoSlabsForABatch(W);
        else
            W.AddSlabWithPicture(Marks12, RigContours(200, 400));
        W.Connect();
        W.ShowServiceTools();
        int Seen = 0;
        size_t FailAt = 0;
        size_t CutsAtFail = 0;
        W.Rig.OnWrite = [&](std::string_view Bytes) {
            W.Writes.emplace_back(Bytes);
            if (FailAt || W.Job->lbstatus->text().toStdString() != C.During || !Bytes.starts_with(C.Prefix)
                || ++Seen < C.Nth)
                return;
            FailAt = W.Writes.size();
            CutsAtFail = W.Rig.Cutter.Cuts().size();
            W.Rig.Cutter.FailWrites(2);
        };
        // "Next" in "Calibrate Media" once it is up; the window is left once the step is over.
        bool NextClicked = false;
        QTimer Watch;
        QObject::connect(&Watch, &QTimer::timeout, [&] {
            auto* Media = qobject_cast<TCalibrateMediaFrm*>(QApplication::activeModalWidget());
            if (!Media || Media->Controller.Running)
                return;
            if (NextClicked) {
                Media->reject();
                return;
            }
            NextClicked = true;
            ClickOn(Media->findChild<QPushButton*>("dNext"));
        });
        Watch.start(5);
        if (C.Do == TDo::CenterMark)
            ClickOn(W.Job->findChild<QWidget*>("Button3"));
        else if (C.Do == TDo::CalibrateMedia)
            ClickOn(W.Job->dCalMedia);
        else
            ClickOn(W.Job->dStart);
        Watch.stop();

        ASSERT_GT(FailAt, 0u) << "the write was made";
        const std::string& Failed = W.Writes[FailAt - 1];
        const auto Other = std::find_if(W.Writes.begin() + static_cast<std::ptrdiff_t>(FailAt), W.Writes.end(),
            [&](const std::string& Text) { return Text != Failed; });
        EXPECT_TRUE(Other == W.Writes.end()) << "nothing after " << Failed << " but its one more try, yet " << *Other;
        EXPECT_EQ(W.Rig.Cutter.Cuts().size(), CutsAtFail) << "nothing cut after it";
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), C.Status);
        EXPECT_EQ(W.Dialogs.Texts.size(), 1u);
        const std::string Said = W.Dialogs.Texts.empty() ? std::string() : W.Dialogs.Texts.front();
        EXPECT_EQ(Said.rfind(C.Said, 0), 0u) << Said;
        EXPECT_FALSE(W.Job->CutterBusy());
    }
}

// With the manual alignment check on, a double click on the alignment dialog's "Cut
// Next...", or a quick burst of three clicks: the next contour is cut and the next
// dialog opens at the same place; the later clicks do not press that one's "Cut
// Next...", which stays up for the user, though the third comes past the double-click
// time after the first.
TEST(JobWindowRun, AQuickBurstOfClicksOnCutNextPressesNothingInTheNextAlignmentDialog)
{
    const std::pair<int, int> Bursts[] = { { 2, QuickDoubleClickGap }, { 3, 250 } };
    for (const auto& [Clicks, Gap] : Bursts) {
        SCOPED_TRACE(std::to_string(Clicks) + " clicks " + std::to_string(Gap) + " ms apart");
        TWindowRun W;
        W.AddSlabWithPicture(Marks12, RigContours(200, 400));
        W.Connect();
        W.Job->cManualAligncheck->setChecked(true);
        std::optional<THandBurst> Burst;
        QPointer<QWidget> First;
        QPoint NextAt;
        bool BurstDone = false;
        bool NextThere = false;
        bool NextStayed = false;
        QTimer Hand;
        QObject::connect(&Hand, &QTimer::timeout, [&] {
            QWidget* Modal = OpenAlignmentDialog();
            if (!Modal || Modal == First.data()) // none, or the first still closing
                return;
            auto* Next = Modal->findChild<QPushButton*>("dNext");
            if (!Burst) {
                Burst.emplace(Gap);
                First = Modal;
                NextAt = Next->mapToGlobal(Next->rect().center());
                Burst->ClickAt(Modal, WindowPoint(Next, Next->rect().center()));
                return;
            }
            // Every later dialog is told to cut the rest.
            if (!BurstDone) {
                BurstDone = true;
                const QPoint At = Modal->mapFromGlobal(NextAt);
                NextThere = WidgetAt(*Modal, At) == Next;
                for (int Click = 1; Click < Clicks; ++Click)
                    Burst->ClickAt(Modal, At);
                NextStayed = Modal->isVisible();
                if (!NextStayed)
                    return;
            }
            LaterClickOn(Modal->findChild<QPushButton*>("dCutAll"));
        });
        Hand.start(5);
        ClickOn(W.Job->dStart);
        Hand.stop();
        ASSERT_TRUE(NextThere) << "the next dialog's Cut Next stands where the first one's stood";
        EXPECT_TRUE(NextStayed);
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Job Processed");
    }
}

// With the manual alignment check on, the cut so far goes out before each alignment
// dialog, and the rest of the section is gathered again: "Cut All" at the dialog after
// the first contour of the fourth section sends the other two whole in one write.
// When the write after a dialog fails, and so does its one more try, nothing more of
// the section follows it: no draw from where the head stood for the dialog, nothing
// cut, and the run names the section.
TEST(JobWindowRun, TheRestOfASectionAfterTheAlignmentCheckGoesOutWholeOrNotAtAll)
{
    struct TCase {
        const char* Name;
        // The dialog answered with "Cut All"; the ones before it with "Cut Next".
        int CutAllAt;
        // The write after the dialog of this number fails; 0 for none.
        int FailAfter;
    };
    // The dialogs come after the start stroke, the first section's rectangle, the
    // second's, the third's circle and the first of the fourth section's three.
    const TCase Cases[] = {
        { "Cut All in the fourth section", 5, 0 },
        { "a failed write after the first dialog", 0, 1 },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TWindowRun W;
        W.AddSlabWithPicture(Marks12, RigContours(200, 400));
        W.Connect();
        W.Job->cManualAligncheck->setChecked(true);
        int Dialogs = 0;
        size_t WritesAtDialog = 0;
        size_t FailAt = 0;
        size_t CutsAtFail = 0;
        W.Rig.OnWrite = [&](std::string_view Bytes) {
            W.Writes.emplace_back(Bytes);
            if (FailAt || Dialogs != C.FailAfter || W.Writes.size() != WritesAtDialog + 1)
                return;
            FailAt = W.Writes.size();
            CutsAtFail = W.Rig.Cutter.Cuts().size();
            W.Rig.Cutter.FailWrites(2);
        };
        QTimer Watch;
        QObject::connect(&Watch, &QTimer::timeout, [&] {
            QWidget* Modal = OpenAlignmentDialog();
            if (!Modal)
                return;
            ++Dialogs;
            WritesAtDialog = W.Writes.size();
            ClickOn(Modal->findChild<QPushButton*>(Dialogs == C.CutAllAt ? "dCutAll" : "dNext"));
        });
        Watch.start(5);
        ClickOn(W.Job->dStart);
        Watch.stop();

        if (!C.FailAfter) {
            EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Job Processed");
            ASSERT_EQ(Dialogs, C.CutAllAt);
            ASSERT_GT(W.Writes.size(), WritesAtDialog + 1);
            const std::string& Rest = W.Writes[WritesAtDialog];
            auto Count = [&](std::string_view Word) {
                size_t N = 0;
                for (size_t At = Rest.find(Word); At != std::string::npos; At = Rest.find(Word, At + 1))
                    ++N;
                return N;
            };
            EXPECT_EQ(Count("MS;PU"), 2u) << "both contours in the write after the dialog: " << Rest;
            EXPECT_GT(Count("PD"), 4u) << Rest;
            EXPECT_EQ(Rest.substr(Rest.size() - 3), "PU;");
            continue;
        }
        ASSERT_GT(FailAt, 0u) << "the write was made";
        const std::string& Failed = W.Writes[FailAt - 1];
        EXPECT_EQ(Failed.rfind("MS;PU", 0), 0u) << "the move to the rectangle: " << Failed;
        const auto Other = std::find_if(W.Writes.begin() + static_cast<std::ptrdiff_t>(FailAt), W.Writes.end(),
            [&](const std::string& Text) { return Text != Failed; });
        EXPECT_TRUE(Other == W.Writes.end()) << "nothing after " << Failed << " but its one more try, yet " << *Other;
        EXPECT_EQ(W.Rig.Cutter.Cuts().size(), CutsAtFail) << "nothing cut after it";
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Unable to send section 1");
        ASSERT_EQ(W.Dialogs.Texts.size(), 1u);
        EXPECT_EQ(W.Dialogs.Texts[0].rfind("Section 1 could not be sent to the cutter.", 0), 0u) << W.Dialogs.Texts[0];
        EXPECT_FALSE(W.Job->CutterBusy());
    }
}

// The cutter unplugged while section 1 is sent: its contours are not drawn as cut, not
// even while the run says it could not send them.
TEST(JobWindowRun, ASectionThatCouldNotBeSentIsNotDrawnAsCut)
{
    TWindowRun W;
    W.AddSlabWithPicture(Marks12, RigContours(200, 400));
    W.Connect();
    // The cable pulled as the first cuts are written.
    W.Rig.OnWrite = [&](std::string_view Bytes) {
        if (Bytes.find("PD") == std::string_view::npos || W.Rig.Cutter.Cuts().size() > 0)
            return;
        W.Rig.Unplug();
        W.Rig.Cutter.FailWrites(1);
    };
    QImage Shot;
    W.Dialogs.OnMessage = [&](const std::string&) { Shot = W.Job->pb->grab().toImage(); };
    ClickOn(W.Job->dStart);
    ASSERT_EQ(W.Dialogs.Texts.size(), 1u);
    ASSERT_FALSE(Shot.isNull());
    EXPECT_EQ(W.Dialogs.Texts[0].rfind("Section 1 could not be sent to the cutter.", 0), 0u) << W.Dialogs.Texts[0];
    EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Unable to send section 1");
    EXPECT_TRUE(W.Job->Runner().KeptCutContours().empty());
    // The first section's rectangle at (20..70, 20..60): neither kept nor just cut.
    const TPreviewLayout L = W.ExpectedLayout(Marks12, Shot.size());
    for (QRgb Blue : { 0x0080FFu, 0x0000FFu })
        EXPECT_EQ(ColourNearColumn(Shot, L.Job.map(QPointF(0, 20)).x(), Blue, L.Job.map(QPointF(25, 0)).y(),
                      L.Job.map(QPointF(65, 0)).y()),
            0)
            << std::hex << Blue;
}

// A stop the user confirmed holds to the end of the run: "Abort" clicked and answered
// Yes while the run waits in any of its page pauses, or "Abort Cutting" ticked while a
// slab's first mark, barcode or marks are read, ends the run there as aborted, with
// nothing more scanned, cut or fed.
TEST(JobWindowRun, AConfirmedAbortStopsTheRunAtOnce)
{
    struct TCase {
        const char* Name;
        // Page commands written before the user acts.
        int PageCommands;
        // Empty: "Abort" in the pause after the last of them; else "Abort Cutting" is
        // ticked while the status line reads this.
        const char* TickDuring;
    };
    const TCase Cases[] = {
        { "Abort in the first mark's page pause", 1, "" },
        { "Abort in the job origin's page pause", 2, "" },
        { "Abort in the page feed's pause", 3, "" },
        { "Abort in the next slab's first mark's page pause", 4, "" },
        { "Abort Cutting while the next slab's first mark and barcode are read", 4, "Reading First Mark" },
        { "Abort Cutting while the next slab's marks are measured", 5, "Detecting Primary Marks..." },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TWindowRun W;
        LayTwoSlabsForABatch(W);
        W.Connect();
        const bool Tick = *C.TickDuring != 0;
        if (Tick) {
            // "Abort Cutting" lies on the service tools' "Log Files" page.
            W.ShowServiceTools();
            W.Job->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(2);
        }
        W.RecordWrites();
        size_t WritesAtStop = 0;
        size_t CutsAtStop = 0;
        W.Rig.Clock.OnSleep = [&] {
            if (WritesAtStop || W.Rig.PageCommands() != C.PageCommands)
                return;
            if (Tick ? W.Job->lbstatus->text().toStdString() != C.TickDuring : W.Writes.back() != "!PG;")
                return;
            WritesAtStop = W.Writes.size();
            CutsAtStop = W.Rig.Cutter.Cuts().size();
            if (Tick) // on the box itself: the rest of the row takes no click
                ClickAt(W.Job.get(), WindowPoint(W.Job->cAbort, { 8, W.Job->cAbort->height() / 2 }));
            else // where Start was clicked, well after that click
                LaterClickOn(W.Job->dStop);
        };
        ClickOn(W.Job->dStart);
        W.Rig.Clock.OnSleep = nullptr;

        ASSERT_GT(WritesAtStop, 0u) << "the user stopped the run";
        EXPECT_EQ(W.Rig.Cutter.Cuts().size(), CutsAtStop) << "nothing cut after the stop";
        for (size_t I = WritesAtStop; I < W.Writes.size(); ++I) {
            const std::string& Text = W.Writes[I];
            EXPECT_TRUE(Text.find("MK") == std::string::npos && Text.find("PD") == std::string::npos
                && Text.find("!PG;") == std::string::npos)
                << "sent after the stop: " << Text;
        }
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Job Aborted/Failed");
        std::vector<std::string> Said = { "Job Aborted/failed" };
        if (!Tick)
            Said.insert(Said.begin(), "Do you really wish to abort?");
        EXPECT_EQ(W.Dialogs.Texts, Said);
        EXPECT_FALSE(W.Job->cAbort->isChecked()) << "cleared once the run has ended";
        EXPECT_FALSE(W.Job->CutterBusy());
    }
}

// The centre across the feed of the place a mark-read command scans, in device units
// from the origin; 0 for any other command.
int32_t ScannedAcross(std::string_view Command)
{
    if (Command.rfind("MK", 0) != 0)
        return 0;
    std::vector<int32_t> Values;
    for (size_t At = 2; At < Command.size() && Values.size() < 4;) {
        const size_t End = Command.find_first_of(",;", At);
        Values.push_back(std::stoi(std::string(Command.substr(At, End - At))));
        At = End == std::string_view::npos ? End : End + 1;
    }
    return Values.size() == 4 ? (Values[1] + Values[3]) / 2 : 0;
}

// An abort is looked at before anything else of the run: "Abort Job" in the alignment
// check of the last section, the one below the last mark, makes no page feed; "Abort"
// confirmed while a mark is read, one mark having failed before, or while the marks of
// the other row are scanned again after a second failed mark, asks no question about
// failed marks. Either ends the run as aborted.
TEST(JobWindowRun, AnAbortComesBeforeThePageFeedAndAnyQuestionOfTheRun)
{
    enum class TWhen { AtAlignment, WhileAMarkIsRead, DuringTheRescans };
    struct TCase {
        const char* Name;
        TWhen When;
        std::vector<std::string> Said;
    };
    const TCase Cases[] = {
        { "Abort Job at the last contour's alignment check", TWhen::AtAlignment,
            { "Are you sure you want to abort this job?", "Job Aborted/failed" } },
        { "Abort while a mark is read after a failed mark", TWhen::WhileAMarkIsRead,
            { "Do you really wish to abort?", "Job Aborted/failed" } },
        { "Abort while the near row is scanned again after a second failed mark", TWhen::DuringTheRescans,
            { "Do you really wish to abort?", "Job Aborted/failed" } },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const bool AtAlignment = C.When == TWhen::AtAlignment;
        TWindowRun W;
        // Marks at 0, 150 and 300 mm of a 400 mm slab: the last section lies below the
        // last mark, and is cut after the mark loop. With double marks the slip of each
        // found mark of the near row is measured again after its far partner's read.
        TSlabMarks Marks = Marks12;
        if (AtAlignment)
            Marks = RigSlabMarks(200, 400, 150, false, 12);
        else if (C.When == TWhen::DuringTheRescans)
            Marks = RigSlabMarks(200, 400, 100, true, 12);
        W.AddSlabWithPicture(Marks, RigContours(200, 400));
        W.Connect();
        TMarqDetector& D = W.Detect->Controller().Detector;
        auto LogEndsWith = [&](const std::string& Line) {
            const std::vector<std::string>& Log = W.Job->Runner().JobLog().Lines();
            return !Log.empty() && Log.back() == Line;
        };
        // The alignment check comes after every contour cut: "Abort Job" after the last.
        W.Job->cManualAligncheck->setChecked(AtAlignment);
        int Dialogs = 0;
        bool AbortedAfterTheLoop = false;
        QTimer Watch;
        QObject::connect(&Watch, &QTimer::timeout, [&] {
            QWidget* Modal = OpenAlignmentDialog();
            if (!Modal)
                return;
            int ToCut = 0;
            for (int I = 0; I < D.Job().Count(); ++I)
                ToCut += D.Job().Items(I)->Section >= 0;
            const bool Last = ++Dialogs == ToCut;
            if (Last) {
                const std::vector<std::string>& Log = W.Job->Runner().JobLog().Lines();
                AbortedAfterTheLoop = std::find(Log.begin(), Log.end(), "Job Complete") != Log.end();
            }
            ClickOn(Modal->findChild<QPushButton*>(Last ? "dAbort" : "dNext"));
        });
        // Every scan of mark 2 fails, and with double marks every scan of marks 2 and 3
        // of the far row, 200 mm across from the near one; "Abort" is clicked while mark
        // 3 is read, or with double marks while the near row is scanned again after mark
        // 3 of the far row failed.
        W.RecordWrites();
        W.Rig.OnWrite = [&](std::string_view Bytes) {
            W.Writes.emplace_back(Bytes);
            const bool Far = C.When != TWhen::DuringTheRescans || std::abs(ScannedAcross(Bytes)) > 100 * 40;
            if (!AtAlignment && Far && Bytes.find("MK") != std::string_view::npos
                && (LogEndsWith("Scan Mark: 2") || (C.When == TWhen::DuringTheRescans && LogEndsWith("Scan Mark: 3"))))
                W.Rig.Cutter.FailScans(1);
        };
        bool Clicked = false;
        W.Rig.Clock.OnSleep = [&] {
            if (AtAlignment || Clicked)
                return;
            if (C.When == TWhen::WhileAMarkIsRead ? !LogEndsWith("Scan Mark: 3")
                                                  : !LogEndsWith("Mark FAIL!") || LogLines(W, "Mark FAIL!") != 2)
                return;
            Clicked = true;
            LaterClickOn(W.Job->dStop); // where Start was clicked, well after that click
        };
        Watch.start(5);
        ClickOn(W.Job->dStart);
        Watch.stop();
        W.Rig.Clock.OnSleep = nullptr;

        EXPECT_TRUE(AtAlignment ? AbortedAfterTheLoop : Clicked);
        EXPECT_EQ(W.Dialogs.Texts, C.Said);
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Job Aborted/Failed");
        EXPECT_EQ(W.Rig.PageCommands(), 2) << "first mark and job origin, no page feed";
        EXPECT_FALSE(W.Job->CutterBusy());
    }
}

// The cutter out of reach (the cable pulled, or every write failing) as a mark is to be
// read: the run says it cannot reach the cutter, not that the media holds no mark. A
// mark that was scanned and not found keeps its own texts.
TEST(JobWindowRun, AMarkReadThatCouldNotBeSentSaysTheCutterCannotBeReached)
{
    enum class TGone { Unplugged, WritesFail, MarkMissing };
    struct TCase {
        const char* Name;
        TGone Gone;
        // The cutter goes when the status line first reads this, after these page
        // commands; the barcode is read under "Reading First Mark" after the first.
        const char* During;
        int PageCommands;
        const char* Status;
        const char* Said;
    };
    const char* Unreached = "Unable to communicate with cutter";
    const TCase Cases[] = {
        { "first mark, unplugged", TGone::Unplugged, "Reading First Mark", 0, Unreached, Unreached },
        { "first mark, writes failing", TGone::WritesFail, "Reading First Mark", 0, Unreached, Unreached },
        { "barcode, unplugged", TGone::Unplugged, "Reading First Mark", 1, Unreached, Unreached },
        { "primary marks, unplugged", TGone::Unplugged, "Detecting Primary Marks...", 1, Unreached, Unreached },
        { "mark loop, writes failing", TGone::WritesFail, "Processing job", 2, Unreached, Unreached },
        { "next slab's first mark, unplugged", TGone::Unplugged, "Job Processed", 3, Unreached, Unreached },
        { "first mark not on the media", TGone::MarkMissing, "Reading First Mark", 0, "Unable to read First Mark",
            "unable to read first box" },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TWindowRun W;
        LayTwoSlabsForABatch(W);
        W.Connect();
        bool Gone = false;
        size_t CutsWhenGone = 0;
        W.Rig.Clock.OnSleep = [&] {
            if (Gone || W.Rig.PageCommands() != C.PageCommands || W.Job->lbstatus->text().toStdString() != C.During)
                return;
            Gone = true;
            CutsWhenGone = W.Rig.Cutter.Cuts().size();
            if (C.Gone == TGone::Unplugged)
                W.Rig.Unplug();
            else if (C.Gone == TGone::WritesFail)
                W.Rig.Cutter.FailWrites(1000000);
            else
                W.Rig.Cutter.FailScans(1000000);
        };
        ClickOn(W.Job->dStart);
        W.Rig.Clock.OnSleep = nullptr;

        ASSERT_TRUE(Gone);
        EXPECT_EQ(W.Rig.Cutter.Cuts().size(), CutsWhenGone);
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), C.Status);
        EXPECT_EQ(W.Dialogs.Texts, std::vector<std::string> { C.Said });
        EXPECT_FALSE(W.Job->CutterBusy());
    }
}

// A job run, then "Select Job" with a job whose file is not there, or cannot be read:
// the status line says so, as the message does, instead of the run's "Job Processed".
// A job then selected that loads leaves it saying nothing of the failure.
TEST(JobWindowRun, AFailedSelectJobSaysSoInTheStatusLine)
{
    for (bool Damaged : { false, true }) {
        SCOPED_TRACE(Damaged ? "damaged file" : "no file");
        TWindowRun W;
        W.AddSlabWithPicture(Marks12, RigContours(200, 400));
        if (Damaged) {
            ASSERT_TRUE(plat::WriteFileAtomically(W.Rig.JobsFolder() + MarqJobFileName(13), "[PARAMS]\r\nPW=x\r\n"));
        }
        W.Connect();
        ClickOn(W.Job->dStart);
        ASSERT_EQ(W.Job->lbstatus->text().toStdString(), "Job Processed");
        W.Job->cUseBarcodes->setChecked(false);
        W.Dialogs.Inputs = { "13" };
        ClickOn(W.Job->dLoadJob);
        const std::string Said = Damaged ? "Unable to Load Job: 13" : "Unable to Locate Job: 13";
        EXPECT_EQ(W.Dialogs.Texts, std::vector<std::string> { Said });
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), Said);

        W.Dialogs.Inputs = { "12" };
        ClickOn(W.Job->dLoadJob);
        EXPECT_EQ(W.Job->Runner().CurrentJobId(), 12);
        EXPECT_EQ(W.Job->lbstatus->text().toStdString(), "Idle.");
    }
}

// Stands in for the desktop's viewers: what the window asked to open.
class TOpenedUrls : public QObject {
    Q_OBJECT
public slots:
    void Open(const QUrl& Url) { Urls.push_back(Url); }

public:
    std::vector<QUrl> Urls;
};

TEST(JobWindowRun, ViewLogShowsTheJobLogAndOpensItWithTheDesktopsViewer)
{
    TWindowRun W;
    W.Connect();
    TOpenedUrls Opened;
    QDesktopServices::setUrlHandler("file", &Opened, "Open");
    W.Job->Memo1->setPlainText("old");
    // The log tab comes with the service tools.
    W.Job->ToggleServiceTools();
    W.Job->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(2);
    QWidget* ViewLog = W.Job->findChild<QWidget*>("Button1");
    ClickOn(ViewLog);
    EXPECT_TRUE(W.Job->Memo1->toPlainText().isEmpty()) << "no log yet";
    EXPECT_TRUE(Opened.Urls.empty());

    const std::string Log = W.Job->Runner().LogFileName();
    ASSERT_TRUE(plat::WriteFileAtomically(Log, "MR1:\n1\t2\n"));
    ClickOn(ViewLog);
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(W.Job->Memo1->toPlainText(), "MR1:\n1\t2\n");
    ASSERT_EQ(Opened.Urls.size(), 1u);
    EXPECT_EQ(Opened.Urls[0].toLocalFile().toStdString(), Log);
}

// The tools that start another program or drive the cutter act once for a double
// click: "View Log" opens the log once, "<- Send" sends its command once and "Blade
// Test" asks once and cuts once. Two clicks further apart than a double click act
// twice.
TEST(JobWindowRun, ADoubleClickOnAToolActsOnce)
{
    for (const int Gap : { QuickDoubleClickGap, 450 }) {
        SCOPED_TRACE(std::to_string(Gap) + " ms apart");
        const size_t Acts = Gap == QuickDoubleClickGap ? 1 : 2;
        TWindowRun W;
        W.Connect();
        ASSERT_TRUE(plat::WriteFileAtomically(W.Job->Runner().LogFileName(), "MR1:\n1\t2\n"));
        W.Job->ToggleServiceTools();
        auto* Pages = W.Job->findChild<QTabWidget*>("PageControl1");
        Pages->setCurrentIndex(2);
        TOpenedUrls Opened;
        QDesktopServices::setUrlHandler("file", &Opened, "Open");
        QuickClicksOn(W.Job->findChild<QWidget*>("Button1"), 2, Gap);
        QDesktopServices::unsetUrlHandler("file");
        EXPECT_EQ(Opened.Urls.size(), Acts);

        W.RecordWrites();
        W.ShowSettingsPage();
        QuickClicksOn(W.Job->findChild<QWidget*>("Button5"), 2, Gap);
        EXPECT_EQ(W.Writes, std::vector<std::string>(Acts, "!PG;"));

        W.Writes.clear();
        W.Dialogs.Texts.clear();
        QuickClicksOn(W.Job->dBladeTest, 2, Gap);
        EXPECT_EQ(W.Dialogs.Texts.size(), Acts);
        EXPECT_EQ(W.Writes.size(), Acts);
    }
}

} // namespace

#include "JobWindowRunTest.moc"
