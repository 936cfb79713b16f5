/*
 * Runs the program in one process: argument parsing and the hand-over text, the detection window's
 * Marq file reader and its labels, start-up windows and their titles, the hand-over from a second
 * start to the first, and a full job cut through a pseudo-terminal that a fake sysfs and /dev tree
 * present as the cutter's USB device. TProgramFolder redirects the program folder, XDG_CONFIG_HOME
 * and the user dialogs for each test, and undoes them in reverse when it ends. TScriptedDialogs
 * records every text shown, so a test can assert that no dialog appeared. TQuickPauses moves a
 * virtual clock on at each pause while still pumping events.
 */
#include "DravikDlg.h"
#include "DravikStartup.h"
#include "FakeCutterTree.h"
#include "JobRunRig.h"
#include "MarqJobViewDlg.h"
#include "NeutralFloat.h"

#include "FileText.h"
#include "MarqJobFile.h"
#include "NumberText.h"
#include "Paths.h"
#include "SingleInstance.h"
#include "TransDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

// The program as a whole: start-up, the detection window and its Marq file reader,
// and a job cut through the real device file of a simulated cutter.

namespace fs = std::filesystem;

namespace {

// Slab 12 of a 200 by 400 box with a pitch of 100 and single marks; it supplies the job file's
// text, the media laid on the cutter and the job file name.
const TSlabMarks Marks12 = RigSlabMarks(200, 400, 100, false, 12);

// The program's dialogs with scripted answers: Yes where offered, else OK.
class TScriptedDialogs : public IUserDialogs {
public:
    std::vector<std::string> Texts;
    int MessageBox(const std::string& Text, const std::string&, TMessageBoxButtons Buttons, TMessageBoxIcon) override
    {
        Texts.push_back(Text);
        // Yes wherever the buttons offer it, so no question halts a run; OK otherwise.
        return Buttons == TMessageBoxButtons::YesNo || Buttons == TMessageBoxButtons::YesNoCancel ? idYes : idOK;
    }
    int MessageDlg(const std::string& Text, TMsgDlgType, TMsgDlgButtons Buttons) override
    {
        Texts.push_back(Text);
        return (Buttons & mbYes) ? idYes : idOK;
    }
    void ShowMessage(const std::string& Text) override { Texts.push_back(Text); }
    // Any request for typed input is answered as cancelled.
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
};

// A folder of its own for the program's files, settings and jobs.
class TProgramFolder {
public:
    // The folder is named by the process id, and whatever an earlier run with the same id left
    // there is removed first.
    TProgramFolder()
        : Root_(fs::temp_directory_path() / ("dravik_program_" + std::to_string(::getpid())))
    {
        fs::remove_all(Root_);
        fs::create_directories(Root_ / "config");
        plat::OverrideProgramFolder(Root_.string() + "/");
        // Qt's settings on Linux follow XDG_CONFIG_HOME, so the program's settings land under this
        // folder.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((Root_ / "config").string()));
        SetUserDialogs(&Dialogs);
    }
    // Undoes the constructor in reverse order; removal takes an error code, so a folder that
    // cannot be removed does not throw from the destructor.
    ~TProgramFolder()
    {
        SetUserDialogs(nullptr);
        qunsetenv("XDG_CONFIG_HOME");
        plat::OverrideProgramFolder("");
        std::error_code Ignored;
        fs::remove_all(Root_, Ignored);
    }
    fs::path Path(const std::string& Name) const { return Root_ / Name; }
    // Returns the full path, ready to hand to LoadMarqFile; a failed write is recorded as a
    // failure but does not stop the test.
    std::string WriteFile(const std::string& Name, const std::string& Text) const
    {
        const std::string File = Path(Name).string();
        EXPECT_TRUE(plat::WriteFileAtomically(File, Text));
        return File;
    }

    TScriptedDialogs Dialogs;

private:
    fs::path Root_;
};

// Both section names in upper case with CRLF line ends; Params must end with its own CRLF.
std::string MarqFile(const std::string& Params, const std::string& Plot)
{
    return "[PARAMS]\r\n" + Params + "[PLTDATA]\r\n" + Plot;
}

TEST(DetectController, MarqFileReaderOfTheDetectionWindow)
{
    TProgramFolder Folder;
    const std::string Size = "PW=210\r\nPH=297\r\n";
    const std::string Plot = "PU;PA0,0;\r\nPD400,400;\r\n";
    struct TCase {
        const char* Name;
        std::string Text;
        bool Loads;
    };
    // Lower-case section names are not recognised, and a plot with only a pen-up move holds no
    // contour.
    const TCase Cases[] = {
        { "one contour", MarqFile(Size + "YMC=2.6\r\n", Plot), true },
        { "lower-case sections", "[params]\r\n" + Size + "[pltdata]\r\n" + Plot, false },
        { "no plot lines", MarqFile(Size, ""), false },
        { "no contour", MarqFile(Size, "PU;PA0,0;\r\n"), false },
        { "no page height", MarqFile("PW=210\r\n", Plot), false },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new controller each pass, so no job from one case carries into the next; every case
        // writes over the same file.
        TDetectController Controller;
        EXPECT_EQ(Controller.LoadMarqFile(Folder.WriteFile("job.MarqData", C.Text)), C.Loads);
        EXPECT_EQ(Controller.Detector.Job().Count(), C.Loads ? 1 : 0);
        if (!C.Loads)
            continue;
        EXPECT_EQ(Controller.JobNameLabel, "Untitled");
        EXPECT_EQ(Controller.JobSizeLabel, "210.0mm x 297.0mm");
        EXPECT_EQ(Controller.FileNameLabel, "job.MarqData");
        // The file's YMC of 2.6 is expected to come out as a Y mark count of 3.
        EXPECT_FLOAT_EQ(Controller.Settings.YMarkCount, 3);
        EXPECT_FLOAT_EQ(Controller.Detector.PageHeight(), 297);
    }
    // A file that is not there loads nothing.
    EXPECT_FALSE(TDetectController().LoadMarqFile(Folder.Path("missing.MarqData").string()));
}

TEST(DetectController, SizeLabelInTheUsersSeparatorsAndABadFileLeavesNoJob)
{
    TProgramFolder Folder;
    TDetectController Controller;
    const std::string Good =
        Folder.WriteFile("good.MarqData", TJobRunRig::MarqFileText(Marks12, RigContours(200, 400)));
    // The user's separators are the ones the outermost neutral level puts back.
    auto UserDecimal = [](char Separator) {
        plat::SetDecimalSeparator(Separator);
        SaveSeparatorsInForce();
        RestoreSystemSeparators();
    };
    UserDecimal(',');
    const bool Loaded = Controller.LoadMarqFile(Good);
    // Put back to '.' before any assertion, so a stopped test does not leave the comma in force.
    UserDecimal('.');
    ASSERT_TRUE(Loaded);
    EXPECT_EQ(Controller.JobSizeLabel, "203,8mm x 400,0mm");
    EXPECT_EQ(Controller.JobNameLabel, "JOB 12");

    // What the window showed and the detector held of slab 12 is gone: a bad file is
    // not cut under another job's name.
    EXPECT_FALSE(Controller.LoadMarqFile(Folder.WriteFile("bad.MarqData", MarqFile("PW=210\r\n", ""))));
    // Every label and the detector's job file name are cleared, not left showing slab 12.
    EXPECT_EQ(Controller.Detector.Job().Count(), 0);
    EXPECT_EQ(Controller.JobNameLabel, "No File Loaded.");
    EXPECT_EQ(Controller.JobSizeLabel, "");
    EXPECT_EQ(Controller.FileNameLabel, "");
    EXPECT_EQ(Controller.Detector.JobFileName, "");
}

TEST(DravikStartup, ArgumentAndHandOverText)
{
    EXPECT_FALSE(DravikArguments({ "dravik" }).HasArgument);
    const TDravikArguments X = DravikArguments({ "dravik", "x" });
    EXPECT_TRUE(X.HasArgument);
    EXPECT_EQ(X.Argument, "x");
    // Only the first argument is taken, with its spaces.
    EXPECT_EQ(DravikArguments({ "dravik", "/a b/c.MarqData", "more" }).Argument, "/a b/c.MarqData");

    // The text ends at the first NUL: the 18 bytes are the 13 of the path, a NUL and 4 more, and
    // only the path comes back; a NUL first gives an empty text, and no NUL the whole text.
    EXPECT_EQ(TDetectController::HandOverText(std::string("/j/x.MarqData\0junk", 18)), "/j/x.MarqData");
    EXPECT_EQ(TDetectController::HandOverText(std::string("\0x", 2)), "");
    EXPECT_EQ(TDetectController::HandOverText("no terminator"), "no terminator");
}

TEST(DravikStartup, WindowsWithoutAnArgument)
{
    TProgramFolder Folder;
    TDravikProgram Program({});
    Program.Show();
    TFQVVeskMarqDetFrm& Detect = Program.DetectWindow();
    EXPECT_TRUE(Detect.isVisible());
    EXPECT_FALSE(Program.JobWindow().isVisible());
    EXPECT_EQ(Detect.windowTitle().toStdString(), "QV Marq Controller 1.04");
    // At start the service tabs are shown exactly when service mode is on.
    EXPECT_EQ(Detect.ServiceTabsVisible(), Detect.ServiceMode());
    // With no file loaded, the Marq button is disabled.
    EXPECT_FALSE(Detect.stMarq->isEnabled());
    EXPECT_EQ(Detect.Controller().Ports.UsbFilter, "vid_0483&pid_5750");
    Detect.SetServiceTabsVisible(true);
    EXPECT_TRUE(Detect.ServiceTabsVisible());
}

TEST(DetectionWindow, SystemLogToolsListTheFloatEditsAndClearOrCopyTheLogs)
{
    TProgramFolder Folder;
    TFQVVeskMarqDetFrm Detect;
    TCutterCommandLayer& L = Detect.Controller().Layer;
    // ASSERT_NE inside the lambda ends only the lambda, so a missing button records a failure and
    // the test goes on.
    auto Click = [&](const char* Name) {
        auto* B = Detect.findChild<QPushButton*>(Name);
        ASSERT_NE(B, nullptr) << Name;
        B->click();
    };
    // Lists the float edits into memoCom as a name, a tab and the value.
    Click("SpeedButton1");
    const auto& Lines = L.memoCom.Lines();
    EXPECT_NE(std::find(Lines.begin(), Lines.end(), "rxPW\t500"), Lines.end());
    EXPECT_NE(std::find(Lines.begin(), Lines.end(), "rxMinLineDist\t-1.5"), Lines.end());

    // Button7 copies memoCom and Button8 memoLog to the clipboard; Button9 clears memoLog alone,
    // Button6 memoCom.
    Click("Button7");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Detect.memoCom->toPlainText());
    L.memoLog.Add("scan");
    Click("Button8");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "scan");
    Click("Button9");
    EXPECT_TRUE(L.memoLog.Lines().empty());
    EXPECT_FALSE(L.memoCom.Lines().empty());
    Click("Button6");
    EXPECT_TRUE(L.memoCom.Lines().empty());
}

TEST(DravikStartup, ClosingTheJobWindowBesideTheDetectionWindowKeepsTheProgram)
{
    TProgramFolder Folder;
    SetupDravikApplication();
    // Only the title is set: a display name would be added to every window's caption.
    const QString Title = QCoreApplication::applicationName();
    EXPECT_EQ(Title.toStdString(), DravikApplicationTitle);
    // Setting the name changes the display name, so the display name follows the title and no
    // separate display name is set; the title is then restored.
    QCoreApplication::setApplicationName("probe");
    EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "probe");
    QCoreApplication::setApplicationName(Title);

    TDravikProgram Program({});
    Program.Show();
    TFQVVeskMarqDetFrm& Detect = Program.DetectWindow();
    // With Live unchecked, cutting a Marq job must open the job window beside the detection
    // window.
    Detect.cLive->setChecked(false);
    Detect.CutMarqJobClick();
    ASSERT_TRUE(Program.JobWindow().isVisible());
    EXPECT_EQ(Program.JobWindow().windowTitle().toStdString(), "Tessora V1.04");

    bool DetectionWindowStayed = false;
    // The event loop first closes the job window, then after 100 ms records whether the detection
    // window stayed and closes it; exec returns 0 only if that ends the program.
    QTimer::singleShot(0, &Program.JobWindow(), [&] { Program.JobWindow().close(); });
    QTimer::singleShot(100, &Detect, [&] {
        DetectionWindowStayed = Detect.isVisible();
        Detect.close();
    });
    QTimer Safety;
    Safety.setSingleShot(true);
    // Ends the loop with 1 after 5 seconds, so a program that does not end fails instead of
    // hanging.
    QObject::connect(&Safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    Safety.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0) << "closing the detection window ends the program";
    EXPECT_TRUE(DetectionWindowStayed);
}

// Runs a second start's hand-over from another thread while this one serves it.
bool SecondStart(const TDravikArguments& Args)
{
    plat::TSingleInstance Second(DravikMainWindowClass);
    std::atomic<bool> Done { false };
    bool Taken = false;
    // The hand-over blocks in its own thread while this thread pumps events, so the first start's
    // listener, served by this thread's event loop, can answer.
    std::thread Sender([&] {
        Taken = HandOverToRunningDravik(Second, Args);
        Done = true;
    });
    QElapsedTimer Timer;
    Timer.start();
    // Waits up to 5 seconds in 10 ms slices; join then waits for the sender however long it takes.
    while (!Done && Timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    Sender.join();
    return Taken;
}

TEST(DravikStartup, SecondStartHandsItsArgumentToTheFirst)
{
    TProgramFolder Folder;
    TDravikProgram Program({});
    plat::TSingleInstance First(DravikMainWindowClass);
    std::vector<std::string> Received;
    ASSERT_TRUE(First.Listen([&](bool HasArgument, const std::string& Argument) {
        // A start without an argument is recorded as "(none)".
        Received.push_back(HasArgument ? Argument : "(none)");
        Program.DetectWindow().HandOver(HasArgument, Argument);
    }));

    // Only activated: the detection window comes forward.
    EXPECT_TRUE(SecondStart({}));
    ASSERT_EQ(Received, std::vector<std::string> { "(none)" });
    EXPECT_TRUE(Program.DetectWindow().isVisible());

    // "x" is no file: nothing is loaded and the job window does not open.
    EXPECT_TRUE(SecondStart({ true, "x" }));
    ASSERT_EQ(Received.size(), 2u);
    EXPECT_EQ(Received[1], "x");
    EXPECT_FALSE(Program.JobWindow().isVisible());
    EXPECT_FALSE(Program.DetectWindow().stMarq->isEnabled());
}

// Pauses pass at once but for a millisecond of real time, in which the simulated
// cutter behind its device file answers.
class TQuickPauses : public IDravikClock {
public:
    int64_t NowMs() override
    {
        using namespace std::chrono;
        // Now runs ahead of the steady clock by every pause skipped: a Sleep(500) moves it on by
        // 500 while about 1 ms passes.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + Skipped;
    }
    void Sleep(int Ms) override
    {
        Skipped += Ms;
        // Events are processed and 1 ms of real time is given up, in which the simulated cutter's
        // answers arrive.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int64_t Skipped = 0;
};

// The simulated cutter behind a pseudo-terminal that a fake sysfs and /dev announce as
// a USB printer interface of the cutter's identity.
class TPtyCutter {
public:
    // Tree_ is declared after Pty, so the terminal already exists when the fake tree is built over
    // its device path.
    TPtyCutter(const fs::path& Root)
        : Tree_(Root, Pty.DevicePath(), "SIM7")
    {
        // The program's device search looks under these fake roots while the object lives.
        setenv(SysfsRootVariable, Tree_.SysfsRoot().c_str(), 1);
        setenv(DevRootVariable, Tree_.DevRoot().c_str(), 1);
        Cutter.SetMedia(&Media);
    }
    ~TPtyCutter()
    {
        unsetenv(SysfsRootVariable);
        unsetenv(DevRootVariable);
    }

    TSyntheticMedia Media;
    // The simulated cutter keeps the system clock; only the program is given the quick pauses.
    TSimulatedCutter Cutter { SystemDravikClock() };
    TSimulatedCutterPty Pty { Cutter };

private:
    TFakeCutterTree Tree_;
};

TEST(DravikProgram, ListsTheSimulatedCutterAndCutsAJobThroughItsDeviceFile)
{
    TProgramFolder Folder;
    // Declared after Folder, so the device tree goes before the program folder is removed.
    TPtyCutter Device(Folder.Path("device"));
    ASSERT_TRUE(Device.Pty.Ok());
    TMediaPose Pose = RigScenarioPose(Marks12);
    Device.Media.AddSlab(Marks12, Pose);
    // The same offset is typed into the job window below, so corrected cuts land on the design.
    Device.Cutter.SetSensorToBlade({ 20.3f, -0.4f });
    const TPolylines Contours = RigContours(200, 400);
    const std::string Jobs = TMarqJobRunner::GetJobsFolder();
    // Written under LabelJobs in the program folder, the jobs folder whose path the argument below
    // is built from.
    Folder.WriteFile("LabelJobs/" + MarqJobFileName(12), TJobRunRig::MarqFileText(Marks12, Contours));

    TQuickPauses Clock;
    TDravikProgram Program({ true, Jobs + MarqJobFileName(12) }, Clock);
    TFQVVeskMarqDetFrm& Detect = Program.DetectWindow();
    // The simulated cutter is the one USB port listed, and its entry ends with the fake device
    // link.
    ASSERT_EQ(Detect.comboDirUsbPort->count(), 1);
    EXPECT_EQ(Detect.comboDirUsbPort->currentText().toStdString(),
        "usb#vid_0483&pid_5750#SIM7#" + (Folder.Path("device") / "dev/usb/lp0").string());

    Program.Show();
    QElapsedTimer Timer;
    Timer.start();
    // Waits up to 5 seconds for Detect Now to open the job window, which hides the detection
    // window.
    while (!Program.JobWindow().isVisible() && Timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(Program.JobWindow().isVisible()) << "Detect Now opens the job window";
    EXPECT_FALSE(Detect.isVisible());

    TQVMarqMainFrm& Job = Program.JobWindow();
    Job.rxXos->setValue(20.3);
    Job.rxYos->setValue(-0.4);
    // With batch mode off the run ends after this one slab.
    Job.cBatchMode->setChecked(false);
    Job.StartClick();

    EXPECT_EQ(Job.Runner().CurrentJobId(), 12);
    EXPECT_EQ(Job.lbstatus->text().toStdString(), "Job Processed");
    // The streamed text is evaluated only when the expectation fails, so front() is read only when
    // there is a text.
    EXPECT_TRUE(Folder.Dialogs.Texts.empty()) << Folder.Dialogs.Texts.front();
    EXPECT_TRUE(Device.Cutter.ProtocolErrors().empty());
    // The cuts on the media against the design, as in the scenario on virtual time.
    std::vector<std::vector<TGPPointF>> Lines = { { { 0, 0 }, { 0, 1 } } };
    Lines.insert(Lines.end(), Contours.begin(), Contours.end());
    const TCutPlacement Placement = PlacementOf(Device.Cutter.Cuts(), 0, Lines);
    // More than 1000 samples, at most 0.25 mm off anywhere and 0.1 mm root mean square, the
    // targets the job run tests hold the rig to.
    EXPECT_GT(Placement.Samples, 1000);
    EXPECT_LE(Placement.MaxDeviation, 0.25);
    EXPECT_LE(Placement.Rms, 0.1);
    Job.close();
}

} // namespace
