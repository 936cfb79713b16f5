#pragma once

#include "DataClass.h"
#include "ImageList.h"
#include "JobTreeModel.h"
#include "LabelCutJobController.h"
#include "PackingView.h"
#include "PictureFileCache.h"
#include "SlabPrinter.h"
#include "SlabTreeModel.h"

#include <QMainWindow>
#include <QStandardPaths>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QLabel;
class QPainter;
class QMenu;
class QPushButton;
class QSpinBox;
class QTimer;
class QTabWidget;
class QTreeView;
class QWidget;
class TDebugPage;
class TStaticGroupBox;
class TStaticHotBtn;
class TmmNumEdit;

// The marker that shows the "Admin" menu when the program's path holds it.
constexpr char AdminPathMarker = '~';
// The About box's text.
constexpr const char* TessoraVersionText = "Tessora 2015-04-9";
constexpr const char* HelpFileName = "TessoraHelp.pdf";
// The status line while a packing runs.
constexpr const char* PackingStatusText = "(__Packing, please wait...__)";

// The command buttons each page shows (see UpdatePageButtons).
struct TPageButtons {
    bool RepackAndSubmit = true;
    bool PrintAndCut = false;
    bool ViewChecks = true;
};
TPageButtons PageButtonsFor(bool SlabPage);

// Whether the "Admin" menu shows for the program file at ProgramPath (its folders and
// its own name count).
bool AdminMenuVisible(const std::string& ProgramPath, bool DebuggerAttached);

// The main window of the label job program. It owns the widgets and forwards their
// events to its controller; pages, panels and buttons carry the names the rest of
// the program knows them by.
class TLabelCutJobGui : public QMainWindow {
    Q_OBJECT
public:
    // Folder is the jobs folder, SettingsRoot the settings store's root (empty for the
    // user's); the settings are read on creation.
    explicit TLabelCutJobGui(const std::string& Folder, std::string SettingsRoot = {}, QWidget* Parent = nullptr);
    ~TLabelCutJobGui() override;

    TLabelCutJobController& Controller() { return FController; }

    // The one-time load of the jobs folder; the first paint runs it.
    void LoadJobFolder();
    // The settings into the edits; the end of the window writes them back (DoneForm).
    void LoadSettings();
    void UpdatePageButtons();
    bool IsSlabPage() const;
    // Brings the window forward when a second start hands over to this one.
    void Activate();

    // The job tree and the batch.
    TJobTreeModel& JobModel() { return *FJobModel; }
    TBatchModel& BatchModel() { return *FBatchModel; }
    // Every node's Selected flag from the job tree's selection.
    void RecordTreeSelection();
    // The job tree built again from the nodes, with their selection and expansion.
    void RefreshJobTree();
    void RefreshBatchTree();
    void UpdateJobInfo();
    // The preview box: the job's preview, then its artwork fitted and centred on white.
    void PaintJobPreview(QPainter& Painter);
    // The idle handler: selection syncs, else the pending packing; nothing while a
    // packing or a print handles events itself.
    void OnIdle();
    // Runs a packing with the wait cursor and the status text; the window keeps painting
    // meanwhile. Then the job panel and the view show the packing.
    void RunPacking(const std::function<void()>& Pack);
    void AddSelectedToBatch();
    void RemoveSelectedFromBatch();
    void RemoveAllFromBatch();
    void DeleteClick();
    void RenameClick();
    void EmptyDeletedFolderClick();
    void SetQuantity(int N);
    // A click on a column header of the job tree: sort by it.
    void HeaderClick(int Column);
    // Jobs dragged within the job tree.
    void DropJobs(const TJobDrop& Drop);
    // "Load Artwork" and "Load Job": a PDF file chosen and imported as a new job, which is
    // then selected in the job tree; a cancelled dialog or an import that writes nothing
    // changes nothing.
    void LoadArtworkClick();
    // "Submit": the packing becomes a slab, shown on the slab page; an error building
    // it is shown and leaves everything as it was. The focus stays where it was, or goes
    // to the slab tree when the page change hid its place.
    void SubmitClick();
    // "oldSubmit Packjob": the same without taking the tree's selection first and
    // without turning to the slab page; true when a slab was submitted.
    bool SubmitPackjob();
    // "Cut Jobs": the cutter controller started on the current slab.
    void CutJobsClick();
    // "Unpack": the current slab's jobs that are still in the tree go on the batch again;
    // the slab stays.
    void UnpackSlabClick();

    // The slab tree and panel.
    TSlabTreeModel& SlabModel() { return *FSlabModel; }
    // One row per slab of the job manager; the current slab's row stays selected.
    void RefreshSlabTree();
    // The row of the slab; invalid when it has none.
    QModelIndex FindSlabNode(const TRipPackedSlab* Slab) const;
    // The panel from the current slab.
    void UpdateSlabInfo();
    // The focused row's slab becomes the current slab.
    void Tree2FocusChanged(const QModelIndex& Row);
    // "Delete Slab" and the Delete key: the current slab and its files after a
    // question that names its print file.
    void DeleteSlab1Click();
    void ShowSlabtext1Click();
    // "View": the print file shown in the file manager.
    void stViewPrnSubmitData();
    // The slab view through View: the current slab's preview on white when it has at
    // least screen resolution, else the slab rendered live; grey without a preview file.
    // The preview stays decoded until the slab or its preview file changes.
    void PaintSlabView(TBitmap32& Bitmap, const IMatrix& View);
    const TPictureFileCache& SlabPreview() const { return FSlabPreview; }
    void TntPageControl1Change(int Index);
    // "Build Print": the current slab's print file; a failure is shown.
    void BuildPrintClick();
    // Asks, writes and shows the print files; tests put their own questions in.
    TSlabPrinter& SlabPrinter() { return *FSlabPrinter; }

    // A click of a command button: the command runs the button's handler.
    void ToolSubmitData(const IUserCmd& Cmd);

    // The pictures of the trees' rows and of the command buttons, 32-bit lists so that
    // their soft edges keep their alpha.
    plat::TImageList ImageList1;
    plat::TImageList ImageList2;

    // Menus.
    QMenu* mFile = nullptr;
    QMenu* mEdit = nullptr;
    QMenu* mView = nullptr;
    QMenu* mSystem = nullptr;
    QMenu* mHelp = nullptr;
    QMenu* mAdmin = nullptr;
    QAction* LoadArtwork1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Rename1 = nullptr;
    QAction* EmptyDeletedFolder1 = nullptr;
    QAction* ZoomAll1 = nullptr;
    QAction* ZoomIn1 = nullptr;
    QAction* ZoomOut1 = nullptr;
    QAction* IncludeTestBorderlines1 = nullptr;
    QAction* About1 = nullptr;
    QAction* HelpFile1 = nullptr;
    QAction* WriteState1 = nullptr;
    QAction* ShowSlabText1 = nullptr;
    QAction* MakeRelativePaths1 = nullptr;
    QAction* DeleteRipFiles1 = nullptr;
    QAction* ShowSelected1 = nullptr;
    QAction* AddSelectedNodes1 = nullptr;
    QAction* SelectNodesFromJobs1 = nullptr;
    QAction* SelectJobsFromNodes1 = nullptr;
    QAction* SubmitPackjob1 = nullptr;
    QAction* DeleteSlab1 = nullptr;
    QAction* UnpackSlab1 = nullptr;
    QAction* ShowHideDebug1 = nullptr;

    // Pages: "Pending Jobs", "Batched Jobs", the debug page (hidden) and "Settings".
    QTabWidget* TntPageControl1 = nullptr;
    QWidget* TabJobs = nullptr;
    QWidget* TabSlabList = nullptr;
    QWidget* TabDebug = nullptr;
    QWidget* TabSettings = nullptr;
    // The debug page's tools (the page TabDebug).
    TDebugPage* DebugPage = nullptr;

    // "Pending Jobs": the job tree, the batch and the job panel.
    QTreeView* Tree1 = nullptr;
    QTreeView* PackingTree = nullptr;
    QWidget* JobPanel = nullptr;
    TStaticHotBtn* stLoadJob = nullptr;
    TStaticHotBtn* stAdd = nullptr;
    TStaticHotBtn* stRemove = nullptr;
    TStaticHotBtn* stRemoveAll = nullptr;
    TStaticHotBtn* stDelete = nullptr;
    QSpinBox* rxQty = nullptr;
    QLabel* lbCopies = nullptr;
    QLabel* lbJobName = nullptr;
    QLabel* lbJobSize = nullptr;
    QLabel* lbJobQty = nullptr;
    QLabel* lbSheets = nullptr;
    QLabel* lbStatus = nullptr;
    QWidget* PreviewBox = nullptr;

    // "Batched Jobs": the slab tree and panel.
    QTreeView* Tree2 = nullptr;
    QWidget* SlabPanel = nullptr;
    QLabel* lbPageStatus = nullptr;
    QLabel* lbSlabID = nullptr;
    QLabel* lbSlabPrnfile = nullptr;
    QLabel* lbSlabQty = nullptr;
    QLabel* lbSlabSize = nullptr;
    TStaticHotBtn* dPrint = nullptr;
    TStaticHotBtn* stViewPrn = nullptr;
    TStaticHotBtn* StaticHotBtn1 = nullptr;

    // "Settings".
    TmmNumEdit* mmMW = nullptr;
    TmmNumEdit* mmBlockH = nullptr;
    TmmNumEdit* mmSpacing = nullptr;
    TmmNumEdit* mmTopMarg = nullptr;
    TmmNumEdit* mmLeftBleed = nullptr;
    TmmNumEdit* mmTopBleed = nullptr;
    TmmNumEdit* mmLeftMarg = nullptr;
    TmmNumEdit* mmBottomMargin = nullptr;
    TmmNumEdit* mmSheetHeight = nullptr;
    QCheckBox* cDoubleMarks = nullptr;
    QCheckBox* cShowAdvanced = nullptr;
    TStaticGroupBox* gAdvanced = nullptr;
    QPushButton* dReset = nullptr;

    // The view side: the top bar with its commands, the rulers and the view.
    TGradientBar* TopBar = nullptr;
    TStaticHotBtn* dRepack = nullptr;
    TStaticHotBtn* stSubmit = nullptr;
    TStaticHotBtn* dCutJobs = nullptr;
    TStaticHotBtn* stZoomIn = nullptr;
    TStaticHotBtn* stZoomOut = nullptr;
    TStaticHotBtn* stZoomAll = nullptr;
    QCheckBox* CheckBox1 = nullptr; // "Wire Frame"
    QCheckBox* CheckBox2 = nullptr; // "Cut Lines"
    QCheckBox* cDrawMargins = nullptr; // "Margins"
    QLabel* lbMousePos = nullptr;
    QWidget* ViewArea = nullptr;
    TPackingView* pb = nullptr;
    TViewRuler* TopRuler = nullptr;
    TViewRuler* LeftRuler = nullptr;
    // Hides itself on its first paint and then loads the jobs folder.
    QWidget* FirstPaintBox = nullptr;

    // The status bar's note of the jobs folder in use.
    QLabel* lbJobsFolder = nullptr;

    // Runs the idle handler while the window lives.
    QTimer* IdleTimer = nullptr;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void CreateMenus();
    // The command button of the command's row in the button table.
    TStaticHotBtn* CreateToolButton(int Command, QWidget* Parent);
    // The first steps of the window's set-up: 32-bit image lists and their pictures.
    void InitImageLists();
    QWidget* CreateJobPage();
    QWidget* CreateSlabPage();
    QWidget* CreateDebugPage();
    QWidget* CreateSettingsPage();
    QWidget* CreateViewSide();
    void InitNumberEdits();
    void ConnectSettings();
    // The edits' values to the controller and back.
    void ReadEdits();
    void ShowParams();
    void ResetDefaultsClick();
    void AboutClick();
    void HelpFileClick();
    void DoneForm();
    void ConnectJobPage();
    // Gives the focus back to Before, or to the slab tree when Before no longer shows.
    void KeepFocusAfterSubmit(QWidget* Before);
    void SyncBatchSelection();
    void SyncTreeSelection();
    std::vector<TLabelJob*> SelectedBatchEntries() const;

    TLabelCutJobController FController;
    TJobTreeModel* FJobModel = nullptr;
    TBatchModel* FBatchModel = nullptr;
    TSlabTreeModel* FSlabModel = nullptr;
    std::unique_ptr<ISlabPrintUi> FPrintUi;
    std::unique_ptr<TSlabPrinter> FSlabPrinter;
    // Where the print file dialogs start: the folder last chosen in them.
    QString FPrintFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // While above zero the trees' selection changes start no syncs.
    int FSuppressChanges = 0;
    bool FDone = false;
    // The one selected job the preview box shows; null when none or several are selected.
    TRef<TRipfileData> FPreviewJob;
    TPictureFileCache FSlabPreview;
};
