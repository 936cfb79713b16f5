#include "PrintWindowRig.h"

#include "ShortDisk.h"
#include "UserWindowInput.h"

#include <QPushButton>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// A full disk under the main window's commands: they tell which file could not be
// written and leave the jobs folder, its files byte for byte, and the lists as they were.

namespace {

constexpr const char* Filler = "filler";
constexpr int SmallDiskKiB = 32 * 1024;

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
    EXPECT_EQ(rig.Dialogs.Texts[0],
        "The slab preview " + rig.Jobs.Path("PackedJob_0001.jpg") + " could not be written; no slab was made.");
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

// "Build Print" with the jobs folder or the print folder full. With the jobs folder
// full the print file is written elsewhere but the slab file cannot record it; with
// the print folder full no print file is left. Either way the message names the file,
// the jobs folder stays as it was, the slab stays "Pending..", no Marq job file is
// written and nothing is shown.
TEST(LabelCutJobGui, BuildPrintOnAFullDiskRecordsNoPrint)
{
    struct TCase {
        const char* Name;
        bool JobsFolderFull;
        TPrintChoice Choice;
        const char* FileName;
        // The message's start, given the print file and the slab file.
        std::function<std::string(const std::string& Print, const std::string& Slab)> Says;
        // The print folder's files afterwards.
        std::vector<std::string> Prints;
    };
    const TCase Cases[] = {
        { "the jobs folder full", true, TPrintChoice { false, false, false }, "slab.pdf",
            [](const std::string& Print, const std::string& Slab) {
                return "Cannot write the slab file " + Slab + "; the print file " + Print
                    + " was written, but the slab does not record it.";
            },
            { "slab.pdf" } },
        { "the print folder full, PDF", false, TPrintChoice { false, false, false }, "slab.pdf",
            [](const std::string& Print, const std::string&) { return "The PDF file " + Print; }, { Filler } },
        { "the print folder full, TIFF", false, TPrintChoice { true, false, false }, "slab.tif",
            [](const std::string& Print, const std::string&) { return "The TIFF file " + Print; }, { Filler } },
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TPrintWindowRig rig;
        const TSmallDisk disk(Case.JobsFolderFull ? rig.Jobs.Folder() : rig.Prints.Folder(), SmallDiskKiB);
        if (!disk.Mounted())
            GTEST_SKIP() << "this process may not mount a small disk (root only)";
        rig.OpenOnSlab();
        TLabelCutJobGui& window = *rig.Window;
        const std::string slabFile = rig.Slab().FileName;
        const std::string print = rig.Prints.Path(Case.FileName);
        ASSERT_TRUE(FillDisk(Case.JobsFolderFull ? rig.Jobs.Folder() : rig.Prints.Folder(), Filler));
        const auto before = rig.Jobs.Files(Filler);

        window.SlabPrinter().AskChoice = [&] { return Case.Choice; };
        window.SlabPrinter().AskFileName = [&](bool, const std::string&) { return print; };
        EXPECT_EQ(UserClickOn(window.dPrint), window.dPrint);
        ASSERT_EQ(rig.Dialogs.Texts.size(), 1u);
        EXPECT_EQ(rig.Dialogs.Texts[0].substr(0, Case.Says(print, slabFile).size()), Case.Says(print, slabFile));
        EXPECT_EQ(rig.Jobs.FilesChangedSince(before, Filler), std::vector<std::string> {});
        std::vector<std::string> prints;
        for (const auto& [name, bytes] : rig.Prints.Files())
            prints.push_back(name);
        EXPECT_EQ(prints, Case.Prints);
        EXPECT_EQ(rig.Slab().PrnFilename, "");
        EXPECT_EQ(
            window.SlabModel().data(window.SlabModel().index(0, scStatus), Qt::DisplayRole).toString(), "Pending..");
        EXPECT_TRUE(rig.DesktopCalls.empty());
    }
}
