#include "MainWindowRig.h"

#include "Paths.h"
#include "UserWindowInput.h"

#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>

#include <cstdio>
#include <filesystem>
#include <functional>

// "Submit" and "Cut Jobs" clicked in the main window.
TEST(LabelCutJobGui, SubmitMakesASlabAndCutJobsStartsTheController)
{
    TMainWindowRig rig;
    rig.WriteJobWithArtwork("A", 1);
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
    rig.WriteJobWithArtwork("A", 1);
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    ASSERT_TRUE(rig.ClickFirstJobOntoTheBatch());

    window.SubmitPackjob1->trigger();
    EXPECT_FALSE(window.IsSlabPage());
    EXPECT_EQ(window.Controller().JobManager().SlabCount(), 1);
    EXPECT_TRUE(window.Controller().BatchList.empty());
}

namespace {

// The names of the slab files in the jobs folder.
std::vector<std::string> SlabFiles(const TJobFolderRig& Jobs)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Jobs.Folder()))
        if (entry.path().filename().string().starts_with("PackedJob_"))
            names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

// "Submit" with a job's artwork gone from the jobs folder: the message names the job and
// the file, as "Build Print" does, and no slab is made, no slab number used and no job
// moved. With the artwork back, "Submit" makes the slab.
TEST(LabelCutJobGui, SubmitRefusesABatchWhoseArtworkIsMissing)
{
    TMainWindowRig rig;
    rig.WriteJobWithArtwork("A", 1);
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    ASSERT_TRUE(rig.ClickFirstJobOntoTheBatch());
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.stSubmit->isEnabled(); }));
    const std::string artwork = rig.Jobs.Path("A.cmf");
    const std::string aside = rig.Jobs.Path("A.cmf.aside");
    ASSERT_EQ(std::rename(artwork.c_str(), aside.c_str()), 0);
    const std::string jobFile = rig.Jobs.ReadFile("A.RipJob");

    EXPECT_EQ(UserClickOn(window.stSubmit), window.stSubmit);
    ASSERT_EQ(rig.Dialogs.Texts.size(), 1u);
    EXPECT_EQ(rig.Dialogs.Texts[0],
        "The artwork of Job No 1 (A) could not be loaded (The artwork file \"" + artwork
            + "\" of the job cannot be found.); no slab was made.");
    EXPECT_FALSE(window.IsSlabPage());
    EXPECT_FALSE(window.Controller().CurrentSlab);
    EXPECT_EQ(window.Controller().JobManager().SlabCount(), 0);
    EXPECT_TRUE(SlabFiles(rig.Jobs).empty());
    EXPECT_EQ(window.Controller().SlabBuilder().NextFreeSlabNo(), 1);
    ASSERT_EQ(window.Controller().BatchList.size(), 1u);
    EXPECT_EQ(window.Controller().FindJobNode(1)->Job->RipQueID, rqPackingList);
    EXPECT_EQ(rig.Jobs.ReadFile("A.RipJob"), jobFile);
    EXPECT_TRUE(window.stSubmit->isEnabled());

    ASSERT_EQ(std::rename(aside.c_str(), artwork.c_str()), 0);
    EXPECT_EQ(UserClickOn(window.stSubmit), window.stSubmit);
    EXPECT_EQ(rig.Dialogs.Texts.size(), 1u);
    EXPECT_TRUE(window.IsSlabPage());
    ASSERT_TRUE(window.Controller().CurrentSlab);
    EXPECT_EQ(window.Controller().CurrentSlab->JobID, 1);
    EXPECT_EQ(window.Controller().FindJobNode(1)->Job->RipQueID, rqDone);
}

// "Submit" whose slab preview cannot be written says so in a sentence of its own and
// makes no slab.
TEST(LabelCutJobGui, SubmitSaysTheSlabPreviewCannotBeWritten)
{
    TMainWindowRig rig;
    rig.WriteJobWithArtwork("A", 1);
    // A folder where the preview should go.
    const std::string preview = rig.Jobs.Path("PackedJob_0001.jpg");
    ASSERT_TRUE(std::filesystem::create_directory(preview));
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    ASSERT_TRUE(rig.ClickFirstJobOntoTheBatch());
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.stSubmit->isEnabled(); }));

    EXPECT_EQ(UserClickOn(window.stSubmit), window.stSubmit);
    EXPECT_EQ(rig.Dialogs.Texts,
        std::vector<std::string> { "The slab preview " + preview + " could not be written; no slab was made." });
    EXPECT_FALSE(window.IsSlabPage());
    EXPECT_EQ(window.Controller().JobManager().SlabCount(), 0);
}

namespace {

// Job A written, the main window shown as the active one and A clicked onto the batch,
// so that Submit can be pressed; false when it could not be.
bool ShownWithAJobReadyToSubmit(TMainWindowRig& Rig)
{
    Rig.WriteJobWithArtwork("A", 1);
    Rig.Open();
    ShowActive(*Rig.Window);
    return Rig.ClickFirstJobOntoTheBatch()
        && ProcessEventsUntil([&] { return Rig.Window->stSubmit->isEnabled(); });
}

} // namespace

// After "Submit" the keyboard goes on where the user was, and a Space or Enter that
// follows runs nothing. The job tree and "Submit" itself leave with the job page: the
// slab tree, which shows the new slab, takes the focus in their place.
TEST(LabelCutJobGui, SubmitLeavesTheFocusWhereTheUserWas)
{
    struct TCase {
        const char* Name;
        std::function<void(TLabelCutJobGui&)> Submit;
        std::function<QWidget*(TLabelCutJobGui&)> FocusAfter;
    };
    const TCase cases[] = {
        { "Submit clicked from the job tree",
            [](TLabelCutJobGui& Window) {
                TJobTreeModel& model = Window.JobModel();
                const QModelIndex job = model.index(0, 0, model.index(rqPackingList, 0));
                UserClickAt(Window, WindowPoint(Window.Tree1->viewport(), Window.Tree1->visualRect(job).center()));
                ASSERT_EQ(QApplication::focusWidget(), Window.Tree1);
                UserClickOn(Window.stSubmit);
            },
            [](TLabelCutJobGui& Window) -> QWidget* { return Window.Tree2; } },
        { "Submit clicked from the page tabs",
            [](TLabelCutJobGui& Window) {
                Window.TntPageControl1->tabBar()->setFocus(Qt::TabFocusReason);
                UserClickOn(Window.stSubmit);
            },
            [](TLabelCutJobGui& Window) -> QWidget* { return Window.TntPageControl1->tabBar(); } },
        { "Submit pressed with the space bar",
            [](TLabelCutJobGui& Window) {
                Window.stSubmit->setFocus(Qt::TabFocusReason);
                UserKey(Qt::Key_Space, " ");
            },
            [](TLabelCutJobGui& Window) -> QWidget* { return Window.Tree2; } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMainWindowRig rig;
        ASSERT_TRUE(ShownWithAJobReadyToSubmit(rig));
        TLabelCutJobGui& window = *rig.Window;
        c.Submit(window);
        ASSERT_TRUE(window.IsSlabPage());
        ASSERT_EQ(window.Controller().JobManager().SlabCount(), 1);
        EXPECT_EQ(QApplication::focusWidget(), c.FocusAfter(window));

        UserKey(Qt::Key_Space, " ");
        UserKey(Qt::Key_Return);
        EXPECT_TRUE(rig.Dialogs.Texts.empty()) << rig.Dialogs.Texts.front();
        EXPECT_EQ(window.Controller().JobManager().SlabCount(), 1);
        EXPECT_EQ(QApplication::focusWidget(), c.FocusAfter(window));
    }
}

// A double click on "Submit", or a quick burst of three clicks, makes one slab; the
// later clicks, which land where "Cut Jobs" now stands, press nothing, though the
// third comes past the double-click time after the first: the controller is not
// started on a slab that has no cut file yet. A later click there presses "Cut Jobs".
TEST(LabelCutJobGui, AQuickBurstOfClicksOnSubmitMakesOneSlabAndStartsNothing)
{
    const std::pair<int, int> bursts[] = { { 2, QuickDoubleClickGap }, { 3, 250 } };
    for (const auto& [clicks, gap] : bursts) {
        SCOPED_TRACE(std::to_string(clicks) + " clicks " + std::to_string(gap) + " ms apart");
        TMainWindowRig rig;
        ASSERT_TRUE(ShownWithAJobReadyToSubmit(rig));
        TLabelCutJobGui& window = *rig.Window;
        // No controller beside the program: a press of "Cut Jobs" would say so.
        TJobFolderRig program;
        plat::OverrideProgramFolder(program.Folder());
        const QPoint submitAt = WindowPoint(window.stSubmit, window.stSubmit->rect().center());

        QuickClicksOn(window.stSubmit, clicks, gap);
        EXPECT_TRUE(window.IsSlabPage());
        EXPECT_EQ(WidgetAt(window, submitAt), window.dCutJobs) << "Cut Jobs stands where Submit stood";
        EXPECT_EQ(window.Controller().JobManager().SlabCount(), 1);
        EXPECT_EQ(rig.Dialogs.Texts, std::vector<std::string> {});

        LaterClickOn(window.dCutJobs);
        EXPECT_EQ(rig.Dialogs.Texts, std::vector<std::string> { "Unable to locate Marq Controller" });
        plat::OverrideProgramFolder("");
    }
}

// A double click on "Cut Jobs", or a quick burst of clicks, starts the controller once;
// two clicks further apart than a double click start it twice. The controller here
// cannot be started, so that each start says so.
TEST(LabelCutJobGui, ADoubleClickOnCutJobsStartsTheControllerOnce)
{
    struct TCase {
        const char* Name;
        int Clicks;
        int Gap;
        size_t Starts;
    };
    const TCase cases[] = {
        { "a double click", 2, QuickDoubleClickGap, 1 },
        { "three clicks 250 ms apart", 3, 250, 1 },
        { "two clicks 450 ms apart", 2, 450, 2 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMainWindowRig rig;
        ASSERT_TRUE(ShownWithAJobReadyToSubmit(rig));
        TLabelCutJobGui& window = *rig.Window;
        ClickWidget(window.stSubmit);
        ASSERT_TRUE(window.dCutJobs->isVisible());
        TJobFolderRig program;
        program.WriteFile("dravik", "not a program");
        plat::OverrideProgramFolder(program.Folder());

        QuickClicksOn(window.dCutJobs, c.Clicks, c.Gap);
        EXPECT_EQ(rig.Dialogs.Texts, std::vector<std::string>(c.Starts, "Unable to start Marq Controller"));
        plat::OverrideProgramFolder("");
    }
}
