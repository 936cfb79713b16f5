#include "JobRunRig.h"

#include "FileRewrite.h"
#include "FileText.h"
#include "MarqJobFile.h"

#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string_view>

// Whole job runs against the simulated cutter: the slab is read, its file loaded, the
// marks measured and every contour cut where the design lies on the media.

namespace {

constexpr float BoxW = 200;
constexpr float BoxH = 400;
constexpr float Pitch = 100;
constexpr int32_t Slab12 = 12;

bool IsClosed(const std::vector<TGPPointF>& Line)
{
    return Line.size() > 2 && Line.front().X == Line.back().X && Line.front().Y == Line.back().Y;
}

// The length cut along every design line: once, with the file's 2 mm overcut on
// closed contours, or not at all.
void ExpectCutLengths(TJobRunRig& Rig, int Slab, const std::function<bool(size_t Line)>& Cut = {})
{
    const auto Lines = Rig.DesignLines(Slab);
    const auto Along = Rig.CutLengthAlong(Slab);
    for (size_t I = 0; I < Lines.size(); ++I) {
        const double Length = TJobRunRig::PolylineLength(Lines[I]) + (IsClosed(Lines[I]) ? 2.0 : 0.0);
        const double Expected = !Cut || Cut(I) ? Length : 0.0;
        EXPECT_NEAR(Along[I], Expected, 1.0 + 0.01 * Expected) << "design line " << I;
    }
}

// Every cut of the mark loop lies within the section whose closing mark has been read.
void ExpectSectionsCutAfterTheirMarks(const TJobRunRig& Rig, float LastMark)
{
    float Scanned = -INFINITY;
    int Lines = 0;
    for (const auto& E : Rig.LoopEvents) {
        if (E.Scan) {
            Scanned = std::max(Scanned, E.Y);
            continue;
        }
        ++Lines;
        if (Scanned < LastMark - 2) {
            EXPECT_LT(E.Y, Scanned + 12) << "a cut beyond the marks read";
        }
    }
    EXPECT_GT(Lines, 0);
}

void ExpectPlacedWithin(TJobRunRig& Rig, int Slab)
{
    const TCutPlacement P = Rig.CutPlacement(Slab);
    EXPECT_GT(P.Samples, 1000);
    EXPECT_LE(P.MaxDeviation, 0.25);
    EXPECT_LE(P.Rms, 0.1);
}

// One slab of the placement scenario, number 12, with a calibrated sensor offset.
struct TScenario {
    explicit TScenario(bool DoubleMarks = false)
    {
        const TSlabMarks Marks = RigSlabMarks(BoxW, BoxH, Pitch, DoubleMarks, Slab12);
        Rig.AddSlab(Marks, RigScenarioPose(Marks), RigContours(BoxW, BoxH));
        Rig.Cutter.SetNoise(0.02, 3);
        Rig.SetSensorToBlade({ 20.3f, -0.4f });
        Rig.Runner->Options.BatchMode = false;
    }
    TJobRunRig Rig;
};

TEST(JobRun, ScenarioCutsEveryContourOnceWhereTheDesignLiesOnTheMedia)
{
    for (bool DoubleMarks : { false, true }) {
        SCOPED_TRACE(DoubleMarks ? "double marks" : "single marks");
        TScenario S(DoubleMarks);
        TJobRunRig& Rig = S.Rig;
        Rig.Start();

        EXPECT_EQ(Rig.Runner->CurrentJobId(), Slab12) << "the slab number read from the barcode";
        EXPECT_EQ(Rig.Runner->DoubleMarks(), DoubleMarks);
        EXPECT_NEAR(Rig.Runner->ScaleY(), 1.003, 0.001) << "the feed stretch";
        EXPECT_NEAR(Rig.Runner->ScaleX(), 0.998, 0.001) << "the across stretch";
        EXPECT_EQ(Rig.UI.Statuses.back(), "Job Processed");
        EXPECT_TRUE(Rig.UI.Messages.empty());
        ExpectPlacedWithin(Rig, 0);
        ExpectCutLengths(Rig, 0);
        ExpectSectionsCutAfterTheirMarks(Rig, BoxH);
        EXPECT_EQ(Rig.UI.CutContourCount, Rig.Detector().Job().Count());
        EXPECT_EQ(static_cast<int>(Rig.Runner->KeptCutContours().size()), Rig.Detector().Job().Count());
        EXPECT_EQ(Rig.PageCommands(), 3) << "first mark, job origin, past the page";
        EXPECT_TRUE(Rig.Cutter.ProtocolErrors().empty());
        EXPECT_LT(Rig.Clock.Now, 60000) << "virtual time only";
    }
}

TEST(JobRun, WithoutCorrectionTheSameSlabIsCutMillimetresOff)
{
    TScenario S;
    S.Rig.CutUncorrected(0);
    EXPECT_GT(S.Rig.CutPlacement(0).MaxDeviation, 1.0);
}

TEST(JobRun, FreshlyLoadedJobIsCutWithTheFilesBladeSettingsASelectedOneWithTheWindows)
{
    for (bool Barcodes : { true, false }) {
        SCOPED_TRACE(Barcodes ? "barcode" : "selected before Start");
        TScenario S;
        TJobRunRig& Rig = S.Rig;
        Rig.Runner->Options.BC = 0.31;
        Rig.Runner->Options.OC = 1.5;
        Rig.Runner->Options.UseBarcodes = Barcodes;
        if (!Barcodes) {
            Rig.Connect();
            Rig.UI.Inputs = { "12" };
            Rig.Runner->SelectJob();
            ASSERT_TRUE(Rig.Runner->JobLoaded());
        }
        Rig.Start();
        EXPECT_EQ(Rig.UI.Statuses.back(), "Job Processed");
        float BC = -1;
        float OC = -1;
        ASSERT_TRUE(Rig.Detector().GetParamFloat("BC", BC));
        ASSERT_TRUE(Rig.Detector().GetParamFloat("OC", OC));
        EXPECT_FLOAT_EQ(BC, Barcodes ? 0.0f : 0.31f);
        EXPECT_FLOAT_EQ(OC, Barcodes ? 2.0f : 1.5f);
    }
}

TEST(JobRun, DamagedBarcodeAsksForTheJob)
{
    struct TCase {
        const char* Typed;
        bool Cut;
    };
    for (const TCase& C : { TCase { "12", true }, TCase { nullptr, false } }) {
        SCOPED_TRACE(C.Typed ? C.Typed : "cancelled");
        TScenario S;
        TJobRunRig& Rig = S.Rig;
        // The first digit row of the code reads nothing, so the digits do not check.
        Rig.OnScan = [&Rig](bool AlongX, float From, float To, float At) {
            if (AlongX && From == 2.5f && To == -5.0f && At == 8.7f)
                Rig.Cutter.FailScans(2);
        };
        if (C.Typed)
            Rig.UI.Inputs = { C.Typed };
        Rig.Start();
        ASSERT_FALSE(Rig.UI.Messages.empty());
        EXPECT_NE(Rig.UI.Messages.front().find("Unable to read Job Barcode."), std::string::npos);
        EXPECT_EQ(Rig.Runner->JobLoaded(), C.Cut);
        // With no job selected the status line says why, not what the run was doing.
        EXPECT_EQ(Rig.UI.Statuses.back(), C.Cut ? "Job Processed" : "Unable to read Job Barcode");
        if (C.Cut)
            ExpectPlacedWithin(Rig, 0);
        else
            EXPECT_TRUE(Rig.Cutter.Cuts().empty());
    }
}

TEST(JobRun, BatchModeGoesOnToTheNextSlabAndStopsQuietlyAfterTheLast)
{
    const TSlabMarks First = RigSlabMarks(BoxW, BoxH, Pitch, false, Slab12);
    struct TCase {
        TSlabMarks Second;
        int Loads;
    };
    // A second slab of the same number loads its file only once.
    for (const TCase& C : { TCase { RigSlabMarks(BoxW, 300, Pitch, true, 13), 2 }, TCase { First, 1 } }) {
        SCOPED_TRACE(C.Second.SlabNumber);
        TJobRunRig Rig;
        TMediaPose Pose;
        Pose.FirstMark = { 2.5f, -3.0f };
        Rig.AddSlab(First, Pose, RigContours(BoxW, BoxH));
        Pose.FirstMark.Y += BoxH + 40;
        Rig.AddSlab(C.Second, Pose, RigContours(C.Second.BoxWidth, C.Second.BoxHeight));
        Rig.SetSensorToBlade({ 20.3f, -0.4f });
        // A slab whose file stays loaded is cut with the window's settings; these
        // match the file's, so every slab must land on its design.
        Rig.Runner->Options.DoBC = false;
        Rig.Start();

        EXPECT_TRUE(Rig.UI.Messages.empty());
        EXPECT_EQ(Rig.Runner->CurrentJobId(), C.Second.SlabNumber);
        EXPECT_EQ(Rig.UI.JobChanges, C.Loads);
        int Processed = 0;
        for (const std::string& Status : Rig.UI.Statuses)
            Processed += Status == "Job Processed";
        EXPECT_EQ(Processed, 2);
        for (int Slab : { 0, 1 }) {
            ExpectPlacedWithin(Rig, Slab);
            ExpectCutLengths(Rig, Slab);
        }
        EXPECT_EQ(Rig.PageCommands(), 7) << "three per slab and the next slab's first mark";
    }
}

TEST(JobRun, AbortBetweenMarksLeavesTheRestUncutAndWritesTheLog)
{
    TScenario S;
    TJobRunRig& Rig = S.Rig;
    int Pumps = 0;
    // The Abort button is pressed while mark 2 is about to be read, and confirmed.
    Rig.UI.OnProcessMessages = [&] {
        if (++Pumps == 2)
            Rig.Runner->Stop();
    };
    Rig.Start();

    EXPECT_EQ(Rig.UI.Statuses.back(), "Job Aborted/Failed");
    EXPECT_TRUE(Rig.UI.Said("Do you really wish to abort?"));
    EXPECT_TRUE(Rig.UI.Said("Job Aborted/failed"));
    EXPECT_EQ(Rig.PageCommands(), 2) << "no page feed";
    const auto& Job = Rig.Detector().Job();
    ExpectCutLengths(Rig, 0, [&](size_t Line) { return Job.Items(static_cast<int>(Line))->Section == 0; });
    std::string Log;
    ASSERT_TRUE(plat::ReadWholeFile(Rig.JobsFolder() + "LogData.log", Log));
    EXPECT_NE(Log.find("Job Complete"), std::string::npos);
    EXPECT_NE(Log.find("Full Report"), std::string::npos);
    EXPECT_FALSE(Rig.Runner->Processing());
    EXPECT_FALSE(Rig.Runner->AbortCutting());
    EXPECT_FALSE(Rig.Detector().Aborted);
}

// A job log that cannot be written is said; the run itself is done all the same.
TEST(JobRun, AJobLogThatCannotBeWrittenIsSaid)
{
    TScenario S;
    TJobRunRig& Rig = S.Rig;
    const std::string Log = Rig.JobsFolder() + "LogData.log";
    // A folder stands where the log goes.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Log)));
    Rig.Start();

    EXPECT_EQ(Rig.UI.Statuses.back(), "Job Processed");
    EXPECT_TRUE(Rig.UI.Said("The job log " + Log + " could not be written."));
}

TEST(JobRun, RunBrokenOffByAnErrorStillEndsAndWritesTheLog)
{
    TScenario S;
    TJobRunRig& Rig = S.Rig;
    Rig.UI.OnStatus = [&](const std::string& Status) {
        if (Status == "Processing job") {
            Rig.Runner->SetAbortCutting(true);
            throw std::runtime_error("broken off");
        }
    };
    EXPECT_THROW(Rig.Start(), std::runtime_error);

    std::string Log;
    ASSERT_TRUE(plat::ReadWholeFile(Rig.JobsFolder() + "LogData.log", Log));
    EXPECT_NE(Log.find("ScanMeasureJob:"), std::string::npos);
    EXPECT_FALSE(Rig.Runner->Processing());
    EXPECT_FALSE(Rig.Runner->AbortCutting());
}

// A section whose batch cannot go out ends the run with its name, and its contours
// stay to be cut. With "Perform Manual Alignment Check" the first contour's batch goes
// out before the dialog: when it cannot, the run ends the same way, without the dialog.
TEST(JobRun, SectionThatCannotBeSentStopsTheRunAndIsNamed)
{
    struct TCase {
        const char* Name;
        bool ManualAlignCheck;
        int FailingBatch;
        int Section;
    };
    for (const TCase& C : { TCase { "a section's batch", false, 2, 1 },
             TCase { "the batch before the alignment check", true, 1, 0 } }) {
        SCOPED_TRACE(C.Name);
        TScenario S;
        TJobRunRig& Rig = S.Rig;
        Rig.Runner->Options.ManualAlignCheck = C.ManualAlignCheck;
        Rig.OnEndBatch = [&Rig, &C](int Batch) {
            if (Batch == C.FailingBatch)
                Rig.Cutter.FailWrites(3);
        };
        Rig.Start();

        const std::string Named = std::to_string(C.Section + 1);
        EXPECT_EQ(Rig.Runner->FailedSection(), C.Section);
        EXPECT_EQ(Rig.UI.Statuses.back(), "Unable to send section " + Named);
        ASSERT_EQ(Rig.UI.Messages.size(), 1u);
        EXPECT_NE(Rig.UI.Messages[0].find("Section " + Named + " could not be sent"), std::string::npos);
        EXPECT_EQ(Rig.UI.AdjustCalls, 0) << "no alignment check of a cut that never reached the cutter";
        EXPECT_EQ(Rig.PageCommands(), 2) << "no page feed";
        const auto& Job = Rig.Detector().Job();
        for (int I = 0; I < Job.Count(); ++I) {
            if (Job.Items(I)->Section >= C.Section) {
                EXPECT_EQ(Job.Items(I)->Flags & TSimpleContour::FlagTaken, 0u) << "contour " << I;
            }
        }
        ExpectCutLengths(Rig, 0, [&](size_t Line) { return Job.Items(static_cast<int>(Line))->Section < C.Section; });
    }
}

// Barcodes off: job 12 selected, then job 13, whose file cannot be used or is not there.
// Slab 13 lies on the cutter; "Start" finds no job selected and cuts nothing.
// A move with the pen up alone in its write, beyond the end of the box along the feed:
// the feed past the page.
bool IsFeedPastPage(std::string_view Bytes)
{
    if (!Bytes.starts_with("MS;PU") || Bytes.find(';', 5) != Bytes.size() - 1)
        return false;
    return std::stoi(std::string(Bytes.substr(5))) > static_cast<int>(BoxH * 40);
}

// The cutter gone after the last section: the feed past the page cannot be sent, and
// the run ends as a failure that says so, not as "Job Processed"; no page command is
// sent short of the page's end and no next slab is looked for.
TEST(JobRun, FeedPastThePageThatCannotBeSentEndsTheRunAsAFailure)
{
    TScenario S;
    TJobRunRig& Rig = S.Rig;
    Rig.Runner->Options.BatchMode = true;
    std::vector<std::string> Writes;
    size_t FeedAt = 0;
    Rig.OnWrite = [&](std::string_view Bytes) {
        Writes.emplace_back(Bytes);
        if (!FeedAt && IsFeedPastPage(Bytes)) {
            FeedAt = Writes.size();
            Rig.Cutter.FailWrites(2);
        }
    };
    Rig.Start();

    ASSERT_GT(FeedAt, 0u);
    EXPECT_EQ(Rig.UI.Statuses.back(), "Unable to send the page feed");
    EXPECT_EQ(std::count(Rig.UI.Statuses.begin(), Rig.UI.Statuses.end(), "Job Processed"), 0);
    ASSERT_EQ(Rig.UI.Messages.size(), 1u);
    EXPECT_EQ(Rig.UI.Messages[0].rfind("The feed past the page could not be sent to the cutter.", 0), 0u);
    EXPECT_EQ(Rig.PageCommands(), 2) << "first mark and job origin only";
    for (size_t I = FeedAt; I < Writes.size(); ++I)
        EXPECT_EQ(Writes[I], Writes[FeedAt - 1]) << "nothing after the feed but its one more try";
    ExpectCutLengths(Rig, 0);
    std::string Log;
    ASSERT_TRUE(plat::ReadWholeFile(Rig.JobsFolder() + "LogData.log", Log));
    EXPECT_NE(Log.find("The feed past the page could not be sent"), std::string::npos);
}

// The texts of two Marq job files made the same length by a parameter line that the
// reader passes over.
void PadToSameLength(std::string& A, std::string& B)
{
    const size_t Length = std::max(A.size(), B.size());
    for (std::string* Text : { &A, &B }) {
        const size_t At = Text->find("\r\n") + 2;
        Text->insert(At, "PAD=" + std::string(Length - Text->size(), '0') + "\r\n");
    }
}

// Barcodes off: job 12 selected, then its file written again ("Build Print" anew, its
// labels moved) and the new print laid on the cutter, as the first slab of the run or
// as the next slab of a batch while the one before is cut. The file is written through
// a temporary file, or in place over the old one with as many bytes and its old time
// of modification set back. Each slab is cut from the file as it is when the slab
// comes, not as it was when the job was selected.
TEST(JobRun, ASelectedJobWhoseFileWasWrittenAgainIsCutFromTheNewFile)
{
    const TSlabMarks Marks = RigSlabMarks(BoxW, BoxH, Pitch, false, Slab12);
    const TPolylines Contours = RigContours(BoxW, BoxH);
    TPolylines Rebuilt = Contours;
    for (auto& Line : Rebuilt)
        for (TGPPointF& P : Line)
            P = { P.X + 6, P.Y + 4 };
    std::string Old = TJobRunRig::MarqFileText(Marks, Contours);
    std::string New = TJobRunRig::MarqFileText(Marks, Rebuilt);
    PadToSameLength(Old, New);
    for (bool InPlace : { false, true })
        for (bool Batch : { false, true }) {
            SCOPED_TRACE(std::string(InPlace ? "in place, its old time restored" : "through a temporary file")
                + (Batch ? ", the next slab of a batch" : ", the first slab"));
            TJobRunRig Rig;
            const std::string File = Rig.JobsFolder() + MarqJobFileName(Slab12);
            TMediaPose Pose;
            Pose.FirstMark = { 2.5f, -3.0f };
            if (Batch) {
                Rig.LaySlab(Marks, Pose, Contours);
                Pose.FirstMark.Y += BoxH + 40;
            }
            ASSERT_TRUE(plat::WriteFileAtomically(File, Old));
            Rig.LaySlab(Marks, Pose, Rebuilt);
            Rig.Runner->Options.UseBarcodes = false;
            Rig.Runner->Options.BatchMode = Batch;
            // The window's settings match the file's.
            Rig.Runner->Options.DoBC = false;
            Rig.Connect();
            Rig.UI.Inputs = { "12" };
            Rig.Runner->SelectJob();
            ASSERT_TRUE(Rig.Runner->JobLoaded());
            bool Written = false;
            auto WriteAgain = [&] {
                Written = true;
                if (InPlace)
                    ASSERT_TRUE(RewriteInPlaceKeepingModifiedTime(File, New));
                else
                    ASSERT_TRUE(plat::WriteFileAtomically(File, New));
            };
            if (Batch)
                Rig.UI.OnProcessMessages = [&] {
                    if (!Written)
                        WriteAgain();
                };
            else
                WriteAgain();
            Rig.Start();
            ASSERT_TRUE(Written);
            EXPECT_TRUE(Rig.UI.Messages.empty()) << Rig.UI.Messages.front();
            for (int Slab = 0; Slab <= int(Batch); ++Slab)
                ExpectPlacedWithin(Rig, Slab);
        }
}

TEST(JobRun, FailedSelectJobLeavesNoJobToCut)
{
    for (bool Damaged : { true, false }) {
        SCOPED_TRACE(Damaged ? "damaged file" : "no file");
        TJobRunRig Rig;
        const TSlabMarks Marks13 = RigSlabMarks(BoxW, BoxH, Pitch, false, 13);
        TMediaPose Pose;
        Pose.FirstMark = { 2.5f, -3.0f };
        Rig.AddSlab(Marks13, Pose, RigContours(BoxW, BoxH));
        const std::string File13 = Rig.JobsFolder() + MarqJobFileName(13);
        if (Damaged)
            ASSERT_TRUE(plat::WriteFileAtomically(File13, "[PARAMS]\r\nPW=203.75\r\n"));
        else
            ASSERT_EQ(std::remove(File13.c_str()), 0);
        const TSlabMarks Marks12 = RigSlabMarks(BoxW, BoxH, Pitch, false, Slab12);
        ASSERT_TRUE(plat::WriteFileAtomically(Rig.JobsFolder() + MarqJobFileName(Slab12),
            TJobRunRig::MarqFileText(Marks12, RigContours(BoxW, BoxH))));
        Rig.Runner->Options.UseBarcodes = false;
        Rig.Runner->Options.BatchMode = false;
        Rig.Connect();
        Rig.UI.Inputs = { "12", "13" };
        Rig.Runner->SelectJob();
        ASSERT_TRUE(Rig.Runner->JobLoaded());
        Rig.Runner->SelectJob();
        EXPECT_TRUE(Rig.UI.Said(Damaged ? "Unable to Load Job: 13" : "Unable to Locate Job: 13"));
        EXPECT_FALSE(Rig.Runner->JobLoaded());
        EXPECT_FALSE(Rig.Runner->CanStart());

        Rig.Start();
        EXPECT_TRUE(Rig.UI.Said("No Job Selected"));
        EXPECT_TRUE(Rig.Cutter.Cuts().empty());
    }
}

TEST(JobRun, BoxMarkNotFoundIsEstimatedRelativeToTheJobOrigin)
{
    TScenario S;
    TJobRunRig& Rig = S.Rig;
    TMarqJobRunner& Runner = *Rig.Runner;
    TMarqDetector& D = Rig.Detector();
    Rig.Connect();
    Runner.ApplyCutSettings();
    ASSERT_TRUE(Runner.ReadFirstMark());
    ASSERT_TRUE(Runner.LoadJobById(Slab12));
    ASSERT_TRUE(Runner.PrepareJob());
    // Every try at the box mark fails (each failed scan is sent twice).
    Rig.Cutter.FailScans(32);
    ASSERT_TRUE(Runner.ScanMeasureJob());

    const float PW = D.PageWidth();
    ASSERT_GE(D.FarRow().size(), 2u);
    const TMarkObj& Box = *D.FarRow()[1];
    EXPECT_FALSE(Box.Attempted);
    // The box mark lies a page width across and one pitch down from the job origin.
    EXPECT_NEAR(Box.MeasuredX.X, PW, 3.0);
    EXPECT_NEAR(Box.MeasuredX.Y, Pitch, 3.0);
    EXPECT_NEAR(Box.Position.X, Box.MeasuredX.X, 0.01);
    EXPECT_NEAR(Box.Position.Y, Box.MeasuredX.Y, 0.01);

    ASSERT_TRUE(Runner.ProcessJob());
    ExpectPlacedWithin(Rig, 0);
    ExpectCutLengths(Rig, 0);
}

TEST(JobRun, FromTheSecondFailedMarkTheRunAsksUntilIgnored)
{
    TScenario S;
    TJobRunRig& Rig = S.Rig;
    int Pumps = 0;
    // Marks 2 and 3 cannot be read: every try of each fails (each scan is sent twice).
    Rig.UI.OnProcessMessages = [&] {
        ++Pumps;
        if (Pumps == 2 || Pumps == 3)
            Rig.Cutter.FailScans(32);
    };
    // At mark 3: Abort, then No to the confirmation; at mark 4: Ignore.
    Rig.UI.Answers = { idAbort, idNo, idIgnore };
    Rig.Start();

    int Questions = 0;
    for (const std::string& M : Rig.UI.Messages)
        Questions += M.rfind("Unable to detect some of the marks in this section.", 0) == 0;
    EXPECT_EQ(Questions, 2);
    EXPECT_TRUE(Rig.UI.Said("Are you sure you wish to abort?"));
    EXPECT_EQ(Rig.UI.Statuses.back(), "Job Processed") << "No goes on cutting";
    EXPECT_EQ(Rig.UI.CutContourCount, Rig.Detector().Job().Count());
    EXPECT_FALSE(Rig.Detector().FarRow()[2]->Found);
    EXPECT_FALSE(Rig.Detector().FarRow()[3]->Found);
}

TEST(JobRun, ManualAlignmentSendsTheCutsBeforeTheDialogUntilCutAll)
{
    TScenario S;
    TJobRunRig& Rig = S.Rig;
    Rig.Runner->Options.ManualAlignCheck = true;
    Rig.UI.AdjustOutcomes = { 0, 1 };
    std::vector<size_t> CutsAtDialog;
    Rig.UI.OnAdjustOffset = [&](TMarqDetector& D) {
        CutsAtDialog.push_back(Rig.Cutter.Cuts().size());
        EXPECT_TRUE(Rig.Detect->Layer.BatchBuffer().empty());
        if (CutsAtDialog.size() == 2)
            D.LaserOffsetX += 0.01f;
    };
    Rig.Start();

    EXPECT_EQ(Rig.UI.AdjustCalls, 2);
    ASSERT_EQ(CutsAtDialog.size(), 2u);
    EXPECT_GT(CutsAtDialog[0], 0u) << "the first contour was cut before the dialog";
    EXPECT_GT(CutsAtDialog[1], CutsAtDialog[0]);
    EXPECT_FALSE(Rig.Runner->Options.ManualAlignCheck);
    EXPECT_NEAR(Rig.Runner->Options.XOffset, 20.31, 1e-4) << "the dialog's offset comes back to the window";
    EXPECT_EQ(Rig.UI.Statuses.back(), "Job Processed");
    ExpectCutLengths(Rig, 0);
}

// The figures of the placement scenario, printed for comparison over time; only the
// targets are asserted.
TEST(JobRunReport, CutPlacementFigures)
{
    std::printf("cut placement (mm)      max     rms   samples\n");
    for (bool DoubleMarks : { false, true }) {
        for (bool Corrected : { true, false }) {
            TScenario S(DoubleMarks);
            if (Corrected)
                S.Rig.Start();
            else
                S.Rig.CutUncorrected(0);
            const TCutPlacement P = S.Rig.CutPlacement(0);
            std::printf("%-6s marks, %-11s %6.3f  %6.3f  %6d\n", DoubleMarks ? "double" : "single",
                Corrected ? "corrected" : "uncorrected", P.MaxDeviation, P.Rms, P.Samples);
            const std::string Name = std::string(DoubleMarks ? "Double" : "Single") + (Corrected ? "" : "Uncorrected");
            ::testing::Test::RecordProperty(
                Name + "MaxDeviationUm", static_cast<int>(std::lround(P.MaxDeviation * 1000)));
            ::testing::Test::RecordProperty(Name + "RmsUm", static_cast<int>(std::lround(P.Rms * 1000)));
            if (Corrected) {
                EXPECT_LE(P.MaxDeviation, 0.25);
                EXPECT_LE(P.Rms, 0.1);
            }
        }
    }
}

} // namespace
