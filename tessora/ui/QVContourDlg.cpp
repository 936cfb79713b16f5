/*
 * Hosts the artwork import window over a TArtworkImport it owns. The side controls cover fill
 * type, colour, size, job name and quality; beside them sit a view with rulers, zoom buttons and
 * tabs that pick what the view shows. User events call into the import, and the import's OnChanged
 * calls ShowState and repaints the view and both rulers. FChangeLock keeps that write-back from
 * firing the control events again. ImportArtwork sets the file fields and runs the window; the
 * first show posts OpenArtwork, which loads the artwork and fills the colour lists. Accept closes
 * with ResultWritten only once WriteJobFiles succeeds.
 */
#include "QVContourDlg.h"

#include "FormWidgets.h"
#include "LabelCutterImages.h"
#include "StaticBtn.h"
#include "TransManClass.h"
#include "mmNumEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int SwatchSize = 20;

// Returns the same pointer it was given, so a widget can be created and named in one expression.
template <typename TWidget> TWidget* Named(TWidget* Widget, const char* Name)
{
    Widget->setObjectName(Name);
    return Widget;
}

// A zoom command's tool button with its picture.
TStaticHotBtn* ZoomButton(
    QWidget* Form, const char* Name, const char* Caption, TToolPicture Picture, std::function<void()> Command)
{
    TStaticHotBtn* button = ToolButton(Form, Name, Caption, std::move(Command));
    button->ToolIcon().SetPic(ToolPicture(Picture));
    return button;
}

// The 20-pixel swatch of a colour item; "No Contours" outlined in red and crossed.
QIcon Swatch(const TImportColorItem& Item, bool Crossed)
{
    // Item.Color is read as ARGB. The cross is drawn only for the item with no Node, and only when
    // Crossed is set: the combo passes true and the list passes false.
    QImage image(SwatchSize, SwatchSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(Item.Color));
    if (Item.Node == nullptr && Crossed) {
        QPainter painter(&image);
        painter.setPen(Qt::red);
        painter.drawRect(0, 0, SwatchSize - 1, SwatchSize - 1);
        painter.drawLine(0, 0, SwatchSize - 1, SwatchSize - 1);
        painter.drawLine(0, SwatchSize - 1, SwatchSize - 1, 0);
    }
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

// ---- TImportViewBox ------------------------------------------------------------------

TImportViewBox::TImportViewBox(TArtworkImport& Import, QWidget* Parent)
    : QWidget(Parent)
    , FImport(Import)
{
    setMinimumSize(200, 200);
}

void TImportViewBox::paintEvent(QPaintEvent*)
{
    // The picture is resized only when the widget's size differs from it, then redrawn in full on
    // every paint, for the tab chosen in Shown.
    if (FPicture.Width() != width() || FPicture.Height() != height())
        FPicture.SetSize(width(), height());
    FImport.DrawView(FPicture, Shown);
    QPainter painter(this);
    painter.drawImage(0, 0, FPicture.Image());
}

void TImportViewBox::resizeEvent(QResizeEvent*)
{
    FImport.SetViewSize(width(), height());
    // Every resize tells the import the new view size and zooms back to the job's bounds, so any
    // earlier zoom or pan is dropped.
    FImport.ZoomToBounds(FImport.JobBounds());
}

void TImportViewBox::mousePressEvent(QMouseEvent* Event)
{
    FDragFrom = Event->position().toPoint();
}

void TImportViewBox::mouseMoveEvent(QMouseEvent* Event)
{
    if (!(Event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = Event->position().toPoint();
    // Pans by the offset since the last event and then moves FDragFrom along. For example, a press
    // at (10,10) followed by moves to (15,12) and (20,12) pans by (5,2) and then by (5,0).
    FImport.Pan(at.x() - FDragFrom.x(), at.y() - FDragFrom.y());
    FDragFrom = at;
}

// ---- TImportRulerBox -----------------------------------------------------------------

TImportRulerBox::TImportRulerBox(TArtworkImport& Import, bool Vertical, QWidget* Parent)
    : QWidget(Parent)
    , FImport(Import)
    , FVertical(Vertical)
{
    if (Vertical)
        setFixedWidth(20);
    else
        setFixedHeight(20);
}

void TImportRulerBox::paintEvent(QPaintEvent*)
{
    TBitmap32 strip(width(), height());
    TBitmap32 none;
    // DrawRulers takes the horizontal strip first and the vertical second; the ruler not owned by
    // this box gets an empty bitmap.
    if (FVertical)
        FImport.DrawRulers(none, strip);
    else
        FImport.DrawRulers(strip, none);
    QPainter painter(this);
    painter.drawImage(0, 0, strip.Image());
}

// ---- TQVContourFrm -------------------------------------------------------------------

TQVContourFrm::TQVContourFrm(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName("TQVContourFrm");
    BuildControls();
    // Assigned after BuildControls because the callback uses pb and both rulers, which exist only
    // from then on.
    Import.OnChanged = [this] {
        ShowState();
        pb->update();
        pbTopRuler->update();
        pbLeftRuler->update();
    };
    TransMan().TranslateForm(this);
}

void TQVContourFrm::BuildControls()
{
    auto* side = new QVBoxLayout();

    auto* fillGroup = Named(new TStaticGroupBox("Source Fill type", this), "gFillType");
    auto* fillLayout = new QVBoxLayout(fillGroup);
    const char* fillNames[4] = { "Stroke (lines)", "Solid (filled)", "Both (Lines and Fills)", "Clipping Paths" };
    const char* fillButtons[4] = { "rStroke", "rSolid", "rBoth", "rClipping" };
    for (int i = 0; i < 4; ++i) {
        rFillType[i] = Named(new QRadioButton(fillNames[i], fillGroup), fillButtons[i]);
        fillLayout->addWidget(rFillType[i]);
        // The radio index doubles as the fill-type value passed to the import. The colour lists
        // are rebuilt even while locked, since the items they show come from the import's current
        // fill type.
        connect(rFillType[i], &QRadioButton::clicked, this, [this, i] {
            if (FChangeLock == 0)
                Import.SelectFillType(i);
            ShowColorLists();
        });
    }
    rFillType[ftStrokes]->setChecked(true);
    side->addWidget(fillGroup);

    auto* colorGroup = Named(new TStaticGroupBox("Source Color", this), "gColor");
    auto* colorLayout = new QVBoxLayout(colorGroup);
    cbColor = Named(new QComboBox(colorGroup), "cbColor");
    lbColor = Named(new QListWidget(colorGroup), "lbColor");
    cDrawContour = Named(new QCheckBox("Print Contour Color", colorGroup), "cDrawContour");
    colorLayout->addWidget(cbColor);
    colorLayout->addWidget(lbColor);
    colorLayout->addWidget(cDrawContour);
    connect(cbColor, &QComboBox::activated, this, [this](int Index) {
        if (FChangeLock == 0)
            Import.SelectColor(Index);
    });
    // Unlike the combo's activated signal, currentRowChanged also fires when the list is cleared
    // or set from code. Clearing reports row -1, hence the extra Index >= 0 check.
    connect(lbColor, &QListWidget::currentRowChanged, this, [this](int Index) {
        if (FChangeLock == 0 && Index >= 0)
            Import.SelectColor(Index);
    });
    // toggled also fires from ShowState's setChecked, which the lock keeps away from the import.
    connect(cDrawContour, &QCheckBox::toggled, this, [this](bool Checked) {
        if (FChangeLock == 0)
            Import.SetPrintContourColor(Checked);
    });
    side->addWidget(colorGroup);

    auto* sizeGroup = Named(new TStaticGroupBox("Size", this), "gSize");
    auto* sizeLayout = new QGridLayout(sizeGroup);
    eWidth = Named(new TmmNumEdit(sizeGroup), "eWidth");
    eHeight = Named(new TmmNumEdit(sizeGroup), "eHeight");
    bReset = Named(new QPushButton("Reset", sizeGroup), "bReset");
    sizeLayout->addWidget(Named(new QLabel("Width", sizeGroup), "lbWidth"), 0, 0);
    sizeLayout->addWidget(eWidth, 0, 1);
    sizeLayout->addWidget(Named(new QLabel("Height", sizeGroup), "lbHeight"), 1, 0);
    sizeLayout->addWidget(eHeight, 1, 1);
    sizeLayout->addWidget(bReset, 2, 1);
    // Only entries the edit accepts as valid reach SizeEntered.
    eWidth->OnValidEntry = [this](TmmNumEdit& Edit) { SizeEntered(TSizeField::Width, Edit); };
    eHeight->OnValidEntry = [this](TmmNumEdit& Edit) { SizeEntered(TSizeField::Height, Edit); };
    connect(bReset, &QPushButton::clicked, this, [this] { Import.ResetSize(); });
    side->addWidget(sizeGroup);

    side->addWidget(Named(new QLabel("Job Name", this), "lbJobName"));
    eJobName = Named(new QLineEdit(this), "eJobName");
    // textEdited fires only on user typing, so OpenArtwork's setText does not write the name back
    // into the import.
    connect(
        eJobName, &QLineEdit::textEdited, this, [this](const QString& Text) { Import.JobName = Text.toStdString(); });
    side->addWidget(eJobName);
    cHighQuality = Named(new QCheckBox("High Resolution mode (High Quality)", this), "cHighQuality");
    // The box is checked before the signal is connected, so this initial state does not reach
    // Import.HighQuality.
    cHighQuality->setChecked(true);
    connect(cHighQuality, &QCheckBox::toggled, this, [this](bool Checked) { Import.HighQuality = Checked; });
    side->addWidget(cHighQuality);
    side->addStretch();
    bAccept = Named(new QPushButton("Accept", this), "bAccept");
    // Stays disabled until ShowState enables it from Import.AcceptEnabled().
    bAccept->setEnabled(false);
    bCancel = Named(new QPushButton("Cancel", this), "bCancel");
    connect(bAccept, &QPushButton::clicked, this, [this] { Accept(); });
    connect(bCancel, &QPushButton::clicked, this, [this] {
        // Clears any job file name before closing with ResultCancelled, so nothing written is
        // reported.
        Import.WrittenJobFile.clear();
        done(ResultCancelled);
    });
    side->addWidget(bAccept);
    side->addWidget(bCancel);

    tabView = Named(new QTabBar(this), "tabView");
    for (const char* name : { " Show Both ", " Show Overlay ", " Show Print", " Show Cut " })
        tabView->addTab(name);
    pb = new TImportViewBox(Import, this);
    pbTopRuler = new TImportRulerBox(Import, false, this);
    pbLeftRuler = new TImportRulerBox(Import, true, this);
    connect(tabView, &QTabBar::currentChanged, this, [this](int Index) {
        // The tab index is cast straight to TImportTab, so the tab order must follow that enum's
        // order.
        pb->Shown = static_cast<TImportTab>(Index);
        pb->update();
    });
    bZoomIn = ZoomButton(this, "bZoomIn", "Zoom In", tpZoomIn, [this] { Import.ZoomIn(); });
    bZoomOut = ZoomButton(this, "bZoomOut", "Zoom Out", tpZoomOut, [this] { Import.ZoomOut(); });
    bZoomAll = ZoomButton(this, "bZoomAll", "Zoom to All", tpZoomAll, [this] {
        Import.ZoomToBounds(Import.JobBounds());
        pb->update();
    });

    auto* viewGrid = new QGridLayout();
    // Zero spacing keeps the rulers flush against the view. Column 0 holds only the left ruler, so
    // the tabs, the top ruler and the zoom row line up with the view in column 1.
    viewGrid->setSpacing(0);
    viewGrid->addWidget(tabView, 0, 1);
    viewGrid->addWidget(pbTopRuler, 1, 1);
    viewGrid->addWidget(pbLeftRuler, 2, 0);
    viewGrid->addWidget(pb, 2, 1);
    auto* zoomRow = new QHBoxLayout();
    zoomRow->addWidget(bZoomIn);
    zoomRow->addWidget(bZoomOut);
    zoomRow->addWidget(bZoomAll);
    zoomRow->addStretch();
    viewGrid->addLayout(zoomRow, 3, 1);

    auto* main = new QHBoxLayout(this);
    main->addLayout(side);
    // The stretch factor of 1 gives any extra width to the view side.
    main->addLayout(viewGrid, 1);
    resize(900, 600);
}

std::string TQVContourFrm::ImportArtwork(
    QWidget* Parent, const std::string& FileName, const std::string& JobsFolder, int32_t NextJobID)
{
    TQVContourFrm form(Parent);
    form.Import.FileName = FileName;
    form.Import.JobsFolder = JobsFolder;
    form.Import.NextJobID = NextJobID;
    // exec() shows the window, which triggers showEvent and so the deferred OpenArtwork. Any
    // result other than ResultWritten returns an empty string.
    if (form.exec() != ResultWritten)
        return {};
    return form.Import.WrittenJobFile;
}

void TQVContourFrm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    if (FOpenPending)
        QTimer::singleShot(0, this, [this] { OpenArtwork(); });
}

void TQVContourFrm::OpenArtwork()
{
    // showEvent fires again whenever the window is shown again, and this flag makes the load
    // happen only once.
    if (!FOpenPending)
        return;
    FOpenPending = false;
    // The view size must be known before LoadArtwork.
    Import.SetViewSize(pb->width(), pb->height());
    if (!Import.LoadArtwork()) {
        done(ResultCancelled);
        return;
    }
    setWindowTitle(QString::fromStdString(Import.FileName));
    eJobName->setText(QString::fromStdString(Import.JobName));
    ShowColorLists();
}

void TQVContourFrm::ShowColorLists()
{
    // The lock covers clear() and the refill, whose row changes would otherwise call SelectColor
    // with rows the user never chose.
    ++FChangeLock;
    cbColor->clear();
    lbColor->clear();
    for (const TImportColorItem& item : Import.ColorItems()) {
        const QString text = QString::fromStdString(item.Text);
        cbColor->addItem(Swatch(item, true), text);
        lbColor->addItem(new QListWidgetItem(Swatch(item, false), text));
    }
    --FChangeLock;
    ShowState();
}

void TQVContourFrm::ShowState()
{
    ++FChangeLock;
    // Assumes Import.FillType() is an index from 0 to 3 into rFillType.
    rFillType[Import.FillType()]->setChecked(true);
    cbColor->setCurrentIndex(Import.SelectedColor());
    lbColor->setCurrentRow(Import.SelectedColor());
    cDrawContour->setChecked(Import.PrintContourColor());
    eWidth->SetValue(Import.JobWidth());
    eHeight->SetValue(Import.JobHeight());
    bAccept->setEnabled(Import.AcceptEnabled());
    --FChangeLock;
}

void TQVContourFrm::SizeEntered(TSizeField Field, TmmNumEdit& Edit)
{
    Import.ApplySize(Field, Edit.Value());
    // Shows both sizes again, so each edit displays what the import made of the entry.
    ShowState();
}

void TQVContourFrm::Accept()
{
    // When writing fails, the window stays open.
    if (Import.WriteJobFiles())
        done(ResultWritten);
}
