#include "PrintWindowRig.h"

#include "ShortDisk.h"
#include "UserWindowInput.h"

#include <QPushButton>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A full disk under the main window's commands: they tell which file could not be
// written and leave the jobs folder, its files byte for byte, and the lists as they were.

namespace {

constexpr const char* Filler = "filler";
constexpr int SmallDiskKiB = 32 * 1024;

// A pipe in a file's place: whoever opens it reads it empty. Before its first reader
// reads, FirstRead runs: the moment a command reaches this file, after the files it
// wrote before it.
class TPipeInPlaceOfFile {
public:
    TPipeInPlaceOfFile(std::string Path, std::function<void()> FirstRead)
        : FPath(std::move(Path))
        , FMade(std::filesystem::remove(FPath) && ::mkfifo(FPath.c_str(), 0644) == 0)
        , FServer([this, FirstRead = std::move(FirstRead)] { Serve(FirstRead); })
    {
    }
    ~TPipeInPlaceOfFile()
    {
        FDone = true;
        FServer.join();
        std::filesystem::remove(FPath);
    }
    TPipeInPlaceOfFile(const TPipeInPlaceOfFile&) = delete;
    TPipeInPlaceOfFile& operator=(const TPipeInPlaceOfFile&) = delete;

    bool Made() const { return FMade; }

private:
    // Opened for writing only while a reader waits, and closed at once: the reader
    // then reads to the end.
    void Serve(const std::function<void()>& FirstRead)
    {
        bool first = true;
        while (FMade && !FDone) {
            const int fd = ::open(FPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (first)
                FirstRead();
            first = false;
            ::close(fd);
        }
    }

    std::string FPath;
    bool FMade;
    std::atomic<bool> FDone = false;
    std::thread FServer;
};

// Jobs A and B written and opened, both clicked onto the batch and packed, so that
// Submit can be pressed; false when they could not be.
bool TwoJobsReadyToSubmit(TMainWindowRig& Rig)
{
    Rig.WriteJobWithArtwork("A", 1);
    Rig.WriteJobWithArtwork("B", 2);
    Rig.Open();
    return Rig.ClickFirstJobOntoTheBatch() && Rig.ClickFirstJobOntoTheBatch()
        && ProcessEventsUntil([&] { return Rig.Window->stSubmit->isEnabled(); });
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
    ASSERT_TRUE(TwoJobsReadyToSubmit(rig));
    TLabelCutJobGui& window = *rig.Window;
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

// "Submit" of two jobs undone because the job file it writes second cannot be written: the
// one written first, B's, is put back as it was before Submit. A file that was not
// there is removed. A file that cannot be put back, as the file-size limit came down
// before A's file, is named, and its job is written again at the close,
// so that the file holds the place the list shows.
TEST(LabelCutJobGui, ASubmitUndoneLeavesEveryJobFileAsItWasOrWritesItAtTheClose)
{
    struct TCase {
        const char* Name;
        bool FileThere;
        // What B's file holds after Submit, and after the close; empty
        // when there is no such file.
        const char* QueueAfterSubmit;
        const char* QueueAfterClose;
    };
    const TCase Cases[] = {
        { "B's file was not there", false, "", "" },
        { "B's file cannot be put back", true, "RipQueID=2", "RipQueID=1" },
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TMainWindowRig rig;
        ASSERT_TRUE(TwoJobsReadyToSubmit(rig));
        TLabelCutJobGui& window = *rig.Window;
        // The job files hold the jobs' places on the batch.
        window.WriteState1->trigger();
        ASSERT_NE(rig.Jobs.ReadFile("B.RipJob").find("RipQueID=1"), std::string::npos);
        const std::string A = rig.Jobs.Path("A.RipJob");
        const std::string B = rig.Jobs.Path("B.RipJob");
        if (!Case.FileThere) {
            ASSERT_TRUE(std::filesystem::remove(B));
        }
        // Every job file is larger than the limit: A's file cannot be written, nor B's
        // put back.
        const TFileSizeLimitScope limit;
        const TPipeInPlaceOfFile pipe(A, [&limit] { limit.Lower(16); });
        ASSERT_TRUE(pipe.Made());

        EXPECT_EQ(UserClickOn(window.stSubmit), window.stSubmit);
        const std::string says = "Cannot write the job file " + A + "\nNo slab was made and no job was moved.";
        const std::string putBack = "\nThese job files could not be put back as they were:\n" + B;
        EXPECT_EQ(rig.Dialogs.Texts, std::vector<std::string> { says + (Case.FileThere ? putBack : "") });
        EXPECT_EQ(window.Controller().JobManager().SlabCount(), 0);
        EXPECT_EQ(window.JobModel().rowCount(window.JobModel().index(rqPackingList, 0)), 2);
        auto queue = [&] {
            const std::string text = rig.Jobs.ReadFile("B.RipJob");
            const size_t at = text.find("RipQueID=");
            return at == std::string::npos ? std::string() : text.substr(at, 10);
        };
        EXPECT_EQ(std::filesystem::exists(B), Case.FileThere);
        EXPECT_EQ(queue(), Case.QueueAfterSubmit);

        limit.Lower(RLIM_INFINITY);
        rig.Window.reset();
        EXPECT_EQ(queue(), Case.QueueAfterClose);
    }
}

// "Build Print" with the jobs folder or the print folder full. With the jobs folder
// full the print file is written elsewhere but the slab file cannot record it; with
// the print folder full no print file is left, and the message says the system's
// reason. Either way the message names the file, the jobs folder stays as it was, the
// slab stays "Pending..", no Marq job file is written and nothing is shown.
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
            [](const std::string& Print, const std::string&) {
                return "The PDF file " + Print + " could not be written: No space left on device.";
            },
            { Filler } },
        { "the print folder full, TIFF", false, TPrintChoice { true, false, false }, "slab.tif",
            [](const std::string& Print, const std::string&) {
                return "The TIFF file " + Print + " could not be written: No space left on device.";
            },
            { Filler } },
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

// "Build Print" past a file-size limit: the message names the print file and says the
// system's reason, no print file is left, and the slab stays "Pending..".
TEST(LabelCutJobGui, BuildPrintPastAFileSizeLimitSaysWhy)
{
    const struct {
        const char* Name;
        TPrintChoice Choice;
        const char* FileName;
        const char* Kind;
    } Cases[] = {
        { "PDF", TPrintChoice { false, false, false }, "slab.pdf", "The PDF file " },
        { "TIFF", TPrintChoice { true, false, false }, "slab.tif", "The TIFF file " },
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TPrintWindowRig rig;
        rig.OpenOnSlab();
        TLabelCutJobGui& window = *rig.Window;
        const std::string print = rig.Prints.Path(Case.FileName);
        window.SlabPrinter().AskChoice = [&] { return Case.Choice; };
        window.SlabPrinter().AskFileName = [&](bool, const std::string&) { return print; };
        {
            const TFileSizeLimitScope limit;
            ASSERT_TRUE(limit.Lower(512));
            EXPECT_EQ(UserClickOn(window.dPrint), window.dPrint);
        }
        EXPECT_EQ(rig.Dialogs.Texts,
            std::vector<std::string> { Case.Kind + print + " could not be written: File too large." });
        EXPECT_TRUE(rig.Prints.Files().empty());
        EXPECT_EQ(rig.Slab().PrnFilename, "");
        EXPECT_EQ(
            window.SlabModel().data(window.SlabModel().index(0, scStatus), Qt::DisplayRole).toString(), "Pending..");
    }
}
