#include "FakeCutterTree.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

// The simulated cutter is unplugged when it ends: its device link and sysfs entry go,
// so that nothing reaches the terminal behind the link after it.

namespace {

namespace fs = std::filesystem;

bool Present(const fs::path& Path)
{
    std::error_code Ignored;
    return fs::exists(fs::symlink_status(Path, Ignored));
}

TEST(FakeCutterTree, GoesWithTheTreeAndLeavesWhatWasThereBefore)
{
    const QTemporaryDir Dir;
    const fs::path Existing = Dir.path().toStdString();
    const fs::path Root = Existing / "cutter";
    {
        TFakeCutterTree Tree(Root, "/dev/null", "SIM3");
        EXPECT_TRUE(fs::is_symlink(Tree.DeviceLink()));
        EXPECT_TRUE(Present(Tree.SysfsEntry()));
    }
    EXPECT_FALSE(Present(Root));
    EXPECT_TRUE(fs::is_directory(Existing));

    // Another device put on the node goes with the tree too.
    {
        TFakeCutterTree Tree(Root, "/dev/null", "SIM3");
        Tree.PutOtherDeviceOnNode("/dev/zero");
        EXPECT_EQ(fs::read_symlink(Tree.DeviceLink()), "/dev/zero");
    }
    EXPECT_FALSE(Present(Root));

    // Under a folder that was there, the folder and what else it holds stay.
    fs::create_directories(Root / "dev");
    const fs::path Other = Root / "dev/other";
    fs::create_symlink("/dev/null", Other);
    {
        TFakeCutterTree Tree(Root, "/dev/null", "SIM3");
    }
    EXPECT_FALSE(Present(Root / "dev/usb/lp0"));
    EXPECT_FALSE(Present(Root / "sys"));
    EXPECT_TRUE(Present(Other));
}

// The tool a user runs beside Dravik, ended as the user ends it: Ctrl+C, a kill, or
// the terminal closed.
TEST(FakeCutterTree, TheSimulatedCutterTakesItsDeviceAwayWhenItEnds)
{
    const QTemporaryDir Dir;
    const std::string Sample = Dir.filePath("PackedJob_0012.MarqData").toStdString();
    ASSERT_EQ(QProcess::execute(LABELCUT_SIMCUTTER, { "--sample", QString::fromStdString(Sample) }), 0);
    struct TCase {
        const char* Name;
        int Signal;
    };
    for (const TCase& C : { TCase { "Ctrl+C", SIGINT }, TCase { "kill", SIGTERM }, TCase { "hang-up", SIGHUP } }) {
        SCOPED_TRACE(C.Name);
        const fs::path Folder = fs::path(Dir.path().toStdString()) / C.Name;
        QProcess Sim;
        Sim.start(LABELCUT_SIMCUTTER, { QString::fromStdString(Folder.string()), QString::fromStdString(Sample) });
        std::string Output;
        while (Output.find("is ready") == std::string::npos && Sim.waitForReadyRead(30000))
            Output += Sim.readAllStandardOutput().toStdString();
        ASSERT_NE(Output.find("is ready"), std::string::npos) << Sim.readAllStandardError().toStdString();
        const fs::path Link = Folder / "dev/usb/lp0";
        ASSERT_TRUE(fs::is_symlink(Link));
        EXPECT_TRUE(fs::exists(Link)) << "the link leads to the cutter's terminal";

        ::kill(static_cast<pid_t>(Sim.processId()), C.Signal);
        ASSERT_TRUE(Sim.waitForFinished(30000));
        EXPECT_EQ(Sim.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Sim.exitCode(), 0);
        EXPECT_FALSE(Present(Link));
        EXPECT_FALSE(Present(Folder / "sys/class/usbmisc/lp0"));
        EXPECT_FALSE(Present(Folder)) << "the folder it made is gone";
    }
}

} // namespace
