#include "MarqJobViewDlg.h"

#include "AdjustOffsetDlg.h"
#include "AutoBladeOffsetDlg.h"
#include "CalibrateMediaDlg.h"
#include "CalibrationUtils.h"
#include "ChartPanelClass.h"
#include "FormWidgets.h"
#include "IniFile.h"
#include "JobPreviewClass.h"
#include "JobSettingsClass.h"
#include "Paths.h"
#include "SettingsStore.h"
#include "TransManClass.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

TQVMarqMainFrm::TQVMarqMainFrm(QWidget* Parent, std::unique_ptr<plat::TSettingsStore> Store, IDravikClock& Clock)
    : QDialog(Parent)
    , Store_(Store ? std::move(Store) : std::make_unique<plat::TSettingsStore>(DravikSettingsKey))
    , Runner_(std::make_unique<TMarqJobRunner>(static_cast<IJobRunUI&>(*this), Clock))
{
    setObjectName("QVMarqMainFrm");
    setWindowTitle("Tessora V1.04");
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    LoadJobSettings(*Store_, Runner_->Options);
    BuildControls();
    ShowOptions();
    TransMan().TranslateForm(this);
    setWindowTitle(QString::fromStdString(WizText("Caption", windowTitle().toStdString())));
    UpdateButtons();
    setFixedSize(ClientWidth, ClientHeight);
}

TQVMarqMainFrm::~TQVMarqMainFrm()
{
    SaveJobSettings(*Store_, Runner_->Options);
}

std::string TQVMarqMainFrm::WizText(const std::string& Key, const std::string& Default) const
{
    const auto Ini = OpenWizTextFile();
    return ReadWizText(Ini.get(), objectName().toStdString(), Key, Default);
}

void TQVMarqMainFrm::BuildControls()
{
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(4, 4, 4, 4);
    Layout->setSpacing(4);
    Pages_ = new QTabWidget(this);
    Pages_->setObjectName("PageControl1");
    Pages_->addTab(BuildPreviewTab(), "Preview");
    Pages_->addTab(BuildSettingsTab(), "Settings");
    Pages_->addTab(BuildLogTab(), "Log Files");
    // The log tab is a service tool.
    Pages_->setTabVisible(2, false);
    Pages_->setCornerWidget(BuildPanel1(), Qt::TopRightCorner);
    Layout->addWidget(Pages_, 1);
    Layout->addWidget(BuildOptions());
}

// The product label and an empty paint box, beside the tabs.
QWidget* TQVMarqMainFrm::BuildPanel1()
{
    auto* Panel = new QFrame(this);
    Panel->setObjectName("Panel1");
    auto* Layout = new QHBoxLayout(Panel);
    Layout->setContentsMargins(4, 0, 4, 0);
    QLabel* Product = Label(Panel, "lbProduct", "Vesk QVMARQ Controller");
    QFont Bold = Product->font();
    Bold.setBold(true);
    Product->setFont(Bold);
    auto* Box = new QWidget(Panel);
    Box->setObjectName("PaintBox2");
    Box->setFixedSize(16, 16);
    Layout->addWidget(Product);
    Layout->addWidget(Box);
    return Panel;
}

QWidget* TQVMarqMainFrm::BuildPreviewTab()
{
    auto* Page = new QWidget;
    Page->setObjectName("tsPreview");
    auto* Layout = new QVBoxLayout(Page);
    Layout->setContentsMargins(2, 2, 2, 2);
    Layout->setSpacing(2);
    pb = new TJobPreview(*Runner_, Page);
    pb->setObjectName("pb");
    pb->setMinimumSize(865, 450);
    Layout->addWidget(pb, 1);
    TabSet1 = new QTabBar(Page);
    TabSet1->setObjectName("TabSet1");
    for (const char* Text : { "Show Print Only", "Show Cut Only", "Show Both" })
        TabSet1->addTab(Text);
    connect(TabSet1, &QTabBar::currentChanged, this, [this](int Index) {
        pb->Show = static_cast<TJobPreview::TShow>(Index);
        pb->Refresh();
    });
    Layout->addWidget(TabSet1);
    lbstatus = Label(Page, "lbstatus", "Idle.");
    lbWaiting = Label(Page, "lbWaiting");
    lbWaiting->setStyleSheet("color: rgb(0, 64, 128)");
    lbWaiting->setVisible(false);
    auto* Status = new QHBoxLayout;
    Status->addWidget(lbstatus, 1);
    Status->addWidget(lbWaiting);
    Layout->addLayout(Status);
    ProgressBar1 = new QProgressBar(Page);
    ProgressBar1->setObjectName("ProgressBar1");
    Layout->addWidget(ProgressBar1);
    return Page;
}

QWidget* TQVMarqMainFrm::BuildSettingsTab()
{
    auto* Page = new QWidget;
    Page->setObjectName("tsSettings");
    auto* Layout = new QVBoxLayout(Page);
    auto* Group = new QGroupBox("Settings", Page);
    Group->setObjectName("gbSettings");
    auto* Form = new QFormLayout(Group);
    rxSV = IntEdit(Group, "rxSV", 1, 30, 1);
    Form->addRow("Media Laser Sensitivity (SV)", rxSV);
    rxXos = FloatEdit(Group, "rxXos", { -100, 100, 0.1, 3 });
    Form->addRow("Laser X-Offset (Back+, Front-)", rxXos);
    rxYos = FloatEdit(Group, "rxYos", { -100, 100, 0.1, 3 });
    Form->addRow("Laser Y-Offset  (Left+,Right-)", rxYos);
    cDoBC = CheckBox(Group, "cDoBC", "Blade Compensation (mm)", true);
    rxBC = FloatEdit(Group, "rxBC", { 0, 2, 0.01, 2 });
    Form->addRow(cDoBC, rxBC);
    cDoOC = CheckBox(Group, "cDoOC", "Overcut Contours (mm)", true);
    rxOC = FloatEdit(Group, "rxOC", { 0, 5, 0.5, 2 });
    Form->addRow(cDoOC, rxOC);
    auto* Tools = new QHBoxLayout;
    Tools->addWidget(
        Button(Group, "dCalMedia", "Calibrate Media", [this] { Guarded([this] { CalibrateMediaClick(); }); }));
    Tools->addWidget(Button(
        Group, "dCalibrateOffset", "Calibrate Offset", [this] { Guarded([this] { CalibrateOffsetClick(); }); }));
    Form->addRow(Tools);
    Layout->addWidget(Group);
    Layout->addStretch();
    return Page;
}

QWidget* TQVMarqMainFrm::BuildLogTab()
{
    auto* Page = new QWidget;
    Page->setObjectName("tsLogFiles");
    auto* Layout = new QVBoxLayout(Page);
    Memo1 = ReadOnlyMemo(Page, "Memo1");
    Chart1 = new TChartPanel(Page);
    Chart1->setObjectName("Chart1");
    Chart1->AddSeries(Qt::red);
    Chart1->AddSeries(Qt::green);
    cAbort = CheckBox(Page, "cAbort", "Abort Cutting", false);
    cdebug = CheckBox(Page, "cdebug", "Debug", false);
    cProcessing = CheckBox(Page, "cProcessing", "Processing", false);
    cProcessing->setEnabled(false);
    connect(cAbort, &QCheckBox::toggled, this, [this](bool On) { Runner_->Options.AbortCutting = On; });
    connect(cdebug, &QCheckBox::toggled, this, [this](bool On) { Runner_->Options.Debug = On; });
    Layout->addWidget(Memo1, 1);
    Layout->addWidget(Chart1);
    for (QWidget* W : std::initializer_list<QWidget*> { cAbort, cdebug, cProcessing })
        Layout->addWidget(W);
    return Page;
}

QWidget* TQVMarqMainFrm::BuildOptions()
{
    auto* Group = new QGroupBox("Options", this);
    Group->setObjectName("gbOptions");
    auto* Layout = new QHBoxLayout(Group);
    Layout->setContentsMargins(6, 2, 6, 4);
    auto* Checks = new QGridLayout;
    Checks->setVerticalSpacing(2);
    cUseBarcodes = CheckBox(Group, "cUseBarcodes", "Auto Detect Each Job (Barcode)", true);
    cBatchMode = CheckBox(Group, "cBatchMode", "Batch Mode (Multiple Jobs)", true);
    cManualAligncheck = CheckBox(Group, "cManualAligncheck", "Perform Manual Alignment Check", false);
    cFastScanMode = CheckBox(Group, "cFastScanMode", "Fast Scan Mode", false);
    Checks->addWidget(cUseBarcodes, 0, 0);
    Checks->addWidget(cBatchMode, 1, 0);
    Checks->addWidget(cManualAligncheck, 0, 1);
    Checks->addWidget(cFastScanMode, 1, 1);
    Layout->addLayout(Checks);
    auto* Gap = new QFormLayout;
    rxJobGap = FloatEdit(Group, "rxJobGap", { 0, 200, 5, 1 }, 60);
    Gap->addRow("Maximum Job separation (mm)", rxJobGap);
    Layout->addLayout(Gap);
    Layout->addStretch();
    dLoadJob = Button(Group, "dLoadJob", "Select Job", [this] { Guarded([this] { LoadJobClick(); }); });
    dStart = Button(Group, "dStart", "Start", [this] { Guarded([this] { StartClick(); }); });
    dStop = Button(Group, "dStop", "Abort", [this] { Guarded([this] { StopClick(); }); });
    dStop->setVisible(false);
    for (QWidget* W : std::initializer_list<QWidget*> { dLoadJob, dStart, dStop })
        Layout->addWidget(W);

    connect(cUseBarcodes, &QCheckBox::toggled, this, [this](bool On) {
        Runner_->Options.UseBarcodes = On;
        UpdateButtons();
    });
    connect(cManualAligncheck, &QCheckBox::toggled, this, [this](bool On) { Runner_->Options.ManualAlignCheck = On; });
    // The run reads these after each job, so a change during a batch run counts for the next slab.
    connect(cBatchMode, &QCheckBox::toggled, this, [this](bool On) { Runner_->Options.BatchMode = On; });
    connect(rxJobGap, &QDoubleSpinBox::valueChanged, this, [this](double Gap) { Runner_->Options.JobGap = Gap; });
    connect(cFastScanMode, &QCheckBox::clicked, this, [this](bool On) {
        if (TMarqDetector* D = Runner_->Detector())
            D->FastScan = On;
    });
    return Group;
}

void TQVMarqMainFrm::Guarded(const std::function<void()>& Handler)
{
    try {
        Handler();
    } catch (const std::exception& Error) {
        TransMessageDlgW(Error.what(), TMsgDlgType::mtError, mbOK);
    }
}

void TQVMarqMainFrm::SetDetector(TMarqDetector* Detector)
{
    Runner_->SetDetector(Detector);
    if (Detector)
        Detector->FastScan = cFastScanMode->isChecked();
    JobChanged();
    UpdateButtons();
}

void TQVMarqMainFrm::ReadControls()
{
    TJobRunOptions& O = Runner_->Options;
    O.UseBarcodes = cUseBarcodes->isChecked();
    O.BatchMode = cBatchMode->isChecked();
    O.ManualAlignCheck = cManualAligncheck->isChecked();
    O.SV = rxSV->value();
    O.XOffset = rxXos->value();
    O.YOffset = rxYos->value();
    O.DoBC = cDoBC->isChecked();
    O.BC = rxBC->value();
    O.DoOC = cDoOC->isChecked();
    O.OC = rxOC->value();
    O.JobGap = rxJobGap->value();
    O.AbortCutting = cAbort->isChecked();
    O.Debug = cdebug->isChecked();
}

void TQVMarqMainFrm::ShowOptions()
{
    const TJobRunOptions& O = Runner_->Options;
    const QSignalBlocker Block(cAbort);
    cManualAligncheck->setChecked(O.ManualAlignCheck);
    rxSV->setValue(O.SV);
    rxXos->setValue(O.XOffset);
    rxYos->setValue(O.YOffset);
    cDoBC->setChecked(O.DoBC);
    rxBC->setValue(O.BC);
    cDoOC->setChecked(O.DoOC);
    rxOC->setValue(O.OC);
    cAbort->setChecked(O.AbortCutting);
}

void TQVMarqMainFrm::UpdateButtons()
{
    dLoadJob->setVisible(!cUseBarcodes->isChecked());
    dStart->setEnabled(Runner_->Detector() && Runner_->CanStart());
}

void TQVMarqMainFrm::StartClick()
{
    ReadControls();
    Memo1->clear();
    try {
        Runner_->Start();
    } catch (...) {
        ShowOptions();
        throw;
    }
    ShowOptions();
    Memo1->setPlainText(QString());
    for (const std::string& Line : Runner_->JobLog().Lines())
        Memo1->appendPlainText(QString::fromStdString(Line));
}

void TQVMarqMainFrm::StopClick()
{
    Runner_->Stop();
    ShowOptions();
}

void TQVMarqMainFrm::LoadJobClick()
{
    Runner_->SelectJob(true);
    UpdateButtons();
}

void TQVMarqMainFrm::RunCalibration(const TCalibration& Calibrate)
{
    TMarqDetector* D = Runner_->Detector();
    if (!D)
        return;
    ReadControls();
    Runner_->ApplyCutSettings();
    const auto WizTexts = OpenWizTextFile();
    // The dialog talks to the cutter: a hand-over waits until it is closed.
    CalibrationOpen_ = true;
    emit CutterBusyChanged(true);
    try {
        Calibrate(*D, WizTexts.get());
    } catch (...) {
        CalibrationOpen_ = false;
        emit CutterBusyChanged(false);
        throw;
    }
    CalibrationOpen_ = false;
    emit CutterBusyChanged(false);
    ShowOptions();
}

void TQVMarqMainFrm::ShowWaitingJob(const std::string& Path)
{
    lbWaiting->setVisible(!Path.empty());
    if (Path.empty())
        return;
    lbWaiting->setText(QString::fromStdString(TranslateMsgFmt(
        "(__Waiting: [FILE] is loaded when the cutter is free__)", { plat::ExtractFileName(Path) })));
}

void TQVMarqMainFrm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TQVMarqMainFrm::closeEvent(QCloseEvent* Event)
{
    // Closing would end the program with the run going on unseen.
    if (Runner_->Processing()) {
        Event->ignore();
        return;
    }
    QDialog::closeEvent(Event);
}

void TQVMarqMainFrm::CalibrateMediaClick()
{
    RunCalibration([this](TMarqDetector& D, const plat::TMemIniFile* WizTexts) {
        TCalibrateMediaFrm Dialog(D, WizTexts, this);
        Dialog.exec();
        Runner_->Options.SV = D.SV;
    });
}

void TQVMarqMainFrm::CalibrateOffsetClick()
{
    RunCalibration([this](TMarqDetector& D, const plat::TMemIniFile* WizTexts) {
        TAutoOffsetFrm Dialog(D, WizTexts, this);
        Dialog.exec();
        Runner_->Options.XOffset = D.LaserOffsetX;
        Runner_->Options.YOffset = D.LaserOffsetY;
    });
}

// What the run asks of the window

void TQVMarqMainFrm::SetStatus(const std::string& Text)
{
    lbstatus->setText(QString::fromStdString(Text));
}

void TQVMarqMainFrm::SetProgress(int Position, int Max)
{
    ProgressBar1->setRange(0, std::max(Max, 1));
    ProgressBar1->setValue(Position);
}

int TQVMarqMainFrm::MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons)
{
    return TransMessageDlgW(Text, Type, Buttons);
}

bool TQVMarqMainFrm::InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value)
{
    return TransInputQuery(Caption, Prompt, Value);
}

void TQVMarqMainFrm::ProcessingChanged(bool Processing)
{
    dStart->setVisible(!Processing);
    dStop->setVisible(Processing);
    TabSet1->setVisible(!Processing);
    cProcessing->setChecked(Processing);
    ShowOptions();
    if (!CalibrationOpen_)
        emit CutterBusyChanged(Processing);
}

void TQVMarqMainFrm::JobChanged()
{
    pb->JobChanged();
    UpdateButtons();
}

void TQVMarqMainFrm::Redraw()
{
    pb->Refresh();
}

void TQVMarqMainFrm::DrawMarkDot(uint32_t Colour, float X, float Y)
{
    pb->DrawMarkDot(Colour, X, Y);
}

void TQVMarqMainFrm::ShowChart(const std::vector<float>& Series1, const std::vector<float>& Series2)
{
    Chart1->SetValues(0, Series1);
    Chart1->SetValues(1, Series2);
}

void TQVMarqMainFrm::ProcessMessages()
{
    QApplication::processEvents();
    // The Abort question may have changed the switches.
    ShowOptions();
}

void TQVMarqMainFrm::DrawCutContour(const TSimpleContour& Contour)
{
    pb->DrawCutContour(Contour);
}

int TQVMarqMainFrm::AdjustOffset(TMarqDetector& Detector)
{
    const int Outcome = TAdjustOffsetFrm::Execute(Detector, this);
    return Outcome;
}
