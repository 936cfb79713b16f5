/*
 * Builds the debug page: a grid of buttons, two checkboxes and two memos. Each button calls
 * TDebugPageController for lines or drawings and shows them in a memo or over the packing view's
 * current picture. The checkboxes copy their state into the slab printer, the view and, for the
 * wire frame, the slab builder, then redraw the view. The Tiff button writes a slab TIFF through
 * the window's slab printer, shows the result in the window title and opens the file's folder
 * shortly after.
 */
#include "DebugPage.h"

#include "GR32_Extra.h"
#include "LabelCutterGuiDlg.h"
#include "NumberText.h"
#include "Paths.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

// The print file's folder opens this long after a "Tiff" run.
constexpr int OpenFolderDelayMs = 100;

// Sets the Qt object name so each widget can be looked up by name, and returns the widget so
// creating and naming fit in one line.
template <typename T> T* Named(T* Widget, const char* Name)
{
    Widget->setObjectName(Name);
    return Widget;
}

} // namespace

TDebugPage::TDebugPage(TLabelCutJobGui& Window, QWidget* Parent)
    : QWidget(Parent)
    , FWindow(Window)
    , FController(Window.Controller())
{
    setObjectName("TabDebug");
    Button1 = Named(new QPushButton("do pack", this), "Button1");
    Button2 = Named(new QPushButton("zone ends", this), "Button2");
    Button3 = Named(new QPushButton("sorted items", this), "Button3");
    Button4 = Named(new QPushButton("render", this), "Button4");
    SpeedButton10 = Named(new QPushButton("Tiff", this), "SpeedButton10");
    Button6 = Named(new QPushButton("build cf", this), "Button6");
    SpeedButton11 = Named(new QPushButton("L", this), "SpeedButton11");
    SpeedButton12 = Named(new QPushButton("R", this), "SpeedButton12");
    // The two one-letter buttons are kept narrow and left-aligned in their cells.
    for (QPushButton* Small : { SpeedButton11, SpeedButton12 })
        Small->setFixedWidth(28);
    Memo2 = Named(new QPlainTextEdit(this), "Memo2");
    Memo3 = Named(new QPlainTextEdit(this), "Memo3");
    cDebugOutput = Named(new QCheckBox("Debug Output", this), "cDebugOutput");
    cDebugWF = Named(new QCheckBox("Debug WF", this), "cDebugWF");

    auto* Layout = new QGridLayout(this);
    Layout->addWidget(Button1, 0, 0);
    Layout->addWidget(Button2, 0, 1);
    Layout->addWidget(Button3, 0, 2);
    Layout->addWidget(Button4, 0, 3);
    Layout->addWidget(SpeedButton10, 1, 0);
    Layout->addWidget(Button6, 1, 1);
    Layout->addWidget(SpeedButton11, 1, 2, Qt::AlignLeft);
    Layout->addWidget(SpeedButton12, 1, 3, Qt::AlignLeft);
    Layout->addWidget(cDebugOutput, 2, 0, 1, 2);
    Layout->addWidget(cDebugWF, 2, 2, 1, 2);
    Layout->addWidget(Memo2, 3, 0, 1, 4);
    Layout->addWidget(Memo3, 4, 0, 1, 4);
    // The memos take the spare height; the button and checkbox rows stay at their natural size.
    Layout->setRowStretch(3, 1);
    Layout->setRowStretch(4, 1);

    connect(Button1, &QPushButton::clicked, this, &TDebugPage::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TDebugPage::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TDebugPage::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TDebugPage::Button4Click);
    connect(SpeedButton10, &QPushButton::clicked, this, &TDebugPage::SpeedButton10Click);
    connect(Button6, &QPushButton::clicked, this, &TDebugPage::Button6Click);
    connect(SpeedButton11, &QPushButton::clicked, this, &TDebugPage::SpeedButton11Click);
    connect(SpeedButton12, &QPushButton::clicked, this, [this] { FWindow.pb->RedrawView(); });
    // Each flag goes to both the slab printer, for TIFF bands, and the view, then the view redraws
    // to show it; the wire-frame box also sets the slab builder's flag.
    connect(cDebugOutput, &QCheckBox::toggled, this, [this](bool Checked) {
        FWindow.SlabPrinter().DebugCutLines = Checked;
        FWindow.pb->DebugCutLines = Checked;
        FWindow.pb->RedrawView();
    });
    connect(cDebugWF, &QCheckBox::toggled, this, [this](bool Checked) {
        FWindow.Controller().SlabBuilder().DebugWireFrame = Checked;
        FWindow.SlabPrinter().DebugWireFrame = Checked;
        FWindow.pb->DebugWireFrame = Checked;
        FWindow.pb->RedrawView();
    });
}

void TDebugPage::DrawOverView(const std::function<void(TBitmap32&, const IMatrix&)>& Draw)
{
    TPackingView& View = *FWindow.pb;
    // Draw works on the picture the view already holds, through the view's matrix, and ShowPicture
    // displays it as drawn.
    Draw(View.Picture(), *View.ViewMatrix());
    View.ShowPicture();
}

void TDebugPage::ShowLines(QPlainTextEdit* Memo, const std::vector<std::string>& Lines)
{
    // Replaces the memo's text with one line per string; an empty list leaves it blank.
    Memo->clear();
    for (const std::string& Line : Lines)
        Memo->appendPlainText(QString::fromStdString(Line));
}

void TDebugPage::Button1Click()
{
    ShowLines(Memo2, FController.DoPack());
}

void TDebugPage::Button2Click()
{
    ShowLines(Memo2, FController.ZoneEndLines());
    DrawOverView([this](TBitmap32& Picture, const IMatrix& View) { FController.DrawSampleMarks(Picture, View); });
}

void TDebugPage::Button3Click()
{
    ShowLines(Memo2, FController.SortedCopyLines());
    DrawOverView([this](TBitmap32& Picture, const IMatrix& View) {
        if (const TRef<IMatrix> Packing = FWindow.pb->PackingMatrix(View))
            FController.DrawSortedCopies(Picture, *Packing);
    });
}

void TDebugPage::Button4Click()
{
    // The result is discarded; only the text taken after the render is shown.
    FElapsed.ElapsedText();
    TBitmap32 Picture = FController.RenderPacking();
    // An empty picture, from no packing or invalid bounds, leaves the view and the clipboard
    // untouched.
    if (Picture.Empty())
        return;
    Memo2->appendPlainText(QString::fromStdString(
        plat::Format("Render %d x %d in ", { Picture.Width(), Picture.Height() }) + FElapsed.ElapsedText()));
    // The clipboard gets the image before the picture is moved into the view.
    QApplication::clipboard()->setImage(Picture.Image());
    FWindow.pb->Picture() = std::move(Picture);
    FWindow.pb->ShowPicture();
}

void TDebugPage::SpeedButton10Click()
{
    const TRipPackedSlab* Slab = FWindow.Controller().CurrentSlab.get();
    TSlabPrinter& Printer = FWindow.SlabPrinter();
    // Does nothing without a slab, during a running print, or when no file dialog is wired.
    if (!Slab || Printer.Busy() || !Printer.AskFileName)
        return;
    const std::string Name = Printer.AskFileName(true, TSlabPrinter::SuggestedName(*Slab));
    if (Name.empty())
        return;
    // Shows "res = True" or "res = False" as the window title.
    const bool Result = FController.SaveTiff(Printer, Name);
    FWindow.setWindowTitle(QString::fromStdString(TDebugPageController::TiffCaption(Result)));
    if (!Result)
        return;
    // On success the slab tree and info are refreshed, since the slab now records the TIFF.
    FWindow.RefreshSlabTree();
    FWindow.UpdateSlabInfo();
    const std::string Folder = plat::ExtractFilePath(Name);
    // The action and the folder are copied into the timer's lambda, which runs after this handler
    // returns; with this page as its context, Qt drops the call if the page is gone.
    auto Open = FWindow.Controller().OpenFile;
    QTimer::singleShot(OpenFolderDelayMs, this, [Open, Folder] {
        if (Open)
            Open(Folder);
    });
}

void TDebugPage::Button6Click()
{
    const std::optional<TMarqDataMaker::TCutCheck> Check = FController.BuildCutFile();
    if (!Check)
        return;
    ShowLines(Memo3, Check->Lines);
    // Check is captured by reference, which holds because DrawOverView calls Draw before
    // returning; nothing is drawn without a current slab.
    DrawOverView([this, &Check](TBitmap32& Picture, const IMatrix& View) {
        if (const TRef<IMatrix> Slab = FController.SlabMatrix(View))
            DrawCutCheckContours(Picture, *Check->Contours, *Slab);
    });
}

void TDebugPage::SpeedButton11Click()
{
    // Applies LightenBitmap32 to the current picture without a redraw, so repeated clicks act on
    // the already lightened picture.
    DrawOverView([](TBitmap32& Picture, const IMatrix&) { LightenBitmap32(Picture, 1); });
}
