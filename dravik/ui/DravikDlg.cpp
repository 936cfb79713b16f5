/*
 * The control window of the cutter program: it builds the five tabs, mirrors the controller's logs
 * in memos, fills the port list, and copies settings between the edits and the controller's
 * settings. It works alongside a job window (FJobWindow). Actions that would touch the port or the
 * detector are refused while that window reports the cutter busy. Detection hands the detector to
 * the job window and shows it. Files handed over from outside wait in FWaitingHandOver until the
 * cutter is free. Service mode shows extra tabs. Closing this window is refused while the cutter
 * is busy, and closing it closes the job window as well.
 */
#include "DravikDlg.h"

#include "DebuggerDetect.h"
#include "DoubleClickGuard.h"
#include "DravikRelease.h"
#include "FormWidgets.h"
#include "MarqJobViewDlg.h"
#include "NeutralFloat.h"
#include "NumberText.h"
#include "Paths.h"
#include "TransDialogs.h"
#include "TransManClass.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// These are tab indexes, so they must follow the order of the addTab calls in BuildControls;
// setTabVisible and isTabVisible use them directly.
enum TTab { MarqFileTab, DetectTab, SettingsTab, LogTab, Sys1Tab };

// The logs line up their columns.
QPlainTextEdit* LogMemo(QWidget* Parent, const char* Name)
{
    QPlainTextEdit* Memo = ReadOnlyMemo(Parent, Name);
    // A fixed-width font, so the columns of the log lines stay aligned.
    Memo->setFont(QFont("Courier"));
    return Memo;
}

// Shows a log as its lines come: a new first line replaces the text, others are added.
void BindMemo(TLogMemo& Log, QPlainTextEdit* Memo)
{
    // The callback stores the memo pointer, so the destructor must reset OnChange before the memo
    // is deleted. An empty log clears the memo, and a log of exactly one line replaces its text.
    // Any longer log appends only its last line, so the memo stays complete only when it hears of
    // each line as it is added.
    Log.OnChange = [Memo](const TLogMemo& Changed) {
        const auto& Lines = Changed.Lines();
        if (Lines.empty())
            Memo->clear();
        else if (Lines.size() == 1)
            Memo->setPlainText(QString::fromStdString(Lines.front()));
        else
            Memo->appendPlainText(QString::fromStdString(Lines.back()));
    };
}

// The quick look at the loaded Marq job file: the page and its cut contours, drawn
// once per load into a picture of its own. The detector goes on to the job window,
// which loads other jobs into it, so the picture keeps what was loaded here.
class TMarqFilePreview : public QWidget {
public:
    TMarqFilePreview(std::function<void()> CornerRightClick, QWidget* Parent)
        : QWidget(Parent)
        , FCornerRightClick(std::move(CornerRightClick))
    {
        setMinimumSize(480, 360);
    }

    // Takes the page and the contours of the job just loaded.
    void JobLoaded(TMarqDetector& Detector)
    {
        // Page size and contours are copied into polygons here, so a job the job window loads into
        // the same detector later does not change this picture.
        FPageWidth = Detector.PageWidth();
        FPageHeight = Detector.PageHeight();
        FContours.clear();
        TSimpleContourList& Job = Detector.Job();
        for (int I = 0; I < Job.Count(); ++I) {
            const TSimpleContour& C = *Job.Items(I);
            QPolygonF Line;
            for (int P = 0; P < C.Count(); ++P)
                Line << QPointF(C.PointAt(P)->X, C.PointAt(P)->Y);
            FContours.push_back(Line);
        }
        BuildPreview();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter Painter(this);
        // FPreview is a null image when BuildPreview had nothing to draw, so only the background
        // shows.
        Painter.fillRect(rect(), Background);
        Painter.drawImage(0, 0, FPreview);
    }

    void resizeEvent(QResizeEvent* Event) override
    {
        QWidget::resizeEvent(Event);
        BuildPreview();
    }

    void mousePressEvent(QMouseEvent* Event) override
    {
        const QPointF At = Event->position();
        // Only a right click inside the 10×10 pixel top-left corner fires the callback; every
        // other press is ignored.
        if (Event->button() == Qt::RightButton && At.x() < 10 && At.y() < 10 && FCornerRightClick)
            FCornerRightClick();
    }

private:
    static constexpr QColor Background { 238, 238, 238 };

    // Redrawn on each load and each resize. The scale is the smaller of the two axis ratios,
    // leaving a 20 px margin on each side. For example, a 520×400 widget and a 1000×500 page give
    // min(480/1000, 360/500) = 0.48, so the page is drawn 480×240 at origin (20, 80).
    void BuildPreview()
    {
        FPreview = QImage();
        // The early return leaves FPreview null and still repaints, which clears any previous
        // picture.
        if (FContours.empty() || FPageWidth <= 0 || FPageHeight <= 0 || width() <= 0 || height() <= 0)
            return update();
        const double Scale = std::min(
            (width() - 40) / static_cast<double>(FPageWidth), (height() - 40) / static_cast<double>(FPageHeight));
        // Happens when the widget is 40 px or less in either dimension.
        if (Scale <= 0)
            return update();
        FPreview = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        FPreview.fill(Background);
        QPainter Painter(&FPreview);
        const QPointF Origin((width() - FPageWidth * Scale) / 2, (height() - FPageHeight * Scale) / 2);
        const QSizeF Page(FPageWidth * Scale, FPageHeight * Scale);
        // A grey copy of the page, shifted 3 px right and down, draws a shadow under the white
        // page.
        Painter.fillRect(QRectF(Origin + QPointF(3, 3), Page), QColor(200, 200, 200));
        Painter.fillRect(QRectF(Origin, Page), Qt::white);
        Painter.setRenderHint(QPainter::Antialiasing);
        Painter.setPen(QPen(QColor(0x00, 0x80, 0xC0), 1));
        // In Qt, A * B applies A first, so contour points are scaled into pixels and then moved to
        // the page origin.
        const QTransform ToPage =
            QTransform::fromScale(Scale, Scale) * QTransform::fromTranslate(Origin.x(), Origin.y());
        for (const QPolygonF& Line : FContours)
            Painter.drawPolyline(ToPage.map(Line));
        update();
    }

    std::function<void()> FCornerRightClick;
    float FPageWidth = 0;
    float FPageHeight = 0;
    std::vector<QPolygonF> FContours;
    QImage FPreview;
};

} // namespace

void TPortComboBox::showPopup()
{
    // When OnDropDown returns false the list stays closed; with no handler set it always opens.
    if (OnDropDown && !OnDropDown())
        return;
    QComboBox::showPopup();
}

TFQVVeskMarqDetFrm::TFQVVeskMarqDetFrm(std::unique_ptr<TDetectController> Controller, QWidget* Parent)
    : QWidget(Parent)
    , FController(Controller ? std::move(Controller) : std::make_unique<TDetectController>())
{
    setObjectName("FQVVeskMarqDetFrm");
    setWindowTitle("QV Marq Controller 1.04");
    setWindowFlags(Qt::Window | Qt::Tool);
    resize(532, 589);
    BuildControls();
    ConnectMemos();
    FillPortList();
    const std::string Program = QCoreApplication::applicationFilePath().toStdString();
    // Service mode is on when the program path contains ServiceMarker or a debugger is attached.
    // It shows the detect, settings and log tabs, and it is the only way the Sys1 tab appears.
    FServiceMode = Program.find(ServiceMarker) != std::string::npos || plat::IsDebuggerPresent();
    SetServiceTabsVisible(FServiceMode);
    FPages->setTabVisible(Sys1Tab, FServiceMode);
    // Translation runs after every control is built, so it reaches all of them.
    TransMan().TranslateForm(this);
}

TFQVVeskMarqDetFrm::~TFQVVeskMarqDetFrm()
{
    // The memos go with the window; the logs outlive it in the controller.
    FController->Layer.memoCom.OnChange = nullptr;
    FController->Layer.memoLog.OnChange = nullptr;
    FController->Layer.memoScanPts.OnChange = nullptr;
}

// An exception from a click handler is shown as an error box instead of leaving the Qt event
// handler. Only std::exception types are caught.
void TFQVVeskMarqDetFrm::Guarded(const std::function<void()>& Handler)
{
    try {
        Handler();
    } catch (const std::exception& Error) {
        TransMessageDlgW(Error.what(), TMsgDlgType::mtError, mbOK);
    }
}

void TFQVVeskMarqDetFrm::BuildControls()
{
    auto* Layout = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    FPages->setObjectName("PageControl1");
    // The tabs are added in TTab order; reordering these lines would break the visibility calls
    // that use TTab.
    FPages->addTab(BuildMarqFileTab(), "Marq File");
    FPages->addTab(BuildDetectTab(), "Detect Marks");
    FPages->addTab(BuildSettingsTab(), "Marq Settings");
    FPages->addTab(BuildLogTab(), "System Log");
    FPages->addTab(BuildSys1Tab(), "Sys1");
    Layout->addWidget(FPages);
}

QWidget* TFQVVeskMarqDetFrm::BuildMarqFileTab()
{
    auto* Page = new QWidget;
    Page->setObjectName("tsMarqFile");
    auto* Layout = new QVBoxLayout(Page);
    comboDirUsbPort = new TPortComboBox(Page);
    comboDirUsbPort->setObjectName("comboDirUsbPort");
    // Each drop-down rebuilds the port list from the controller, or is refused while the cutter is
    // busy.
    comboDirUsbPort->OnDropDown = [this] { return DropDownPorts(); };
    // activated fires only on a user choice, so the setCurrentIndex calls in FillPortList and
    // ChoosePort do not loop back here.
    connect(comboDirUsbPort, &QComboBox::activated, this, &TFQVVeskMarqDetFrm::ChoosePort);
    Layout->addWidget(comboDirUsbPort);
    auto* Buttons = new QHBoxLayout;
    stOpen = ToolButton(Page, "stOpen", "Load Marq File", [this] { Guarded([this] { OpenClick(); }); });
    stMarq = ToolButton(Page, "stMarq", "Cut Marq Job", [this] { Guarded([this] { CutMarqJobClick(); }); });
    // Stays disabled until LoadAndShowMarqFile loads a file.
    stMarq->setEnabled(false);
    plat::ActsOncePerBurst({ stMarq });
    Buttons->addWidget(stOpen);
    Buttons->addWidget(stMarq);
    Buttons->addStretch();
    Layout->addLayout(Buttons);
    labelFN = Label(Page, "labelFN");
    labelJobName = Label(Page, "labelJobName", "No Job Loaded...");
    labelJobSize = Label(Page, "labelJobSize");
    for (QWidget* W : std::initializer_list<QWidget*> { labelFN, labelJobName, labelJobSize })
        Layout->addWidget(W);
    // The corner click toggles the detect, settings and log tabs together, using the Detect tab's
    // visibility as their shared state.
    pb = new TMarqFilePreview([this] { SetServiceTabsVisible(!ServiceTabsVisible()); }, Page);
    pb->setObjectName("pb");
    Layout->addWidget(pb, 1);
    return Page;
}

QWidget* TFQVVeskMarqDetFrm::BuildDetectTab()
{
    const TDetectSettings& S = FController->Settings;
    auto* Page = new QWidget;
    Page->setObjectName("tsDetectMarks");
    auto* Form = new QFormLayout(Page);
    rxPW = FloatEdit(Page, "rxPW", { 0, 100000 }, S.PageWidth);
    rxPH = FloatEdit(Page, "rxPH", { 0, 100000 }, S.PageHeight);
    rxK200 = FloatEdit(Page, "rxK200", { 0, 100000 }, S.ExtraMarkSpacing);
    rxExtenderHeight = FloatEdit(Page, "rxExtenderHeight", { 0, 100000 }, S.ExtenderHeight);
    // The mark counts get no initial value here; ShowSettings fills them after a file loads.
    rxYMarkCount = IntEdit(Page, "rxYMarkCount", 0, 99);
    rxXMarkCount = IntEdit(Page, "rxXMarkCount", 0, 99);
    Form->addRow("Page Width", rxPW);
    Form->addRow("Page Height", rxPH);
    Form->addRow("Extra Mark Spacing", rxK200);
    Form->addRow("Extender Height", rxExtenderHeight);
    Form->addRow("Y Marks", rxYMarkCount);
    Form->addRow("X Marks", rxXMarkCount);
    cUseExtraMarks = CheckBox(Page, "cUseExtraMarks", "Use Extra Marks", S.UseExtraMarks);
    cIsSmallMarks = CheckBox(Page, "cIsSmallMarks", "Small Marks", S.SmallMarks);
    cLive = CheckBox(Page, "cLive", "Live", S.Live);
    cKeepOpen = CheckBox(Page, "cKeepOpen", "Keep Open", S.KeepOpen);
    for (QWidget* W : std::initializer_list<QWidget*> { cUseExtraMarks, cIsSmallMarks, cLive, cKeepOpen })
        Form->addRow(W);
    auto* DetectNow = Button(Page, "dDetectNew", "Detect Now", [this] { Guarded([this] { DetectNowClick(); }); });
    plat::ActsOncePerBurst({ DetectNow });
    Form->addRow(DetectNow);
    return Page;
}

QWidget* TFQVVeskMarqDetFrm::BuildSettingsTab()
{
    const TDetectSettings& S = FController->Settings;
    const TCutterCommandLayer& L = FController->Layer;
    auto* Page = new QWidget;
    Page->setObjectName("tsMarqSettings");
    auto* Form = new QFormLayout(Page);
    rxSErr = FloatEdit(Page, "rxSErr", { -100, 100 }, S.SensorError);
    rxEntryPad = FloatEdit(Page, "rxEntryPad", { -100, 100 }, S.EntryPad);
    rxExitPad = FloatEdit(Page, "rxExitPad", { -100, 100 }, S.ExitPad);
    rxMinLineDist = FloatEdit(Page, "rxMinLineDist", { -100, 100 }, S.MinLineDistance);
    rxMaxLineDist = FloatEdit(Page, "rxMaxLineDist", { -100, 100 }, S.MaxLineDistance);
    Form->addRow("Sensor Error", rxSErr);
    Form->addRow("Entry Gap", rxEntryPad);
    Form->addRow("Exit Gap", rxExitPad);
    Form->addRow("Minimum Line Size", rxMinLineDist);
    Form->addRow("Maximum Line Size", rxMaxLineDist);
    cCutSpeed = CheckBox(Page, "cCutSpeed", "Cut Speed", L.CutSpeedOn);
    // The cut speed field accepts values from 1 to 900 and starts from the layer's value;
    // ReadSettings writes it back.
    spineditCutspeed = IntEdit(Page, "spineditCutspeed", 1, 900, L.CutSpeed);
    Form->addRow(cCutSpeed, spineditCutspeed);
    cResetOnSendFal = CheckBox(Page, "cResetOnSendFal", "Reset On Send Fail", L.ResetOnSendFail);
    Form->addRow(cResetOnSendFal);
    // Unlike the other buttons, Inspect is not wrapped in Guarded.
    Form->addRow(Button(Page, "Button1", "Inspect", [this] { InspectClick(); }));
    return Page;
}

QWidget* TFQVVeskMarqDetFrm::BuildLogTab()
{
    auto* Page = new QWidget;
    Page->setObjectName("tsSystemLog");
    auto* Layout = new QVBoxLayout(Page);
    memoCom = LogMemo(Page, "memoCom");
    memoLog = LogMemo(Page, "memoLog");
    memoScanPts = LogMemo(Page, "memoScanPts");
    for (QWidget* W : std::initializer_list<QWidget*> { memoCom, memoLog, memoScanPts })
        Layout->addWidget(W);
    cLogPltData = CheckBox(Page, "cLogPltData", "Log Plot Data", false);
    Layout->addWidget(cLogPltData);
    auto* Buttons = new QHBoxLayout;
    auto AddButton = [Page, Buttons](const char* Name, const char* Text, std::function<void()> Click) {
        Buttons->addWidget(Button(Page, Name, Text, std::move(Click)));
    };
    TCutterCommandLayer& L = FController->Layer;
    // L is captured by reference; the layer lives in FController, which this window owns. Clearing
    // a log empties its lines, and BindMemo then clears the memo.
    AddButton("Button6", "Clear", [&L] { L.memoCom.Clear(); });
    AddButton("Button7", "Copy to CB", [this] { QGuiApplication::clipboard()->setText(memoCom->toPlainText()); });
    AddButton("Button9", "Clear", [&L] { L.memoLog.Clear(); });
    AddButton("Button8", "Copy to CB", [this] { QGuiApplication::clipboard()->setText(memoLog->toPlainText()); });
    // The button that lists the spin edits exists only when the release setting ListsFloatEdits is
    // on.
    if (DravikRelease().ListsFloatEdits)
        AddButton("SpeedButton1", "Spin Edits", [this] { ListFloatEditsClick(); });
    Buttons->addStretch();
    Layout->addLayout(Buttons);
    return Page;
}

QWidget* TFQVVeskMarqDetFrm::BuildSys1Tab()
{
    auto* Page = new QWidget;
    Page->setObjectName("tsSys1");
    auto* Layout = new QVBoxLayout(Page);
    auto* CalOffset = ToolButton(Page, "stCalOffset", "Calibrate Offset", [this] {
        // Its question would hold a run or a tool that has the cutter.
        if (RefuseWithNoticeWhenCutterBusy())
            return;
        TransMessageDlgW("Perform Blade Offset Auto Calibrate?\r\rPlease insert the pen, and position the cutter\rover "
                         "a spare, blank part of the media.\r\rClick Yes to Continue",
            TMsgDlgType::mtConfirmation, mbYes | mbNo);
    });
    Layout->addWidget(CalOffset);
    Layout->addStretch();
    return Page;
}

void TFQVVeskMarqDetFrm::ConnectMemos()
{
    BindMemo(FController->Layer.memoCom, memoCom);
    BindMemo(FController->Layer.memoLog, memoLog);
    BindMemo(FController->Layer.memoScanPts, memoScanPts);
}

void TFQVVeskMarqDetFrm::SetServiceTabsVisible(bool Visible)
{
    // Only these three tabs are toggled; the Marq File tab always shows, and Sys1 follows service
    // mode alone.
    for (int Tab : { DetectTab, SettingsTab, LogTab })
        FPages->setTabVisible(Tab, Visible);
}

bool TFQVVeskMarqDetFrm::ServiceTabsVisible() const
{
    return FPages->isTabVisible(DetectTab);
}

void TFQVVeskMarqDetFrm::FillPortList()
{
    // The controller refreshes its port list first. The combo is then rebuilt from it, and the
    // selection is taken from the controller.
    FController->FillPortList();
    comboDirUsbPort->clear();
    for (const std::string& Port : FController->Ports.UsbPorts)
        comboDirUsbPort->addItem(QString::fromStdString(Port));
    comboDirUsbPort->setCurrentIndex(FController->PortIndex());
}

bool TFQVVeskMarqDetFrm::DropDownPorts()
{
    if (RefuseWithNoticeWhenCutterBusy())
        return false;
    FillPortList();
    return true;
}

void TFQVVeskMarqDetFrm::ChoosePort(int Index)
{
    if (RefuseWithNoticeWhenCutterBusy()) {
        // The combo already shows the refused choice, so it is set back to the port the controller
        // still holds.
        comboDirUsbPort->setCurrentIndex(FController->PortIndex());
        return;
    }
    FController->SelectPort(Index);
}

void TFQVVeskMarqDetFrm::ReadSettings()
{
    // Every edit and check box is copied into the controller's settings and layer. Mark counts are
    // stored as floats. DetectNowClick calls this before each detection, so detection uses what
    // the edits show.
    TDetectSettings& S = FController->Settings;
    S.PageWidth = static_cast<float>(rxPW->value());
    S.PageHeight = static_cast<float>(rxPH->value());
    S.ExtraMarkSpacing = static_cast<float>(rxK200->value());
    S.ExtenderHeight = static_cast<float>(rxExtenderHeight->value());
    S.YMarkCount = static_cast<float>(rxYMarkCount->value());
    S.XMarkCount = static_cast<float>(rxXMarkCount->value());
    S.UseExtraMarks = cUseExtraMarks->isChecked();
    S.SmallMarks = cIsSmallMarks->isChecked();
    S.Live = cLive->isChecked();
    S.KeepOpen = cKeepOpen->isChecked();
    S.SensorError = static_cast<float>(rxSErr->value());
    S.EntryPad = static_cast<float>(rxEntryPad->value());
    S.ExitPad = static_cast<float>(rxExitPad->value());
    S.MinLineDistance = static_cast<float>(rxMinLineDist->value());
    S.MaxLineDistance = static_cast<float>(rxMaxLineDist->value());
    TCutterCommandLayer& L = FController->Layer;
    L.CutSpeedOn = cCutSpeed->isChecked();
    L.CutSpeed = spineditCutspeed->value();
    L.ResetOnSendFail = cResetOnSendFal->isChecked();
    L.LogPltData = cLogPltData->isChecked();
}

// Only the detect-tab values and Use Extra Marks are written back after a load; the other edits
// and check boxes keep what the user set.
void TFQVVeskMarqDetFrm::ShowSettings()
{
    const TDetectSettings& S = FController->Settings;
    rxPW->setValue(S.PageWidth);
    rxPH->setValue(S.PageHeight);
    rxK200->setValue(S.ExtraMarkSpacing);
    rxExtenderHeight->setValue(S.ExtenderHeight);
    rxYMarkCount->setValue(static_cast<int>(S.YMarkCount));
    rxXMarkCount->setValue(static_cast<int>(S.XMarkCount));
    cUseExtraMarks->setChecked(S.UseExtraMarks);
}

void TFQVVeskMarqDetFrm::ShowJobLabels()
{
    labelFN->setText(QString::fromStdString(FController->FileNameLabel));
    labelJobName->setText(QString::fromStdString(FController->JobNameLabel));
    labelJobSize->setText(QString::fromStdString(FController->JobSizeLabel));
    // pb is always created as a TMarqFilePreview in BuildMarqFileTab, which is what this cast
    // relies on.
    static_cast<TMarqFilePreview*>(pb)->JobLoaded(FController->Detector);
}

bool TFQVVeskMarqDetFrm::RefuseWithNoticeWhenCutterBusy()
{
    // With no job window there is no cutter user, so nothing is refused.
    return FJobWindow && FJobWindow->Runner().RefuseWithNoticeWhenCutterBusy();
}

bool TFQVVeskMarqDetFrm::DetectNowClick()
{
    // Opening the port would throw away the reply a running job waits for.
    if (RefuseWithNoticeWhenCutterBusy())
        return false;
    ReadSettings();
    // A failed detection closes this window, which ends the program unless the cutter is busy.
    if (!FController->DetectNow()) {
        TransMessageDlgW("Unable to Open Port", TMsgDlgType::mtError, mbOK);
        close();
        return false;
    }
    if (!FJobWindow)
        return true;
    FJobWindow->SetDetector(&FController->Detector);
    // With Keep Open or service mode, the job window is shown without modality and this window
    // stays usable.
    if (FController->Settings.KeepOpen || FServiceMode) {
        FJobWindow->show();
        FJobWindow->raise();
        return true;
    }
    // A job window already on screen is only brought forward, so it is not connected or made modal
    // a second time.
    if (FJobWindow->isVisible()) {
        FJobWindow->raise();
        FJobWindow->activateWindow();
        return true;
    }
    // The job window stands for the program: when it closes, the program ends.
    connect(FJobWindow, &QDialog::finished, this, &QWidget::close, Qt::UniqueConnection);
    FJobWindow->setWindowModality(Qt::ApplicationModal);
    FJobWindow->show();
    return true;
}

bool TFQVVeskMarqDetFrm::LoadMarqFileClick(const std::string& Path)
{
    // The detector holds the job being cut.
    if (RefuseWithNoticeWhenCutterBusy())
        return false;
    if (!LoadAndShowMarqFile(Path)) {
        TransMessageDlgW("Unable to load the Marq File\r" + Path, TMsgDlgType::mtError, mbOK);
        return false;
    }
    return true;
}

bool TFQVVeskMarqDetFrm::LoadAndShowMarqFile(const std::string& Path)
{
    const bool Loaded = FController->LoadMarqFile(Path);
    // Loaded or not, the detector the windows share holds another job now: the job
    // window lets go of the one it loaded.
    if (FJobWindow)
        FJobWindow->Runner().ForgetReplacedJob();
    if (Loaded)
        ShowSettings();
    // The labels and preview are refreshed even after a failed load, so they show whatever job the
    // controller now holds.
    ShowJobLabels();
    stMarq->setEnabled(Loaded);
    return Loaded;
}

void TFQVVeskMarqDetFrm::OpenClick()
{
    // Refused before the file dialog, which would hold the run while it is open.
    if (RefuseWithNoticeWhenCutterBusy())
        return;
    const QString Path =
        QFileDialog::getOpenFileName(this, "Select Marq File", QString(), "Marq File (*.MarqData);;All Files (*)");
    // Nothing happens when the dialog is cancelled or the chosen file no longer exists.
    if (Path.isEmpty() || !plat::FileExists(Path.toStdString()))
        return;
    // Keep Open is checked so that a later detection, which reads it through ReadSettings, shows
    // the job window without modality.
    cKeepOpen->setChecked(true);
    LoadMarqFileClick(Path.toStdString());
}

void TFQVVeskMarqDetFrm::CutMarqJobClick()
{
    // With Keep Open checked, DetectNowClick takes the non-modal branch and leaves this window
    // usable.
    cKeepOpen->setChecked(true);
    DetectNowClick();
}

void TFQVVeskMarqDetFrm::HandOver(bool HasArgument, const std::string& Received)
{
    // The window comes forward on every hand-over, even when no file comes with it.
    show();
    raise();
    activateWindow();
    if (!HasArgument)
        return;
    // An empty result from HandOverText means there is no file to load.
    const std::string Path = TDetectController::HandOverText(Received);
    if (Path.empty())
        return;
    // The job being cut and the port stay untouched: the file waits for the cutter
    // (the latest one, when several come).
    if (FJobWindow && FJobWindow->CutterBusy()) {
        // A later hand-over overwrites an earlier waiting one, so only the latest file is loaded.
        FWaitingHandOver = Path;
        FJobWindow->ShowWaitingJob(Path);
        return;
    }
    LoadHandedOverFile(Path);
}

void TFQVVeskMarqDetFrm::LoadHandedOverFile(const std::string& Path)
{
    // A handed-over file that loads goes straight to detection; nothing is detected when the load
    // fails.
    if (LoadAndShowMarqFile(Path))
        DetectNowClick();
}

void TFQVVeskMarqDetFrm::CutterBusyChanged(bool Busy)
{
    // Heard after the run or the tool has wound up, which leaves the user time to have
    // taken the cutter again: then the file waits for that one to end.
    if (Busy || FWaitingHandOver.empty() || (FJobWindow && FJobWindow->CutterBusy()))
        return;
    // The string is cleared after the move so FWaitingHandOver is known to be empty, even if the
    // load below leads to a new wait.
    const std::string Path = std::move(FWaitingHandOver);
    FWaitingHandOver.clear();
    // Passing an empty path removes the waiting-file notice from the job window.
    if (FJobWindow)
        FJobWindow->ShowWaitingJob("");
    LoadHandedOverFile(Path);
}

void TFQVVeskMarqDetFrm::FollowDetectorJob()
{
    // The labels are refreshed and Cut disabled only when ForgetFileLeftByDetector returns true.
    if (!FController->ForgetFileLeftByDetector())
        return;
    ShowJobLabels();
    stMarq->setEnabled(false);
}

void TFQVVeskMarqDetFrm::SetJobWindow(TQVMarqMainFrm* JobWindow)
{
    if (FJobWindow)
        disconnect(FJobWindow, nullptr, this, nullptr);
    FJobWindow = JobWindow;
    if (!FJobWindow)
        return;
    // Queued: the run has wound up before the waiting file is loaded.
    connect(FJobWindow, &TQVMarqMainFrm::CutterBusyChanged, this, &TFQVVeskMarqDetFrm::CutterBusyChanged,
        Qt::QueuedConnection);
    connect(FJobWindow, &TQVMarqMainFrm::DetectorJobChanged, this, &TFQVVeskMarqDetFrm::FollowDetectorJob);
    // A job window shown without waiting beside a detection window out of sight is
    // all the user has of the program.
    connect(FJobWindow, &QDialog::finished, this, [this] {
        if (!isVisible())
            close();
    });
}

void TFQVVeskMarqDetFrm::InspectClick()
{
    TCutterCommandLayer& L = FController->Layer;
    // The settings lines are logged twice: first as they are, then after a blank line while a
    // TNeutralFloatScope is in scope. SensorSettingLines is called again, so the second set is
    // built under that scope.
    for (const std::string& Line : FController->SensorSettingLines())
        L.LogCom(Line);
    L.LogCom("");
    TNeutralFloatScope Neutral;
    for (const std::string& Line : FController->SensorSettingLines())
        L.LogCom(Line);
}

void TFQVVeskMarqDetFrm::ListFloatEditsClick()
{
    // Writing each value back shows it in the user's separators.
    for (QDoubleSpinBox* Edit : findChildren<QDoubleSpinBox*>()) {
        const double Value = Edit->value();
        Edit->setValue(Value);
        // Each line holds the edit's object name, a tab, and its value as written by
        // plat::FloatToStr.
        FController->Layer.LogCom(Edit->objectName().toStdString() + "\t" + plat::FloatToStr(Value));
    }
}

void TFQVVeskMarqDetFrm::closeEvent(QCloseEvent* Event)
{
    // Closing ends the program: not while a job is being cut or a tool has the cutter.
    if (FJobWindow && FJobWindow->CutterBusy()) {
        // The ignored event keeps both windows open while a job or tool holds the cutter.
        Event->ignore();
        return;
    }
    if (FJobWindow && FJobWindow->isVisible())
        FJobWindow->close();
    QWidget::closeEvent(Event);
    // Closed is emitted only after the close is accepted, never when it is refused above.
    emit Closed();
}
