#pragma once

#include "DetectControllerClass.h"
#include "StaticBtn.h"

#include <QComboBox>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QTabWidget;
class TQVMarqMainFrm;

// The USB port list refreshes itself every time it drops down; OnDropDown answers
// false to keep it closed.
class TPortComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<bool()> OnDropDown;

protected:
    void showPopup() override;
};

// The main window of the controller, the detection window: it owns the device side
// (ports, command layer, detector), shows the USB port choice and a quick look at a
// Marq job file, and "Detect Now" connects the detector and hands over to the job
// window. Its other tabs are service tools, hidden unless the program's path carries
// the service marker.
class TFQVVeskMarqDetFrm : public QWidget {
    Q_OBJECT
public:
    // A program path containing this shows the service tabs.
    static constexpr const char* ServiceMarker = "QVService";

    explicit TFQVVeskMarqDetFrm(std::unique_ptr<TDetectController> Controller = {}, QWidget* Parent = nullptr);
    ~TFQVVeskMarqDetFrm() override;

    TDetectController& Controller() { return *FController; }
    // The job window "Detect Now" hands the detector to; owned by the caller.
    void SetJobWindow(TQVMarqMainFrm* JobWindow);

    // "Detect Now"; false when the port could not be opened (the window then closes).
    bool DetectNowClick();
    // "Load Marq File" for a chosen file.
    bool LoadMarqFileClick(const std::string& Path);
    // "Cut Marq Job".
    void CutMarqJobClick();
    // A second start handed over its argument (or only asked to be shown). While the
    // cutter is busy the file waits, and is loaded when the cutter is free.
    void HandOver(bool HasArgument, const std::string& Received);
    const std::string& WaitingHandOver() const { return FWaitingHandOver; }

    // The values of the service tabs into the controller's settings.
    void ReadSettings();
    bool ServiceMode() const { return FServiceMode; }
    void SetServiceTabsVisible(bool Visible);
    bool ServiceTabsVisible() const;
    // Lists every float spin edit of the window, name and value, in the communication log.
    void ListFloatEditsClick();

    TPortComboBox* comboDirUsbPort = nullptr;
    TStaticHotBtn* stOpen = nullptr;
    TStaticHotBtn* stMarq = nullptr;
    QLabel* labelFN = nullptr;
    QLabel* labelJobName = nullptr;
    QLabel* labelJobSize = nullptr;
    QWidget* pb = nullptr;
    QDoubleSpinBox* rxPW = nullptr;
    QDoubleSpinBox* rxPH = nullptr;
    QDoubleSpinBox* rxK200 = nullptr;
    QDoubleSpinBox* rxExtenderHeight = nullptr;
    QSpinBox* rxYMarkCount = nullptr;
    QSpinBox* rxXMarkCount = nullptr;
    QCheckBox* cUseExtraMarks = nullptr;
    QCheckBox* cIsSmallMarks = nullptr;
    QCheckBox* cLive = nullptr;
    QCheckBox* cKeepOpen = nullptr;
    QDoubleSpinBox* rxSErr = nullptr;
    QDoubleSpinBox* rxEntryPad = nullptr;
    QDoubleSpinBox* rxExitPad = nullptr;
    QDoubleSpinBox* rxMinLineDist = nullptr;
    QDoubleSpinBox* rxMaxLineDist = nullptr;
    QCheckBox* cCutSpeed = nullptr;
    QSpinBox* spineditCutspeed = nullptr;
    QCheckBox* cResetOnSendFal = nullptr;
    QCheckBox* cLogPltData = nullptr;
    QPlainTextEdit* memoCom = nullptr;
    QPlainTextEdit* memoLog = nullptr;
    QPlainTextEdit* memoScanPts = nullptr;

signals:
    // The window closed: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildControls();
    QWidget* BuildMarqFileTab();
    QWidget* BuildDetectTab();
    QWidget* BuildSettingsTab();
    QWidget* BuildLogTab();
    QWidget* BuildSys1Tab();
    void FillPortList();
    void ShowJobLabels();
    void ShowSettings();
    void ConnectMemos();
    void OpenClick();
    void InspectClick();
    void Guarded(const std::function<void()>& Handler);
    // The job window's refusal of a command while the cutter is busy; true: refused.
    bool RefuseWithNoticeWhenCutterBusy();
    void LoadHandedOverFile(const std::string& Path);
    bool LoadAndShowMarqFile(const std::string& Path);
    void CutterBusyChanged(bool Busy);
    // The list refreshed, and a port chosen, only while nothing has the cutter: the
    // refresh chooses a port of its own.
    bool DropDownPorts();
    void ChoosePort(int Index);
    // The job window changed the job in the detector: a file of this window's that is
    // no longer there is not offered to cut.
    void FollowDetectorJob();

    std::unique_ptr<TDetectController> FController;
    std::string FWaitingHandOver;
    TQVMarqMainFrm* FJobWindow = nullptr;
    QTabWidget* FPages = nullptr;
    bool FServiceMode = false;
};
