/*
 * Drives TMarqJobRunner one step at a time through TJobRunRig, which supplies a jobs folder, a
 * scripted UI, a cutter whose commands are recorded, and the runner's detector. Jobs are written
 * as Marq files named by number and loaded with LoadJobById. The tests cover when a file is read
 * again, what is left after a refused file, the defaults taken from the file, and job preparation.
 * They also cover the calibration and abort questions, job selection and the job log. Tests script
 * the UI through its Answers and Inputs lists and read back Messages and JobChanges.
 */
#include "JobRunRig.h"

#include "FileRewrite.h"
#include "FileStamp.h"
#include "FileText.h"
#include "MarqJobFile.h"
#include "VeskBarCodeClass.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// The job run's steps one at a time: job loading, selection, preparation and the log.

namespace {

const TSlabMarks Marks12 = RigSlabMarks(200, 400, 100, false, 12);

// Removes the first occurrence of Line together with its CRLF, hence the + 2; text without it
// comes back unchanged. Used to drop one key from an otherwise good job file.
std::string WithoutLine(std::string Text, const std::string& Line)
{
    const size_t At = Text.find(Line + "\r\n");
    if (At != std::string::npos)
        Text.erase(At, Line.size() + 2);
    return Text;
}

// A fatal assertion in a void helper returns only from this helper on failure, not from the
// calling test.
void WriteJob(TJobRunRig& Rig, int32_t Number, const std::string& Text)
{
    ASSERT_TRUE(plat::WriteFileAtomically(Rig.JobsFolder() + MarqJobFileName(Number), Text));
}

TEST(MarqJobRunner, DecodesBase4DigitsUpToTheFirstNonDigit)
{
    struct TCase {
        const char* Digits;
        int32_t Value;
    };
    // Each digit counts in base 4, read until a character that is not a decimal digit. "123" is
    // 1*16 + 2*4 + 3 = 27. "12x3" stops at x, giving 1*4 + 2 = 6. "0000030" is 3*4 + 0 = 12. A
    // leading minus sign stops the read at once, giving 0.
    for (const TCase& C : { TCase { "", 0 }, TCase { "3", 3 }, TCase { "0000030", 12 }, TCase { "123", 27 },
             TCase { "12x3", 6 }, TCase { "9", 9 }, TCase { "-1", 0 } }) {
        SCOPED_TRACE(C.Digits);
        EXPECT_EQ(TMarqJobRunner::DecodeBarcodeDigits(C.Digits), C.Value);
    }
    // The strip's first seven digits give the slab number back.
    EXPECT_EQ(TMarqJobRunner::DecodeBarcodeDigits(EncodeVBarcode(4711).substr(0, 7)), 4711);
}

TEST(MarqJobRunner, LoadsAJobByItsNumberOnlyWhenItIsAnother)
{
    TJobRunRig Rig;
    Rig.AddSlab(Marks12, {}, RigContours(200, 400));
    TMarqJobRunner& R = *Rig.Runner;
    // No file exists for 99, so no path is returned. The name for 12 is four digits, zero-padded,
    // in the jobs folder.
    EXPECT_EQ(R.JobFileName(99), "");
    EXPECT_EQ(R.JobFileName(12), Rig.JobsFolder() + "PackedJob_0012.MarqData");

    ASSERT_TRUE(R.LoadJobById(12));
    EXPECT_EQ(R.CurrentJobId(), 12);
    EXPECT_EQ(R.JobName(), "JOB 12");
    EXPECT_EQ(Rig.UI.JobChanges, 1);
    EXPECT_FLOAT_EQ(Rig.Detector().PageWidth(), 203.75f);
    EXPECT_FLOAT_EQ(Rig.Detector().PageHeight(), 400);
    EXPECT_EQ(Rig.Detector().SectionPositions(), (std::vector<float> { 100, 200, 300, 400 }));
    // Asking again for the loaded number succeeds without reading the file, so JobChanges stays at
    // 1.
    EXPECT_TRUE(R.LoadJobById(12));
    EXPECT_EQ(Rig.UI.JobChanges, 1) << "the same number is not read again";

    // A number with no file reports that the job cannot be located, as a single message.
    EXPECT_FALSE(R.LoadJobById(99));
    ASSERT_EQ(Rig.UI.Messages.size(), 1u);
    EXPECT_EQ(Rig.UI.Messages[0], "Unable to Locate Job: 99");
}

// A Marq job file whose bytes are still those read holds the same job, whatever moved
// its stamp: the slab cut again keeps the window's blade compensation and overcut. New
// bytes are read again, even with the old time of modification set back.
TEST(MarqJobRunner, AFileWhoseBytesDidNotChangeIsTheSameJob)
{
    // Other differs from Text only in the overcut line, OC=2 becoming OC=3. The 8 below is the
    // length of that CRLF-framed line.
    const std::string Text = TJobRunRig::MarqFileText(Marks12, RigContours(200, 400));
    std::string Other = Text;
    ASSERT_NE(Other.find("\r\nOC=2\r\n"), std::string::npos);
    Other.replace(Other.find("\r\nOC=2\r\n"), 8, "\r\nOC=3\r\n");
    struct TCase {
        const char* Name;
        std::function<bool(const std::string& File)> Change;
        bool ReadAgain;
    };
    const TCase Cases[] = {
        { "its mode changed", [](const std::string& File) { return ::chmod(File.c_str(), 0640) == 0; }, false },
        { "a hard link made",
            [](const std::string& File) { return ::link(File.c_str(), (File + ".link").c_str()) == 0; }, false },
        { "an extended attribute set",
            [](const std::string& File) { return ::setxattr(File.c_str(), "user.note", "cut", 3, 0) == 0; }, false },
        { "its bytes written over it",
            [&](const std::string& File) { return RewriteInPlaceKeepingModifiedTime(File, Text); }, false },
        { "other bytes written over it, its old time set back",
            [&](const std::string& File) { return RewriteInPlaceKeepingModifiedTime(File, Other); }, true },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TJobRunRig Rig;
        TMarqJobRunner& R = *Rig.Runner;
        WriteJob(Rig, 12, Text);
        const std::string File = R.JobFileName(12);
        // These window settings differ from the file's, so the check below tells whether they
        // survived or were replaced by the file's values.
        R.Options.BC = 0.31;
        R.Options.OC = 1.5;
        ASSERT_TRUE(R.LoadJobById(12));
        // The next pass of "Start" begins.
        R.ApplyCutSettings();
        // Waits first so the stamp can differ after the change; the assertion after the change
        // checks that it did.
        ASSERT_TRUE(WaitForTheNextChangeTime(File));
        const std::optional<plat::TFileStamp> Before = plat::FileStampOf(File);
        ASSERT_TRUE(C.Change(File));
        ASSERT_NE(plat::FileStampOf(File), Before) << "the stamp moved";

        ASSERT_TRUE(R.LoadJobById(12));
        // Only new bytes count as a new job. Changing the mode, adding a link or attribute, or
        // rewriting the same bytes leaves one load. OC=3 written under the restored old time loads
        // again and brings the file's BC 0 and OC 3.
        EXPECT_EQ(Rig.UI.JobChanges, C.ReadAgain ? 2 : 1);
        float BC = -1;
        float OC = -1;
        ASSERT_TRUE(Rig.Detector().GetParamFloat("BC", BC));
        ASSERT_TRUE(Rig.Detector().GetParamFloat("OC", OC));
        EXPECT_FLOAT_EQ(BC, C.ReadAgain ? 0.0f : 0.31f);
        EXPECT_FLOAT_EQ(OC, C.ReadAgain ? 3.0f : 1.5f);
    }
}

// A job asked for that cannot be used is not replaced by the one loaded before: no job
// is left, neither in the job window nor in the detector.
TEST(MarqJobRunner, FileThatCannotBeUsedLeavesNoJobLoaded)
{
    TJobRunRig Rig;
    Rig.AddSlab(Marks12, {}, RigContours(200, 400));
    const std::string Good = TJobRunRig::MarqFileText(Marks12, RigContours(200, 400));
    // Refused by the job window: no "EW", lower-case sections, no plot lines, cut short.
    const std::string Broken[] = {
        WithoutLine(Good, "EW=0"),
        "[params]\r\nPW=210\r\nPH=297\r\nEW=0\r\nEH=0\r\n[pltdata]\r\nPU;PA0,0;\r\nPD40,40;\r\n",
        "[PARAMS]\r\nPW=210\r\nPH=297\r\nEW=0\r\nEH=0\r\n[PLTDATA]\r\n",
        Good.substr(0, Good.size() - 5),
    };
    TMarqJobRunner& R = *Rig.Runner;
    int Number = 13;
    for (const std::string& Text : Broken) {
        SCOPED_TRACE(Number);
        // Job 12 is loaded before each broken file, so each round shows that a refused file also
        // drops the job loaded before it.
        ASSERT_TRUE(R.LoadJobById(12));
        WriteJob(Rig, Number, Text);
        EXPECT_FALSE(R.LoadJobById(Number));
        EXPECT_EQ(Rig.UI.Messages.back(), "Unable to Load Job: " + std::to_string(Number));
        EXPECT_FALSE(R.JobLoaded());
        EXPECT_EQ(R.CurrentJobId(), 0);
        EXPECT_EQ(R.JobName(), "");
        EXPECT_EQ(Rig.Detector().Job().Count(), 0);
        // The detector's parameter lines are emptied too, not left over from job 12.
        EXPECT_TRUE(Rig.Detector().Params().empty());
        ++Number;
    }
    // A number with no file at all also unloads the current job.
    ASSERT_TRUE(R.LoadJobById(12));
    EXPECT_FALSE(R.LoadJobById(99));
    EXPECT_EQ(Rig.UI.Messages.back(), "Unable to Locate Job: 99");
    EXPECT_FALSE(R.JobLoaded());
    EXPECT_EQ(Rig.Detector().Job().Count(), 0);
}

TEST(MarqJobRunner, FileDefaultsForNameAndBounds)
{
    TJobRunRig Rig;
    std::string Text = TJobRunRig::MarqFileText(Marks12, RigContours(200, 400));
    // Without JN the name falls back to the file name without its extension. Without
    // MarkBoundsMM_MaxX the bound falls back to the page width.
    Text = WithoutLine(Text, "JN=JOB 12");
    Text = WithoutLine(Text, "MarkBoundsMM_MaxX=200");
    WriteJob(Rig, 12, Text);
    ASSERT_TRUE(Rig.Runner->LoadJobById(12));
    EXPECT_EQ(Rig.Runner->JobName(), "PackedJob_0012");
    EXPECT_FLOAT_EQ(Rig.Runner->MarkBounds().MaxX, 203.75f) << "the page width";
    EXPECT_FALSE(Rig.Runner->DoubleMarks());
}

TEST(MarqJobRunner, PreparingKeepsThePageSizeSoTheMarkRowsCanBeBuilt)
{
    TJobRunRig Rig;
    Rig.AddSlab(Marks12, {}, RigContours(200, 400));
    TMarqJobRunner& R = *Rig.Runner;
    // Preparing needs a loaded job.
    EXPECT_FALSE(R.PrepareJob()) << "no job";
    ASSERT_TRUE(R.LoadJobById(12));
    TMarqDetector& D = Rig.Detector();
    // Leaves the state a run would leave behind: every contour marked taken and the run aborted.
    D.Job().SetFlags(TSimpleContour::FlagTaken);
    D.Aborted = true;
    ASSERT_TRUE(R.PrepareJob());
    EXPECT_FLOAT_EQ(D.PageWidth(), 203.75f);
    EXPECT_FLOAT_EQ(D.PageHeight(), 400);
    EXPECT_TRUE(D.Aborted) << "an abort confirmed earlier in the run holds";
    for (int I = 0; I < D.Job().Count(); ++I)
        EXPECT_EQ(D.Job().Items(I)->Flags, 0u);
    D.BuildMarkRows({ 0, 1 }, 1);
    EXPECT_EQ(D.FarRow().size(), 5u);
}

TEST(MarqJobRunner, UncalibratedOffsetsAskBeforeTheRun)
{
    struct TCase {
        double X;
        double Y;
        bool Asks;
    };
    // Only offsets of exactly (20, 0) count as uncalibrated; 20.001 in X or 0.5 in Y skips the
    // question.
    for (const TCase& C : { TCase { 20, 0, true }, TCase { 20.001, 0, false }, TCase { 20, 0.5, false } }) {
        SCOPED_TRACE(C.X);
        TJobRunRig Rig;
        Rig.Connect();
        Rig.Runner->Options.XOffset = C.X;
        Rig.Runner->Options.YOffset = C.Y;
        // Where the calibration question is asked, the first answer, No, is given to it.
        Rig.UI.Answers = { idNo, idOK };
        Rig.Runner->Start();
        ASSERT_FALSE(Rig.UI.Messages.empty());
        EXPECT_EQ(Rig.UI.Messages[0].rfind("You need to calibrate the Laser offset first", 0) == 0, C.Asks);
        EXPECT_EQ(Rig.Cutter.Commands().empty(), C.Asks) << "No ends the run before anything is sent";
        EXPECT_FALSE(Rig.Runner->Processing());
    }
}

TEST(MarqJobRunner, SelectJobRefusesWhileCuttingAndAsksForANumber)
{
    TJobRunRig Rig;
    Rig.AddSlab(Marks12, {}, RigContours(200, 400));
    TMarqJobRunner& R = *Rig.Runner;
    // "twelve" is refused and " 12 " is accepted despite its blanks. The third call finds no input
    // left, and the job stays as it was.
    Rig.UI.Inputs = { "twelve", " 12 " };
    R.SelectJob();
    EXPECT_EQ(Rig.UI.Messages.back(), "Please enter a valid job number");
    EXPECT_FALSE(R.JobLoaded());
    R.SelectJob();
    EXPECT_EQ(R.CurrentJobId(), 12);
    R.SelectJob();
    EXPECT_EQ(R.CurrentJobId(), 12) << "cancel changes nothing";

    // "Select Job" pressed during a run.
    Rig.Connect();
    // Select Job is pressed from inside the status callback, that is while Start is still running.
    Rig.UI.OnStatus = [&](const std::string&) { R.SelectJob(true); };
    R.Start();
    EXPECT_TRUE(Rig.UI.Said("This feature is unavailable while a job is being cut"));
}

TEST(MarqJobRunner, AbortQuestionAnsweredNoGoesOn)
{
    TJobRunRig Rig;
    Rig.Connect();
    // Only one No is scripted. The first Stop's question is declined and cutting goes on. The
    // second Stop finds no scripted answer left and ends in an abort, which also sets the
    // detector's Aborted flag.
    Rig.UI.Answers = { idNo };
    Rig.Runner->Stop();
    EXPECT_FALSE(Rig.Runner->AbortCutting());
    EXPECT_FALSE(Rig.Detector().Aborted);
    Rig.Runner->Stop();
    EXPECT_TRUE(Rig.Runner->AbortCutting());
    EXPECT_TRUE(Rig.Detector().Aborted);
}

TEST(MarqJobRunner, MarkReportLines)
{
    TJobRunRig Rig;
    // Mark centred at (10, 20), 7.5 wide and 14.4 high. Its edges lie at Y 12.8 and 27.2 (20 ±
    // 7.2) and at X 6.25 and 13.75 (10 ± 3.75).
    TMarkObj Mark(10, 20, 0, 7.5f, 14.4f);
    Mark.FeedPos = 100;
    Mark.Attempted = Mark.Found = true;
    // Two edge points per side, eight in all, each with SV 9.
    for (uint8_t Side : { msTop, msBottom, msLeft, msRight })
        for (float T : { -1.0f, 1.0f }) {
            const bool Across = Side == msTop || Side == msBottom;
            const float X = Across ? 10 + T : (Side == msLeft ? 6.25f : 13.75f);
            const float Y = Across ? (Side == msTop ? 12.8f : 27.2f) : 20 + T;
            Mark.AddEdgePoint(Side, 9, X, Y);
        }
    Rig.Runner->LogMarkReport("Mark: 1", &Mark, true, true, 1);
    const auto& Lines = Rig.Runner->JobLog().Lines();
    ASSERT_EQ(Lines.size(), 3u + 1 + 8 + 2);
    EXPECT_EQ(Lines[0], "Mark: 1");
    EXPECT_EQ(Lines[1], "i\tty\tx\ty\trx\try\terr\tstdv\tres");
    // The mark row: index 1, feed position 100, and both nominal and read centre at (10, 20).
    EXPECT_EQ(Lines[2], "1\t100.00\t10.000\t20.000\t10.000\t20.000\t0.000\t0.000\t-1");
    // The first edge point's line: index 1, then X 9 (10 - 1) and Y 12.8 on the top edge.
    EXPECT_EQ(Lines[4], "1\t9.000\t12.800\t0.000");
}

TEST(MarqJobRunner, JobLogIsClearedBeyondTenMegabytes)
{
    TJobLog Log;
    const std::string Line(1000000, 'x');
    // Eleven lines of a million characters each are all kept, reaching 11 MB. The next line added
    // clears what was kept, so only that line remains.
    for (int I = 0; I < 11; ++I)
        Log.Add(Line);
    EXPECT_EQ(Log.Lines().size(), 11u) << "10 MB and a line are kept";
    Log.Add("next");
    ASSERT_EQ(Log.Lines().size(), 1u);
    EXPECT_EQ(Log.Lines()[0], "next");
}

} // namespace
