/*
 * Tests how the main window's tree views paint their rows. Job rows show a preview thumbnail and a
 * batched look, batch and slab rows are shaded on odd rows, and the print-file status is drawn in
 * bold. Selection is a highlight blended over whatever the row already shows, and each model
 * reports an image index for the kind of row it holds. Helpers grab a tree's viewport as RGB32 and
 * count or search pixels in rectangles. Expected colours are exact values, so any change to the
 * shades, the highlight or the placement of the preview must be matched here.
 */
#include "MainWindowRig.h"

#include "SlabTreeModel.h"
#include "SysColors.h"

#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QTabWidget>
#include <QTreeView>

namespace {

// The thresholds leave room for JPEG encoding, which can move pure red by a few levels.
bool IsRed(QRgb Color)
{
    return qRed(Color) > 200 && qGreen(Color) < 60 && qBlue(Color) < 60;
}

// A red preview picture of 56 x 48 pixels: the job tree's preview place scaled by 2.
void WriteRedPreview(const TJobFolderRig& Jobs, const std::string& Name)
{
    // 56 x 48 halved is 28 x 24, the size of the place checked at (30, 1) to (57, 24).
    QImage picture(56, 48, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(picture.save(QString::fromStdString(Jobs.Path(Name + ".jpg")), "JPEG", 100));
}

QImage Shown(QTreeView* Tree)
{
    // The conversion makes every pixel opaque RGB32, so pixels compare equal to plain qRgb values.
    return Tree->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of Rect that are not the white background.
int InkIn(const QImage& Image, const QRect& Rect)
{
    // QRect's right and bottom are inclusive, so both loops run up to and including them. Bold
    // text covers more pixels than regular text, which is how the batched test detects it.
    int ink = 0;
    for (int y = Rect.top(); y <= Rect.bottom(); ++y)
        for (int x = Rect.left(); x <= Rect.right(); ++x)
            ink += Image.pixel(x, y) != qRgb(255, 255, 255);
    return ink;
}

QRgb DarkestIn(const QImage& Image, const QRect& Rect)
{
    // Starts at white, so a rectangle with no ink returns white. Pixels are compared by their grey
    // level.
    QRgb darkest = qRgb(255, 255, 255);
    for (int y = Rect.top(); y <= Rect.bottom(); ++y)
        for (int x = Rect.left(); x <= Rect.right(); ++x)
            if (qGray(Image.pixel(x, y)) < qGray(darkest))
                darkest = Image.pixel(x, y);
    return darkest;
}

// An x inside a column's cell, right of its short text.
int InColumn(QTreeView* Tree, int Column)
{
    // The position is in viewport coordinates, so it moves if the header scrolls; the tests assert
    // that the column is inside the viewport.
    return Tree->header()->sectionViewportPosition(Column) + 45;
}

void SelectRow(QTreeView* Tree, const QModelIndex& Row)
{
    // Replacing the selection with the whole row makes the highlight span every column, not one
    // cell.
    Tree->selectionModel()->select(Row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

struct TTreeWindowRig : TMainWindowRig {
    void Open()
    {
        TMainWindowRig::Open();
        // The wide window puts the quantity column inside the viewport, as asserted at the start
        // of the first test.
        Window->resize(1800, 900);
        QApplication::processEvents();
    }
};

} // namespace

TEST(TreePainting, JobRowsPreviewBatchedLookAndSelectionHighlight)
{
    TTreeWindowRig rig;
    rig.Jobs.WriteJob("Alpha", 1);
    WriteRedPreview(rig.Jobs, "Alpha");
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    QTreeView* tree = window.Tree1;
    tree->expandAll();
    TRipNode* node = window.Controller().FindJobNode(1);
    ASSERT_TRUE(node);
    // The rectangle is fetched again after each change, because batching and expanding can move
    // the row.
    const auto cell = [&] { return tree->visualRect(window.JobModel().IndexOf(node)); };
    ASSERT_LT(InColumn(tree, jcQty), tree->viewport()->width());

    // The preview fills (left + 30, top + 1) to (left + 58, top + 25) of column 0.
    tree->selectionModel()->clearSelection();
    QImage shown = Shown(tree);
    QRect r = cell();
    // Each edge of the preview is probed on both sides: x 30 and 57 inside, 29 and 58 outside, and
    // likewise y 1 and 24 against 0 and 25.
    for (const auto& [x, y, inside] :
        std::initializer_list<std::tuple<int, int, bool>> { { 30, 13, true }, { 29, 13, false }, { 57, 13, true },
            { 58, 13, false }, { 44, 1, true }, { 44, 0, false }, { 44, 24, true }, { 44, 25, false } })
        EXPECT_EQ(IsRed(shown.pixel(r.left() + x, r.top() + y)), inside) << x << "," << y;
    // The name starts right of the preview, which ends at left + 57.
    const QRect name(r.left() + 62, r.top() + 2, 60, 22);
    const int normalInk = InkIn(shown, name);
    ASSERT_GT(normalInk, 0);

    // Batched: bold and blue, on grey except for the row's bottom 2 pixels.
    SelectRow(tree, window.JobModel().IndexOf(node));
    window.AddSelectedToBatch();
    tree->expandAll();
    // Expanded and deselected again, so the row is painted batched but not selected.
    tree->selectionModel()->clearSelection();
    shown = Shown(tree);
    r = cell();
    const QRect batchedName(r.left() + 62, r.top() + 2, 60, 22);
    // At least 10% more ink; for example, a normal ink of 200 must become more than 220.
    EXPECT_GT(InkIn(shown, batchedName), normalInk * 11 / 10) << "bold";
    const QRgb ink = DarkestIn(shown, batchedName);
    EXPECT_LT(qRed(ink), 60);
    EXPECT_GT(qBlue(ink), 120);
    const int x = InColumn(tree, jcQty);
    EXPECT_EQ(shown.pixel(x, r.top() + 5), qRgb(245, 245, 245));
    EXPECT_EQ(shown.pixel(x, r.top() + 23), qRgb(245, 245, 245));
    EXPECT_EQ(shown.pixel(x, r.top() + 24), qRgb(255, 255, 255));
    // x 5 lies left of the cell, in the folder indentation.
    EXPECT_EQ(shown.pixel(5, r.top() + 5), qRgb(245, 245, 245)) << "the whole row, its indentation included";

    // Selected: the framed gradient at 54/255 over what the row shows, worked out by hand.
    SelectRow(tree, window.JobModel().IndexOf(node));
    shown = Shown(tree);
    // r still holds the row, because selecting does not move it. Each expected colour mixes the
    // highlight with the grey or white painted beneath it.
    EXPECT_EQ(shown.pixel(x, r.top()), qRgb(233, 233, 233)) << "frame over grey";
    EXPECT_EQ(shown.pixel(x, r.top() + 13), qRgb(206, 233, 244)) << "middle row over grey";
    EXPECT_EQ(shown.pixel(x, r.top() + 24), qRgb(203, 221, 241)) << "row 24 over the white gap";
    EXPECT_EQ(shown.pixel(x, r.top() + 25), qRgb(241, 241, 241)) << "frame over white";
    EXPECT_TRUE(IsRed(shown.pixel(r.left() + 44, r.top() + 13))) << "the preview shows through";
    // One highlight across the whole row, the folder indentation included.
    ASSERT_GT(r.left(), 8);
    EXPECT_EQ(shown.pixel(0, r.top() + 13), qRgb(233, 233, 233)) << "frame over grey";
    EXPECT_EQ(shown.pixel(5, r.top() + 5), qRgb(226, 238, 246)) << "row 5 over the grey indentation";
}

TEST(TreePainting, BatchRowsShadeOddRowsAndShowThePreview)
{
    TTreeWindowRig rig;
    rig.Jobs.WriteJob("Alpha", 1);
    rig.Jobs.WriteJob("Beta", 2);
    WriteRedPreview(rig.Jobs, "Alpha");
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    window.Tree1->expandAll();
    // Both jobs are batched one at a time, each selected alone before it is added.
    for (int id : { 1, 2 }) {
        SelectRow(window.Tree1, window.JobModel().IndexOf(window.Controller().FindJobNode(id)));
        window.AddSelectedToBatch();
    }
    QTreeView* tree = window.PackingTree;
    ASSERT_EQ(window.BatchModel().rowCount(), 2);
    tree->selectionModel()->clearSelection();
    const QImage shown = Shown(tree);
    const int x = InColumn(tree, jcQty);
    // Row 0 is even and painted white; row 1 is odd and shaded down to its last pixel row.
    const QRect even = tree->visualRect(window.BatchModel().index(0, jcName));
    const QRect odd = tree->visualRect(window.BatchModel().index(1, jcName));
    EXPECT_EQ(odd.height(), 32);
    EXPECT_EQ(shown.pixel(x, even.top() + 16), qRgb(255, 255, 255));
    EXPECT_EQ(shown.pixel(x, odd.top() + 16), qRgb(248, 248, 248));
    EXPECT_EQ(shown.pixel(x, odd.bottom()), qRgb(248, 248, 248));

    // Alpha's preview fitted into (left + 13, top + 1) to (left + 43, top + 29).
    const QRect alpha =
        window.BatchModel().EntryOf(window.BatchModel().index(0, 0))->GetNode()->Job->FJobID == 1 ? even : odd;
    // Only the left and right edges are probed, at y 15 in the middle of the 32-pixel row.
    for (const auto& [dx, inside] : std::initializer_list<std::pair<int, bool>> {
             { 12, false }, { 13, true }, { 28, true }, { 42, true }, { 43, false } })
        EXPECT_EQ(IsRed(shown.pixel(alpha.left() + dx, alpha.top() + 15)), inside) << dx;
}

TEST(TreePainting, SlabRowsShowThePrintFileInBoldAndTheHighlight)
{
    TTreeWindowRig rig;
    // The print file lies in a separate folder, yet the status shows only its bare name.
    TJobFolderRig outside;
    const std::string print = outside.WriteFile("Job 5 (x2).pdf", "print");
    const std::string job = rig.Jobs.WriteJob("A", 1, rqDone);
    // Slab 1 has a print file and reads "Printed"; slab 2 has none and is the pending odd row.
    rig.Jobs.WriteSlab(1, 1, job, print);
    rig.Jobs.WriteSlab(2, 2, job, "");
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    window.TntPageControl1->setCurrentWidget(window.TabSlabList);
    // The slab tree is painted only once its tab is shown, so the test waits for it to become
    // visible.
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.Tree2->isVisible(); }));
    QTreeView* tree = window.Tree2;
    tree->selectionModel()->clearSelection();
    const QImage shown = Shown(tree);

    // "Printed: " and the bare file name, drawn in bold after the cell's margin.
    const QRect status = tree->visualRect(window.SlabModel().index(0, scStatus));
    const QString text = "Printed: Job 5 (x2).pdf";
    // Draws the expected text with the tree's own font, text colour, 4-pixel margins and eliding,
    // so the cell can be compared pixel for pixel.
    const auto drawn = [&](bool Bold) {
        QImage expected(status.size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        QPainter painter(&expected);
        QFont font = tree->font();
        font.setBold(Bold);
        painter.setFont(font);
        painter.setPen(tree->palette().color(QPalette::Text));
        const QRect place(4, 0, status.width() - 8, status.height());
        painter.drawText(place, Qt::AlignLeft | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(text, Qt::ElideRight, place.width()));
        return expected;
    };
    // The cell but its grid lines on the right and bottom edge.
    const QRect inner(0, 0, status.width() - 1, status.height() - 1);
    const QImage cell = shown.copy(status).copy(inner);
    EXPECT_EQ(cell, drawn(true).copy(inner));
    // The bold comparison alone could pass whenever both drawings match; this one shows the weight
    // matters.
    EXPECT_NE(cell, drawn(false).copy(inner));
    // The grid lines on the right and bottom edges use the button face colour.
    const QRgb grid = plat::SysColor(plat::TSysColor::BtnFace).rgb();
    EXPECT_EQ(shown.pixel(status.right(), status.center().y()), grid);
    EXPECT_EQ(shown.pixel(status.center().x(), status.bottom()), grid);

    // The second row is odd; selected, it takes the highlight over its shade.
    const QRect pending = tree->visualRect(window.SlabModel().index(1, scPath));
    const int x = InColumn(tree, scPath);
    EXPECT_EQ(shown.pixel(x, pending.top() + 16), qRgb(248, 248, 248));
    SelectRow(tree, window.SlabModel().index(1, 0));
    const QImage selected = Shown(tree);
    // Selected, the odd row shows the highlight mixed over its 248 shade rather than over white.
    EXPECT_EQ(selected.pixel(x, pending.top() + 16), qRgb(209, 235, 246));
    EXPECT_EQ(selected.pixel(x, pending.top()), qRgb(236, 236, 236)) << "frame over the shade";
}

TEST(TreePainting, RowImagesByKind)
{
    TMainWindowRig rig;
    const std::string job = rig.Jobs.WriteJob("A", 1);
    rig.Jobs.WriteSlab(1, 1, job, "");
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    const TRipNode* root = window.Controller().JobManager().Root();
    const auto image = [](const QAbstractItemModel& Model, const QModelIndex& Index) {
        const QVariant value = Model.data(Index, ImageIndexRole);
        // -1 stands for a cell that reports no image at all.
        return value.isValid() ? value.toInt() : -1;
    };
    const TJobTreeModel& jobs = window.JobModel();
    // Only the Done and Deleted folders have images of their own; the other queues share the plain
    // folder image.
    const struct {
        int Queue, Image;
    } folders[] = { { rqCurrent, tiFolder }, { rqPackingList, tiFolder }, { rqDone, tiDoneFolder },
        { rqRepeats, tiFolder }, { rqDeleted, tiDeletedFolder } };
    for (const auto& f : folders)
        EXPECT_EQ(image(jobs, jobs.IndexOf(root->GetChild(f.Queue))), f.Image) << f.Queue;
    const QModelIndex jobRow = jobs.IndexOf(window.Controller().FindJobNode(1));
    EXPECT_EQ(image(jobs, jobRow), tiJob);
    // In the job tree, only column 0 carries the image.
    EXPECT_EQ(image(jobs, jobRow.siblingAtColumn(jcSize)), -1) << "column 0 only";

    SelectRow(window.Tree1, jobRow);
    window.AddSelectedToBatch();
    // Batch rows, by contrast, report the job image in every column.
    for (int column = 0; column < JobColumnCount; ++column)
        EXPECT_EQ(image(window.BatchModel(), window.BatchModel().index(0, column)), tiJob) << column;
    EXPECT_EQ(image(window.SlabModel(), window.SlabModel().index(0, scJobID)), tiSlab);
    // The slab status column, like the job tree's size column, has no image.
    EXPECT_EQ(image(window.SlabModel(), window.SlabModel().index(0, scStatus)), -1);
}
