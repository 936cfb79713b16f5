#pragma once

#include "CalibrationUtils.h"
#include "CutterPictureBox.h"
#include "JobToolsClass.h"
#include "MarqJobRunnerClass.h"
#include "SettingsStore.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

namespace plat {
class TMemIniFile;
}

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;
class QTabBar;
class QTabWidget;
class TChartPanel;
class TMarqJobPreview;
class TStaticHotBtn;

// The job window, where Dravik cuts: the preview of the job, the cut settings, the
// calibration tools and "Start". The run itself is the runner's; this window shows
// what the runner tells it and hands it the values of its controls.
class TQVMarqMainFrm : public QDialog, private IJobRunUI {
    Q_OBJECT
public:
    // Settings come from and go back to the store (the user's store when none is given);
    // the run waits on the clock.
    // The wizard texts and cutter pictures come from the data folder.
    explicit TQVMarqMainFrm(QWidget* Parent = nullptr, std::unique_ptr<plat::TSettingsStore> Store = {},
        IDravikClock& Clock = SystemDravikClock(), std::string DataFolder = DravikDataFolder());
    ~TQVMarqMainFrm() override;

    TMarqJobRunner& Runner() { return *FRunner; }

    // "Detect Now" hands over the shared detector.
    void SetDetector(TMarqDetector* Detector);

    // The buttons.
    void StartClick();
    void StopClick();
    void LoadJobClick();
    void CalibrateMediaClick();
    void CalibrateOffsetClick();
    void dBladeTestClick();
    // The service tools.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    // The log tab and the service tools appear, or go again.
    void ToggleServiceTools();

    // What the run or a calibration changed in the options, shown in the controls. The
    // options follow the controls as the user edits them.
    void ShowOptions();

    // The cutter is in use: a run, a calibration dialog, the blade test, a service test
    // or a "<- Send" is under way.
    bool CutterBusy() const { return FRunner->CutterBusy(); }
    // A job file handed over by a second start waits for the cutter; empty: none waits.
    void ShowWaitingJob(const std::string& Path);

    // The job window's client size.
    static constexpr int ClientWidth = 892;
    static constexpr int ClientHeight = 657;

    TStaticHotBtn* dStart = nullptr;
    TStaticHotBtn* dStop = nullptr;
    TStaticHotBtn* dLoadJob = nullptr;
    QCheckBox* cUseBarcodes = nullptr;
    QCheckBox* cBatchMode = nullptr;
    QCheckBox* cManualAligncheck = nullptr;
    QCheckBox* cFastScanMode = nullptr;
    QSpinBox* rxSV = nullptr;
    QDoubleSpinBox* rxXos = nullptr;
    QDoubleSpinBox* rxYos = nullptr;
    QCheckBox* cDoBC = nullptr;
    QDoubleSpinBox* rxBC = nullptr;
    QCheckBox* cDoOC = nullptr;
    QDoubleSpinBox* rxOC = nullptr;
    QDoubleSpinBox* rxJobGap = nullptr;
    QCheckBox* cAbort = nullptr;
    QCheckBox* cdebug = nullptr;
    QCheckBox* cProcessing = nullptr;
    QLabel* lbstatus = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    TChartPanel* Chart1 = nullptr;
    TMarqJobPreview* pb = nullptr;
    QTabBar* TabSet1 = nullptr;
    QLabel* lbWaiting = nullptr;
    QGroupBox* gbSettings = nullptr;
    TStaticHotBtn* dCalMedia = nullptr;
    TStaticHotBtn* dCalibrateOffset = nullptr;
    TStaticHotBtn* dBladeTest = nullptr;
    QLabel* lbMediaCalInfo = nullptr;
    QLabel* lbOffsetCalInfo = nullptr;
    QLabel* lbBladeCompInfo = nullptr;
    QLabel* imInfo = nullptr;
    QGroupBox* gbDebug = nullptr;
    QDoubleSpinBox* rxFeedTest = nullptr;
    QSpinBox* rxFeedCount = nullptr;
    QComboBox* ComboBox1 = nullptr;

signals:
    // The cutter became busy or free again.
    void CutterBusyChanged(bool Busy);
    // The job in the shared detector was loaded, replaced or emptied here.
    void DetectorJobChanged();

protected:
    // The window has no Esc action, and a run is ended only by "Abort"; the window does
    // not close while a run or a tool has the cutter.
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    // The pointer over the calibration buttons and the settings group, and the
    // preview's hidden switch of the service tools.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // What the run asks of the window.
    void SetStatus(const std::string& Text) override;
    void SetProgress(int Position, int Max) override;
    int MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override;
    void ShowNotice(const std::string& Text) override;
    bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) override;
    void ProcessingChanged(bool Processing) override;
    void JobChanged() override;
    void Redraw() override;
    void DrawMarkDot(uint32_t Colour, float X, float Y) override;
    void ShowChart(const std::vector<float>& Series1, const std::vector<float>& Series2) override;
    void ProcessMessages() override;
    void DrawCutContour(const TSimpleContour& Contour) override;
    int AdjustOffset(TMarqDetector& Detector) override;

    void BuildControls();
    QWidget* BuildPreviewTab();
    QWidget* BuildSettingsTab();
    QWidget* BuildLogTab();
    QWidget* BuildOptions();
    QWidget* BuildPanel1();
    QWidget* BuildCalibrationTools(QWidget* Group);
    QGroupBox* BuildDebugTools(QWidget* Page);
    void FollowSettings();
    // A calibration button with its hint label, in one row of the tools' grid.
    struct TToolHint {
        TStaticHotBtn* Tool = nullptr;
        QLabel* Hint = nullptr;
        const char* Designed = "";
        int Row = 0;
    };
    // Every widget of the settings group tells of the pointer's moves over it.
    void FollowPointerOverSettings();
    // The pointer moved to a point of the settings group (global coordinates).
    void PointerOverSettings(QPoint Global);
    std::string HintText(const TToolHint& Tool) const;
    // A calibration button's hint, with the info icon beside it, unless the media hint
    // shows already.
    void ShowHint(const TToolHint& Tool);
    void HideHints();
    // The runner's log into the memo.
    void ShowJobLog();
    // After a tool: whether its commands did not all reach the cutter, and what its
    // writes left on the cutter (a command cut in two, a blade that may still be down);
    // nothing when there is neither.
    void SayHowTheToolEnded(bool AllSent);
    // A service test (Feed Test, Center Mark, Run Test) with the cutter held for it;
    // Test answers whether all of its commands were sent. The job log shows after it.
    void RunServiceTest(const std::function<bool()>& Test);
    void UpdateButtons();
    // Runs a handler; an error becomes a message box instead of leaving the event loop.
    void Guarded(const std::function<void()>& Handler);
    std::string WizText(const std::string& Key, const std::string& Default) const;
    // A calibration dialog on the job's detector with the controls' settings in force;
    // the options then show what it measured.
    using TCalibration = std::function<void(TMarqDetector& Detector, const plat::TMemIniFile* WizTexts)>;
    void RunCalibration(const TCalibration& Calibrate);
    // A calibration or service tool drives the cutter: a hand-over waits, and no run
    // starts, until it is done.
    void UseCutter(const std::function<void()>& Tool);
    // A tool that sends to the cutter, used as above; whether all of its commands were sent.
    bool SentWithCutter(const std::function<bool()>& Tool);

    std::unique_ptr<plat::TSettingsStore> FStore;
    std::unique_ptr<TMarqJobRunner> FRunner;
    std::unique_ptr<TJobTools> FTools;
    std::string FDataFolder;
    // Drawn in the preview and passed to the calibration dialogs that show the cutter.
    TCutterPictures FPictures;
    QTabWidget* FPages = nullptr;
    // The calibration buttons in order, media first, and their grid.
    std::array<TToolHint, 3> FToolHints;
    QGridLayout* FToolsGrid = nullptr;
};
