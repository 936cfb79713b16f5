/*
 * Tests TRipFileManager, TRipNode and TLabelJob against scratch job folders built with
 * TJobFolderRig. A manager is made on a folder; ScanJobs builds the tree of queue folders from the
 * .RipJob files, and ScanSlabs reads the packed slabs in queue order. The tests check the order
 * and the lookups, when ~PackedQueueList.tmp is written, and which files DeleteSlab and DeleteJob
 * remove, keep or report as left behind. Deletion tests take a job's node out of the first queue
 * folder before deleting, as the files of a job still in the tree are kept. One test changes
 * TRipNode's static sort settings and sets them back at its end.
 */
#include "LabelRipJobManagerClass.h"
#include "Assertion.h"
#include "JobFolderRig.h"
#include "Paths.h"
#include "WithoutRootRights.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>

namespace {

// Lists the JobID of each slab in the manager's index order, so one check can compare the whole
// queue order.
std::vector<int32_t> SlabOrder(const TRipFileManager& Manager)
{
    std::vector<int32_t> Numbers;
    for (int I = 0; I < Manager.SlabCount(); ++I)
        Numbers.push_back(Manager.GetSlab(I)->JobID);
    return Numbers;
}

// Lists the FJobID of each child of a queue folder in child order; each child's Job is read
// without a check, so every child must carry one.
std::vector<int32_t> JobNumbers(const TRipNode* Folder)
{
    std::vector<int32_t> Numbers;
    for (int I = 0; I < Folder->ChildCount(); ++I)
        Numbers.push_back(Folder->GetChild(I)->Job->FJobID);
    return Numbers;
}

// Takes the job of that number out of "Current"; null when it is not there.
TRef<TRipNode> DetachJob(const TRipFileManager& Manager, int32_t Number)
{
    // Only the first root child, queue 0, is searched; TJobFolderRig::WriteJob puts jobs there
    // unless it is given another queue.
    TRipNode* Current = Manager.Root()->GetChild(0);
    for (int I = 0; I < Current->ChildCount(); ++I) {
        if (Current->GetChild(I)->Job->FJobID == Number)
            return Current->RemoveChild(Current->GetChild(I));
    }
    return {};
}

} // namespace

TEST(RipFileManager, BuildsFiveQueueFoldersNewestJobFirst)
{
    TJobFolderRig Rig;
    Rig.WriteJob("a", 12, 1);
    Rig.WriteJob("b", 40, 1);
    // Queue 7 has no folder of its own: job c ends up in folder 0, and its RipQueID reads 0
    // (checked below).
    Rig.WriteJob("c", 3, 7);
    Rig.WriteJob("d", 4, 4);
    // A job file with no source and no bounds; none of the folder checks below lists its ID 99.
    Rig.WriteLines("broken.RipJob", { "[Job]", "FJobID=99" });
    TRef<TRipFileManager> Manager = MakeRef<TRipFileManager>(Rig.Folder());
    Manager->ScanJobs();
    const TRipNode* Root = Manager->Root();
    // Five folders, for queues 0 to 4, whatever queues the jobs name.
    ASSERT_EQ(Root->ChildCount(), 5);
    for (int32_t ID = 0; ID < 5; ++ID) {
        EXPECT_TRUE(Root->GetChild(ID)->IsFolder);
        EXPECT_EQ(Root->GetChild(ID)->QueueID, ID);
    }
    EXPECT_TRUE(Root->GetChild(0)->Expanded);
    EXPECT_EQ(JobNumbers(Root->GetChild(0)), (std::vector<int32_t> { 3 }));
    EXPECT_EQ(Root->GetChild(0)->GetChild(0)->Job->RipQueID, 0);
    // Newest first puts the higher FJobID first: 40 before 12, though a was written before b.
    EXPECT_EQ(JobNumbers(Root->GetChild(1)), (std::vector<int32_t> { 40, 12 }));
    EXPECT_EQ(JobNumbers(Root->GetChild(4)), (std::vector<int32_t> { 4 }));
    EXPECT_EQ(Root->GetChild(1)->GetChild(0)->Parent, Root->GetChild(1));

    EXPECT_EQ(QueueFolderName(1), "Packing List");
    // A queue without a fixed name is named by its number.
    EXPECT_EQ(QueueFolderName(9), "Folder 9");

    // An empty or missing folder leaves a root without folders.
    TJobFolderRig Empty;
    // For a path that does not exist the manager keeps an empty Folder, and both scans then find
    // nothing.
    TRef<TRipFileManager> None = MakeRef<TRipFileManager>(Empty.Path("missing"));
    EXPECT_EQ(None->Folder(), "");
    None->ScanJobs();
    None->ScanSlabs();
    EXPECT_EQ(None->Root()->ChildCount(), 0);
}

TEST(RipFileManager, MovesAndInsertsNodes)
{
    TRef<TRipNode> Root = MakeRef<TRipNode>();
    // Made from a queue number, unlike the job nodes below, which are made from a TRipfileData.
    TRef<TRipNode> Done = MakeRef<TRipNode>(int32_t { 2 });
    Root->AddChild(Done.get());
    auto MakeJob = [](int32_t Number) {
        TRef<TRipfileData> Job = MakeRef<TRipfileData>();
        Job->FJobID = Number;
        return MakeRef<TRipNode>(Job.get());
    };
    TRef<TRipNode> A = MakeJob(1), B = MakeJob(2), C = MakeJob(3), D = MakeJob(4);
    // Inserting into a folder moves the jobs to that folder's queue, so A's RipQueID becomes 2.
    Done->InsertNodes({ A.get(), B.get() }, 0);
    EXPECT_EQ(A->Job->RipQueID, 2);
    // Called on a job node, the offset is relative to that node within its parent: -1 puts C just
    // before B, giving 1, 3, 2.
    B->InsertNodes({ C.get() }, -1);
    // Offset 1 puts D just after A: 1, 3, 2 becomes 1, 4, 3, 2.
    A->InsertNodes({ D.get() }, 1);
    EXPECT_EQ(JobNumbers(Done.get()), (std::vector<int32_t> { 1, 4, 3, 2 }));
    // Inserting B, which already sits in Done, trips an assertion.
    EXPECT_THROW(A->InsertNodes({ B.get() }, 0), plat::EAssertionFailed);
    TRef<TRipNode> Detached = Done->RemoveChild(C.get());
    EXPECT_EQ(Detached.get(), C.get());
    EXPECT_EQ(C->Parent, nullptr);
    EXPECT_EQ(Done->IndexOfChild(C.get()), -1);
    // C has had no parent since its removal, and inserting beside it trips an assertion.
    EXPECT_THROW(C->InsertNodes({ MakeJob(5).get() }, 1), plat::EAssertionFailed);
    // An index past the end gives null and does not fail.
    EXPECT_EQ(Done->GetChild(9), nullptr);

    // With these settings the children come out in rising Copies order: B 10, D 20, A 30 give 2,
    // 4, 1.
    TRipNode::SortColumn = 2;
    TRipNode::SortDirection = 1;
    A->Job->Copies = 30;
    B->Job->Copies = 10;
    D->Job->Copies = 20;
    // Sorting from the root reaches the jobs inside its folder.
    Root->SortChildren();
    EXPECT_EQ(JobNumbers(Done.get()), (std::vector<int32_t> { 2, 4, 1 }));
    // The sort settings are static and outlive this test, so they are set to 3 and -1 before it
    // ends.
    TRipNode::SortColumn = 3;
    TRipNode::SortDirection = -1;
}

TEST(RipFileManager, KeepsSlabsInQueueOrder)
{
    TJobFolderRig Rig;
    const std::string Job = Rig.WriteJob("job", 5);
    // Slab 3 gets Zorder 5 and slab 1 Zorder 2; without a queue file the scan orders by Zorder, so
    // 1 comes before 3.
    Rig.WriteSlab(3, 5, Job);
    Rig.WriteSlab(1, 2, Job);
    {
        TRef<TRipFileManager> Manager = MakeRef<TRipFileManager>(Rig.Folder());
        Manager->ScanSlabs();
        EXPECT_EQ(SlabOrder(*Manager), (std::vector<int32_t> { 1, 3 }));
        // Without a queue file Zorder is kept as stored: index 1 is slab 3 with its 5.
        EXPECT_EQ(Manager->GetSlab(1)->Zorder, 5);
        // FindSlabByJobID goes by the slab's JobID; here GetID matches the slab's index in the
        // order.
        EXPECT_EQ(Manager->FindSlabByJobID(3)->GetID(), 1);
        EXPECT_EQ(Manager->FindSlabByJobID(8), nullptr);
        EXPECT_EQ(Manager->GetSlab(2), nullptr);
    }
    // The order as the scan found it is written by no one.
    EXPECT_FALSE(plat::FileExists(Rig.Path("~PackedQueueList.tmp")));

    Rig.WriteSlab(2, 0, Job);
    // The queue file lists 3, then 1; the line x is no number and is passed over, and slab 2,
    // which the file does not name, goes after them.
    Rig.WriteLines("~PackedQueueList.tmp", { "3", "x", "1" });
    TRef<TRipFileManager> Manager = MakeRef<TRipFileManager>(Rig.Folder());
    Manager->ScanSlabs();
    // With a queue file the Zorder values are renumbered from 0 in queue order, replacing the
    // stored 5, 2 and 0.
    EXPECT_EQ(SlabOrder(*Manager), (std::vector<int32_t> { 3, 1, 2 }));
    for (int I = 0; I < 3; ++I)
        EXPECT_EQ(Manager->GetSlab(I)->Zorder, I);
}

// The queue file is written when the order of the slabs changed since the scan or the
// last write, and only then.
TEST(RipFileManager, WritesTheQueueOnlyWhenItChanged)
{
    TJobFolderRig Rig;
    const std::string Job = Rig.WriteJob("job", 5);
    Rig.WriteSlab(3, 5, Job);
    Rig.WriteSlab(1, 2, Job);
    // The x line makes the file's text differ from the order 3, 1, yet SaveQueueOrder leaves the
    // file alone, as the order itself has not changed.
    Rig.WriteLines("~PackedQueueList.tmp", { "3", "x", "1" });
    const std::string Queue = Rig.ReadFile("~PackedQueueList.tmp");
    TRef<TRipFileManager> Manager = MakeRef<TRipFileManager>(Rig.Folder());
    Manager->ScanSlabs();
    // Returns true even though nothing is written.
    EXPECT_TRUE(Manager->SaveQueueOrder());
    EXPECT_EQ(Rig.ReadFile("~PackedQueueList.tmp"), Queue) << "unchanged";

    // LoadSlab reads the new slab file and AddSlab appends it, so the order becomes 3, 1, 2 and
    // differs from the one the scan read.
    Manager->AddSlab(Manager->LoadSlab(Rig.WriteSlab(2, 0, Job)).get());
    EXPECT_TRUE(Manager->SaveQueueOrder());
    // One JobID per line, each line ended by CR LF.
    EXPECT_EQ(Rig.ReadFile("~PackedQueueList.tmp"), "3\r\n1\r\n2\r\n");

    // The file is changed by hand after the write; the manager's order is still the one it last
    // wrote, so it writes nothing and the hand-written 2 stays.
    Rig.WriteLines("~PackedQueueList.tmp", { "2" });
    EXPECT_TRUE(Manager->SaveQueueOrder());
    EXPECT_EQ(Rig.ReadFile("~PackedQueueList.tmp"), "2\r\n") << "unchanged since the last write";
}

TEST(RipFileManager, ReadsNoQueueFileForASingleSlab)
{
    TJobFolderRig Rig;
    Rig.WriteSlab(4, 7, Rig.WriteJob("job", 5));
    Rig.WriteLines("~PackedQueueList.tmp", { "4" });
    TRef<TRipFileManager> Manager = MakeRef<TRipFileManager>(Rig.Folder());
    // With one slab the queue file is not read, so Zorder stays 7 and is not renumbered to 0.
    Manager->ScanSlabs();
    EXPECT_EQ(Manager->GetSlab(0)->Zorder, 7);
}

TEST(RipFileManager, DeletingASlabKeepsTheFilesOfAPendingJob)
{
    TJobFolderRig Rig;
    const std::string Job = Rig.WriteJob("job", 5);
    Rig.WriteSlab(1, 0, Job);
    Rig.WriteFile("PackedJob_0001.jpg", "slab preview");
    Rig.WriteFile("PackedJob_0001.pdf", "print");
    // A MarqData file beside the slab, which the slab's deletion leaves in place.
    Rig.WriteFile("PackedJob_0001.MarqData", "marq");
    TRef<TRipFileManager> Manager = MakeRef<TRipFileManager>(Rig.Folder());
    Manager->ScanJobs();
    Manager->ScanSlabs();
    ASSERT_EQ(Manager->SlabCount(), 1);
    // ScanJobs put the job in the tree, so only the slab's own files go: its preview, its print
    // file and the slab file.
    Manager->DeleteSlab(Manager->GetSlab(0));
    EXPECT_EQ(Manager->SlabCount(), 0);
    for (const char* Kept : { "job.RipJob", "job.cmf", "job.jpg", "job.kxgeo", "PackedJob_0001.MarqData" })
        EXPECT_TRUE(plat::FileExists(Rig.Path(Kept))) << Kept;
    for (const char* Gone : { "PackedJob_0001.jpg", "PackedJob_0001.pdf", "PackedJob_0001.PackedSlab" })
        EXPECT_FALSE(plat::FileExists(Rig.Path(Gone))) << Gone;

    // Once the job has left the tree too, its own files go with it.
    Rig.WriteSlab(2, 0, Job);
    // The rescan picks up the new slab 2, now at index 0 because slab 1 is gone.
    Manager->ScanSlabs();
    TRipNode* Current = Manager->Root()->GetChild(0);
    // Takes the job out of queue 0; once the job is out of the tree, deleting its slab deletes the
    // job's files as well.
    TRef<TRipNode> Node = Current->RemoveChild(Current->GetChild(0));
    Manager->DeleteSlab(0);
    for (const char* Gone : { "job.RipJob", "job.cmf", "job.jpg", "job.kxgeo" })
        EXPECT_FALSE(plat::FileExists(Rig.Path(Gone))) << Gone;
}

TEST(RipFileManager, DeletesOnlyUnsharedFilesInsideTheJobsFolder)
{
    TJobFolderRig Rig;
    TJobFolderRig Outside;
    // Jobs a and b share one artwork file, shared.cmf.
    Rig.WriteJob("a", 1, 0, "shared.cmf");
    Rig.WriteJob("b", 2, 0, "shared.cmf");
    const std::string Foreign = Outside.WriteFile("keep.jpg", "not ours");
    // Job c has no FJobID key, and DetachJob finds it below under number 0; it too names
    // shared.cmf.
    Rig.WriteLines("c.RipJob",
        { "[Job]", "SrcFile=" + Rig.Path("shared.cmf"), "Preview=" + Foreign, "CutGeo=" + Rig.Path("b.kxgeo"),
            "[FullBounds]", "MaxX=4", "MaxY=3" });
    Rig.WriteFile("c.kxgeo", "");
    TRef<TRipFileManager> Manager = MakeRef<TRipFileManager>(Rig.Folder());
    Manager->ScanJobs();
    // a, b and c all name shared.cmf.
    EXPECT_EQ(Manager->CountSrcFileUsers(Rig.Path("shared.cmf")), 3);

    auto Detach = [&](int32_t Number) { return DetachJob(*Manager, Number); };
    TRef<TRipNode> A = Detach(1);
    // a's own files go, but the shared artwork stays while b and c still name it.
    Manager->DeleteJob(A->Job.get());
    EXPECT_FALSE(plat::FileExists(Rig.Path("a.RipJob")));
    EXPECT_TRUE(plat::FileExists(Rig.Path("shared.cmf")));

    // Job c names a preview outside the folder and b's contours, which b still uses.
    TRef<TRipNode> C = Detach(0);
    Manager->DeleteJob(C->Job.get());
    EXPECT_FALSE(plat::FileExists(Rig.Path("c.RipJob")));
    EXPECT_TRUE(plat::FileExists(Foreign));
    EXPECT_TRUE(plat::FileExists(Rig.Path("b.kxgeo")));
    EXPECT_TRUE(plat::FileExists(Rig.Path("shared.cmf")));

    // b is now the last job naming shared.cmf and b.kxgeo, so both go.
    TRef<TRipNode> B = Detach(2);
    Manager->DeleteJob(B->Job.get());
    EXPECT_FALSE(plat::FileExists(Rig.Path("shared.cmf")));
    EXPECT_FALSE(plat::FileExists(Rig.Path("b.kxgeo")));
}

// A slab's print file and preview stay when another slab records the same file, however
// that slab spells its name; a file of the same name elsewhere is no reason to keep them.
TEST(RipFileManager, DeletingASlabKeepsTheFilesAnotherSlabRecords)
{
    // Print and Preview build slab 2's recorded names from a folder path; Kept says whether slab
    // 1's print file and preview survive its deletion.
    struct TCase {
        const char* Name;
        // How slab 2 records slab 1's print file (in Outside's folder) and preview (in
        // the jobs folder).
        std::function<std::string(const std::string&)> Print;
        std::function<std::string(const std::string&)> Preview;
        bool Kept;
    };
    const TCase Cases[] = {
        { "the same names", [](const std::string& F) { return F + "Job 1.pdf"; },
            [](const std::string& F) { return F + "PackedJob_0001.jpg"; }, true },
        { "climbing folders", [](const std::string& F) { return F + "sub/../Job 1.pdf"; },
            [](const std::string& F) { return F + "./PackedJob_0001.jpg"; }, true },
        { "beside the slab file, and through a link", [](const std::string& F) { return F + "link.pdf"; },
            [](const std::string&) { return std::string("\\PackedJob_0001.jpg"); }, true },
        { "in other letter case", [](const std::string& F) { return F + "JOB 1.PDF"; },
            [](const std::string& F) { return F + "packedjob_0001.JPG"; }, true },
        { "files of the same names elsewhere", [](const std::string& F) { return F + "sub/Job 1.pdf"; },
            [](const std::string& F) { return F + "sub/PackedJob_0001.jpg"; }, false },
    };
    // Each case gets fresh folders, because the deletion removes files.
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TJobFolderRig Rig;
        TJobFolderRig Outside;
        const std::string Print = Outside.WriteFile("Job 1.pdf", "print");
        for (const TJobFolderRig* Folder : { &Rig, &Outside }) {
            // Both folders get a sub folder with files named like slab 1's print file and preview,
            // for the case whose names point there.
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Folder->Path("sub"))));
            Folder->WriteFile("sub/Job 1.pdf", "another print");
            Folder->WriteFile("sub/PackedJob_0001.jpg", "another preview");
        }
        // link.pdf is a symbolic link to the print file; a slab that records the link counts as
        // recording the print file.
        ASSERT_TRUE(QFile::link(QString::fromStdString(Print), QString::fromStdString(Outside.Path("link.pdf"))));
        const std::string Preview = Rig.WriteFile("PackedJob_0001.jpg", "preview");
        const std::string Job = Rig.WriteJob("a", 1);
        // Slab 1 records Print, outside the jobs folder, and its default preview
        // PackedJob_0001.jpg beside the slab file.
        Rig.WriteSlab(1, 0, Job, Print);
        Rig.WriteSlab(2, 1, Job, Case.Print(Outside.Folder()), {}, Case.Preview(Rig.Folder()));
        TRef<TRipFileManager> Manager = MakeRef<TRipFileManager>(Rig.Folder());
        Manager->ScanSlabs();
        ASSERT_EQ(Manager->SlabCount(), 2);

        // Files kept because slab 2 records them are not reported, so the answer is empty in every
        // case.
        EXPECT_TRUE(Manager->DeleteSlab(Manager->FindSlabByJobID(1)).empty());
        EXPECT_EQ(plat::FileExists(Print), Case.Kept);
        EXPECT_EQ(plat::FileExists(Preview), Case.Kept);
        // In every case the slab file itself goes.
        EXPECT_FALSE(plat::FileExists(Rig.Path("PackedJob_0001.PackedSlab")));
    }
}

// The files a deletion tried and could not remove are returned; files removed, files
// that were never there and files another job still uses are not.
TEST(RipFileManager, DeletionsReturnTheFilesThatStayed)
{
    struct TCase {
        const char* Name;
        bool ReadOnly;
        // Deletes through the manager and returns the full paths it tried and could not remove.
        std::function<std::vector<std::string>(TRipFileManager&)> Delete;
        std::vector<std::string> Stayed;
    };
    const auto DeleteSlab = [](int32_t Number) {
        return [Number](TRipFileManager& Manager) { return Manager.DeleteSlab(Manager.FindSlabByJobID(Number)); };
    };
    // The TRef that DetachJob returns is a temporary, so it lives until the end of the full
    // expression, after DeleteJob has used the job.
    const auto DeleteDetachedJob = [](int32_t Number) {
        return [Number](TRipFileManager& Manager) { return Manager.DeleteJob(DetachJob(Manager, Number)->Job.get()); };
    };
    const std::vector<std::string> SlabOneFiles { "PackedJob_0001.jpg", "PackedJob_0001.pdf",
        "PackedJob_0001.PackedSlab" };
    // Job c shares shared.cmf with b, so its artwork never appears in any list; each list gives
    // the files in the order the manager reports them.
    const TCase Cases[] = {
        { "a job whose files are removed", false, DeleteDetachedJob(3), {} },
        { "a job whose files cannot be removed", true, DeleteDetachedJob(3), { "c.jpg", "c.kxgeo", "c.RipJob" } },
        { "a job whose files were never there", true,
            [](TRipFileManager& Manager) {
                // Paths of files that do not exist: even in a read-only folder nothing is
                // reported, as there is nothing to remove.
                TRef<TRipfileData> Ghost = MakeRef<TRipfileData>();
                Ghost->FileName = Manager.Folder() + "ghost.RipJob";
                Ghost->SrcFile = Manager.Folder() + "ghost.cmf";
                Ghost->Preview = Manager.Folder() + "ghost.jpg";
                Ghost->CutGeo = Manager.Folder() + "ghost.kxgeo";
                return Manager.DeleteJob(Ghost.get());
            },
            {} },
        { "a slab whose files are removed", false, DeleteSlab(1), {} },
        { "a slab whose files cannot be removed", true, DeleteSlab(1), SlabOneFiles },
        { "a slab whose job has left the tree", true,
            [](TRipFileManager& Manager) {
                // Node keeps the detached job referenced while its slab is deleted; with the job
                // out of the tree, its own files are tried too, and all of them stay.
                const TRef<TRipNode> Node = DetachJob(Manager, 1);
                return Manager.DeleteSlab(Manager.FindSlabByJobID(1));
            },
            { "a.cmf", "a.jpg", "a.kxgeo", "a.RipJob", "PackedJob_0001.jpg", "PackedJob_0001.pdf",
                "PackedJob_0001.PackedSlab" } },
        { "a slab without preview and print files", true, DeleteSlab(2), { "PackedJob_0002.PackedSlab" } },
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Job a is on slab 1, job b on slab 2; jobs b and c share their artwork.
        TJobFolderRig Rig;
        Rig.WriteSlab(1, 0, Rig.WriteJob("a", 1));
        Rig.WriteSlab(2, 1, Rig.WriteJob("b", 2, 0, "shared.cmf"), "");
        Rig.WriteJob("c", 3, 0, "shared.cmf");
        Rig.WriteFile("PackedJob_0001.jpg", "slab preview");
        Rig.WriteFile("PackedJob_0001.pdf", "print");
        TRef<TRipFileManager> Manager = MakeRef<TRipFileManager>(Rig.Folder());
        Manager->ScanJobs();
        Manager->ScanSlabs();
        // 0555 on this folder lets its files be read, but none can be removed or added.
        const std::string Folder = plat::ExcludeTrailingPathDelimiter(Rig.Folder());
        std::vector<std::string> Stayed;
        if (Case.ReadOnly)
            ::chmod(Folder.c_str(), 0555);
        {
            // A process with root rights could remove files even from a 0555 folder, so read-only
            // cases must drop those rights while the deletion runs; the optional ends before the
            // folder is made writable again.
            std::optional<TWithoutRootRights> Nobody;
            if (Case.ReadOnly) {
                ASSERT_TRUE(Nobody.emplace().Holds());
            }
            Stayed = Case.Delete(*Manager);
        }
        ::chmod(Folder.c_str(), 0700);
        std::vector<std::string> Expected;
        // The manager reports full paths in the jobs folder.
        for (const std::string& Name : Case.Stayed)
            Expected.push_back(Rig.Path(Name));
        EXPECT_EQ(Stayed, Expected);
        // Every reported file must still exist.
        for (const std::string& File : Stayed)
            EXPECT_TRUE(plat::FileExists(File)) << File;
    }
}

TEST(LabelJob, TurnsBetweenPortraitAndLandscape)
{
    TRef<TLabelJob> Job = MakeRef<TLabelJob>(7, 30.0f, 50.0f, 12);
    EXPECT_TRUE(Job->Landscape);
    // Turning to portrait gives width 50 and height 30; turning to the same side a second time
    // changes nothing.
    Job->SetLandscape(false);
    EXPECT_EQ(Job->Width, 50.0f);
    EXPECT_EQ(Job->Height, 30.0f);
    Job->SetLandscape(false);
    EXPECT_EQ(Job->Width, 50.0f);
    TRef<TRipNode> Node = MakeRef<TRipNode>(int32_t { 0 });
    // The job holds one count on the node while it is set and gives it back when cleared.
    Job->SetNode(Node.get());
    EXPECT_EQ(Node->RefCount(), 1);
    Job->SetNode(nullptr);
    EXPECT_EQ(Node->RefCount(), 0);
}
