#include "LabelCutJobController.h"

#include "../jobs/JobFolderRig.h"
#include "SettingsStore.h"
#include "WithoutRootRights.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A jobs folder and a settings root of their own.
struct TControllerRig {
    TJobFolderRig Jobs;
    QTemporaryDir Settings;

    plat::TSettingsStore Store() const { return plat::TSettingsStore(LabelCutterSettingsKey, Root()); }
    std::string Root() const { return Settings.path().toStdString(); }
};

// Jobs A and B in "Current", loaded by a controller whose failure reports are kept.
struct TReportingRig : TControllerRig {
    TLabelCutJobController Controller { Jobs.Folder(), Root() };
    std::vector<std::string> Reports;

    TReportingRig()
    {
        Jobs.WriteJob("A", 1);
        Jobs.WriteJob("B", 2);
        Controller.LoadJobFolder();
        Controller.OnFileFailures = [this](const std::string& Failures) { Reports.push_back(Failures); };
    }
    TRipNode* Current() const { return Controller.JobManager().Root()->GetChild(rqCurrent); }
};

} // namespace

TEST(LabelCutJobController, ReadsTheSettingsUntilTheFirstValueOfTheWrongKind)
{
    TControllerRig rig;
    TCommaLocale comma;
    plat::TSettingsStore store = rig.Store();
    store.WriteString(LabelCutterParamsSection, "MW", "250.5");
    store.WriteInteger(LabelCutterParamsSection, "BH", 300);
    store.WriteFloat(LabelCutterParamsSection, "SP", 7);
    store.WriteInteger(LabelCutterStateSection, "NJID", 55);

    TLabelCutJobController controller(rig.Jobs.Folder(), rig.Root());
    controller.LoadSettings();
    EXPECT_FLOAT_EQ(controller.Params.MW, 250.5f);
    EXPECT_FLOAT_EQ(controller.Params.BH, 100);
    EXPECT_FLOAT_EQ(controller.Params.SP, 2);
    EXPECT_EQ(controller.NextJobID, 0);
}

TEST(LabelCutJobController, SettingsWrittenReadBackAndTheJobNumberNeverFalls)
{
    TControllerRig rig;
    TLabelCutJobController writer(rig.Jobs.Folder(), rig.Root());
    writer.Params.MW = 310;
    writer.Params.SH = 1500;
    writer.NextJobID = 120;
    writer.SaveSettings();
    EXPECT_EQ(rig.Store().GetDataType(LabelCutterParamsSection, "MW"), plat::TSettingsType::Binary);
    EXPECT_EQ(rig.Store().GetDataType(LabelCutterStateSection, "NJID"), plat::TSettingsType::Integer);

    TLabelCutJobController reader(rig.Jobs.Folder(), rig.Root());
    reader.NextJobID = 200;
    reader.LoadSettings();
    EXPECT_FLOAT_EQ(reader.Params.MW, 310);
    EXPECT_FLOAT_EQ(reader.Params.SH, 1500);
    EXPECT_EQ(reader.NextJobID, 200);
}

TEST(LabelCutJobController, ResetDefaultsKeepsTheSheetHeightAndTakesBlockHeight80)
{
    TControllerRig rig;
    TLabelCutJobController controller(rig.Jobs.Folder(), rig.Root());
    controller.Params = { 1, 2, 3, 4, 5, 6, 7, 8, 1234 };
    controller.DoubleMarks = false;
    controller.ResetDefaults();
    const TLabelCutterParams& p = controller.Params;
    EXPECT_EQ((std::vector<float> { p.MW, p.BH, p.LB, p.TB, p.SP, p.TM, p.LM, p.BM, p.SH }),
        (std::vector<float> { 200, 80, 2, 2, 2, 1, 1, 1, 1234 }));
    EXPECT_TRUE(controller.DoubleMarks);
    EXPECT_TRUE(controller.PackPending);
}

TEST(LabelCutJobController, LoadingTheFolderRaisesTheJobNumberAndEmptiesThePackingList)
{
    TControllerRig rig;
    rig.Jobs.WriteJob("A", 130, rqPackingList);
    rig.Jobs.WriteJob("B", 7, rqDone);
    rig.Store().WriteInteger(LabelCutterStateSection, "NJID", 120);

    TLabelCutJobController controller(rig.Jobs.Folder(), rig.Root());
    controller.LoadSettings();
    EXPECT_EQ(controller.NextJobID, 120);
    controller.LoadJobFolder();
    EXPECT_EQ(controller.NextJobID, 130);

    TRipNode* root = controller.JobManager().Root();
    EXPECT_EQ(root->GetChild(rqPackingList)->ChildCount(), 0);
    ASSERT_EQ(root->GetChild(rqCurrent)->ChildCount(), 1);
    EXPECT_EQ(root->GetChild(rqCurrent)->GetChild(0)->Job->FJobID, 130);

    // The job that went back to "Current" is written by the next save of the states.
    controller.WriteJobStates();
    EXPECT_NE(rig.Jobs.ReadFile("A.RipJob").find("RipQueID=0"), std::string::npos);
    EXPECT_NE(rig.Jobs.ReadFile("B.RipJob").find("RipQueID=2"), std::string::npos);
}

TEST(LabelCutJobController, WriteJobStatesSavesMovesMadeSinceTheLastSave)
{
    TControllerRig rig;
    rig.Jobs.WriteJob("A", 1);
    rig.Jobs.WriteJob("B", 2);
    TLabelCutJobController controller(rig.Jobs.Folder(), rig.Root());
    controller.LoadJobFolder();
    controller.WriteJobStates();

    // A move through the tree gives the job its folder's id at once, in memory only.
    TRipNode* root = controller.JobManager().Root();
    TRipNode* current = root->GetChild(rqCurrent);
    TRef<TRipNode> moved = current->RemoveChild(current->GetChild(0));
    root->GetChild(rqDone)->AddChild(moved.get());
    const std::string name = moved->Job->JobName;
    EXPECT_FALSE(moved->Job->Changed);
    controller.WriteJobStates();
    EXPECT_NE(rig.Jobs.ReadFile(name + ".RipJob").find("RipQueID=2"), std::string::npos);
}

// A job file that cannot be written is reported, stays changed for the next save, and
// does not keep the other jobs from being written.
TEST(LabelCutJobController, AJobFileThatCannotBeWrittenIsReportedAndStaysChanged)
{
    TReportingRig rig;
    TLabelCutJobController& controller = rig.Controller;
    const std::vector<std::string>& reports = rig.Reports;
    TRipNode* current = rig.Current();
    TRipfileData* lost = current->GetChild(0)->Job.get();
    TRipfileData* kept = current->GetChild(1)->Job.get();
    const std::string lostFile = rig.Jobs.Path("gone/") + lost->JobName + ".RipJob";
    lost->FileName = lostFile;
    lost->Changed = kept->Changed = true;
    kept->Copies = 7;

    EXPECT_FALSE(controller.WriteJobStates());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(lostFile), std::string::npos);
    EXPECT_TRUE(lost->Changed);
    EXPECT_FALSE(kept->Changed);
    EXPECT_NE(rig.Jobs.ReadFile(kept->JobName + ".RipJob").find("Copies=7"), std::string::npos);
}

// A job moved to another folder whose file cannot take the move goes back to the folder
// its file holds, so the tree never lists a move that is not on disk; the file is named.
TEST(LabelCutJobController, AMoveThatCannotBeWrittenIsUndone)
{
    TReportingRig rig;
    TRipNode* current = rig.Current();
    TRipNode* done = rig.Controller.JobManager().Root()->GetChild(rqDone);
    TRef<TRipNode> moved = current->RemoveChild(current->GetChild(0));
    const std::string lostFile = rig.Jobs.Path("gone/") + moved->Job->JobName + ".RipJob";
    moved->Job->FileName = lostFile;
    done->AddChild(moved.get());

    EXPECT_FALSE(rig.Controller.WriteJobStates());
    ASSERT_EQ(rig.Reports.size(), 1u);
    EXPECT_EQ(rig.Reports[0], "Cannot write the job file " + lostFile);
    EXPECT_EQ(moved->Parent, current);
    EXPECT_EQ(moved->Job->RipQueID, rqCurrent);
    EXPECT_EQ(done->ChildCount(), 0);
}

// The end of the window tells in one report each of its files that could not be
// written: the settings, a job file and the slab queue file, which a slab submitted
// since the start changed.
TEST(LabelCutJobController, TheEndTellsEveryFileItCouldNotWrite)
{
    TReportingRig rig;
    TRipFileManager& jobs = rig.Controller.JobManager();
    jobs.AddSlab(jobs.LoadSlab(rig.Jobs.WriteSlab(1, 0, rig.Jobs.Path("A.RipJob"))).get());
    const std::string settings = plat::SettingsFileForKey(LabelCutterSettingsKey, rig.Root());
    const std::string queue = rig.Controller.JobManager().QueueFileName();
    // Folders stand where the settings file and the queue file go.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(settings)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(queue)));
    TRipfileData* lost = rig.Current()->GetChild(0)->Job.get();
    lost->FileName = rig.Jobs.Path("gone/") + lost->JobName + ".RipJob";
    lost->Changed = true;

    rig.Controller.DoneForm();
    ASSERT_EQ(rig.Reports.size(), 1u);
    EXPECT_EQ(rig.Reports[0],
        "Cannot read settings file \"" + settings + "\"\nCannot write the job file " + lost->FileName
            + "\nCannot write the slab queue file " + queue);
}

// Deleting jobs in a jobs folder that cannot be written names the files that stayed and
// the job files that could not be written in one report.
TEST(LabelCutJobController, DeletingJobsTellsWhatStayedInOneReport)
{
    TReportingRig rig;
    TLabelCutJobController& controller = rig.Controller;
    const std::vector<std::string>& reports = rig.Reports;
    TRipNode* current = rig.Current();
    TRipNode* b = current->GetChild(0);
    ASSERT_EQ(b->Job->JobName, "B");
    current->GetChild(1)->Job->Changed = true;

    const std::string folder = plat::ExcludeTrailingPathDelimiter(rig.Jobs.Folder());
    ::chmod(folder.c_str(), 0555);
    {
        TWithoutRootRights nobody;
        ASSERT_TRUE(nobody.Holds());
        controller.DeleteJobNodes({ b });
    }
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(reports,
        std::vector<std::string> { "These files could not be deleted:\n" + rig.Jobs.Path("B.cmf") + "\n"
            + rig.Jobs.Path("B.jpg") + "\n" + rig.Jobs.Path("B.kxgeo") + "\n" + rig.Jobs.Path("B.RipJob")
            + "\nCannot write the job file " + rig.Jobs.Path("A.RipJob") });
    EXPECT_EQ(current->ChildCount(), 1);
}
