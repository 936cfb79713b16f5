/*
 * Tests how a slab is shown in the slab list and in its panel, the question asked before deleting
 * one, and how the controller and main window delete slabs together with the print files and
 * previews they record. TSlabFolderRig writes a jobs folder holding three slabs of one job, with
 * slab 2 printed outside that folder. SlabPrintedTo builds a lone slab in memory for the tests
 * that need no window. The window tests switch to the slab tab and wait until Tree2 is visible
 * before they read its rows or click them. Every message box text is collected in
 * rig.Dialogs.Texts, and rig.Dialogs.Answer decides how a question is answered.
 */
#include "MainWindowRig.h"

#include "Paths.h"
#include "PrintOptionDlg.h"
#include "SettingsStore.h"
#include "SlabTreeModel.h"
#include "UserWindowInput.h"
#include "WithoutRootRights.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include <map>
#include <optional>
#include <sys/stat.h>

namespace {

// Slabs 1 to 3 of one job, each 1000 mm high and 3 copies; slab 2 printed to a file
// outside the jobs folder.
struct TSlabFolderRig : TMainWindowRig {
    // A folder apart from the jobs folder. It holds slab 2's print and a file that no slab
    // records, so a deletion that reaches outside the jobs folder can be checked file by file.
    TJobFolderRig Outside;
    // The full path that WriteFile returned, which is the path slab 2 records as its print.
    std::string OutsidePrint;

    // The outside print is written first because slab 2 records its path.
    TSlabFolderRig()
    {
        OutsidePrint = Outside.WriteFile("Job 5 (x2).pdf", "print");
        Outside.WriteFile("keep.pdf", "not the slab's");
        const std::string job = Jobs.WriteJob("A", 1, rqDone);
        // Three copies of a slab 1000 mm high. The panel shows the total length as 3 × 1000 mm =
        // 3.00 m.
        const std::vector<std::string> size { "RepeatCount=3", "[FullBoundsMM]", "MaxX=300", "MaxY=1000" };
        Jobs.WriteSlab(1, 1, job, "", size);
        Jobs.WriteSlab(2, 2, job, OutsidePrint, size);
        Jobs.WriteSlab(3, 3, job, "", size);
    }
};

// A slab of job 5 that exists only in memory: 3 copies of 300 mm × 1000 mm, so 3.00 m in total,
// printed to PrnFilename. No file is written.
TRef<TRipPackedSlab> SlabPrintedTo(const std::string& PrnFilename)
{
    TRef<TRipPackedSlab> slab = MakeRef<TRipPackedSlab>();
    slab->JobID = 5;
    slab->RepeatCount = 3;
    slab->FullBoundsMM = { 0, 0, 300, 1000 };
    slab->PrnFilename = PrnFilename;
    return slab;
}

} // namespace

// Only the free functions that format a slab are tested here; no window is opened.
TEST(SlabTree, ColumnsAndPanelOfASlab)
{
    struct TCase {
        const char* PrnFilename;
        const char* Status;
        bool ViewEnabled;
    };
    // An empty print name shows "Pending.." and leaves "View" disabled. Both a POSIX path and a
    // backslash path show only the file name after "Printed: ", while the path column shows the
    // path as it was recorded.
    const TCase cases[] = {
        { "", "Pending..", false },
        { "/home/user/prints/Job 5 (x2).pdf", "Printed: Job 5 (x2).pdf", true },
        { "C:\\Prints\\Job 5 (x2).pdf", "Printed: Job 5 (x2).pdf", true },
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.PrnFilename);
        const TRef<TRipPackedSlab> slab = SlabPrintedTo(test.PrnFilename);
        EXPECT_EQ(SlabColumnText(*slab, scJobID), "Job 5");
        EXPECT_EQ(SlabColumnText(*slab, scRepeats), "3");
        EXPECT_EQ(SlabColumnText(*slab, scStatus), test.Status);
        EXPECT_EQ(SlabColumnText(*slab, scPath), test.PrnFilename);
        // SlabColumnCount lies one past the last column, and its text is empty.
        EXPECT_EQ(SlabColumnText(*slab, SlabColumnCount), "");

        // SlabInfoOf gives every text and button state of the panel for one slab.
        const TSlabInfo info = SlabInfoOf(slab.get());
        const std::string size = SlabSizeText(*slab);
        EXPECT_EQ(SlabColumnText(*slab, scMediaSize), size);
        EXPECT_EQ(info.PageStatus, "Job: 5, " + size + " (x 3 copies) Total Length: 3.00 m");
        EXPECT_EQ(info.SlabID, "5");
        EXPECT_EQ(info.Prnfile, test.PrnFilename);
        EXPECT_EQ(info.Qty, "3 copies     ( 3.00m )");
        EXPECT_EQ(info.Size, size);
        // "Print" is enabled whether or not the slab has been printed before.
        EXPECT_TRUE(info.PrintEnabled);
        EXPECT_EQ(info.ViewEnabled, test.ViewEnabled);
    }
    // With no slab, the status reads "No File Selected", every other field is empty and both
    // buttons are disabled.
    const TSlabInfo none = SlabInfoOf(nullptr);
    EXPECT_EQ(none.PageStatus, "No File Selected");
    EXPECT_EQ(none.SlabID + none.Prnfile + none.Qty + none.Size, "");
    EXPECT_FALSE(none.PrintEnabled || none.ViewEnabled);

    // The question says what becomes of the print file.
    const std::string print = "/p/Job 5 (x2).pdf";
    // A second slab, of job 6, that records the same print file.
    const TRef<TRipPackedSlab> other = SlabPrintedTo(print);
    other->JobID = 6;
    // TSlabFile holds the print path and the other slab that records it, if there is one. With no
    // path the question says nothing of a print. With a path and no other slab the print is
    // deleted. With another slab the question names that slab's job and keeps the print.
    const struct {
        TSlabFile PrintFile;
        std::string Question;
    } questions[] = {
        { {}, "Delete Packed Job: 5?" },
        { { print, {} }, "Delete Packed Job: 5?\n\nThe print file " + print + " is deleted with it." },
        { { print, other },
            "Delete Packed Job: 5?\n\nThe print file " + print + " is kept: Packed Job 6 uses it too." },
    };
    for (const auto& question : questions)
        EXPECT_EQ(DeleteSlabQuestion({ SlabPrintedTo(print), question.PrintFile, {} }), question.Question);
}

// The controller deleting slabs on its own, with no window, so that the choice of the next current
// slab is tested directly.
TEST(LabelCutJobController, DeletingSlabsMovesOnAndReachesOutsideOnlyForTheRecordedPrint)
{
    TSlabFolderRig rig;
    TLabelCutJobController controller(rig.Jobs.Folder(), rig.Settings.path().toStdString());
    controller.LoadJobFolder();
    TRipFileManager& manager = controller.JobManager();
    ASSERT_EQ(manager.SlabCount(), 3);
    // The deletion is worked out for the current slab and then applied to it, as the window does
    // after its question.
    const auto deleteCurrentSlab = [&] { return controller.DeleteCurrentSlab(controller.CurrentSlabDeletion()); };
    // Right after loading there is no current slab, so nothing is deleted.
    EXPECT_FALSE(deleteCurrentSlab());

    // The middle slab: the one after it follows. What was decided for another slab
    // deletes nothing.
    controller.CurrentSlab = manager.GetSlab(1);
    // A deletion worked out for slab 0 while slab 1 is current is refused, and all three slabs
    // stay. A deletion only applies to the slab it was made for.
    EXPECT_FALSE(controller.DeleteCurrentSlab(manager.SlabDeletion(manager.GetSlab(0))));
    EXPECT_EQ(manager.SlabCount(), 3);
    EXPECT_TRUE(deleteCurrentSlab());
    // The recorded print outside the jobs folder goes, while keep.pdf in the same folder stays.
    EXPECT_FALSE(plat::FileExists(rig.OutsidePrint));
    EXPECT_TRUE(plat::FileExists(rig.Outside.Path("keep.pdf")));
    ASSERT_TRUE(controller.CurrentSlab);
    // The slab after the deleted middle slab, job 3, becomes current.
    EXPECT_EQ(controller.CurrentSlab->JobID, 3);
    // The last slab: the one before it follows; the only slab: none.
    EXPECT_TRUE(deleteCurrentSlab());
    ASSERT_TRUE(controller.CurrentSlab);
    EXPECT_EQ(controller.CurrentSlab->JobID, 1);
    EXPECT_TRUE(deleteCurrentSlab());
    EXPECT_FALSE(controller.CurrentSlab);
    EXPECT_EQ(manager.SlabCount(), 0);
    // Deleting slabs leaves the job they were packed from in place.
    EXPECT_TRUE(plat::FileExists(rig.Jobs.Path("A.RipJob")));
}

TEST(LabelCutJobGui, SlabTreeSelectsViewsAndDeletesSlabs)
{
    TSlabFolderRig rig;
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    std::vector<std::string> shown;
    // "View" is recorded here instead of being shown on the desktop. The recorder returns true,
    // which reports success.
    window.Controller().ShowFileInExplorer = [&shown](const std::string& File) {
        shown.push_back(File);
        return true;
    };
    window.TntPageControl1->setCurrentWidget(window.TabSlabList);
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.Tree2->isVisible(); }));
    TSlabTreeModel& model = window.SlabModel();
    // Nothing is selected yet, so the panel shows "No File Selected" and "Print" and "View" are
    // disabled.
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(window.lbPageStatus->text(), "No File Selected");
    EXPECT_FALSE(window.dPrint->isEnabled());
    EXPECT_FALSE(window.stViewPrn->isEnabled());
    EXPECT_EQ(model.headerData(scMediaSize, Qt::Horizontal, Qt::DisplayRole).toString(), "Media Size");
    // The header shows the status column at visual position 2, which is the third column on
    // screen.
    EXPECT_EQ(window.Tree2->header()->visualIndex(scStatus), 2);

    // The printed slab: its status in bold on the shaded odd row.
    const QModelIndex status = model.index(1, scStatus);
    // Row 1 is slab 2, the printed one. Row 0 has no font role at all, so only a printed status is
    // bold. The odd row carries a background of 248 grey.
    EXPECT_EQ(model.data(status, Qt::DisplayRole).toString(), "Printed: Job 5 (x2).pdf");
    EXPECT_TRUE(model.data(status, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(model.data(model.index(0, scStatus), Qt::FontRole).isValid());
    EXPECT_EQ(model.data(status, Qt::BackgroundRole).value<QColor>(), QColor(248, 248, 248));

    // A click on the row makes that slab the controller's current slab and fills the panel.
    ClickWidget(window.Tree2->viewport(), window.Tree2->visualRect(status).center());
    ASSERT_EQ(window.Controller().CurrentSlab.get(), window.Controller().JobManager().GetSlab(1));
    EXPECT_EQ(window.lbSlabID->text(), "2");
    EXPECT_EQ(window.lbSlabQty->text(), "3 copies     ( 3.00m )");
    EXPECT_EQ(window.lbPageStatus->text(), "Job: 2, 300 mm x 1000 mm (x 3 copies) Total Length: 3.00 m");
    // Lengths show in whole millimetres.
    EXPECT_EQ(window.lbSlabSize->text(), "300 mm x 1000 mm");
    EXPECT_TRUE(window.stDelete->isEnabled());
    // Its view: grey without a preview file.
    window.pb->ZoomAllClick();
    const QPoint middle = MapToView(window.pb->View, { 150, 500 }).toPoint();
    EXPECT_EQ(window.pb->grab().toImage().pixel(middle), 0xFFE0E0E0);
    ASSERT_TRUE(window.stViewPrn->isEnabled());
    ClickWidget(window.stViewPrn);
    // "View" passes the recorded print path on, even when it lies outside the jobs folder.
    EXPECT_EQ(shown, std::vector<std::string> { rig.OutsidePrint });

    // The Delete key asks, naming the print file; "No" keeps everything.
    rig.Dialogs.Answer = idNo;
    // The key is sent straight to the focused tree. The one question it raises names the outside
    // print, and answering "No" leaves all three rows.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    window.Tree2->setFocus();
    QApplication::sendEvent(window.Tree2, &press);
    ASSERT_EQ(rig.Dialogs.Texts.size(), 1u);
    EXPECT_NE(rig.Dialogs.Texts[0].find(rig.OutsidePrint), std::string::npos);
    EXPECT_EQ(model.rowCount(), 3);

    // "Delete" deletes it; the next row becomes current, then the last row's deletion
    // selects the row before it, and the only slab's leaves none.
    rig.Dialogs.Answer = idYes;
    // After this, slabs 1 and 3 remain. Row 1, slab 3, is both selected and shown, then slab 1 at
    // row 0, then no slab.
    ClickWidget(window.stDelete);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_FALSE(plat::FileExists(rig.OutsidePrint));
    EXPECT_EQ(window.lbSlabID->text(), "3");
    EXPECT_EQ(window.Tree2->selectionModel()->selectedRows(), QModelIndexList { model.index(1, 0) });
    ClickWidget(window.stDelete);
    EXPECT_EQ(window.lbSlabID->text(), "1");
    EXPECT_EQ(window.Tree2->selectionModel()->selectedRows(), QModelIndexList { model.index(0, 0) });
    ClickWidget(window.stDelete);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(window.Controller().CurrentSlab);
    EXPECT_EQ(window.lbPageStatus->text(), "No File Selected");
    EXPECT_FALSE(window.dPrint->isEnabled());
    EXPECT_FALSE(window.stDelete->isEnabled());
    // Four questions in all: the one answered "No" and three answered "Yes".
    EXPECT_EQ(rig.Dialogs.Texts.size(), 4u);
}

// "Delete" on a slab keeps the print file and preview that another slab records too,
// and its question says so; once no other slab records them, they go with the last.
// The Marq job files always stay.
TEST(LabelCutJobGui, DeletingASlabKeepsTheFilesAnotherSlabRecords)
{
    TMainWindowRig rig;
    TJobFolderRig outside;
    // One print that two slabs record, and one that only slab 3 records.
    const std::string shared = outside.WriteFile("Job 1 (x3).pdf", "shared print");
    const std::string own = outside.WriteFile("Job 3 (x3).pdf", "own print");
    const std::string job = rig.Jobs.WriteJob("A", 1, rqDone);
    // Slab 2 records slab 1's print file and preview, as a copy of slab 1's file would.
    const std::string sharedPreview = rig.Jobs.WriteFile("PackedJob_0001.jpg", "shared preview");
    // Slabs 1 and 3 pass no preview to WriteSlab. Their previews carry the names of their slab
    // numbers, while slab 2 records slab 1's preview by path.
    const std::string ownPreview = rig.Jobs.WriteFile("PackedJob_0003.jpg", "own preview");
    rig.Jobs.WriteSlab(1, 0, job, shared);
    rig.Jobs.WriteSlab(2, 1, job, shared, {}, sharedPreview);
    rig.Jobs.WriteSlab(3, 2, job, own);
    // The Marq job files of slabs 1 and 3. Every step expects the ones it checks to survive.
    const std::string marq1 = rig.Jobs.WriteFile("PackedJob_0001.MarqData", "marq 1");
    const std::string marq3 = rig.Jobs.WriteFile("PackedJob_0003.MarqData", "marq 3");
    // The text each file was written with, so that a kept file is checked to be unchanged and not
    // only present.
    const std::map<std::string, std::string> texts { { shared, "shared print" }, { own, "own print" },
        { sharedPreview, "shared preview" }, { ownPreview, "own preview" }, { marq1, "marq 1" }, { marq3, "marq 3" } };
    // The path of a slab's own .PackedSlab file, found from its number.
    const auto slabFile = [&](int32_t Number) { return rig.Jobs.Path(PackedSlabFileName(Number)); };

    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    ShowActive(window);
    QTabBar* tabs = window.TntPageControl1->tabBar();
    // The tab is clicked as a user would click it, not set through the tab widget.
    UserClickAt(window, WindowPoint(tabs, tabs->tabRect(window.TntPageControl1->indexOf(window.TabSlabList)).center()));
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.Tree2->isVisible(); }));

    // The order of steps matters. Slab 1 goes while slab 2 still shares its print, so the print is
    // kept. Slab 3 takes its own print and preview with it. Slab 2 goes last and is the last
    // holder, so the shared print and preview go with it. The Marq files stay throughout.
    const struct {
        int32_t Slab;
        std::string Question;
        std::vector<std::string> Kept;
        std::vector<std::string> Gone;
    } steps[] = {
        { 1, "Delete Packed Job: 1?\n\nThe print file " + shared + " is kept: Packed Job 2 uses it too.",
            { shared, sharedPreview, marq1, slabFile(2) }, { slabFile(1) } },
        { 3, "Delete Packed Job: 3?\n\nThe print file " + own + " is deleted with it.",
            { shared, sharedPreview, marq3, slabFile(2) }, { own, ownPreview, slabFile(3) } },
        { 2, "Delete Packed Job: 2?\n\nThe print file " + shared + " is deleted with it.", { marq1, marq3 },
            { shared, sharedPreview, slabFile(2) } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Slab);
        // Each row is found by job ID because the rows move up after every deletion.
        const QModelIndex row = window.SlabModel().IndexOf(window.Controller().JobManager().FindSlabByJobID(step.Slab));
        ASSERT_TRUE(row.isValid());
        UserClickAt(window, WindowPoint(window.Tree2->viewport(), window.Tree2->visualRect(row).center()));
        // The panel confirms that the click selected the intended slab.
        ASSERT_EQ(window.lbSlabID->text().toStdString(), plat::IntToStr(step.Slab));
        rig.Dialogs.Texts.clear();
        // UserClickOn returns the widget that received the click, so this checks that the button
        // was really hit.
        EXPECT_EQ(UserClickOn(window.stDelete), window.stDelete);
        EXPECT_EQ(rig.Dialogs.Texts, std::vector<std::string> { step.Question });
        EXPECT_FALSE(window.Controller().JobManager().FindSlabByJobID(step.Slab));
        for (const std::string& file : step.Kept) {
            // Each kept file must still be readable, and where its text is known, that text must
            // be unchanged.
            std::string text;
            EXPECT_TRUE(plat::ReadWholeFile(file, text)) << file;
            if (const auto known = texts.find(file); known != texts.end()) {
                EXPECT_EQ(text, known->second) << file;
            }
        }
        for (const std::string& file : step.Gone)
            EXPECT_FALSE(plat::FileExists(file)) << file;
    }
}

// "Empty Deleted Folder" and a slab's "Delete" name the files that stay on disk because
// the jobs folder cannot be written; where it can, they say nothing.
TEST(LabelCutJobGui, DeletionsNameTheFilesThatCouldNotBeDeleted)
{
    // The same deletions are run twice, first on a writable jobs folder and then on a read-only
    // one.
    for (const bool readOnly : { false, true }) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        TSlabFolderRig rig;
        // A job in the Deleted branch. Its four files are the ones the read-only case lists below.
        rig.Jobs.WriteJob("B", 7, rqDeleted);
        // A preview for slab 1, so that its deletion has two files to remove.
        rig.Jobs.WriteFile("PackedJob_0001.jpg", "slab preview");
        const std::string folder = plat::ExcludeTrailingPathDelimiter(rig.Jobs.Folder());
        // Mode 0555 takes write permission off the jobs folder, so no entry in it can be removed
        // or created.
        if (readOnly)
            ::chmod(folder.c_str(), 0555);
        {
            // The scope is taken only in the read-only case, and the test stops if it does not
            // hold.
            std::optional<TWithoutRootRights> nobody;
            if (readOnly) {
                ASSERT_TRUE(nobody.emplace().Holds());
            }
            rig.Open();
            TLabelCutJobGui& window = *rig.Window;
            // In both cases the Deleted branch ends up empty, even when its files stay on disk.
            window.EmptyDeletedFolder1->trigger();
            EXPECT_EQ(window.JobModel().rowCount(window.JobModel().index(rqDeleted, 0)), 0);

            window.TntPageControl1->setCurrentWidget(window.TabSlabList);
            ASSERT_TRUE(ProcessEventsUntil([&] { return window.Tree2->isVisible(); }));
            const QModelIndex first = window.SlabModel().index(0, scJobID);
            ClickWidget(window.Tree2->viewport(), window.Tree2->visualRect(first).center());
            ASSERT_EQ(window.lbSlabID->text(), "1");
            ClickWidget(window.stDelete);
            // The slab row goes in both cases as well.
            EXPECT_EQ(window.SlabModel().rowCount(), 2);
            // The window is destroyed inside the scope, so its closing writes fail while the
            // folder is still read-only, and their messages are collected with the others.
            rig.Window.reset();
        }
        ::chmod(folder.c_str(), 0700);

        // The texts are expected in order: the question of "Empty Deleted Folder", its list of
        // remaining files, the slab's question, its list, and then the messages from closing. Each
        // list is in path order.
        std::vector<std::string> expected { "Permanantly Delete these 1 files from the Deleted Folder?" };
        if (readOnly)
            expected.push_back("These files could not be deleted:\n" + rig.Jobs.Path("B.cmf") + "\n"
                + rig.Jobs.Path("B.jpg") + "\n" + rig.Jobs.Path("B.kxgeo") + "\n" + rig.Jobs.Path("B.RipJob"));
        expected.push_back("Delete Packed Job: 1?");
        if (readOnly)
            expected.push_back("These files could not be deleted:\n" + rig.Jobs.Path("PackedJob_0001.jpg") + "\n"
                + rig.Jobs.Path("PackedJob_0001.PackedSlab"));
        // Nor can the window's end write the settings, whose folder nobody may make, or
        // the slab queue.
        if (readOnly)
            expected.push_back("Cannot create the settings folder of \""
                + plat::SettingsFileForKey(LabelCutterSettingsKey, rig.Settings.path().toStdString())
                + "\"\nCannot write the slab queue file " + rig.Jobs.Path("~PackedQueueList.tmp"));
        EXPECT_EQ(rig.Dialogs.Texts, expected);
        // The files stay on disk only when the folder was read-only.
        EXPECT_EQ(plat::FileExists(rig.Jobs.Path("B.RipJob")), readOnly);
        EXPECT_EQ(plat::FileExists(rig.Jobs.Path("PackedJob_0001.PackedSlab")), readOnly);
    }
}

// Closing the window on a jobs folder that cannot be written, its slabs as they were
// found, writes no slab queue file and says nothing of it, whether the folder holds one
// or not: the status bar already said that the folder is read-only.
TEST(LabelCutJobGui, AReadOnlyJobsFolderWhoseSlabsDidNotChangeSaysNothingOfTheirQueue)
{
    // The case is run both with a queue file already in the folder and without one.
    for (const bool queueFile : { false, true }) {
        SCOPED_TRACE(queueFile ? "with a queue file" : "without a queue file");
        TSlabFolderRig rig;
        if (queueFile)
            rig.Jobs.WriteLines("~PackedQueueList.tmp", { "3", "1", "2" });
        const std::string folder = plat::ExcludeTrailingPathDelimiter(rig.Jobs.Folder());
        ::chmod(folder.c_str(), 0555);
        {
            // The read-only folder is only opened and closed under this scope, and it must hold.
            TWithoutRootRights nobody;
            ASSERT_TRUE(nobody.Holds());
            rig.Open();
            EXPECT_EQ(rig.Window->SlabModel().rowCount(), 3);
            rig.Window.reset();
        }
        ::chmod(folder.c_str(), 0700);
        // The only message is about the settings folder. Nothing is said about the slab queue.
        EXPECT_EQ(rig.Dialogs.Texts,
            std::vector<std::string> { "Cannot create the settings folder of \""
                + plat::SettingsFileForKey(LabelCutterSettingsKey, rig.Settings.path().toStdString()) + "\"" });
        // The queue file is neither written nor removed: it exists afterwards only when it existed
        // before.
        EXPECT_EQ(plat::FileExists(rig.Jobs.Path("~PackedQueueList.tmp")), queueFile);
    }
}

TEST(LabelCutJobGui, BuildPrintShowsWhyItFailed)
{
    TSlabFolderRig rig;
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    std::vector<std::string> asked;
    // The default print choice is used, and the file name is answered with a path outside the
    // folders. The suggested name is recorded.
    window.SlabPrinter().AskChoice = [] { return TPrintChoice {}; };
    window.SlabPrinter().AskFileName = [&](bool, const std::string& Suggested) {
        asked.push_back(Suggested);
        return rig.Outside.Path("out.pdf");
    };
    window.TntPageControl1->setCurrentWidget(window.TabSlabList);
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.Tree2->isVisible(); }));
    const QModelIndex first = window.SlabModel().index(0, scJobID);
    ClickWidget(window.Tree2->viewport(), window.Tree2->visualRect(first).center());
    ASSERT_TRUE(window.dPrint->isEnabled());

    // The job's artwork is no document: the run fails and says why.
    ClickWidget(window.dPrint);
    // The file name is asked for once, before the run fails.
    EXPECT_EQ(asked.size(), 1u);
    ASSERT_EQ(rig.Dialogs.Texts.size(), 1u);
    // The message box shows exactly the printer's own error text. No file is written and the
    // window is enabled again.
    EXPECT_EQ(rig.Dialogs.Texts[0], window.SlabPrinter().ErrorText());
    EXPECT_FALSE(plat::FileExists(rig.Outside.Path("out.pdf")));
    EXPECT_TRUE(window.isEnabled());
}

// "Build Print" asks for the file with the save dialog of the chosen kind; cancelling
// it writes nothing and says nothing.
TEST(LabelCutJobGui, BuildPrintAsksWithTheSaveDialogOfItsKind)
{
    TSlabFolderRig rig;
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    window.TntPageControl1->setCurrentWidget(window.TabSlabList);
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.Tree2->isVisible(); }));
    ClickWidget(window.Tree2->viewport(), window.Tree2->visualRect(window.SlabModel().index(0, scJobID)).center());
    // For each kind, the expected object name, name filter and default suffix of the save dialog.
    // The title is the same for both kinds.
    const struct {
        bool Tiff;
        const char *Name, *Filter, *Suffix;
    } cases[] = {
        { true, "SaveDialogTif", "Tiff File (*.tif *.TIF)", "TIF" },
        { false, "SaveDlgPDF", "PDF File (*.pdf *.PDF)", "PDF" },
    };
    for (const auto& c : cases) {
        TPrintChoice choice;
        choice.SaveTif = c.Tiff;
        window.SlabPrinter().AskChoice = [choice] { return choice; };
        QStringList seen;
        QTimer answer;
        // The dialog is modal, so this timer, polling every 20 ms, is what reads the dialog and
        // cancels it.
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                seen = { files->objectName(), files->windowTitle(), files->nameFilters().join('|'),
                    files->defaultSuffix() };
                // Rejecting the dialog is a cancel, which must write nothing and say nothing.
                files->reject();
            }
        });
        answer.start();
        ClickWidget(window.dPrint);
        answer.stop();
        EXPECT_EQ(seen, (QStringList { c.Name, "Save Tiff File", c.Filter, c.Suffix }));
        EXPECT_TRUE(rig.Dialogs.Texts.empty());
        EXPECT_TRUE(window.isEnabled());
    }
}

// A double click on Print Options' "Accept": the save dialog opens where Accept was, over
// a folder of PDFs, and the second click picks none of them; the suggested name stays.
TEST(LabelCutJobGui, ADoubleClickOnPrintOptionsAcceptKeepsTheSuggestedName)
{
    TSlabFolderRig rig;
    // The save dialog starts in the user's home folder, here one full of PDFs.
    TJobFolderRig prints;
    // Forty PDFs, so that the file list fills the area lying under where "Accept" stood.
    for (int i = 0; i < 40; ++i)
        prints.WriteFile("print " + std::to_string(i) + ".pdf", "print");
    // HOME is saved here so it can be restored after the print.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", prints.Folder().c_str());
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    ShowActive(window);
    window.TntPageControl1->setCurrentWidget(window.TabSlabList);
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.Tree2->isVisible(); }));
    ClickWidget(window.Tree2->viewport(), window.Tree2->visualRect(window.SlabModel().index(0, scJobID)).center());

    // The state of the simulated hand: when its first click fell, where "Accept" was on screen,
    // and what the second click found.
    int firstClickTime = 0;
    QPoint acceptAt;
    bool onAFile = false;
    int waited = 0;
    QStringList named;
    QTimer hand;
    // The hand acts every 5 ms on whichever modal dialog is active.
    hand.setInterval(5);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The first pass on Print Options chooses "Save PDF", remembers the centre of "Accept" on
        // screen and the time of the first click, then clicks it.
        if (auto* options = qobject_cast<TPrintOptionFrm*>(modal); options && acceptAt.isNull()) {
            ClickOn(options->rSavePDF);
            acceptAt = options->dAccept->mapToGlobal(options->dAccept->rect().center());
            firstClickTime = HandTime();
            ClickOn(options->dAccept);
        } else if (auto* files = qobject_cast<QFileDialog*>(modal); files && named.isEmpty()) {
            // The hand's time stands still while the dialog lists the folder.
            const QPoint at = files->mapFromGlobal(acceptAt);
            // The widget under that point. Its parent is the file list view when the point falls
            // on the list.
            auto* view = qobject_cast<QAbstractItemView*>(WidgetAt(*files, at)->parentWidget());
            onAFile = view && view->indexAt(view->viewport()->mapFrom(files, at)).isValid();
            // The hand waits up to 400 ticks, about 2 s, for a file to appear under the point.
            if (!onAFile && ++waited < 400)
                return;
            // The second click is timed from the first click, so it falls within the double-click
            // time.
            QuickSecondClickAt(files, at, firstClickTime);
            // The selection is read before the dialog is rejected.
            named = files->selectedFiles();
            files->reject();
        }
    });
    hand.start();
    ClickWidget(window.dPrint);
    hand.stop();
    qputenv("HOME", home);
    // Without a file under the point, the second click would prove nothing.
    ASSERT_TRUE(onAFile) << "the save dialog lists a PDF where Accept was";
    ASSERT_EQ(named.size(), 1);
    // The first slab is job 1 with 3 copies, giving "Job 1 (x3)", with the PDF suffix in capitals.
    EXPECT_EQ(QFileInfo(named.front()).fileName().toStdString(), "Job 1 (x3).PDF");
}
