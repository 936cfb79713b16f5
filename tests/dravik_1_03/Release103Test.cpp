#include "DravikDlg.h"
#include "DravikRelease.h"
#include "JobRunRig.h"
#include "JobSettingsClass.h"
#include "JobToolsClass.h"
#include "MarqJobViewDlg.h"

#include "SettingsStore.h"

#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// What release 1.03 does differently from the current release, and a whole job run
// in it. Every other behaviour is the same code, tested by the current release's tests.

namespace {

class TRelease103 : public ::testing::Environment {
public:
    void SetUp() override { UseDravikRelease(DravikRelease103); }
};
const auto* const Release = ::testing::AddGlobalTestEnvironment(new TRelease103);

TEST(Release103, JobWindowCaptionNamesTheRelease)
{
    QTemporaryDir Root;
    TQVMarqMainFrm Window(nullptr, std::make_unique<plat::TSettingsStore>(DravikSettingsKey, Root.path().toStdString()),
        SystemDravikClock(), "");
    EXPECT_EQ(Window.windowTitle().toStdString(), "Tessora V1.03");
}

TEST(Release103, SystemLogTabHasNoButtonListingTheFloatEdits)
{
    TJobRunRig Rig;
    TFQVVeskMarqDetFrm Detect(std::move(Rig.Detect));
    EXPECT_EQ(Detect.findChild<QPushButton*>("SpeedButton1"), nullptr);
    EXPECT_NE(Detect.findChild<QPushButton*>("Button6"), nullptr) << "the tab's other buttons stay";
}

TEST(Release103, PageCommandsGoOnAtOnce)
{
    TJobRunRig Rig;
    Rig.Connect();
    TJobTools Tools(*Rig.Runner, Rig.Clock);
    const int Sleeps = Rig.Clock.Sleeps;
    Rig.Detector().PageCommand();
    EXPECT_TRUE(Tools.BladeTest(0));
    EXPECT_EQ(Rig.Clock.Sleeps, Sleeps) << "no pause after \"!PG;\", in the blade test neither";
    EXPECT_EQ(Rig.PageCommands(), 3);
}

// The smoke run: one slab cut whole, one second shorter per page command than the
// same run in the current release.
TEST(Release103, AJobRunIsOneSecondShorterPerPageCommand)
{
    auto Run = [](const TDravikRelease& Release) {
        UseDravikRelease(Release);
        TJobRunRig Rig;
        const TSlabMarks Marks = RigSlabMarks(120, 200, 100, false, 12);
        Rig.AddSlab(Marks, RigScenarioPose(Marks), RigContours(120, 200));
        Rig.Runner->Options.BatchMode = false;
        Rig.Start();
        EXPECT_EQ(Rig.UI.Statuses.back(), "Job Processed") << Release.Name;
        EXPECT_EQ(Rig.PageCommands(), 3) << Release.Name;
        return Rig.Clock.Now;
    };
    const int64_t Current = Run(DravikRelease104);
    const int64_t Earlier = Run(DravikRelease103);
    EXPECT_EQ(Current - Earlier, 3000);
}

} // namespace
