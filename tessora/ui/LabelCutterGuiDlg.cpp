/*
 * The main window of the label job program, built on Qt: it lays out the pending-jobs page (job
 * tree, batch tree and job panel), the slab list, a hidden debug page, the settings page, and the
 * packing view with its rulers and command buttons, and it leaves every decision to the
 * TLabelCutJobController it owns. A command first copies the job tree's selection into the nodes'
 * Selected flags (RecordTreeSelection), then calls the controller, then rebuilds the trees and
 * labels from the controller's state. A selection change only sets a pending flag. A 50 ms idle
 * timer later syncs the other tree's selection, or runs a packing that is due, but only while no
 * packing or print runs. FSuppressChanges counts refreshes in progress, so the selection and value
 * signals they cause are not taken as user actions. The jobs folder loads after the first paint,
 * and DoneForm, from the close or the destructor, runs once.
 */
#include "LabelCutterGuiDlg.h"

#include "Affine2D_Utils.h"
#include "DebugPage.h"
#include "DebuggerDetect.h"
#include "DoubleClickGuard.h"
#include "GR32_Extra.h"
#include "GlobalImages.h"
#include "GlobalUnits.h"
#include "LabelCutterImages.h"
#include "LabelTreeView.h"
#include "MatrixClass.h"
#include "Paths.h"
#include "PrintOptionDlg.h"
#include "QVContourDlg.h"
#include "StaticBtn.h"
#include "SystemPaths.h"
#include "ToolIconUtils.h"
#include "TransDialogs.h"
#include "TransManClass.h"
#include "cmfRender.h"
#include "kxProgressForm.h"
#include "mmNumEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// A small box that hides itself on its first paint and then calls back: the jobs
// folder is loaded once the window is on the screen.
class TFirstPaintBox : public QWidget {
public:
    // OnFirstPaint is stored and runs at most once, from the event loop, after the box's first
    // paint.
    TFirstPaintBox(QWidget* Parent, std::function<void()> OnFirstPaint)
        : QWidget(Parent)
        , FOnFirstPaint(std::move(OnFirstPaint))
    {
        setFixedSize(57, 25);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Later paints, including any that arrive before the zero timer fires, must not schedule a
        // second load of the jobs folder.
        if (FPainted)
            return;
        FPainted = true;
        // The zero timer lets the current paint finish and the window appear before the long load
        // runs. Hiding the box first also marks, for CanRedrawOnResize, that the load has started.
        QTimer::singleShot(0, this, [this] {
            hide();
            FOnFirstPaint();
        });
    }

private:
    std::function<void()> FOnFirstPaint;
    bool FPainted = false;
};

// A box whose painting the window does.
class TPaintBox : public QWidget {
public:
    // The owner draws the preview through OnPaint, which gets a painter already opened on this box
    // for each paint event.
    TPaintBox(QWidget* Parent, std::function<void(QPainter&)> OnPaint)
        : QWidget(Parent)
        , FOnPaint(std::move(OnPaint))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        FOnPaint(painter);
    }

private:
    std::function<void(QPainter&)> FOnPaint;
};

// A packing setting's edit and its place on the form.
struct TParamEdit {
    // A member pointer into the window, so that this one table both creates the edits and later
    // reads and writes them, with no per-edit code.
    TmmNumEdit* TLabelCutJobGui::*Edit;
    // A member pointer into TLabelCutterParams: the setting this edit shows, in millimetres.
    float TLabelCutterParams::*Value;
    const char* Name;
    const char* Caption;
    // Minimum and Maximum become the edit's range; values typed outside it are the edit's
    // business, not the window's.
    double Minimum;
    double Maximum;
    // A step above 0 makes the edit a THackEdit with a spin button that moves by that many
    // millimetres; 0 makes a plain TmmNumEdit.
    double Step; // 0: no spin button
    // Advanced rows go into the gAdvanced group, which shows only while "Show Advanced" is
    // checked; the others go on the basic form.
    bool Advanced;
};

// The rows' order is the order of the form's rows within each group. The Block Height and Default
// Sheet Height edits take at least 100, and only the sheet height has no spin button.
constexpr TParamEdit ParamEdits[] = {
    { &TLabelCutJobGui::mmMW, &TLabelCutterParams::MW, "mmMW", "Media Width", 0, 500, 5, false },
    { &TLabelCutJobGui::mmBlockH, &TLabelCutterParams::BH, "mmBlockH", "Block Height", 100, 2000, 5, false },
    { &TLabelCutJobGui::mmSpacing, &TLabelCutterParams::SP, "mmSpacing", "Job Spacing", 0, 500, 0.5, false },
    { &TLabelCutJobGui::mmTopMarg, &TLabelCutterParams::TM, "mmTopMarg", "Top Margin", 0, 100, 1, false },
    { &TLabelCutJobGui::mmLeftBleed, &TLabelCutterParams::LB, "mmLeftBleed", "Left Padding", 0, 100, 1, true },
    { &TLabelCutJobGui::mmTopBleed, &TLabelCutterParams::TB, "mmTopBleed", "Top Padding", 0, 100, 1, true },
    { &TLabelCutJobGui::mmLeftMarg, &TLabelCutterParams::LM, "mmLeftMarg", "Left Margin", 0, 100, 1, true },
    { &TLabelCutJobGui::mmBottomMargin, &TLabelCutterParams::BM, "mmBottomMargin", "Bottom Margin", 0, 100, 1, true },
    { &TLabelCutJobGui::mmSheetHeight, &TLabelCutterParams::SH, "mmSheetHeight", "Default Sheet Height", 100, 2000, 0,
        true },
};

// Widgets are made with an object name so that the form, its translation pass and lookups by name
// all find them; Text is taken as UTF-8.
QPushButton* NamedButton(const char* Name, const char* Text, QWidget* Parent)
{
    auto* button = new QPushButton(QString::fromUtf8(Text), Parent);
    button->setObjectName(Name);
    return button;
}

QCheckBox* NamedCheckBox(const char* Name, const char* Text, QWidget* Parent)
{
    auto* box = new QCheckBox(QString::fromUtf8(Text), Parent);
    box->setObjectName(Name);
    return box;
}

QLabel* NamedLabel(const char* Name, QWidget* Parent)
{
    auto* label = new QLabel(Parent);
    label->setObjectName(Name);
    return label;
}

// The command buttons, in the order of their commands: name, caption, the long hint
// that follows the caption's short one, the picture in ImageList2 (none: the caption
// alone), what a click runs, and whether a double click presses it once: it starts
// another program, a print or a long piece of work. A button submits its row's index
// as its ToolID.
struct TToolButtonDef {
    // Name is the button's object name; Caption doubles as its short hint.
    const char* Name;
    const char* Caption;
    const char* FullHint;
    // An index into ImageList2 (the tp constants); -1 leaves the button with its caption alone.
    int Picture;
    // A plain function pointer: the captureless lambdas in the table convert to it, so the table
    // can be built once with no window at hand.
    void (*Run)(TLabelCutJobGui&);
    // Set for commands where a double click would otherwise run twice; plat::ActsOncePerBurst
    // folds the burst of clicks into one press.
    bool ActsOncePerBurst = false;
};

// Each value is the row of its button in ToolButtons and becomes that button's ToolID, so the enum
// and the table must list the commands in the same order.
enum TToolCommand {
    tcLoadJob,
    tcAdd,
    tcRemove,
    tcRemoveAll,
    tcDelete,
    tcView,
    tcUnpack,
    tcRepack,
    tcSubmit,
    tcBuildPrint,
    tcCutJobs,
    tcZoomIn,
    tcZoomOut,
    tcZoomAll,
};

// Zoom commands go straight to the packing view. Repack goes through the window's RunPacking, so
// its errors reach a message box and the view zooms to the new packing afterwards.
const TToolButtonDef ToolButtons[] = {
    { "stLoadJob", "Load Job", "Import a page of a PDF file as a new label job.", -1,
        [](TLabelCutJobGui& W) { W.LoadArtworkClick(); } },
    { "stAdd", "Add Logo", "Put the selected jobs on the batch.", -1,
        [](TLabelCutJobGui& W) { W.AddSelectedToBatch(); } },
    { "stRemove", "Remove", "Take the selected jobs off the batch.", -1,
        [](TLabelCutJobGui& W) { W.RemoveSelectedFromBatch(); } },
    { "stRemoveAll", "Remove All", "Take every job off the batch.", -1,
        [](TLabelCutJobGui& W) { W.RemoveAllFromBatch(); } },
    { "stDelete", "Delete", "Move the selected jobs to the Deleted folder, or delete the selected slab.", -1,
        [](TLabelCutJobGui& W) { W.DeleteClick(); } },
    { "stViewPrn", "View", "Show the slab's print file in the file manager.", -1,
        [](TLabelCutJobGui& W) { W.stViewPrnSubmitData(); }, true },
    { "StaticHotBtn1", "Unpack", "Put the slab's jobs on the batch again.", -1,
        [](TLabelCutJobGui& W) { W.UnpackSlabClick(); } },
    { "dRepack", "Repack", "Pack the batch again.", -1,
        [](TLabelCutJobGui& W) { W.RunPacking([&W] { W.Controller().RepackZones(); }); }, true },
    { "stSubmit", "Submit", "Turn the packing into a slab.", -1, [](TLabelCutJobGui& W) { W.SubmitClick(); }, true },
    { "dPrint", "Build Print", "Write the slab's print file and print or open it.", -1,
        [](TLabelCutJobGui& W) { W.BuildPrintClick(); }, true },
    { "dCutJobs", "Cut Jobs", "Start the cutter controller on the slab.", -1,
        [](TLabelCutJobGui& W) { W.CutJobsClick(); }, true },
    { "stZoomIn", "Zoom In", "Increase the current zoom level.", tpZoomIn,
        [](TLabelCutJobGui& W) { W.pb->ZoomInClick(); } },
    { "stZoomOut", "Zoom Out", "Decrease the current zoom level.", tpZoomOut,
        [](TLabelCutJobGui& W) { W.pb->ZoomOutClick(); } },
    { "stZoomAll", "Zoom to All", "Fit the whole packing into the view.", tpZoomAll,
        [](TLabelCutJobGui& W) { W.pb->ZoomAllClick(); } },
};
// The bound ToolSubmitData checks a submitted ToolID against before it indexes the table.
constexpr int ToolButtonCount = int(std::size(ToolButtons));

// How each tree's rows look: row height, where column 0 shows a job's preview, the
// job tree's batched rows leaving a 2-pixel gap below their background, and the slab
// tree's grid.
const TTreeLook JobTreeLook { 26, QRect(30, 1, 28, 24), 2, false };
// Fields in order: row height, the rectangle in column 0 where a job's preview is drawn, the gap
// below batched rows' background, and whether a grid is drawn. The batch tree has 32-pixel rows,
// its preview at x 13 to 43, and no gap.
const TTreeLook BatchTreeLook { 32, QRect(13, 1, 30, 28), 0, false };
// The slab tree draws no preview (an empty rectangle) but does draw its grid.
const TTreeLook SlabTreeLook { 32, QRect(), 0, true };

// Images: the rows' pictures.
QTreeView* NamedTree(const char* Name, TTreeLook Look, const plat::TImageList& Images, QWidget* Parent)
{
    // Look is a copy, so setting the image list here leaves the shared constants untouched for the
    // other trees.
    Look.Images = &Images;
    auto* tree = new TLabelTreeView(Look, Parent);
    tree->setObjectName(Name);
    // Several rows can be selected with Shift and Ctrl; the slab tree switches itself back to
    // single selection.
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return tree;
}

// A job tree's model, columns in their order and widths, and dragging by moves.
void SetUpJobColumns(QTreeView* Tree, QAbstractItemModel* Model, std::initializer_list<int> Widths)
{
    // Drops are moves; the models receive them and pass them on through their OnDropJobs and
    // OnDropBatch callbacks.
    Tree->setModel(Model);
    Tree->setDragDropMode(QAbstractItemView::DragDrop);
    Tree->setDefaultDropAction(Qt::MoveAction);
    Tree->setDropIndicatorShown(true);
    QHeaderView* header = Tree->header();
    header->setSectionsMovable(true);
    int column = 0;
    // Widths are given by logical column, in model order: the first width goes to column 0, the
    // second to column 1, and so on.
    for (int width : Widths)
        header->resizeSection(column++, width);
    // Positions are filled left to right, each taking the logical column JobColumnPositions names
    // for it. Earlier positions are already settled, so each move leaves them in place. For
    // example, with {0, 2, 1, …}, position 1 takes column 2 from wherever it stands.
    for (int position = 0; position < JobColumnCount; ++position)
        header->moveSection(header->visualIndex(JobColumnPositions[position]), position);
}

// A print run's progress dialog, the event pump and the window's enabled state.
class TWindowPrintUi : public ISlabPrintUi {
public:
    // The printer calls this interface, while it works on the GUI thread, to show progress, pump
    // events and lock the window.
    explicit TWindowPrintUi(QWidget* Window)
        : FWindow(Window)
    {
    }

    // Each start builds a new dialog, dropping any earlier one. The repaint makes it visible
    // before the blocking work begins, and the wait cursor is pushed once per start.
    void StartProgress(int Maximum) override
    {
        FProgress = std::make_unique<TProgressDlg>(FWindow);
        FProgress->Start(Maximum);
        FProgress->show();
        FProgress->repaint();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    void SetProgress(int Position) override
    {
        if (FProgress)
            FProgress->SetProgress(Position);
    }
    // The cursor is restored only when a dialog exists, so a stop without a start, or a second
    // stop, leaves the cursor stack as it is.
    void StopProgress() override
    {
        if (!FProgress)
            return;
        FProgress.reset();
        QApplication::restoreOverrideCursor();
    }
    // No dialog means nothing can have been cancelled.
    bool Cancelled() const override { return FProgress && FProgress->Cancelled(); }
    void ProcessEvents() override { QApplication::processEvents(); }
    // Blocks the GUI thread for the whole wait; no events are handled during it.
    void Sleep(int Milliseconds) override { QThread::msleep(unsigned(Milliseconds)); }
    void SetMainWindowEnabled(bool Enabled) override { FWindow->setEnabled(Enabled); }

private:
    QWidget* FWindow;
    std::unique_ptr<TProgressDlg> FProgress;
};

// The save dialogs of print files, SaveDialogTif and SaveDlgPDF; both carry the one
// title. Patterns list both cases of the extension, since names here are case-sensitive.
struct TPrintFileDialog {
    const char* Filter;
    const char* DefaultExt;
};
// The one title shared by both dialogs, PDF included.
constexpr const char* PrintFileDialogTitle = "Save Tiff File";
constexpr TPrintFileDialog SaveDialogTif { "Tiff File (*.tif *.TIF)", "TIF" };
constexpr TPrintFileDialog SaveDlgPDF { "PDF File (*.pdf *.PDF)", "PDF" };

// Asks for a print file's name, starting in Folder with Suggested; empty when
// cancelled. Folder becomes the chosen file's folder.
std::string AskPrintFileName(QWidget* Window, bool Tiff, const std::string& Suggested, QString& Folder)
{
    // Tiff picks the TIF dialog's filter and default suffix, otherwise the PDF ones.
    const TPrintFileDialog& kind = Tiff ? SaveDialogTif : SaveDlgPDF;
    QFileDialog dialog(Window, PrintFileDialogTitle, Folder, kind.Filter);
    dialog.setObjectName(Tiff ? "SaveDialogTif" : "SaveDlgPDF");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets the suffix added by the dialog.
    dialog.setDefaultSuffix(kind.DefaultExt);
    dialog.selectFile(QString::fromStdString(Suggested));
    // Cancel, or an accept with no file, gives an empty name, which the printer reads as "stop".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = dialog.selectedFiles().front();
    // The folder is remembered through the reference, so the next print dialog opens where this
    // one ended.
    Folder = QFileInfo(chosen).absolutePath();
    return chosen.toStdString();
}

// The default empty key sequence leaves the action without a shortcut.
QAction* AddAction(QMenu* Menu, const char* Name, const char* Text, QKeySequence Shortcut = {})
{
    QAction* action = Menu->addAction(QString::fromUtf8(Text));
    action->setObjectName(Name);
    action->setShortcut(Shortcut);
    return action;
}

} // namespace

// Exactly one of the two command pairs shows: Repack and Submit on the pending-jobs page, Build
// Print and Cut Jobs on the slab page. The view check boxes are usable only off the slab page.
TPageButtons PageButtonsFor(bool SlabPage)
{
    TPageButtons buttons;
    buttons.RepackAndSubmit = !SlabPage;
    buttons.PrintAndCut = SlabPage;
    buttons.ViewChecks = !SlabPage;
    return buttons;
}

// The Admin menu shows when a debugger is attached, or when AdminPathMarker occurs anywhere in the
// program's path.
bool AdminMenuVisible(const std::string& ProgramPath, bool DebuggerAttached)
{
    return DebuggerAttached || ProgramPath.find(AdminPathMarker) != std::string::npos;
}

// The order matters: the image lists must exist before the buttons and trees that draw from them,
// and the menus before the view side and ConnectJobPage connect their actions. The edits must
// exist before ConnectSettings and LoadSettings use them, and translation runs last, over the
// finished form.
TLabelCutJobGui::TLabelCutJobGui(const std::string& Folder, std::string SettingsRoot, QWidget* Parent)
    : QMainWindow(Parent)
    , FController(Folder, std::move(SettingsRoot))
{
    setObjectName("TLabelCutJobGui");
    UseWholeMillimetres(WorkSpace());
    setWindowTitle("Tessora");
    resize(1180, 760);
    InitImageLists();
    CreateMenus();

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    TntPageControl1 = new QTabWidget(splitter);
    TntPageControl1->setObjectName("TntPageControl1");
    TntPageControl1->addTab(CreateJobPage(), "Pending Jobs");
    TntPageControl1->addTab(CreateSlabPage(), "Batched Jobs");
    TntPageControl1->addTab(CreateDebugPage(), "Debug");
    TntPageControl1->addTab(CreateSettingsPage(), "Settings");
    // Tab 2 is the debug page, hidden until the Admin "ShowHide Debug" item toggles it.
    TntPageControl1->setTabVisible(2, false);
    splitter->addWidget(TntPageControl1);
    splitter->addWidget(CreateViewSide());
    // Only the view side grows when the window widens; the tab side keeps its share.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({ 560, 620 });
    setCentralWidget(splitter);
    lbJobsFolder = NamedLabel("lbJobsFolder", this);
    statusBar()->addPermanentWidget(lbJobsFolder);

    // Hiding the menu's action hides the whole Admin menu, items and shortcuts alike.
    mAdmin->menuAction()->setVisible(AdminMenuVisible(plat::ProgramFile(), plat::IsDebuggerPresent()));
    FPrintUi = std::make_unique<TWindowPrintUi>(this);
    FSlabPrinter = std::make_unique<TSlabPrinter>(*FPrintUi);
    // The printer asks its questions through these callbacks; the file-name answer also updates
    // FPrintFolder for the next time.
    FSlabPrinter->AskChoice = [this] { return TPrintOptionController::Ask(this); };
    FSlabPrinter->AskFileName = [this](bool Tiff, const std::string& Suggested) {
        return AskPrintFileName(this, Tiff, Suggested, FPrintFolder);
    };
    // A packing's search keeps the window painting; what the user does waits for its end.
    FController.ProcessEvents = [] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    // Each report arrives as one text and is shown in a single error box.
    FController.OnFileFailures = [](const std::string& Failures) {
        TransMessageDlgW(Failures, TMsgDlgType::mtError, mbOK);
    };
    FSlabPrinter->RefreshSlabPanel = [this] {
        RefreshSlabTree();
        UpdateSlabInfo();
    };
    InitNumberEdits();
    ConnectSettings();
    ConnectJobPage();
    // The idle handler polls every 50 ms rather than reacting to each signal, so bursts of
    // selection changes collapse into one sync.
    IdleTimer = new QTimer(this);
    IdleTimer->setInterval(50);
    connect(IdleTimer, &QTimer::timeout, this, &TLabelCutJobGui::OnIdle);
    IdleTimer->start();
    connect(TntPageControl1, &QTabWidget::currentChanged, this, &TLabelCutJobGui::TntPageControl1Change);
    // The buttons must match the first page before the window shows.
    UpdatePageButtons();
    RebuildToolIcons(this);
    // Must follow ConnectSettings and the edits' creation: LoadSettings reads the edits' defaults
    // into the controller before the stored values go over them.
    LoadSettings();
    TransMan().TranslateForm(this);
    // Read once at start-up, so the status bar shows the folder the controller was given.
    lbJobsFolder->setText(QString::fromStdString(FController.JobsFolderText()));
}

TLabelCutJobGui::~TLabelCutJobGui()
{
    // Does nothing when closeEvent already ran DoneForm, thanks to FDone.
    DoneForm();
    // The widgets outlive the controller (Qt deletes them with the base class): the
    // views and models that read it go first.
    delete centralWidget();
    delete FJobModel;
    delete FBatchModel;
    delete FSlabModel;
}

void TLabelCutJobGui::InitImageLists()
{
    // ImageList1 holds the trees' row pictures and ImageList2 the tool buttons' pictures that the
    // tp indices name.
    RecreateImageList32(&ImageList1);
    RecreateImageList32(&ImageList2);
    AddTreeImages(ImageList1);
    AddToolImages(ImageList2);
}

TStaticHotBtn* TLabelCutJobGui::CreateToolButton(int Command, QWidget* Parent)
{
    // Command must be a TToolCommand, which indexes ToolButtons directly.
    const TToolButtonDef& def = ToolButtons[Command];
    auto* button = new TStaticHotBtn(Parent);
    button->setObjectName(def.Name);
    // The ToolID is what the button's command carries back to ToolSubmitData, which runs the
    // matching table row.
    button->ToolID = Command;
    button->ToolText().SetCaption(def.Caption);
    // The caption doubles as the short hint; the full hint adds the table's longer text.
    button->ToolText().SetHint(def.Caption);
    button->ToolText().SetFullHint(def.FullHint);
    if (def.Picture >= 0)
        button->ToolIcon().SetPic(ImageList2.Image(def.Picture));
    // Called after caption, hint and picture are set, so the button is laid out with all of them.
    button->Loaded();
    // Every button goes through ToolSubmitData, so the command a button runs depends only on its
    // ToolID.
    button->OnSubmitData = [this](const TRef<IUserCmd>& Cmd, TCmdContext) { ToolSubmitData(*Cmd); };
    if (def.ActsOncePerBurst)
        plat::ActsOncePerBurst({ button });
    return button;
}

void TLabelCutJobGui::ToolSubmitData(const IUserCmd& Cmd)
{
    // An ID outside the table runs nothing.
    const int command = Cmd.GetToolID();
    if (command >= 0 && command < ToolButtonCount)
        ToolButtons[command].Run(*this);
}

void TLabelCutJobGui::CreateMenus()
{
    mFile = menuBar()->addMenu("&File");
    // Its command is connected in ConnectJobPage, together with the other job actions.
    LoadArtwork1 = AddAction(mFile, "LoadArtwork1", "Load Artwork", QKeySequence("Ctrl+O"));
    Exit1 = AddAction(mFile, "Exit1", "E&xit");
    // Closing goes through closeEvent, which runs DoneForm before the window goes.
    connect(Exit1, &QAction::triggered, this, &QWidget::close);

    mEdit = menuBar()->addMenu("&Edit");
    Rename1 = AddAction(mEdit, "Rename1", "Rename", QKeySequence("Ctrl+R"));
    EmptyDeletedFolder1 = AddAction(mEdit, "EmptyDeletedFolder1", "Empty Deleted Folder");

    mView = menuBar()->addMenu("&View");
    ZoomAll1 = AddAction(mView, "ZoomAll1", "Zoom All", QKeySequence(Qt::Key_F5));
    ZoomIn1 = AddAction(mView, "ZoomIn1", "Zoom In", QKeySequence(Qt::Key_F3));
    ZoomOut1 = AddAction(mView, "ZoomOut1", "Zoom Out", QKeySequence(Qt::Key_F4));

    mSystem = menuBar()->addMenu("System");
    IncludeTestBorderlines1 = AddAction(mSystem, "IncludeTestBorderlines1", "Include Test Borderlines");
    IncludeTestBorderlines1->setCheckable(true);

    mAdmin = menuBar()->addMenu("Admin");
    QMenu* state = mAdmin->addMenu("State");
    WriteState1 = AddAction(state, "WriteState1", "Write State");
    ShowSlabText1 = AddAction(state, "ShowSlabText1", "Show Slab text");
    MakeRelativePaths1 = AddAction(state, "MakeRelativePaths1", "Make RelativePaths");
    DeleteRipFiles1 = AddAction(state, "DeleteRipFiles1", "Delete RipFiles");
    QMenu* testing = mAdmin->addMenu("Testing");
    // Kept without a command, as a place holder of the developers' menu.
    ShowSelected1 = AddAction(testing, "ShowSelected1", "Show Selected");
    // Ctrl+A here puts the selected jobs on the batch (see ConnectJobPage).
    AddSelectedNodes1 = AddAction(testing, "AddSelectedNodes1", "add selected nodes", QKeySequence("Ctrl+A"));
    SelectNodesFromJobs1 = AddAction(testing, "SelectNodesFromJobs1", "select ndoes from jobs");
    SelectJobsFromNodes1 = AddAction(testing, "SelectJobsFromNodes1", "select jobs from nodes");
    DeleteSlab1 = AddAction(testing, "DeleteSlab1", "Delete Slab");
    UnpackSlab1 = AddAction(testing, "UnpackSlab1", "Unpack Slab");
    SubmitPackjob1 = AddAction(testing, "SubmitPackjob1", "oldSubmit Packjob");
    ShowHideDebug1 = AddAction(testing, "ShowHideDebug1", "ShowHide Debug");
    // False means some job whose file could not take its new folder went back in memory, so the
    // tree is rebuilt to show where it is now.
    connect(WriteState1, &QAction::triggered, this, [this] {
        if (!FController.WriteJobStates())
            RefreshJobTree();
    });
    // Tab 2 is the debug page; the page-change handler ignores it.
    connect(ShowHideDebug1, &QAction::triggered, this,
        [this] { TntPageControl1->setTabVisible(2, !TntPageControl1->isTabVisible(2)); });

    mHelp = menuBar()->addMenu("&Help");
    About1 = AddAction(mHelp, "About1", "About");
    HelpFile1 = AddAction(mHelp, "HelpFile1", "Help File");
    connect(About1, &QAction::triggered, this, &TLabelCutJobGui::AboutClick);
    connect(HelpFile1, &QAction::triggered, this, &TLabelCutJobGui::HelpFileClick);
}

QWidget* TLabelCutJobGui::CreateJobPage()
{
    TabJobs = new QWidget;
    TabJobs->setObjectName("TabJobs");
    auto* layout = new QVBoxLayout(TabJobs);
    auto* trees = new QSplitter(Qt::Vertical, TabJobs);
    Tree1 = NamedTree("Tree1", JobTreeLook, ImageList1, trees);
    // The job model reads the controller's tree of nodes; the window only refreshes it after a
    // command.
    FJobModel = new TJobTreeModel(FController, this);
    // Widths of the six logical columns: name first, then the other job columns in model order.
    SetUpJobColumns(Tree1, FJobModel, { 230, 170, 60, 55, 130, 130 });
    PackingTree = NamedTree("PackingTree", BatchTreeLook, ImageList1, trees);
    // The batch is a flat list, so no expand decorations are drawn.
    PackingTree->setRootIsDecorated(false);
    FBatchModel = new TBatchModel(FController, this);
    SetUpJobColumns(PackingTree, FBatchModel, { 220, 170, 100, 55, 130, 130 });
    trees->setSizes({ 420, 200 });
    layout->addWidget(trees, 1);

    JobPanel = new QWidget(TabJobs);
    JobPanel->setObjectName("JobPanel");
    auto* panel = new QGridLayout(JobPanel);
    stLoadJob = CreateToolButton(tcLoadJob, JobPanel);
    stAdd = CreateToolButton(tcAdd, JobPanel);
    stRemove = CreateToolButton(tcRemove, JobPanel);
    stRemoveAll = CreateToolButton(tcRemoveAll, JobPanel);
    lbJobName = NamedLabel("lbJobName", JobPanel);
    lbJobSize = NamedLabel("lbJobSize", JobPanel);
    lbJobQty = NamedLabel("lbJobQty", JobPanel);
    lbSheets = NamedLabel("lbSheets", JobPanel);
    lbStatus = NamedLabel("lbStatus", JobPanel);
    lbCopies = NamedLabel("lbCopies", JobPanel);
    lbCopies->setText("Copies");
    rxQty = new QSpinBox(JobPanel);
    rxQty->setObjectName("rxQty");
    // The upper bound of 10000 copies is enforced by the spin box itself.
    rxQty->setRange(0, 10000);
    // A typed quantity counts at Enter, not digit by digit; the arrows count at once.
    rxQty->setKeyboardTracking(false);
    // The preview is painted by PaintJobPreview from the job that UpdateJobInfo last chose.
    PreviewBox = new TPaintBox(JobPanel, [this](QPainter& Painter) { PaintJobPreview(Painter); });
    PreviewBox->setObjectName("PreviewBox");
    PreviewBox->setMinimumSize(120, 90);
    panel->addWidget(stLoadJob, 0, 0);
    panel->addWidget(stAdd, 0, 1);
    panel->addWidget(stRemove, 0, 2);
    panel->addWidget(stRemoveAll, 0, 3);
    panel->addWidget(lbJobName, 1, 0, 1, 3);
    panel->addWidget(lbJobSize, 2, 0, 1, 3);
    panel->addWidget(lbJobQty, 3, 0, 1, 3);
    panel->addWidget(lbCopies, 4, 0);
    panel->addWidget(rxQty, 4, 1);
    panel->addWidget(lbSheets, 5, 0, 1, 3);
    panel->addWidget(lbStatus, 6, 0, 1, 4);
    // The preview spans rows 1 to 5 in the fourth column, beside the job's labels.
    panel->addWidget(PreviewBox, 1, 3, 5, 1);
    layout->addWidget(JobPanel);
    return TabJobs;
}

QWidget* TLabelCutJobGui::CreateSlabPage()
{
    TabSlabList = new QWidget;
    TabSlabList->setObjectName("TabSlabList");
    auto* layout = new QVBoxLayout(TabSlabList);
    Tree2 = NamedTree("Tree2", SlabTreeLook, ImageList1, TabSlabList);
    Tree2->setRootIsDecorated(false);
    // One slab at a time: the current row of this tree is the controller's CurrentSlab.
    Tree2->setSelectionMode(QAbstractItemView::SingleSelection);
    Tree2->setSelectionBehavior(QAbstractItemView::SelectRows);
    FSlabModel = new TSlabTreeModel(FController, this);
    Tree2->setModel(FSlabModel);
    QHeaderView* header = Tree2->header();
    // Same column arrangement as SetUpJobColumns, using the slab constants, but with no drag and
    // drop.
    for (int column = 0; column < SlabColumnCount; ++column)
        header->resizeSection(column, SlabColumnWidths[column]);
    for (int position = 0; position < SlabColumnCount; ++position)
        header->moveSection(header->visualIndex(SlabColumnPositions[position]), position);
    header->setStretchLastSection(true);
    layout->addWidget(Tree2, 1);

    SlabPanel = new QWidget(TabSlabList);
    SlabPanel->setObjectName("SlabPanel");
    auto* panel = new QFormLayout(SlabPanel);
    lbPageStatus = NamedLabel("lbPageStatus", SlabPanel);
    lbSlabID = NamedLabel("lbSlabID", SlabPanel);
    lbSlabPrnfile = NamedLabel("lbSlabPrnfile", SlabPanel);
    lbSlabQty = NamedLabel("lbSlabQty", SlabPanel);
    lbSlabSize = NamedLabel("lbSlabSize", SlabPanel);
    panel->addRow(lbPageStatus);
    panel->addRow("Job", lbSlabID);
    panel->addRow("Print File", lbSlabPrnfile);
    panel->addRow("Quantity", lbSlabQty);
    panel->addRow("Size", lbSlabSize);
    auto* buttons = new QHBoxLayout;
    stViewPrn = CreateToolButton(tcView, SlabPanel);
    StaticHotBtn1 = CreateToolButton(tcUnpack, SlabPanel);
    buttons->addWidget(stViewPrn);
    buttons->addWidget(StaticHotBtn1);
    buttons->addStretch();
    panel->addRow(buttons);
    layout->addWidget(SlabPanel);
    return TabSlabList;
}

QWidget* TLabelCutJobGui::CreateDebugPage()
{
    // The debug page keeps a reference to the window, so it is created with the window itself.
    DebugPage = new TDebugPage(*this);
    TabDebug = DebugPage;
    return TabDebug;
}

QWidget* TLabelCutJobGui::CreateSettingsPage()
{
    TabSettings = new QWidget;
    TabSettings->setObjectName("TabSettings");
    auto* layout = new QVBoxLayout(TabSettings);
    auto* basic = new QFormLayout;
    gAdvanced = new TStaticGroupBox("Advanced Options", TabSettings);
    gAdvanced->setObjectName("gAdvanced");
    auto* advanced = new QFormLayout(gAdvanced);
    for (const TParamEdit& param : ParamEdits) {
        // A positive step gets the spinning THackEdit, whose step InitNumberEdits sets later.
        TmmNumEdit* edit = param.Step > 0 ? new THackEdit(TabSettings) : new TmmNumEdit(TabSettings);
        edit->setObjectName(param.Name);
        edit->SetMaxValue(param.Maximum);
        edit->SetMinValue(param.Minimum);
        // Starts from the struct's defaults; for example, Media Width shows 200 and Block Height
        // 100 until stored settings are loaded.
        edit->SetValue(TLabelCutterParams().*param.Value);
        // Writes the new edit into the window member the table names, so the later loops reach it.
        this->*param.Edit = edit;
        (param.Advanced ? advanced : basic)->addRow(QString::fromUtf8(param.Caption), edit);
    }
    cDoubleMarks = NamedCheckBox("cDoubleMarks", "Double Marks", TabSettings);
    // Checked by default, matching the controller's DoubleMarks default of true.
    cDoubleMarks->setChecked(true);
    basic->addRow(cDoubleMarks);
    layout->addLayout(basic);
    cShowAdvanced = NamedCheckBox("cShowAdvanced", "Show Advanced", TabSettings);
    layout->addWidget(cShowAdvanced);
    layout->addWidget(gAdvanced);
    dReset = NamedButton("dReset", "Reset Defaults", TabSettings);
    layout->addWidget(dReset, 0, Qt::AlignLeft);
    layout->addStretch();
    return TabSettings;
}

QWidget* TLabelCutJobGui::CreateViewSide()
{
    ViewArea = new QWidget;
    ViewArea->setObjectName("ViewArea");
    auto* layout = new QVBoxLayout(ViewArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TopBar = new TGradientBar(ViewArea);
    TopBar->setObjectName("TopBar");
    auto* bar = new QHBoxLayout(TopBar);
    dRepack = CreateToolButton(tcRepack, TopBar);
    stSubmit = CreateToolButton(tcSubmit, TopBar);
    dPrint = CreateToolButton(tcBuildPrint, TopBar);
    dCutJobs = CreateToolButton(tcCutJobs, TopBar);
    stDelete = CreateToolButton(tcDelete, TopBar);
    stZoomIn = CreateToolButton(tcZoomIn, TopBar);
    stZoomOut = CreateToolButton(tcZoomOut, TopBar);
    stZoomAll = CreateToolButton(tcZoomAll, TopBar);
    CheckBox1 = NamedCheckBox("CheckBox1", "Wire Frame", TopBar);
    CheckBox2 = NamedCheckBox("CheckBox2", "Cut Lines", TopBar);
    cDrawMargins = NamedCheckBox("cDrawMargins", "Margins", TopBar);
    for (QWidget* widget : std::initializer_list<QWidget*> { dRepack, stSubmit, dPrint, dCutJobs, stDelete, stZoomIn,
             stZoomOut, stZoomAll, CheckBox1, CheckBox2, cDrawMargins })
        bar->addWidget(widget);
    bar->addStretch();
    layout->addWidget(TopBar);
    lbMousePos = NamedLabel("lbMousePos", ViewArea);
    layout->addWidget(lbMousePos);

    // The view draws the controller's current packing, or the current slab on the slab page
    // through the callbacks set below.
    pb = new TPackingView(FController, ViewArea);
    TopRuler = new TViewRuler(*pb, Qt::Horizontal, ViewArea);
    TopRuler->setObjectName("TopRuler");
    LeftRuler = new TViewRuler(*pb, Qt::Vertical, ViewArea);
    LeftRuler->setObjectName("LeftRuler");
    auto* corner = new QWidget(ViewArea);
    // An empty square fills the corner where the two rulers meet, so the rulers line up with the
    // view.
    corner->setFixedSize(RulerThickness, RulerThickness);
    auto* grid = new QGridLayout;
    grid->setSpacing(0);
    grid->addWidget(corner, 0, 0);
    grid->addWidget(TopRuler, 0, 1);
    grid->addWidget(LeftRuler, 1, 0);
    grid->addWidget(pb, 1, 1);
    layout->addLayout(grid, 1);
    pb->TopRuler = TopRuler;
    pb->LeftRuler = LeftRuler;
    pb->MousePosLabel = lbMousePos;
    pb->IsSlabPage = [this] { return IsSlabPage(); };
    // Returns whether there was a slab to paint, since PaintSlabView draws nothing without a
    // current slab.
    pb->OnPaintSlab = [this](TBitmap32& Bitmap, const IMatrix& View) {
        PaintSlabView(Bitmap, View);
        return FController.CurrentSlab != nullptr;
    };
    // The slab's full bounds in millimetres are what the view zooms to on the slab page; there are
    // none without a current slab.
    pb->SlabPageBounds = [this]() -> std::optional<TBounds2D> {
        if (!FController.CurrentSlab)
            return std::nullopt;
        return FController.CurrentSlab->FullBoundsMM;
    };
    // Jobs dropped on the view join the batch as if Add were pressed.
    pb->OnDropJobs = [this] { AddSelectedToBatch(); };
    // Resizing redraws only once the first-paint box has hidden itself, which happens right before
    // the jobs folder loads.
    pb->CanRedrawOnResize = [this] { return FirstPaintBox && FirstPaintBox->isHidden(); };
    connect(ZoomAll1, &QAction::triggered, pb, &TPackingView::ZoomAllClick);
    connect(ZoomIn1, &QAction::triggered, pb, &TPackingView::ZoomInClick);
    connect(ZoomOut1, &QAction::triggered, pb, &TPackingView::ZoomOutClick);
    // Each check box maps to one boolean member of the view, so a single connect loop serves all
    // three.
    const struct {
        QCheckBox* Box;
        bool TPackingView::*Flag;
    } viewChecks[] = {
        { CheckBox1, &TPackingView::WireFrame },
        { CheckBox2, &TPackingView::CutLines },
        { cDrawMargins, &TPackingView::Margins },
    };
    for (const auto& check : viewChecks)
        connect(check.Box, &QCheckBox::toggled, this, [this, flag = check.Flag](bool On) {
            pb->*flag = On;
            pb->RedrawView();
        });
    // The box paints once, hides, and starts the one-time folder load.
    FirstPaintBox = new TFirstPaintBox(ViewArea, [this] { LoadJobFolder(); });
    FirstPaintBox->setObjectName("FirstPaintBox");
    layout->addWidget(FirstPaintBox);
    return ViewArea;
}

void TLabelCutJobGui::InitNumberEdits()
{
    for (const TParamEdit& param : ParamEdits) {
        // Only edits with a step are THackEdits; the cast skips the plain ones, such as the sheet
        // height.
        if (auto* spin = dynamic_cast<THackEdit*>(this->*param.Edit)) {
            spin->FireOnSpin = true;
            spin->MetricSpinStep = param.Step;
        }
    }
    // Matches the group to the box's start state, which is unchecked, so the advanced settings
    // start hidden.
    gAdvanced->setVisible(cShowAdvanced->isChecked());
}

void TLabelCutJobGui::ConnectSettings()
{
    for (const TParamEdit& param : ParamEdits) {
        (this->*param.Edit)->OnValidEntry = [this, value = param.Value](TmmNumEdit& Sender) {
            FController.Params.*value = float(Sender.Value());
            FController.PackPending = true;
        };
    }
    // clicked fires only for the user's clicks, not for setChecked, so ShowParams never marks a
    // repack.
    connect(cDoubleMarks, &QCheckBox::clicked, this, [this](bool Checked) {
        FController.DoubleMarks = Checked;
        FController.PackPending = true;
    });
    connect(cShowAdvanced, &QCheckBox::toggled, gAdvanced, &QWidget::setVisible);
    connect(dReset, &QPushButton::clicked, this, &TLabelCutJobGui::ResetDefaultsClick);
}

void TLabelCutJobGui::ReadEdits()
{
    // Copies every edit, then the Double Marks box, into the controller, so that the controller
    // holds what the form shows.
    for (const TParamEdit& param : ParamEdits)
        FController.Params.*param.Value = float((this->*param.Edit)->Value());
    FController.DoubleMarks = cDoubleMarks->isChecked();
}

void TLabelCutJobGui::ShowParams()
{
    // The reverse of ReadEdits: the controller's values go into the edits and the Double Marks
    // box.
    for (const TParamEdit& param : ParamEdits)
        (this->*param.Edit)->SetValue(FController.Params.*param.Value);
    cDoubleMarks->setChecked(FController.DoubleMarks);
}

void TLabelCutJobGui::LoadSettings()
{
    // Needed first: loading stops at the first stored value that cannot be read, and every value
    // after it keeps what the edits held. For example, with only Media Width, Block Height and
    // Spacing stored, the other six come from the edits.
    ReadEdits();
    FController.LoadSettings();
    ShowParams();
}

void TLabelCutJobGui::ResetDefaultsClick()
{
    // The reset keeps the sheet height, so the value in its edit must reach the controller first.
    ReadEdits();
    FController.ResetDefaults();
    ShowParams();
}

bool TLabelCutJobGui::IsSlabPage() const
{
    // Compared by widget rather than by index, so tab order and hidden tabs do not matter.
    return TntPageControl1->currentWidget() == TabSlabList;
}

void TLabelCutJobGui::UpdatePageButtons()
{
    const TPageButtons buttons = PageButtonsFor(IsSlabPage());
    dRepack->setVisible(buttons.RepackAndSubmit);
    stSubmit->setVisible(buttons.RepackAndSubmit);
    dPrint->setVisible(buttons.PrintAndCut);
    dCutJobs->setVisible(buttons.PrintAndCut);
    // The view checks are greyed out, but not hidden, on the slab page.
    for (QCheckBox* box : { CheckBox1, CheckBox2, cDrawMargins })
        box->setEnabled(buttons.ViewChecks);
}

void TLabelCutJobGui::LoadJobFolder()
{
    // FolderLoaded makes the load happen once, however often the first-paint callback or anything
    // else asks.
    if (FController.FolderLoaded)
        return;
    FController.LoadJobFolder();
    // All three trees and both info panels are rebuilt, since the load fills the jobs, the batch
    // and the slabs.
    RefreshJobTree();
    RefreshBatchTree();
    RefreshSlabTree();
    UpdateJobInfo();
    UpdateSlabInfo();
}

void TLabelCutJobGui::Activate()
{
    // A minimized window is restored first; raise and activate alone would leave it minimized.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TLabelCutJobGui::AboutClick()
{
    UserDialogs().MessageBox(TessoraVersionText, "About", TMessageBoxButtons::OK, TMessageBoxIcon::Information);
}

void TLabelCutJobGui::HelpFileClick()
{
    const std::string path = plat::ProgramFolder() + HelpFileName;
    // A missing help file gets a warning and nothing is opened.
    if (!plat::FileExists(path)) {
        TransMessageDlgW(TranslateMsg("(__Unable to locate help file__)"), TMsgDlgType::mtWarning, mbOK);
        return;
    }
    OpenFileOrReport(path);
}

void TLabelCutJobGui::closeEvent(QCloseEvent* Event)
{
    // DoneForm runs before the base class accepts the close, while the widgets and the controller
    // are still intact.
    DoneForm();
    QMainWindow::closeEvent(Event);
}

void TLabelCutJobGui::DoneForm()
{
    // Both closeEvent and the destructor call this; FDone makes only the first call act.
    if (FDone)
        return;
    FDone = true;
    // Stops idle work, so no sync or packing starts while the window closes.
    IdleTimer->stop();
    // The controller's end writes the settings the edits hold, and tells what it could not write.
    ReadEdits();
    FController.DoneForm();
}

void TLabelCutJobGui::ConnectJobPage()
{
    // A drop on the job tree moves the selected jobs. A drop there from the batch takes the
    // selected entries off the batch.
    FJobModel->OnDropJobs = [this](const TJobDrop& Drop) { DropJobs(Drop); };
    FJobModel->OnDropBatch = [this] { RemoveSelectedFromBatch(); };
    FBatchModel->OnDropJobs = [this] { AddSelectedToBatch(); };
    // The tree touched last wins: a job-tree change cancels any pending batch sync, and a batch
    // change cancels a pending tree sync.
    connect(Tree1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (FSuppressChanges > 0)
            return;
        FController.TreeSyncPending = true;
        FController.BatchSyncPending = false;
    });
    connect(PackingTree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (FSuppressChanges > 0)
            return;
        FController.BatchSyncPending = true;
        FController.TreeSyncPending = false;
    });
    // The expanded state lives on the node, so RefreshJobTree can restore it after the model is
    // rebuilt.
    connect(Tree1, &QTreeView::expanded, this, [](const QModelIndex& Index) {
        if (TRipNode* node = TJobTreeModel::NodeOf(Index))
            node->Expanded = true;
    });
    connect(Tree1, &QTreeView::collapsed, this, [](const QModelIndex& Index) {
        if (TRipNode* node = TJobTreeModel::NodeOf(Index))
            node->Expanded = false;
    });
    connect(Tree1, &QTreeView::doubleClicked, this, [this] { AddSelectedToBatch(); });
    connect(PackingTree, &QTreeView::doubleClicked, this, [this] { RemoveSelectedFromBatch(); });
    Tree1->header()->setSectionsClickable(true);
    Tree1->header()->setSortIndicatorShown(true);
    // A header click sorts the nodes themselves; see HeaderClick.
    connect(Tree1->header(), &QHeaderView::sectionClicked, this, &TLabelCutJobGui::HeaderClick);

    connect(AddSelectedNodes1, &QAction::triggered, this, [this] { AddSelectedToBatch(); });
    connect(Rename1, &QAction::triggered, this, [this] { RenameClick(); });
    connect(EmptyDeletedFolder1, &QAction::triggered, this, [this] { EmptyDeletedFolderClick(); });
    // With keyboard tracking off, a typed number counts at Enter while the arrows count at once.
    // Values set by UpdateJobInfo run under FSuppressChanges and change no copies.
    connect(rxQty, &QSpinBox::valueChanged, this, [this](int N) {
        if (FSuppressChanges == 0)
            SetQuantity(N);
    });
    connect(LoadArtwork1, &QAction::triggered, this, [this] { LoadArtworkClick(); });
    connect(UnpackSlab1, &QAction::triggered, this, [this] { UnpackSlabClick(); });
    connect(SubmitPackjob1, &QAction::triggered, this, [this] { SubmitPackjob(); });
    connect(SelectNodesFromJobs1, &QAction::triggered, this, [this] {
        RecordTreeSelection();
        SyncBatchSelection();
    });
    connect(SelectJobsFromNodes1, &QAction::triggered, this, [this] { SyncTreeSelection(); });
    // The slab tree follows its current index, not its selection, so keyboard moves also change
    // the slab.
    connect(Tree2->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& Row) {
        if (FSuppressChanges == 0)
            Tree2FocusChanged(Row);
    });
    auto* deleteKey = new QAction(Tree2);
    deleteKey->setShortcut(QKeySequence(Qt::Key_Delete));
    // WidgetShortcut limits the Delete key to the slab tree while it has focus, so Delete in the
    // job tree does not delete a slab.
    deleteKey->setShortcutContext(Qt::WidgetShortcut);
    Tree2->addAction(deleteKey);
    connect(deleteKey, &QAction::triggered, this, &TLabelCutJobGui::DeleteSlab1Click);
    connect(DeleteSlab1, &QAction::triggered, this, &TLabelCutJobGui::DeleteSlab1Click);
    connect(ShowSlabText1, &QAction::triggered, this, &TLabelCutJobGui::ShowSlabtext1Click);
    connect(IncludeTestBorderlines1, &QAction::toggled, this,
        [this](bool Checked) { FSlabPrinter->TestBorderlines = Checked; });
    connect(MakeRelativePaths1, &QAction::triggered, this, [this] {
        FController.MakeRelativePaths();
        RefreshJobTree();
    });
    connect(DeleteRipFiles1, &QAction::triggered, this, [this] {
        RecordTreeSelection();
        const std::vector<TRipNode*> selected = FController.SelectedJobNodes();
        // Only the first selected job's files are deleted.
        if (!selected.empty())
            FController.DeleteJobNodes({ selected.front() });
        RefreshJobTree();
        RefreshBatchTree();
        UpdateJobInfo();
    });
}

void TLabelCutJobGui::RecordTreeSelection()
{
    // Every node's flag is cleared before the selected rows set theirs, so a node no longer
    // selected is never left marked. The controller reads these flags as the selection.
    ForEachTreeNode(FController.JobManager().Root(), [](TRipNode& Node) { Node.Selected = false; });
    // selectedRows lists only rows selected in every column; RefreshJobTree and SyncTreeSelection
    // always select whole rows.
    for (const QModelIndex& index : Tree1->selectionModel()->selectedRows())
        if (TRipNode* node = TJobTreeModel::NodeOf(index))
            node->Selected = true;
}

void TLabelCutJobGui::RefreshJobTree()
{
    // The model reset and the reselection below emit selection signals, which must not be taken as
    // the user's.
    ++FSuppressChanges;
    FJobModel->Refresh();
    QItemSelection selection;
    ForEachTreeNode(FController.JobManager().Root(), [this, &selection](TRipNode& Node) {
        const QModelIndex index = FJobModel->IndexOf(&Node);
        // Nodes the tree does not list, such as jobs without cut lines, have no index and are
        // skipped.
        if (!index.isValid())
            return;
        if (Node.IsFolder)
            Tree1->setExpanded(index, Node.Expanded);
        if (Node.Selected)
            selection.select(index, index.siblingAtColumn(JobColumnCount - 1));
    });
    // ClearAndSelect leaves exactly the flagged nodes selected; with none flagged, the selection
    // is cleared.
    Tree1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    --FSuppressChanges;
}

void TLabelCutJobGui::RefreshBatchTree()
{
    ++FSuppressChanges;
    FBatchModel->Refresh();
    --FSuppressChanges;
}

std::vector<TLabelJob*> TLabelCutJobGui::SelectedBatchEntries() const
{
    std::vector<TLabelJob*> entries;
    QModelIndexList rows = PackingTree->selectionModel()->selectedRows();
    // Sorting by index gives the entries in row order, whatever order the rows were clicked in.
    std::sort(rows.begin(), rows.end());
    for (const QModelIndex& index : rows)
        if (TLabelJob* entry = FBatchModel->EntryOf(index))
            entries.push_back(entry);
    return entries;
}

void TLabelCutJobGui::SyncBatchSelection()
{
    ++FSuppressChanges;
    QItemSelection selection;
    // Row i of the batch model stands for BatchList[i], and BatchIndex is renumbered to that
    // position on the way through.
    for (size_t i = 0; i < FController.BatchList.size(); ++i) {
        TLabelJob& entry = *FController.BatchList[i];
        entry.BatchIndex = int32_t(i);
        // The flags must be current, so callers run RecordTreeSelection first; an entry without a
        // node is never selected.
        if (entry.GetNode() && entry.GetNode()->Selected) {
            const QModelIndex row = FBatchModel->index(int(i), 0);
            selection.select(row, row.siblingAtColumn(JobColumnCount - 1));
        }
    }
    PackingTree->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    --FSuppressChanges;
}

void TLabelCutJobGui::SyncTreeSelection()
{
    ++FSuppressChanges;
    QItemSelection selection;
    for (TLabelJob* entry : SelectedBatchEntries()) {
        const QModelIndex index = FJobModel->IndexOf(entry->GetNode());
        // An entry whose node the job tree does not list, or whose node has no job, cannot be
        // shown; it beeps once per such entry and is left out.
        if (!index.isValid() || !entry->GetNode()->Job) {
            QApplication::beep();
            continue;
        }
        selection.select(index, index.siblingAtColumn(JobColumnCount - 1));
    }
    Tree1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The nodes' flags follow the new tree selection, so the next command sees it.
    RecordTreeSelection();
    --FSuppressChanges;
}

void TLabelCutJobGui::OnIdle()
{
    // Never inside a loop that handles events itself: a packing's search or a print.
    if (FController.Packing() || FSlabPrinter->Busy())
        return;
    // Nothing runs while the left button is down, so a sync or a packing never changes the trees
    // under a click or a drag.
    if (QGuiApplication::mouseButtons() & Qt::LeftButton)
        return;
    // A tree sync comes before a batch sync. Only when neither is due does a pending packing run;
    // that path returns early because RunPacking updates the panel itself.
    if (FController.TreeSyncPending) {
        RecordTreeSelection();
        SyncBatchSelection();
    } else if (FController.BatchSyncPending) {
        SyncTreeSelection();
    } else {
        if (FController.PackPending)
            RunPacking([this] { FController.PackIfPending(); });
        return;
    }
    // Both flags clear after either sync, so the sync just done is not followed by one the other
    // way.
    FController.TreeSyncPending = false;
    FController.BatchSyncPending = false;
    UpdateJobInfo();
}

void TLabelCutJobGui::RunPacking(const std::function<void()>& Pack)
{
    // The status text shows only while the packing runs; the UpdateJobInfo call after it writes
    // the result over it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    lbStatus->setText(QString::fromStdString(TranslateMsg(PackingStatusText)));
    std::string failure;
    try {
        Pack();
    } catch (const std::exception& Error) {
        // Only std::exception is caught; its text is kept so that the box shows after the wait
        // cursor is gone.
        failure = Error.what();
    }
    QApplication::restoreOverrideCursor();
    if (!failure.empty())
        TransMessageDlgW(failure, TMsgDlgType::mtError, mbOK);
    UpdateJobInfo();
    // Every packing, including a failed one, ends with the view fitted to what is packed now.
    pb->ZoomAllClick();
}

void TLabelCutJobGui::AddSelectedToBatch()
{
    // The controller acts on the nodes' Selected flags, so the tree's selection must be recorded
    // first.
    RecordTreeSelection();
    FController.AddSelectedToBatch();
    RefreshJobTree();
    RefreshBatchTree();
    UpdateJobInfo();
}

void TLabelCutJobGui::RemoveSelectedFromBatch()
{
    // Acts on the batch tree's selection directly, in row order.
    FController.RemoveFromBatch(SelectedBatchEntries());
    RefreshJobTree();
    RefreshBatchTree();
    const std::vector<TRipNode*> selected = FController.SelectedJobNodes();
    // Keeps the first selected job visible after the rebuild, centred in the tree.
    if (!selected.empty())
        Tree1->scrollTo(FJobModel->IndexOf(selected.front()), QAbstractItemView::PositionAtCenter);
    UpdateJobInfo();
}

void TLabelCutJobGui::RemoveAllFromBatch()
{
    FController.RemoveAllFromBatch();
    RefreshJobTree();
    RefreshBatchTree();
    // With the batch empty there is no packing, so the page's buttons and the view are brought up
    // to date.
    UpdatePageButtons();
    UpdateJobInfo();
    pb->ZoomAllClick();
}

void TLabelCutJobGui::DeleteClick()
{
    // On the slab page Delete means the current slab; everywhere else it moves the selected jobs
    // to the Deleted folder.
    if (IsSlabPage()) {
        DeleteSlab1Click();
        return;
    }
    RecordTreeSelection();
    FController.DeleteSelectedJobs();
    RefreshJobTree();
    RefreshBatchTree();
    // Recording again after the rebuild drops the flags of nodes the tree no longer shows
    // selected, so the panel counts only what is visible.
    RecordTreeSelection();
    UpdatePageButtons();
    UpdateJobInfo();
}

void TLabelCutJobGui::RenameClick()
{
    RecordTreeSelection();
    const std::vector<TRipNode*> selected = FController.SelectedJobNodes();
    if (selected.empty())
        return;
    // The query starts from the first selected job's current name.
    std::string name = selected.front()->Job->JobName;
    // A cancel, or a name the controller refuses, such as an empty one, leaves the trees
    // untouched.
    if (!WideInputQuery("Rename Job", "Please enter new Job name", name) || !FController.RenameSelected(name))
        return;
    RefreshJobTree();
    RefreshBatchTree();
    UpdateJobInfo();
}

void TLabelCutJobGui::EmptyDeletedFolderClick()
{
    TRipNode* folder = FController.DeletedFolder();
    if (!folder)
        return;
    // The question counts the folder's direct children.
    const std::string text = TranslateMsgFmt("(__Permanantly Delete these [NUM] files from the Deleted Folder?__)",
        { std::to_string(folder->ChildCount()) });
    if (TransMessageDlgW(text, TMsgDlgType::mtConfirmation, mbYes | mbNo) != idYes)
        return;
    // The children are copied out first, since deleting them changes the folder's list during the
    // call.
    std::vector<TRipNode*> jobs;
    for (const TRef<TRipNode>& child : folder->Children)
        jobs.push_back(child.get());
    // Suppressed so that the selection signals of the rebuilt trees leave no sync pending; the
    // selection is recorded from the new tree instead.
    ++FSuppressChanges;
    FController.DeleteJobNodes(jobs);
    RefreshJobTree();
    RefreshBatchTree();
    RecordTreeSelection();
    --FSuppressChanges;
    UpdateJobInfo();
}

void TLabelCutJobGui::SetQuantity(int N)
{
    // The quantity applies to every selected job, so the selection is recorded first.
    RecordTreeSelection();
    FController.SetQuantity(N);
    FJobModel->Refresh();
    RefreshJobTree();
    RefreshBatchTree();
    UpdateJobInfo();
}

void TLabelCutJobGui::HeaderClick(int Column)
{
    // A second click on the sort column flips the direction; a click on another column sorts by it
    // in the same direction. For example, column 1 ascending, click 1 gives descending, then click
    // 2 gives column 2 descending.
    if (Column == TRipNode::SortColumn)
        TRipNode::SortDirection = -TRipNode::SortDirection;
    else
        TRipNode::SortColumn = Column;
    Tree1->header()->setSortIndicator(Column, TRipNode::SortDirection == -1 ? Qt::DescendingOrder : Qt::AscendingOrder);
    // The selection is kept in the flags across the sort, so the rebuilt tree shows it again.
    RecordTreeSelection();
    // SortColumn and SortDirection are static on TRipNode, so the whole tree sorts from the root
    // down by them.
    FController.JobManager().Root()->SortChildren();
    RefreshJobTree();
}

void TLabelCutJobGui::DropJobs(const TJobDrop& Drop)
{
    // The moved nodes are the selected ones, taken from the flags.
    RecordTreeSelection();
    // The move changes the tree under the view; its signals must not start a sync.
    ++FSuppressChanges;
    const bool moved = FController.MoveSelectedNodes(Drop.Target, Drop.Mode);
    --FSuppressChanges;
    // Nothing moved means nothing changed, so neither a refresh nor a write is needed.
    if (!moved)
        return;
    RefreshJobTree();
    // A job whose file could not take the move went back to its folder.
    if (!FController.WriteJobStates())
        RefreshJobTree();
}

void TLabelCutJobGui::LoadArtworkClick()
{
    std::string fileName;
    // The chosen PDF file's name lands in fileName; a cancel ends here.
    if (!ExecuteWideFileDialog(this, {}, "Adobe PDF|*.pdf", {}, "Select File", fileName, true, false, true, true))
        return;
    // The import writes the new job under the number after NextJobID; an empty result means
    // nothing was written.
    const std::string written =
        TQVContourFrm::ImportArtwork(this, fileName, FController.JobManager().Folder(), FController.NextJobID);
    if (written.empty())
        return;
    // Null when the rescanned folder does not hold the new job; the trees are still rebuilt.
    TRipNode* imported = FController.JobImported();
    RefreshJobTree();
    RefreshBatchTree();
    if (imported)
        Tree1->scrollTo(FJobModel->IndexOf(imported), QAbstractItemView::PositionAtCenter);
    UpdateJobInfo();
}

void TLabelCutJobGui::SubmitClick()
{
    RecordTreeSelection();
    // The QPointer turns null if the focused widget is deleted during the submit, so
    // KeepFocusAfterSubmit never touches a dead widget.
    const QPointer<QWidget> focus = focusWidget();
    if (!SubmitPackjob())
        return;
    // A successful submit shows the slab list, where the new slab is current.
    TntPageControl1->setCurrentWidget(TabSlabList);
    KeepFocusAfterSubmit(focus);
}

void TLabelCutJobGui::KeepFocusAfterSubmit(QWidget* Before)
{
    // No widget had focus before the submit, or it was deleted, so the focus is left where it is.
    if (!Before)
        return;
    // Hiding the job page and "Submit" passes the focus on along the tab order, to a
    // command a following key would run unasked; the slab tree stands in for what went.
    if (Before->isVisible() && Before->isEnabled())
        Before->setFocus(Qt::OtherFocusReason);
    else
        Tree2->setFocus(Qt::OtherFocusReason);
}

bool TLabelCutJobGui::SubmitPackjob()
{
    try {
        // A null slab means nothing was built; nothing changed, so nothing is refreshed.
        if (!FController.SubmitSlab())
            return false;
    } catch (const std::exception& Error) {
        // A Submit undone after its job files failed has moved the jobs back.
        RefreshJobTree();
        TransMessageDlgW(Error.what(), TMsgDlgType::mtError, mbOK);
        return false;
    }
    // A successful submit moved jobs, emptied what was packed and listed a new current slab, so
    // every tree and both panels are rebuilt.
    RefreshJobTree();
    RefreshBatchTree();
    RefreshSlabTree();
    UpdateJobInfo();
    UpdateSlabInfo();
    return true;
}

void TLabelCutJobGui::CutJobsClick()
{
    // Only the two failures get a message; a started controller needs none.
    switch (FController.CutJobs()) {
    case TMarqDataMaker::TCutResult::NoController:
        TransMessageDlgW(TranslateMsg(NoControllerMessage), TMsgDlgType::mtError, mbOK);
        break;
    case TMarqDataMaker::TCutResult::StartFailed:
        TransMessageDlgW(TranslateMsg("(__Unable to start Marq Controller__)"), TMsgDlgType::mtError, mbOK);
        break;
    case TMarqDataMaker::TCutResult::Started:
        break;
    }
}

void TLabelCutJobGui::UnpackSlabClick()
{
    // A false result leaves the trees and the page as they are.
    if (!FController.SlabBuilder().UnpackSlab(FController.CurrentSlab.get()))
        return;
    // The rebuilt tree selects the slab's jobs, which then go on the batch.
    RefreshJobTree();
    TntPageControl1->setCurrentWidget(TabJobs);
    AddSelectedToBatch();
}

void TLabelCutJobGui::UpdateJobInfo()
{
    // The panel sets the copies spin box, whose change signal must not set the quantity.
    ++FSuppressChanges;
    const bool batchSelected = PackingTree->selectionModel()->hasSelection();
    stRemove->setEnabled(batchSelected);
    stRemoveAll->setEnabled(!FController.BatchList.empty());
    const std::vector<TRipNode*> selected = FController.SelectedJobNodes();
    // On the slab page Delete stays enabled here; UpdateSlabInfo enables it from the slab tree's
    // selection.
    stDelete->setEnabled(IsSlabPage() || !selected.empty());

    TPackedRipListManager& packer = FController.Packer();
    TBounds2D full, content, mark;
    const TPackedRipList* packing = packer.Result();
    if (packing && FController.SlabBuilder().GetSlabBounds(packing->Bounds(), full, content, mark)) {
        const float height = full.MaxY - full.MinY;
        // The media length is the sheet height in millimetres times the repeat count. For example,
        // an 850 mm sheet repeated 3 times reads "3 sheets = 2.55m".
        const double metres = double(height) * packer.RepeatCount / 1000;
        const std::string size = WorkSpace().FormatSize(QPointF(full.MaxX - full.MinX, height), 1);
        // snprintf cuts a longer text at the buffer's end instead of overrunning it.
        char text[256];
        std::snprintf(text, sizeof text, "%d sheets = %.2fm", packer.RepeatCount, metres);
        lbSheets->setText(text);
        std::snprintf(
            text, sizeof text, "%s   (x %d copies)   Total Media: %.2f m", size.c_str(), packer.RepeatCount, metres);
        lbStatus->setText(QString::fromUtf8(text));
        stSubmit->setEnabled(true);
        dRepack->setEnabled(true);
    } else {
        lbSheets->clear();
        lbStatus->setText("No Items Packed");
        stSubmit->setEnabled(false);
        dRepack->setEnabled(false);
    }

    lbJobName->clear();
    lbJobSize->clear();
    lbJobQty->clear();
    rxQty->setEnabled(!selected.empty());
    lbCopies->setEnabled(!selected.empty());
    lbCopies->setStyleSheet({});
    // Add stays enabled while any selected job is not yet in the "Packing List" folder.
    stAdd->setEnabled(std::any_of(
        selected.begin(), selected.end(), [](const TRipNode* Node) { return Node->Job->RipQueID != rqPackingList; }));
    // The preview shows one job only; several or none leave the box empty.
    FPreviewJob = selected.size() == 1 ? selected.front()->Job : nullptr;
    PreviewBox->update();
    if (selected.empty()) {
        rxQty->setValue(0);
    } else if (selected.size() == 1) {
        const TRipfileData& job = *selected.front()->Job;
        lbJobName->setText(QString::fromStdString(job.JobName));
        lbJobSize->setText(QString::fromStdString(WorkSpace().FormatSize(QPointF(job.GetWidth(), job.GetHeight()), 1)));
        std::string quantity = std::to_string(job.Copies);
        // A job on the batch also shows how many of its copies fit on one sheet.
        if (const TLabelJob* entry = FController.BatchEntryOf(selected.front()))
            quantity += " (" + std::to_string(entry->PerRepeat) + " per sheet)";
        lbJobQty->setText(QString::fromStdString(quantity));
        rxQty->setValue(job.Copies);
    } else {
        // 64 bits keep the sum of many jobs' copies from overflowing.
        int64_t copies = 0;
        bool differ = false;
        for (const TRipNode* node : selected) {
            copies += node->Job->Copies;
            differ = differ || node->Job->Copies != selected.front()->Job->Copies;
        }
        lbJobName->setText(QString::number(selected.size()) + " Items");
        lbJobQty->setText(QString::number(copies) + " copies (Total)");
        // The spin box shows the first job's copies; the label turns blue when the jobs' counts
        // differ. For example, 5 and 8 copies read "13 copies (Total)" with the spin box at 5.
        rxQty->setValue(selected.front()->Job->Copies);
        if (differ)
            lbCopies->setStyleSheet("color: rgb(0, 128, 255)");
    }
    --FSuppressChanges;
}

void TLabelCutJobGui::PaintJobPreview(QPainter& Painter)
{
    if (!FPreviewJob)
        return;
    TRipfileData& job = *FPreviewJob;
    const QRect box = PreviewBox->rect();
    // The stored preview is stretched over the whole box first. TRect takes its right and bottom
    // edges one past the last pixel, hence the +1.
    if (TJobPreview* preview = JobPreviewOf(job))
        preview->DrawInRect(Painter, TRect { box.left(), box.top(), box.right() + 1, box.bottom() + 1 });
    const float width = job.ScaledClipBounds.MaxX - job.ScaledClipBounds.MinX;
    const float height = job.ScaledClipBounds.MaxY - job.ScaledClipBounds.MinY;
    // A clip smaller than 1 mm either way draws nothing over the stored preview; the negated test
    // also catches NaN.
    if (!(width >= 1 && height >= 1))
        return;
    // The document is loaded for the picture only, unless someone else holds it.
    const bool held = job.SrcDoc != nullptr;
    if (!job.LoadSrcDoc())
        return;
    // The clip is fitted into the box with its proportions kept. For example, a 60 by 20 clip in a
    // 120 by 90 box scales by min(2, 4.5) = 2, giving a 120 by 40 picture.
    const double scale = std::min(box.width() / double(width), box.height() / double(height));
    const double pictureWidth = width * scale;
    const double pictureHeight = height * scale;
    TBitmap32 picture(int(std::ceil(pictureWidth)), int(std::ceil(pictureHeight)));
    picture.Image().fill(Qt::white);
    // Maps the job's clip bounds onto the picture, so that only the clipped part of the document
    // is drawn.
    const TAffine2D toPicture = Affine2DFromFrames(
        Bounds2DToFrame2D(job.ClipBounds), Bounds2DToFrame2D(MakeBounds2D(0, 0, pictureWidth, pictureHeight)));
    RenderCmfToBitmap(job.SrcDoc.get(), picture, *TMatrixObj::CreateFromElements(Affine2DToElements(toPicture)));
    // A document loaded only for this paint is released again; one held before keeps its hold.
    if (!held)
        job.SrcDoc = nullptr;
    // Centres the picture in the box; in the example above it sits 25 pixels from the top.
    Painter.drawImage((box.width() - picture.Width()) / 2, (box.height() - picture.Height()) / 2, picture.Image());
}

void TLabelCutJobGui::RefreshSlabTree()
{
    ++FSuppressChanges;
    FSlabModel->Refresh();
    const QModelIndex row = FindSlabNode(FController.CurrentSlab.get());
    // Makes the current slab's row current and selected; under FSuppressChanges this does not run
    // Tree2FocusChanged.
    Tree2->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    --FSuppressChanges;
}

QModelIndex TLabelCutJobGui::FindSlabNode(const TRipPackedSlab* Slab) const
{
    return FSlabModel->IndexOf(Slab);
}

void TLabelCutJobGui::UpdateSlabInfo()
{
    // On the slab page, Delete follows the slab tree's selection.
    if (IsSlabPage())
        stDelete->setEnabled(Tree2->selectionModel()->hasSelection());
    // SlabInfoOf gives every label's text and whether Build Print and View can run for the slab.
    const TSlabInfo info = SlabInfoOf(FController.CurrentSlab.get());
    lbPageStatus->setText(QString::fromStdString(info.PageStatus));
    lbSlabID->setText(QString::fromStdString(info.SlabID));
    lbSlabPrnfile->setText(QString::fromStdString(info.Prnfile));
    lbSlabQty->setText(QString::fromStdString(info.Qty));
    lbSlabSize->setText(QString::fromStdString(info.Size));
    dPrint->setEnabled(info.PrintEnabled);
    stViewPrn->setEnabled(info.ViewEnabled);
}

void TLabelCutJobGui::Tree2FocusChanged(const QModelIndex& Row)
{
    ++FSuppressChanges;
    // Keeps the selection on the one current row, under suppression so the selection change itself
    // does nothing.
    Tree2->selectionModel()->select(Row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    --FSuppressChanges;
    TRipPackedSlab* candidate = FSlabModel->SlabOf(Row);
    // The same slab again needs no repaint.
    if (candidate == FController.CurrentSlab.get())
        return;
    FController.CurrentSlab = candidate;
    UpdateSlabInfo();
    pb->RedrawView();
}

void TLabelCutJobGui::DeleteSlab1Click()
{
    // The deletion is worked out once, so that the question and the deletion itself describe the
    // same files.
    const TSlabDeletion deletion = FController.CurrentSlabDeletion();
    // No slab in the deletion means there is no current slab.
    if (!deletion.Slab)
        return;
    if (TransMessageDlgW(DeleteSlabQuestion(deletion), TMsgDlgType::mtConfirmation, mbYes | mbNo) != idYes)
        return;
    // The controller reports files it could not delete; the tree, the panel and the view then show
    // the slab it made current.
    FController.DeleteCurrentSlab(deletion);
    RefreshSlabTree();
    UpdateSlabInfo();
    pb->RedrawView();
}

void TLabelCutJobGui::ShowSlabtext1Click()
{
    // The result is not needed: the desktop function tells the user itself when it fails.
    FController.ShowSlabText();
}

void TLabelCutJobGui::stViewPrnSubmitData()
{
    FController.ViewSlabPrint();
}

void TLabelCutJobGui::PaintSlabView(TBitmap32& Bitmap, const IMatrix& View)
{
    const TRipPackedSlab* slab = FController.CurrentSlab.get();
    if (!slab)
        return;
    // The slab's rectangle on screen is clamped to the bitmap, then drawn as a white page with a
    // soft shadow.
    const TRect r = ClampToPicture(View.TransformBoundsToRect(slab->FullBoundsMM), Bitmap);
    const QRect rect = ToQRect(r);
    QPainter(&Bitmap.Image()).fillRect(rect, Qt::white);
    DrawSoftShadow(r, Bitmap, false);
    // Without a preview file, the page gets a flat fill and no content.
    if (!plat::FileExists(slab->PrevFilename)) {
        QPainter(&Bitmap.Image()).fillRect(rect, QColor::fromRgba(0xFFE0E0E0));
        return;
    }
    const TFrame2D frame =
        Frame2DTransform(ElementsToAffine2D(View.GetElements()), Bounds2DToFrame2D(slab->FullBoundsMM));
    const TBitmap32* preview = FSlabPreview.Picture(slab->PrevFilename);
    // A missing or too coarse preview picture is not stretched; the view draws the slab's content
    // itself instead.
    if (!preview || !PreviewHasScreenResolution(preview->Image().size(), frame)) {
        pb->DrawSlabContent(Bitmap, View);
        return;
    }
    QPainter painter(&Bitmap.Image());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Maps the preview image onto the parallelogram the view makes of the slab's bounds, so that
    // any zoom, pan or turn of the view carries over.
    painter.setTransform(ImageToParallelogram(preview->Image().size(), frame.Origin, frame.XCorner, frame.YCorner));
    painter.drawImage(QPointF(0, 0), preview->Image());
}

void TLabelCutJobGui::TntPageControl1Change(int Index)
{
    if (Index == 2)
        return; // the debug page runs nothing when it shows
    // Any page but the debug one updates the buttons, the panel of that page, and the view, which
    // draws the slab only on the slab page.
    UpdatePageButtons();
    if (TntPageControl1->widget(Index) == TabJobs)
        UpdateJobInfo();
    else
        UpdateSlabInfo();
    pb->RedrawView();
}

void TLabelCutJobGui::BuildPrintClick()
{
    // A print already running is left alone, and a successful build needs no message.
    if (FSlabPrinter->Busy() || FSlabPrinter->BuildPrint(FController.CurrentSlab.get()))
        return;
    // A failed build with no error text shows nothing.
    if (!FSlabPrinter->ErrorText().empty())
        TransMessageDlgW(FSlabPrinter->ErrorText(), TMsgDlgType::mtError, mbOK);
}
