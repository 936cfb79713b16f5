#include "MainWindowRig.h"

#include "Paths.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

// "Submit" and "Cut Jobs" clicked in the main window.
TEST(LabelCutJobGui, SubmitMakesASlabAndCutJobsStartsTheController)
{
    TMainWindowRig rig;
    rig.Jobs.WriteJob("A", 1);
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    TJobTreeModel& model = window.JobModel();
    ASSERT_TRUE(rig.ClickFirstJobOntoTheBatch());
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.stSubmit->isEnabled(); }));

    ClickWidget(window.stSubmit);
    EXPECT_TRUE(rig.Dialogs.Texts.empty());
    EXPECT_TRUE(window.IsSlabPage());
    ASSERT_TRUE(window.Controller().CurrentSlab);
    EXPECT_EQ(window.Controller().JobManager().SlabCount(), 1);
    EXPECT_TRUE(window.Controller().BatchList.empty());
    EXPECT_TRUE(plat::FileExists(rig.Jobs.Path("PackedJob_0001.PackedSlab")));
    EXPECT_NE(rig.Jobs.ReadFile("A.RipJob").find("RipQueID=2"), std::string::npos);

    // No controller beside the program, then one that cannot be started.
    TJobFolderRig program;
    plat::OverrideProgramFolder(program.Folder());
    ASSERT_TRUE(window.dCutJobs->isVisible());
    ClickWidget(window.dCutJobs);
    ASSERT_EQ(rig.Dialogs.Texts.size(), 1u);
    EXPECT_EQ(rig.Dialogs.Texts.back(), "Unable to locate Marq Controller");
    program.WriteFile("dravik", "not a program");
    ClickWidget(window.dCutJobs);
    ASSERT_EQ(rig.Dialogs.Texts.size(), 2u);
    EXPECT_EQ(rig.Dialogs.Texts.back(), "Unable to start Marq Controller");
    plat::OverrideProgramFolder("");

    // "Unpack" puts the slab's job on the batch again and keeps the slab.
    ClickWidget(window.StaticHotBtn1);
    EXPECT_FALSE(window.IsSlabPage());
    ASSERT_EQ(window.Controller().BatchList.size(), 1u);
    EXPECT_EQ(window.Controller().BatchList[0]->JobID, 1);
    EXPECT_EQ(model.rowCount(model.index(rqPackingList, 0)), 1);
    EXPECT_EQ(window.Controller().JobManager().SlabCount(), 1);
}

// The developers' "oldSubmit Packjob" submits as "Submit" does but stays on the job page.
TEST(LabelCutJobGui, OldSubmitPackjobStaysOnTheJobPage)
{
    TMainWindowRig rig;
    rig.Jobs.WriteJob("A", 1);
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    ASSERT_TRUE(rig.ClickFirstJobOntoTheBatch());

    window.SubmitPackjob1->trigger();
    EXPECT_FALSE(window.IsSlabPage());
    EXPECT_EQ(window.Controller().JobManager().SlabCount(), 1);
    EXPECT_TRUE(window.Controller().BatchList.empty());
}
