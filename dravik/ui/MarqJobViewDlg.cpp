/*
 * The job window of the controller: a fixed-size dialog that builds a preview tab, a settings tab,
 * a hidden log tab and an options row, ties each edit to the job runner's options, and serves as
 * the interface through which the run reports status, progress, drawing and questions. It owns the
 * settings store, the runner and the job tools, and borrows the detector through SetDetector.
 * Commands that need the cutter first ask the runner whether the cutter is busy. Calibrations, the
 * blade test and the service tools then hold the cutter through UseCutter and report the outcome
 * through SayHowTheToolEnded. Options are read from the store when the window is built and written
 * back when it is destroyed.
 */
#include "MarqJobViewDlg.h"

#include "AdjustOffsetDlg.h"
#include "AutoBladeOffsetDlg.h"
#include "CalibrateMediaDlg.h"
#include "CalibrationUtils.h"
#include "ChartPanelClass.h"
#include "DoubleClickGuard.h"
#include "DravikRelease.h"
#include "FormWidgets.h"
#include "GlobalUnits.h"
#include "IniFile.h"
#include "JobPreviewClass.h"
#include "JobSettingsClass.h"
#include "Paths.h"
#include "SettingsStore.h"
#include "StaticBtn.h"
#include "TransManClass.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>

namespace {

// The designed hint texts: they are the labels' first text, and HintText passes them as the
// fallback when the wizard text file is read by the hint label's name.
constexpr const char* MediaCalHint = "Calculate best Laser Sensitivity value for different media types";
constexpr const char* OffsetCalHint = "Automatically measure the offset distance between the blade and the laser. This "
                                      "is necessary to ensure that the cutting contours are in the correct position.";
constexpr const char* BladeCompHint = "Perform a small test to determine the best Blade Compensation value. If this "
                                      "setting is not set correctly, corners will not be as sharp as they should be.";
// Asked as it stands: the blade test's question is not translated.
constexpr const char* BladeTestQuestion = "Ready to cut blade compensation test?\r\rPlease have the blade loaded, and "
                                          "position over a 20x20mm area of spare vinyl";
// The corner of the preview where a right click with Ctrl shows the service tools.
constexpr int ServiceCorner = 20;

} // namespace

// A null store means the window makes its own under DravikSettingsKey; the runner reports through
// this window as its IJobRunUI, and the tools act through that runner.
TQVMarqMainFrm::TQVMarqMainFrm(
    QWidget* Parent, std::unique_ptr<plat::TSettingsStore> Store, IDravikClock& Clock, std::string DataFolder)
    : QDialog(Parent)
    , FStore(Store ? std::move(Store) : std::make_unique<plat::TSettingsStore>(DravikSettingsKey))
    , FRunner(std::make_unique<TMarqJobRunner>(static_cast<IJobRunUI&>(*this), Clock))
    , FTools(std::make_unique<TJobTools>(*FRunner, Clock))
    , FDataFolder(std::move(DataFolder))
{
    setObjectName("QVMarqMainFrm");
    setWindowTitle(
        QString::fromUtf8(DravikRelease().JobWindowCaption.data(), qsizetype(DravikRelease().JobWindowCaption.size())));
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The stored options are loaded before the controls exist, so ShowOptions below can put the
    // stored values into the freshly built edits.
    LoadJobSettings(*FStore, FRunner->Options);
    UseWholeMillimetres(WorkSpace());
    BuildControls();
    // With an empty data folder no cutter pictures are loaded: the preview gets none, and
    // FPictures, which the offset dialogs receive, keeps its default value.
    if (!FDataFolder.empty()) {
        FPictures = { LoadCmfPicture(FDataFolder + BottomPictureFileName),
            LoadCmfPicture(FDataFolder + TopPictureFileName) };
        pb->SetCutterPictures(FPictures.Bottom, FPictures.Top);
    }
    ShowOptions();
    // The form is translated first; the caption is then looked up as "Caption" in this object's
    // wizard section, with the translated caption as its fallback.
    TransMan().TranslateForm(this);
    setWindowTitle(QString::fromStdString(WizText("Caption", windowTitle().toStdString())));
    // The hints' room is that of the texts they show.
    for (const TToolHint& T : FToolHints)
        T.Hint->setText(QString::fromStdString(HintText(T)));
    UpdateButtons();
    // The window cannot be resized; the options row is laid out to fit this width.
    setFixedSize(ClientWidth, ClientHeight);
}

TQVMarqMainFrm::~TQVMarqMainFrm()
{
    // An empty text means the options were saved; any other text is the failure, shown as an
    // error.
    const std::string Failure = SaveJobSettings(*FStore, FRunner->Options);
    if (!Failure.empty())
        TransMessageDlgW(Failure, TMsgDlgType::mtError, mbOK);
}

std::string TQVMarqMainFrm::WizText(const std::string& Key, const std::string& Default) const
{
    // The wizard text file is opened again on every call, so each hint shown by the pointer
    // rereads it; the section is this window's object name.
    const auto Ini = OpenWizTextFile(FDataFolder);
    return ReadWizText(Ini.get(), objectName().toStdString(), Key, Default);
}

void TQVMarqMainFrm::BuildControls()
{
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(4, 4, 4, 4);
    Layout->setSpacing(4);
    FPages = new QTabWidget(this);
    FPages->setObjectName("PageControl1");
    // The order of the tabs fixes their indices: the log tab is index 2, the index that
    // ToggleServiceTools and Button3Click show and hide.
    FPages->addTab(BuildPreviewTab(), "Preview");
    FPages->addTab(BuildSettingsTab(), "Settings");
    FPages->addTab(BuildLogTab(), "Log Files");
    // The log tab is a service tool.
    FPages->setTabVisible(2, false);
    FPages->setCornerWidget(BuildPanel1(), Qt::TopRightCorner);
    Layout->addWidget(FPages, 1);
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
    // The event filter on the preview catches the Ctrl+right-click in its corner that toggles the
    // service tools.
    pb = new TMarqJobPreview(*FRunner, Page);
    pb->setObjectName("pb");
    pb->setMinimumSize(865, 450);
    pb->installEventFilter(this);
    Layout->addWidget(pb, 1);
    TabSet1 = new QTabBar(Page);
    TabSet1->setObjectName("TabSet1");
    for (const char* Text : { "Show Print Only", "Show Cut Only", "Show Both" })
        TabSet1->addTab(Text);
    connect(TabSet1, &QTabBar::currentChanged, this, [this](int Index) {
        // The tab's index is cast directly to TMarqJobPreview::TShow, which assumes the three tabs
        // are in that enum's order.
        pb->Show = static_cast<TMarqJobPreview::TShow>(Index);
        pb->Refresh();
    });
    Layout->addWidget(TabSet1);
    lbstatus = Label(Page, "lbstatus", "Idle.");
    lbWaiting = Label(Page, "lbWaiting");
    lbWaiting->setStyleSheet("color: rgb(0, 64, 128)");
    // Hidden until ShowWaitingJob receives a non-empty path.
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
    auto* Group = new TStaticGroupBox("Settings", Page);
    Group->setObjectName("gbSettings");
    gbSettings = Group;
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
    // Connected after the edits exist and before ShowOptions fills them in; from then on, each
    // value a program or a user sets in an edit reaches the options.
    FollowSettings();
    Form->addRow(BuildCalibrationTools(Group));
    // Run after the calibration tools are added, because findChildren only finds widgets that
    // already exist; a widget added to the group later would not report pointer moves.
    FollowPointerOverSettings();
    Layout->addWidget(Group);
    gbDebug = BuildDebugTools(Page);
    // Hidden until ToggleServiceTools shows it, together with the log tab.
    gbDebug->setVisible(false);
    Layout->addWidget(gbDebug);
    Layout->addStretch();
    return Page;
}

// The options take each setting as the user edits it: a run reads them at every pass,
// and the window stores them when it goes.
void TQVMarqMainFrm::FollowSettings()
{
    TJobRunOptions& O = FRunner->Options;
    // O refers into the runner, which this window owns, and each connection has this window as its
    // context, so no lambda outlives the options it writes.
    connect(rxSV, &QSpinBox::valueChanged, this, [&O](int Value) { O.SV = Value; });
    connect(rxXos, &QDoubleSpinBox::valueChanged, this, [&O](double Value) { O.XOffset = Value; });
    connect(rxYos, &QDoubleSpinBox::valueChanged, this, [&O](double Value) { O.YOffset = Value; });
    connect(cDoBC, &QCheckBox::toggled, this, [&O](bool On) { O.DoBC = On; });
    connect(rxBC, &QDoubleSpinBox::valueChanged, this, [&O](double Value) { O.BC = Value; });
    connect(cDoOC, &QCheckBox::toggled, this, [&O](bool On) { O.DoOC = On; });
    connect(rxOC, &QDoubleSpinBox::valueChanged, this, [&O](double Value) { O.OC = Value; });
}

// The calibration buttons, each with its hint label beside it and the info icon that
// points at the hint shown. A hidden hint keeps its room, so that showing it moves no
// button.
QWidget* TQVMarqMainFrm::BuildCalibrationTools(QWidget* Group)
{
    auto* Tools = new QWidget(Group);
    auto* Grid = new QGridLayout(Tools);
    // Kept so that ShowHint can move the info icon into the row of the hint it points at.
    FToolsGrid = Grid;
    Grid->setContentsMargins(0, 4, 0, 0);
    // Column 0 holds the buttons, column 1 is the icon's room, and column 2 stretches so that the
    // word-wrapped hints take the rest of the width.
    Grid->setColumnMinimumWidth(1, 24);
    Grid->setColumnStretch(2, 1);
    dCalMedia =
        ToolButton(Tools, "dCalMedia", "Calibrate Media", [this] { Guarded([this] { CalibrateMediaClick(); }); });
    dCalibrateOffset = ToolButton(
        Tools, "dCalibrateOffset", "Calibrate Offset", [this] { Guarded([this] { CalibrateOffsetClick(); }); });
    dBladeTest = ToolButton(Tools, "dBladeTest", "Blade Test", [this] { Guarded([this] { dBladeTestClick(); }); });
    plat::ActsOncePerBurst({ dCalMedia, dCalibrateOffset, dBladeTest });
    lbMediaCalInfo = Label(Tools, "lbMediaCalInfo", MediaCalHint);
    lbOffsetCalInfo = Label(Tools, "lbOffsetCalInfo", OffsetCalHint);
    lbBladeCompInfo = Label(Tools, "lbBladeCompInfo", BladeCompHint);
    // Each entry's row places its button and hint in the grid and later receives the icon; its
    // designed text is the fallback for the hint's wizard text.
    FToolHints = { TToolHint { dCalMedia, lbMediaCalInfo, MediaCalHint, 0 },
        TToolHint { dCalibrateOffset, lbOffsetCalInfo, OffsetCalHint, 1 },
        TToolHint { dBladeTest, lbBladeCompInfo, BladeCompHint, 2 } };
    for (const TToolHint& T : FToolHints) {
        T.Hint->setWordWrap(true);
        T.Hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QSizePolicy Policy = T.Hint->sizePolicy();
        Policy.setRetainSizeWhenHidden(true);
        T.Hint->setSizePolicy(Policy);
        T.Hint->setVisible(false);
        Grid->addWidget(T.Tool, T.Row, 0, Qt::AlignTop);
        Grid->addWidget(T.Hint, T.Row, 2);
    }
    imInfo = Label(Tools, "imInfo");
    const QPixmap Icon = style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16);
    imInfo->setPixmap(Icon);
    imInfo->setFixedSize(Icon.deviceIndependentSize().toSize());
    imInfo->setVisible(false);
    // The icon starts in row 0, hidden; ShowHint moves it before showing it.
    Grid->addWidget(imInfo, 0, 1, Qt::AlignTop | Qt::AlignRight);
    return Tools;
}

// Labels, edits and the tools' own container would take the pointer's moves and keep
// them from the group: every widget of the group reports them.
void TQVMarqMainFrm::FollowPointerOverSettings()
{
    // findChildren searches recursively, so labels, edits and the calibration buttons nested in
    // the tools' container are all included; the group itself is added because it is not its own
    // child.
    QList<QWidget*> Widgets = gbSettings->findChildren<QWidget*>();
    Widgets.append(gbSettings);
    for (QWidget* W : Widgets) {
        W->setMouseTracking(true);
        W->installEventFilter(this);
    }
}

// The service tools: feed tests, the centre mark and a free command.
QGroupBox* TQVMarqMainFrm::BuildDebugTools(QWidget* Page)
{
    auto* Group = new TStaticGroupBox("Debug", Page);
    Group->setObjectName("gbDebug");
    auto* Grid = new QGridLayout(Group);
    rxFeedTest = FloatEdit(Group, "rxFeedTest", { 0, 3000, 10, 1 }, 100);
    rxFeedCount = IntEdit(Group, "rxFeedCount", 1, 50, 5);
    Grid->addWidget(rxFeedTest, 0, 0);
    Grid->addWidget(rxFeedCount, 0, 1);
    auto* FeedTest = ToolButton(Group, "Button2", "Feed Test", [this] { Guarded([this] { Button2Click(); }); });
    auto* RunTest = ToolButton(Group, "Button4", "Run Test", [this] { Guarded([this] { Button4Click(); }); });
    auto* CenterMark = ToolButton(Group, "Button3", "Center Mark", [this] { Guarded([this] { Button3Click(); }); });
    auto* Send = ToolButton(Group, "Button5", "<- Send", [this] { Guarded([this] { Button5Click(); }); });
    plat::ActsOncePerBurst({ FeedTest, RunTest, CenterMark, Send });
    Grid->addWidget(FeedTest, 0, 2);
    Grid->addWidget(RunTest, 0, 3);
    Grid->addWidget(CenterMark, 0, 4);
    ComboBox1 = new QComboBox(Group);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setEditable(true);
    // A line edit keeps 32767 characters and drops the rest of a paste, which would cut
    // a long text of commands in the middle of one: the box holds all it is given.
    ComboBox1->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    ComboBox1->addItems({ "!PG;", "PU4000,0;PU0,0;" });
    Grid->addWidget(ComboBox1, 1, 0, 1, 4);
    Grid->addWidget(Send, 1, 4);
    return Group;
}

std::string TQVMarqMainFrm::HintText(const TToolHint& Tool) const
{
    // The hint's text is the wizard text under the hint label's object name, with the designed
    // text as fallback, passed through WizLabelText.
    return WizLabelText(WizText(Tool.Hint->objectName().toStdString(), Tool.Designed));
}

void TQVMarqMainFrm::ShowHint(const TToolHint& Tool)
{
    if (!lbMediaCalInfo->isHidden())
        return;
    // The icon takes the hint's row, beside it, before it shows.
    FToolsGrid->removeWidget(imInfo);
    FToolsGrid->addWidget(imInfo, Tool.Row, 1, Qt::AlignTop | Qt::AlignRight);
    // activate lays the grid out now, so the icon is already in its new row when it becomes
    // visible.
    FToolsGrid->activate();
    imInfo->setVisible(true);
    Tool.Hint->setText(QString::fromStdString(HintText(Tool)));
    Tool.Hint->setVisible(true);
}

void TQVMarqMainFrm::HideHints()
{
    // The icon and all three hints are hidden; because the hints keep their size when hidden, the
    // buttons stay where they are.
    for (QLabel* L : { imInfo, lbMediaCalInfo, lbOffsetCalInfo, lbBladeCompInfo })
        L->setVisible(false);
}

bool TQVMarqMainFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Only mouse moves from the settings group or its descendants are followed; the widget-type
    // check comes before the cast to QWidget. The event always goes on to QDialog, so nothing is
    // consumed here.
    if (Event->type() == QEvent::MouseMove && Watched->isWidgetType()
        && (Watched == gbSettings || gbSettings->isAncestorOf(static_cast<QWidget*>(Watched))))
        PointerOverSettings(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
    if (Watched == pb && Event->type() == QEvent::MouseButtonPress) {
        const auto* Press = static_cast<QMouseEvent*>(Event);
        const QPointF At = Press->position();
        // The point is in the preview's own coordinates: a Ctrl+right-click at (5, 12) toggles the
        // service tools, and one at (25, 5) does not.
        if (Press->button() == Qt::RightButton && (Press->modifiers() & Qt::ControlModifier) && At.x() < ServiceCorner
            && At.y() < ServiceCorner)
            ToggleServiceTools();
    }
    return QDialog::eventFilter(Watched, Event);
}

// The point decides, not the widget told: a move one widget leaves unused goes on to
// its parent.
void TQVMarqMainFrm::PointerOverSettings(QPoint Global)
{
    // The global point is mapped into each visible button in turn; the first button that contains
    // it shows its hint. A point over a label or an edit matches no button and hides every hint.
    for (const TToolHint& T : FToolHints)
        if (T.Tool->isVisible() && T.Tool->rect().contains(T.Tool->mapFromGlobal(Global))) {
            ShowHint(T);
            return;
        }
    HideHints();
}

void TQVMarqMainFrm::ToggleServiceTools()
{
    // isHidden reads the group's own flag; isVisible would also be false whenever the Settings tab
    // is not the current page, and the toggle could then only ever show the group.
    const bool Show = gbDebug->isHidden();
    gbDebug->setVisible(Show);
    FPages->setTabVisible(2, Show);
}

QWidget* TQVMarqMainFrm::BuildLogTab()
{
    auto* Page = new QWidget;
    Page->setObjectName("tsLogFiles");
    auto* Layout = new QVBoxLayout(Page);
    Memo1 = ReadOnlyMemo(Page, "Memo1");
    Chart1 = new TChartPanel(Page);
    Chart1->setObjectName("Chart1");
    // Series 0 is drawn red and series 1 green; ShowChart fills them in that order.
    Chart1->AddSeries(Qt::red);
    Chart1->AddSeries(Qt::green);
    cAbort = CheckBox(Page, "cAbort", "Abort Cutting", false);
    cdebug = CheckBox(Page, "cdebug", "Debug", false);
    cProcessing = CheckBox(Page, "cProcessing", "Processing", false);
    // For display only: ProcessingChanged ticks it while a run is processing.
    cProcessing->setEnabled(false);
    // ShowOptions blocks this box's signals while it reflects the runner's abort flag, so only a
    // user's tick reaches SetAbortCutting.
    connect(cAbort, &QCheckBox::toggled, this, [this](bool On) { FRunner->SetAbortCutting(On); });
    connect(cdebug, &QCheckBox::toggled, this, [this](bool On) { FRunner->Options.Debug = On; });
    Layout->addWidget(Memo1, 1);
    Layout->addWidget(Chart1);
    for (QWidget* W : std::initializer_list<QWidget*> { cAbort, cdebug, cProcessing })
        Layout->addWidget(W);
    auto* ViewLog = ToolButton(Page, "Button1", "View Log", [this] { Guarded([this] { Button1Click(); }); });
    plat::ActsOncePerBurst({ ViewLog });
    Layout->addWidget(ViewLog);
    return Page;
}

QWidget* TQVMarqMainFrm::BuildOptions()
{
    auto* Group = new TStaticGroupBox("Options", this);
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
    // The gap's caption above its edit, and the commands one above the other, leave the
    // check boxes their whole captions in the window's fixed width; "Select Job" keeps
    // its room while the barcodes find the jobs, so that ticking that moves nothing.
    auto* Gap = new QVBoxLayout;
    Gap->setSpacing(2);
    rxJobGap = FloatEdit(Group, "rxJobGap", { 0, 200, 5, 1 }, 60);
    auto* GapLabel = new QLabel("Maximum Job separation (mm)", Group);
    GapLabel->setBuddy(rxJobGap);
    Gap->addWidget(GapLabel);
    Gap->addWidget(rxJobGap, 0, Qt::AlignLeft);
    Layout->addLayout(Gap);
    Layout->addStretch();
    dLoadJob = ToolButton(Group, "dLoadJob", "Select Job", [this] { Guarded([this] { LoadJobClick(); }); });
    dStart = ToolButton(Group, "dStart", "Start", [this] { Guarded([this] { StartClick(); }); });
    dStop = ToolButton(Group, "dStop", "Abort", [this] { Guarded([this] { StopClick(); }); });
    dStop->setVisible(false);
    // Of the option commands, only Start gets the burst guard.
    plat::ActsOncePerBurst({ dStart });
    QSizePolicy Kept = dLoadJob->sizePolicy();
    Kept.setRetainSizeWhenHidden(true);
    dLoadJob->setSizePolicy(Kept);
    auto* Commands = new QVBoxLayout;
    Commands->setSpacing(2);
    for (QWidget* W : std::initializer_list<QWidget*> { dLoadJob, dStart, dStop })
        Commands->addWidget(W);
    Layout->addLayout(Commands);

    connect(cUseBarcodes, &QCheckBox::toggled, this, [this](bool On) {
        FRunner->Options.UseBarcodes = On;
        // Ticking barcodes hides "Select Job"; its retained size keeps the other commands where
        // they are.
        UpdateButtons();
    });
    connect(cManualAligncheck, &QCheckBox::toggled, this, [this](bool On) { FRunner->Options.ManualAlignCheck = On; });
    // The run reads these after each job, so a change during a batch run counts for the next slab.
    connect(cBatchMode, &QCheckBox::toggled, this, [this](bool On) { FRunner->Options.BatchMode = On; });
    connect(rxJobGap, &QDoubleSpinBox::valueChanged, this, [this](double Gap) { FRunner->Options.JobGap = Gap; });
    // clicked fires only on a user's click, not on setChecked; with no detector the box only
    // records the choice, and SetDetector passes it on later.
    connect(cFastScanMode, &QCheckBox::clicked, this, [this](bool On) {
        if (TMarqDetector* D = FRunner->Detector())
            D->FastScan = On;
    });
    return Group;
}

void TQVMarqMainFrm::Guarded(const std::function<void()>& Handler)
{
    // Only std::exception is caught and shown as an error; any other exception passes through.
    try {
        Handler();
    } catch (const std::exception& Error) {
        TransMessageDlgW(Error.what(), TMsgDlgType::mtError, mbOK);
    }
}

void TQVMarqMainFrm::SetDetector(TMarqDetector* Detector)
{
    // A null detector is allowed: the runner loses its detector and UpdateButtons then disables
    // Start.
    FRunner->SetDetector(Detector);
    // A newly set detector takes the fast-scan choice from the box, which the box's clicked
    // handler only sends to a detector that is already set.
    if (Detector)
        Detector->FastScan = cFastScanMode->isChecked();
    JobChanged();
    UpdateButtons();
}

namespace {

// An edit is written only when the options hold another value, so that a number being
// typed into it is left alone; the options then hold the value as the edit rounds it.
template <class TEdit, class TValue> void ShowValue(TEdit* Edit, TValue& Value)
{
    // Example: rxBC shows two decimals, so options holding 0.304 are written as 0.30 and then read
    // back, leaving the options at 0.3; if the options already equal the edit's value, the edit is
    // left alone.
    if (Edit->value() != Value)
        Edit->setValue(Value);
    Value = Edit->value();
}

} // namespace

void TQVMarqMainFrm::ShowOptions()
{
    TJobRunOptions& O = FRunner->Options;
    // Only cAbort is blocked; the other edits still signal, and FollowSettings writes back the
    // same values they were given.
    const QSignalBlocker Block(cAbort);
    cManualAligncheck->setChecked(O.ManualAlignCheck);
    ShowValue(rxSV, O.SV);
    ShowValue(rxXos, O.XOffset);
    ShowValue(rxYos, O.YOffset);
    cDoBC->setChecked(O.DoBC);
    ShowValue(rxBC, O.BC);
    cDoOC->setChecked(O.DoOC);
    ShowValue(rxOC, O.OC);
    cAbort->setChecked(FRunner->AbortCutting());
}

void TQVMarqMainFrm::UpdateButtons()
{
    dLoadJob->setVisible(!cUseBarcodes->isChecked());
    // Start is enabled only when there is a detector and the runner reports that it can start.
    dStart->setEnabled(FRunner->Detector() && FRunner->CanStart());
}

void TQVMarqMainFrm::StartClick()
{
    // The runner shows the notice itself and answers true while something holds the cutter.
    if (FRunner->RefuseWithNoticeWhenCutterBusy())
        return;
    Memo1->clear();
    // The options are shown again whether Start returns or throws; an exception then goes on to
    // Guarded, which shows it.
    try {
        FRunner->Start();
    } catch (...) {
        ShowOptions();
        throw;
    }
    ShowOptions();
    // Emptied again so that the memo ends with only the job log's lines.
    Memo1->setPlainText(QString());
    for (const std::string& Line : FRunner->JobLog().Lines())
        Memo1->appendPlainText(QString::fromStdString(Line));
}

void TQVMarqMainFrm::StopClick()
{
    FRunner->Stop();
    ShowOptions();
}

void TQVMarqMainFrm::LoadJobClick()
{
    FRunner->SelectJob(true);
    UpdateButtons();
}

void TQVMarqMainFrm::RunCalibration(const TCalibration& Calibrate)
{
    // Calibrations are refused while the cutter is busy, and do nothing without a detector.
    if (FRunner->RefuseWithNoticeWhenCutterBusy())
        return;
    TMarqDetector* D = FRunner->Detector();
    if (!D)
        return;
    // The cut settings go to the detector before the wizard runs; the wizard texts are opened once
    // and passed to the dialog.
    FRunner->ApplyCutSettings();
    const auto WizTexts = OpenWizTextFile(FDataFolder);
    UseCutter([&] { Calibrate(*D, WizTexts.get()); });
    // Shows the values the calibration copied into the options, such as SV or the laser offsets.
    ShowOptions();
    // The wizard has said what could not be sent; what its writes left on the cutter is
    // said here.
    SayHowTheToolEnded(true);
}

void TQVMarqMainFrm::UseCutter(const std::function<void()>& Tool)
{
    // The runner is marked before the signal, so that anyone reacting to CutterBusyChanged already
    // sees the tool holding the cutter.
    FRunner->SetToolHasCutter(true);
    emit CutterBusyChanged(true);
    // Given up however the tool ends.
    const auto Release = qScopeGuard([this] {
        FRunner->SetToolHasCutter(false);
        emit CutterBusyChanged(false);
    });
    Tool();
}

bool TQVMarqMainFrm::SentWithCutter(const std::function<bool()>& Tool)
{
    bool Sent = true;
    // Sent starts true and becomes the tool's answer; if the tool throws, the scope guard in
    // UseCutter still gives the cutter back and the exception goes on to the caller.
    UseCutter([&] { Sent = Tool(); });
    return Sent;
}

void TQVMarqMainFrm::ShowWaitingJob(const std::string& Path)
{
    // An empty path hides the label and leaves its old text.
    lbWaiting->setVisible(!Path.empty());
    if (Path.empty())
        return;
    lbWaiting->setText(QString::fromStdString(
        TranslateMsgFmt("(__Waiting: [FILE] is loaded when the cutter is free__)", { plat::ExtractFileName(Path) })));
}

void TQVMarqMainFrm::keyPressEvent(QKeyEvent* Event)
{
    // A bare Escape is swallowed because QDialog would reject and hide the window; Escape with a
    // modifier goes on to QDialog.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TQVMarqMainFrm::closeEvent(QCloseEvent* Event)
{
    // Closing would end the program with the run, or the tool that has the cutter,
    // going on unseen.
    if (CutterBusy()) {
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
        // The detector's SV is copied into the options however the dialog ended, because the
        // result of exec is not checked.
        FRunner->Options.SV = D.SV;
    });
}

void TQVMarqMainFrm::CalibrateOffsetClick()
{
    RunCalibration([this](TMarqDetector& D, const plat::TMemIniFile* WizTexts) {
        TAutoOffsetFrm Dialog(D, WizTexts, FPictures, this);
        Dialog.exec();
        // The measured offsets are copied in the same way, whatever the dialog's outcome.
        FRunner->Options.XOffset = D.LaserOffsetX;
        FRunner->Options.YOffset = D.LaserOffsetY;
    });
}

void TQVMarqMainFrm::dBladeTestClick()
{
    if (FRunner->RefuseWithNoticeWhenCutterBusy())
        return;
    // Any answer other than Yes ends the test before the cutter is taken.
    if (UserDialogs().MessageDlg(BladeTestQuestion, TMsgDlgType::mtConfirmation, mbYes | mbNo) != idYes)
        return;
    // The blade compensation edit's value is passed to the blade test as a float.
    SayHowTheToolEnded(SentWithCutter([this] { return FTools->BladeTest(static_cast<float>(rxBC->value())); }));
}

void TQVMarqMainFrm::ShowJobLog()
{
    Memo1->clear();
    for (const std::string& Line : FRunner->JobLog().Lines())
        Memo1->appendPlainText(QString::fromStdString(Line));
}

void TQVMarqMainFrm::SayHowTheToolEnded(bool AllSent)
{
    // Example: everything sent and no blade warning gives empty text, so nothing is shown; a
    // failed send gives the translated notice, to which WithBladeWarning may add its warning.
    const std::string Unsent = AllSent ? std::string() : TranslateMsg("(__Unable to communicate with cutter__)");
    const std::string Text = FRunner->WithBladeWarning(Unsent);
    if (Text.empty())
        return;
    // The job log shows the warning too.
    if (Text != Unsent)
        ShowJobLog();
    MessageDlg(Text, TMsgDlgType::mtWarning, mbOK);
}

void TQVMarqMainFrm::Button1Click()
{
    Memo1->clear();
    const std::string Path = FRunner->LogFileName();
    // With no log name, or no file at that path, the memo stays empty and no viewer opens.
    if (Path.empty() || !plat::FileExists(Path))
        return;
    QFile Log(QString::fromStdString(Path));
    // The log is read as UTF-8; a file that cannot be opened is still handed to the desktop's
    // viewer.
    if (Log.open(QIODevice::ReadOnly))
        Memo1->setPlainText(QString::fromUtf8(Log.readAll()));
    // The desktop's own viewer for text files.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(Path)));
}

void TQVMarqMainFrm::RunServiceTest(const std::function<bool()>& Test)
{
    if (FRunner->RefuseWithNoticeWhenCutterBusy())
        return;
    const bool Sent = SentWithCutter(Test);
    // The job log is refreshed before the message, so that a warning the message mentions is
    // already in the memo.
    ShowJobLog();
    SayHowTheToolEnded(Sent);
}

void TQVMarqMainFrm::Button2Click()
{
    RunServiceTest([this] { return FTools->FeedTest(rxFeedTest->value(), rxFeedCount->value()); });
}

void TQVMarqMainFrm::Button3Click()
{
    RunServiceTest([this] {
        // The log tab is made visible from inside the test, while the cutter is held, whether or
        // not the service tools are showing.
        FPages->setTabVisible(2, true);
        return FTools->CenterMark();
    });
}

void TQVMarqMainFrm::Button4Click()
{
    RunServiceTest([this] { return FTools->RunTest(rxFeedTest->value(), rxFeedCount->value()); });
}

void TQVMarqMainFrm::Button5Click()
{
    if (FRunner->RefuseWithNoticeWhenCutterBusy())
        return;
    // A long text goes out behind the progress dialog, which handles events while it
    // waits: the cutter stays the send's until the whole text is out.
    SayHowTheToolEnded(SentWithCutter([this] { return FTools->Send(ComboBox1->currentText().toStdString()); }));
}

// What the run asks of the window

void TQVMarqMainFrm::SetStatus(const std::string& Text)
{
    lbstatus->setText(QString::fromStdString(Text));
}

void TQVMarqMainFrm::SetProgress(int Position, int Max)
{
    // A maximum of 0 becomes a range of 0 to 1, because a 0 to 0 range would put QProgressBar into
    // its busy animation.
    ProgressBar1->setRange(0, std::max(Max, 1));
    ProgressBar1->setValue(Position);
}

int TQVMarqMainFrm::MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons)
{
    return TransMessageDlgW(Text, Type, Buttons);
}

void TQVMarqMainFrm::ShowNotice(const std::string& Text)
{
    UserDialogs().ShowNotice(Text, TMsgDlgType::mtInformation);
}

bool TQVMarqMainFrm::InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value)
{
    return TransInputQuery(Caption, Prompt, Value);
}

void TQVMarqMainFrm::ProcessingChanged(bool Processing)
{
    // While a run is processing, Abort replaces Start and the preview tabs are hidden.
    dStart->setVisible(!Processing);
    dStop->setVisible(Processing);
    TabSet1->setVisible(!Processing);
    cProcessing->setChecked(Processing);
    ShowOptions();
    // While a tool holds the cutter, UseCutter has already announced it; the run's own changes
    // would otherwise report the cutter free while the tool still holds it.
    if (!FRunner->ToolHasCutter())
        emit CutterBusyChanged(Processing);
}

void TQVMarqMainFrm::JobChanged()
{
    pb->JobChanged();
    UpdateButtons();
    // The job change reaches the preview, the Start button and, through the signal, any listener
    // outside the window.
    emit DetectorJobChanged();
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
    // Lets user input, such as an Abort click or a change to a switch, through during a run.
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
    // The outcome is the dialog's result, passed back to the run unchanged.
    const int Outcome = TAdjustOffsetFrm::Execute(Detector, FPictures, this);
    return Outcome;
}
