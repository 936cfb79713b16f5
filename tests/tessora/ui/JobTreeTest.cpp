/*
 * Tests of the job tree: a rig writes J1 to J3 into "Current" and J4 into "Done" in a fresh
 * folder, loads them into a controller, and the tests mark nodes selected, call controller or
 * model methods, then compare each folder's child order and the text of the job files. Changes
 * live in the controller's tree until WriteJobStates or another writing call puts them in the
 * files, which is what FileHas reads. Reload builds a new controller over the same folder and
 * settings, so only what reached the files survives it.
 */
#include "JobTreeModel.h"
#include "LabelCutJobController.h"

#include "../jobs/JobFolderRig.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A jobs folder with jobs 1 to 3 in "Current" (newest first) and job 4 in "Done",
// loaded into a controller.
struct TJobTreeRig {
    TJobFolderRig Jobs;
    QTemporaryDir Settings;
    std::unique_ptr<TLabelCutJobController> Controller;

    // Job ids match the numbers in the file names, which Job, FileHas and IDsIn rely on.
    TJobTreeRig()
    {
        for (int id = 1; id <= 3; ++id)
            Jobs.WriteJob("J" + std::to_string(id), id);
        Jobs.WriteJob("J4", 4, rqDone);
        Reload();
    }

    void Reload()
    {
        // The old controller and its unsaved tree are dropped here; the settings folder stays the
        // same across reloads.
        Controller = std::make_unique<TLabelCutJobController>(Jobs.Folder(), Settings.path().toStdString());
        Controller->LoadJobFolder();
    }

    // The queue number is the folder's child index under the root, e.g. rqCurrent or rqDone.
    TRipNode* Folder(int Queue) const { return Controller->JobManager().Root()->GetChild(Queue); }
    TRipNode* Job(int ID) const { return Controller->FindJobNode(ID); }
    void Select(std::initializer_list<int> IDs) const
    {
        // Only sets flags and never clears earlier ones, so a second Select adds to the selection.
        for (int id : IDs)
            Job(id)->Selected = true;
    }
    std::vector<int> IDsIn(int Queue) const
    {
        std::vector<int> ids;
        // Gives ids in the folder's child order, so comparisons check order as well as membership.
        for (const TRef<TRipNode>& child : Folder(Queue)->Children)
            ids.push_back(child->Job->FJobID);
        return ids;
    }
    bool FileHas(int ID, const std::string& Text) const
    {
        // A missing or deleted file reads as empty text, so FileHas is then false.
        return Jobs.ReadFile("J" + std::to_string(ID) + ".RipJob").find(Text) != std::string::npos;
    }
};

} // namespace

TEST(JobTree, BatchTakesEachJobOnceAndGivesItBack)
{
    TJobTreeRig rig;
    TLabelCutJobController& c = *rig.Controller;
    rig.Select({ 1, 3 });
    c.AddSelectedToBatch();
    // The same selection added twice still leaves each job on the batch once.
    c.AddSelectedToBatch();
    ASSERT_EQ(c.BatchList.size(), 2u);
    // Jobs 3 and 1 keep the order they had in "Current".
    EXPECT_EQ(rig.IDsIn(rqPackingList), (std::vector<int> { 3, 1 }));
    EXPECT_EQ(rig.IDsIn(rqCurrent), (std::vector<int> { 2 }));
    // 10 copies and 40 mm width are what the rig's job files give a job.
    EXPECT_EQ(c.BatchList[0]->Quantity, 10);
    EXPECT_FLOAT_EQ(c.BatchList[0]->Width, 40);
    EXPECT_TRUE(c.PackPending);

    EXPECT_TRUE(c.PackIfPending());
    ASSERT_NE(c.Packer().Result(), nullptr);
    EXPECT_FALSE(c.PackPending);

    // Entry 0 is job 3, so only job 1 stays in the packing list.
    c.RemoveFromBatch({ c.BatchList[0].get() });
    EXPECT_EQ(rig.IDsIn(rqPackingList), (std::vector<int> { 1 }));
    c.RemoveAllFromBatch();
    EXPECT_TRUE(c.BatchList.empty());
    EXPECT_EQ(c.Packer().Result(), nullptr);
    EXPECT_TRUE(rig.IDsIn(rqPackingList).empty());
}

TEST(JobTree, DropsMoveJobsIntoFoldersAndBesideJobsOnly)
{
    TJobTreeRig rig;
    TLabelCutJobController& c = *rig.Controller;
    // Saves the loaded states first, so the file check below reflects only the move.
    c.WriteJobStates();

    rig.Select({ 2 });
    // Mode 0 drops into the folder: job 2 goes after job 4 and its file takes Done's queue id 2.
    EXPECT_TRUE(c.MoveSelectedNodes(rig.Folder(rqDone), 0));
    c.WriteJobStates();
    EXPECT_EQ(rig.IDsIn(rqDone), (std::vector<int> { 4, 2 }));
    EXPECT_TRUE(rig.FileHas(2, "RipQueID=2"));

    // Above another job: before it, in its folder.
    EXPECT_TRUE(c.MoveSelectedNodes(rig.Job(3), -1));
    // Job 2 is still selected and comes back from "Done": mode -1 puts it before job 3, giving 2,
    // 3, 1, and mode 1 after job 1 gives 3, 1, 2.
    EXPECT_EQ(rig.IDsIn(rqCurrent), (std::vector<int> { 2, 3, 1 }));
    EXPECT_TRUE(c.MoveSelectedNodes(rig.Job(1), 1));
    EXPECT_EQ(rig.IDsIn(rqCurrent), (std::vector<int> { 3, 1, 2 }));

    // Onto a job, beside a folder, onto the root: nothing moves.
    EXPECT_FALSE(c.MoveSelectedNodes(rig.Job(3), 0));
    // Mode -1 on a folder would place a job beside it, at the root's level, which is refused.
    EXPECT_FALSE(c.MoveSelectedNodes(rig.Folder(rqDone), -1));
    EXPECT_FALSE(c.MoveSelectedNodes(c.JobManager().Root(), 0));
    EXPECT_EQ(rig.IDsIn(rqCurrent), (std::vector<int> { 3, 1, 2 }));
}

TEST(JobTree, TheModelPlacesDropsAsTheViewReportsThem)
{
    TJobTreeRig rig;
    TJobTreeModel model(*rig.Controller);
    const QModelIndex current = model.IndexOf(rig.Folder(rqCurrent));
    const QModelIndex job3 = model.IndexOf(rig.Job(3));
    // Row -1 means onto the parent; row 0 of "Current" is before job 3, its first child; row 3,
    // past the last, is after job 1; a job as parent or a row at the root gives no target.
    struct {
        int Row;
        QModelIndex Parent;
        TRipNode* Target;
        int Mode;
    } const cases[] = {
        { -1, current, rig.Folder(rqCurrent), 0 },
        { 0, current, rig.Job(3), -1 },
        { 3, current, rig.Job(1), 1 },
        { -1, job3, nullptr, 0 },
        { 1, QModelIndex(), nullptr, 0 },
    };
    for (const auto& drop : cases) {
        const TJobDrop target = model.DropTarget(drop.Row, drop.Parent);
        EXPECT_EQ(target.Target, drop.Target) << drop.Row;
        // Mode is checked only for the drops that have a target.
        if (drop.Target) {
            EXPECT_EQ(target.Mode, drop.Mode) << drop.Row;
        }
    }
}

TEST(JobTree, QuantityRepacksOnlyForBatchedJobs)
{
    TJobTreeRig rig;
    TLabelCutJobController& c = *rig.Controller;
    rig.Select({ 1 });
    // PackPending is cleared by hand so the effect of SetQuantity on it shows; job 1 is not yet
    // batched, so it only becomes changed.
    c.PackPending = false;
    c.SetQuantity(25);
    EXPECT_TRUE(rig.Job(1)->Job->Changed);
    EXPECT_FALSE(c.PackPending);

    c.AddSelectedToBatch();
    c.PackPending = false;
    c.SetQuantity(30);
    EXPECT_EQ(c.BatchList[0]->Quantity, 30);
    EXPECT_TRUE(c.PackPending);
    c.WriteJobStates();
    EXPECT_TRUE(rig.FileHas(1, "Copies=30"));
}

TEST(JobTree, DeletingJobsTakesThemOutOfTheBatch)
{
    TJobTreeRig rig;
    TLabelCutJobController& c = *rig.Controller;
    rig.Select({ 1, 2 });
    c.AddSelectedToBatch();
    // Job 2 is unselected, so only job 1 goes to "Deleted" and leaves the batch, while job 2's
    // entry stays.
    rig.Job(2)->Selected = false;
    c.DeleteSelectedJobs();
    EXPECT_EQ(rig.IDsIn(rqDeleted), (std::vector<int> { 1 }));
    ASSERT_EQ(c.BatchList.size(), 1u);

    // Deleting outright removes job 2's files, while job 1, only moved to "Deleted", keeps its
    // geometry.
    c.DeleteJobNodes({ rig.Job(2) });
    EXPECT_TRUE(c.BatchList.empty());
    EXPECT_EQ(rig.Jobs.ReadFile("J2.RipJob"), "");
    EXPECT_EQ(rig.Jobs.ReadFile("J2.kxgeo"), "");
    EXPECT_EQ(rig.Jobs.ReadFile("J1.kxgeo"), "contours");
}

TEST(JobTree, BatchEntriesFollowTheirJobsThroughARescan)
{
    TJobTreeRig rig;
    TLabelCutJobController& c = *rig.Controller;
    rig.Select({ 2 });
    c.AddSelectedToBatch();
    c.WriteJobStates();
    // Written after the load, so only the rescan finds job 9; the batch entry must still point at
    // job 2's new node.
    rig.Jobs.WriteJob("J9", 9);
    c.RescanJobs();
    EXPECT_EQ(c.NextJobID, 9);
    ASSERT_EQ(c.BatchList.size(), 1u);
    EXPECT_EQ(c.BatchList[0]->GetNode(), rig.Job(2));
    EXPECT_EQ(c.BatchEntryOf(rig.Job(2)), c.BatchList[0].get());
    EXPECT_EQ(rig.IDsIn(rqPackingList), (std::vector<int> { 2 }));
}

TEST(JobTree, AnImportedJobIsCountedInAndSelectedAlone)
{
    TJobTreeRig rig;
    TLabelCutJobController& c = *rig.Controller;
    // The highest id loaded, job 4's.
    ASSERT_EQ(c.NextJobID, 4);
    c.WriteJobStates();
    rig.Select({ 1 });
    ASSERT_TRUE(c.MoveSelectedNodes(rig.Folder(rqDone), 0));
    // Job 1, moved but not yet written, is still selected too.
    rig.Select({ 3 });

    // The import writes the job numbered one past the current job number.
    rig.Jobs.WriteJob("J5", 5);
    TRipNode* imported = c.JobImported();
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported, rig.Job(5));
    EXPECT_EQ(c.NextJobID, 5);
    // The import wrote job 1's move before reading the folder again.
    EXPECT_TRUE(rig.FileHas(1, "RipQueID=2")) << "the move before the import is saved";
    std::vector<int> selected;
    for (TRipNode* node : c.SelectedJobNodes())
        selected.push_back(node->Job->FJobID);
    EXPECT_EQ(selected, (std::vector<int> { 5 }));
}

TEST(JobTree, RelativePathsAreWrittenToTheJobs)
{
    TJobTreeRig rig;
    // Paths are rewritten relative to the jobs folder with a backslash before the file name.
    rig.Controller->MakeRelativePaths();
    EXPECT_TRUE(rig.FileHas(4, "CutGeo=\\J4.kxgeo"));
    EXPECT_TRUE(rig.FileHas(1, "SrcFile=\\J1.cmf"));
    // The rewritten files must still load.
    rig.Reload();
    EXPECT_NE(rig.Job(4), nullptr);

    // A slab file that cannot be written is told.
    TRef<TRipPackedSlab> slab = MakeRef<TRipPackedSlab>();
    // The folder "gone" does not exist, so this slab file cannot be written.
    slab->FileName = rig.Jobs.Path("gone/PackedJob_0001.PackedSlab");
    rig.Controller->JobManager().AddSlab(slab.get());
    std::vector<std::string> reports;
    rig.Controller->OnFileFailures = [&](const std::string& Failures) { reports.push_back(Failures); };
    rig.Controller->MakeRelativePaths();
    EXPECT_EQ(reports, std::vector<std::string> { "Cannot write the slab file " + slab->FileName });
}

TEST(JobTree, JobTextsAndHiddenJobs)
{
    TRef<TRipfileData> job = MakeRef<TRipfileData>();
    job->Copies = 5;
    job->FJobID = 77;
    const struct {
        int QtyDone;
        const char* Text;
    } quantities[] = { { 0, "5" }, { 1, "5" }, { 3, "5 / 3" } };
    for (const auto& q : quantities) {
        job->QtyDone = q.QtyDone;
        EXPECT_EQ(JobColumnText(*job, jcQty), q.Text);
    }
    EXPECT_EQ(JobColumnText(*job, jcJobNo), "77");
    EXPECT_EQ(JobColumnText(*job, jcDateCut), "");
    // A date this far out shows as empty.
    EXPECT_EQ(JobDateText(1e300), "");

    // A job without cut lines is not listed, but its number counts.
    TJobFolderRig folder;
    folder.WriteJob("A", 1);
    // B's file has job and bounds sections but no cut geometry.
    folder.WriteLines("B.RipJob",
        { "[Job]", "FJobID=40", "SrcFile=" + folder.Path("A.cmf"), "[FullBounds]", "MinX=0", "MinY=0", "MaxX=10",
            "MaxY=10" });
    TLabelCutJobController controller(folder.Folder(), folder.Folder());
    controller.LoadJobFolder();
    // The hidden job's id 40 still sets the next job number.
    EXPECT_EQ(controller.NextJobID, 40);
    TJobTreeModel model(controller);
    // Only A is listed under "Current".
    EXPECT_EQ(model.rowCount(model.IndexOf(controller.JobManager().Root()->GetChild(rqCurrent))), 1);
}
