#include "PrintWindowRig.h"

#include "ShortDisk.h"
#include "UserWindowInput.h"

#include <QPushButton>

#include <cstdio>
#include <string>

// The jobs folder on a full disk: the main window's commands that write into it tell
// which file could not be written and leave the folder, its files byte for byte, and
// the lists as they were.

namespace {

constexpr const char* Filler = "filler";
constexpr int SmallDiskKiB = 32 * 1024;

// Whether Text names File.
bool Names(const std::string& Text, const std::string& File)
{
    return Text.find(File) != std::string::npos;
}

} // namespace

// "Submit" of two jobs: no slab is listed or numbered, no job moves to "Done", every
// file stays as it was, and once the disk has room again a restart lists both jobs and
// no slab.
TEST(LabelCutJobGui, SubmitOnAFullDiskMakesNoSlabAndMovesNoJob)
{
    TMainWindowRig rig;
    const TSmallDisk disk(rig.Jobs.Folder(), SmallDiskKiB);
    if (!disk.Mounted())
        GTEST_SKIP() << "this process may not mount a small disk (root only)";
    rig.WriteJobWithArtwork("A", 1);
    rig.WriteJobWithArtwork("B", 2);
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    ASSERT_TRUE(rig.ClickFirstJobOntoTheBatch());
    ASSERT_TRUE(rig.ClickFirstJobOntoTheBatch());
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.stSubmit->isEnabled(); }));
    ASSERT_EQ(window.Controller().BatchList.size(), 2u);
    ASSERT_TRUE(FillDisk(rig.Jobs.Folder(), Filler));
    const auto before = rig.Jobs.Files(Filler);

    EXPECT_EQ(UserClickOn(window.stSubmit), window.stSubmit);
    ASSERT_EQ(rig.Dialogs.Texts.size(), 1u);
    EXPECT_PRED2(Names, rig.Dialogs.Texts[0], rig.Jobs.Path("PackedJob_0001.jpg"));
    EXPECT_EQ(rig.Jobs.FilesChangedSince(before, Filler), std::vector<std::string> {});
    EXPECT_FALSE(window.IsSlabPage());
    EXPECT_FALSE(window.Controller().CurrentSlab);
    EXPECT_EQ(window.Controller().JobManager().SlabCount(), 0);
    EXPECT_EQ(window.SlabModel().rowCount(), 0);
    EXPECT_EQ(window.Controller().SlabBuilder().NextFreeSlabNo(), 1);
    EXPECT_EQ(window.Controller().BatchList.size(), 2u);
    EXPECT_EQ(window.JobModel().rowCount(window.JobModel().index(rqPackingList, 0)), 2);
    EXPECT_EQ(window.JobModel().rowCount(window.JobModel().index(rqDone, 0)), 0);

    rig.Window.reset();
    ASSERT_EQ(std::remove(rig.Jobs.Path(Filler).c_str()), 0);
    rig.Open();
    EXPECT_EQ(rig.Window->Controller().JobManager().SlabCount(), 0);
    EXPECT_EQ(rig.Window->JobModel().rowCount(rig.Window->JobModel().index(rqCurrent, 0)), 2);
}

// "Build Print" to a folder elsewhere while the jobs folder is full: the print file is
// written but the slab file cannot record it, so the message names both files, the
// slab stays "Pending..", no Marq job file is written and the file is not shown.
TEST(LabelCutJobGui, BuildPrintOnAFullJobsDiskRecordsNoPrint)
{
    TPrintWindowRig rig;
    const TSmallDisk disk(rig.Jobs.Folder(), SmallDiskKiB);
    if (!disk.Mounted())
        GTEST_SKIP() << "this process may not mount a small disk (root only)";
    rig.OpenOnSlab();
    TLabelCutJobGui& window = *rig.Window;
    const std::string slabFile = rig.Slab().FileName;
    ASSERT_TRUE(FillDisk(rig.Jobs.Folder(), Filler));
    const auto before = rig.Jobs.Files(Filler);

    window.SlabPrinter().AskChoice = [] { return TPrintChoice {}; };
    window.SlabPrinter().AskFileName = [&](bool, const std::string&) { return rig.Prints.Path("slab.pdf"); };
    EXPECT_EQ(UserClickOn(window.dPrint), window.dPrint);
    ASSERT_EQ(rig.Dialogs.Texts.size(), 1u);
    EXPECT_EQ(rig.Dialogs.Texts[0],
        "Cannot write the slab file " + slabFile + "; the print file " + rig.Prints.Path("slab.pdf")
            + " was written, but the slab does not record it.");
    EXPECT_EQ(rig.Jobs.FilesChangedSince(before, Filler), std::vector<std::string> {});
    EXPECT_EQ(rig.Slab().PrnFilename, "");
    EXPECT_EQ(window.SlabModel().data(window.SlabModel().index(0, scStatus), Qt::DisplayRole).toString(), "Pending..");
    EXPECT_TRUE(rig.DesktopCalls.empty());
}
