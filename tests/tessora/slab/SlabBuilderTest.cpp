/*
 * Tests how the slab builder and its controller turn a packing into a slab: measuring the room for
 * marks, padding and margins, choosing mark positions, filling the mark command string, placing
 * copies, numbering slab files and submitting. Each test builds its own TSlabRig, which holds the
 * builder, the controller, the packer, the slab manager and a job folder on disk, so no state
 * passes between tests. Submit is checked end to end: the slab and preview files, the batch, the
 * packer's result and the queues written to the job files. The failure cases check that a failed
 * Submit leaves all of these as they were. A debugger override lets slab numbering be checked with
 * and without a debugger.
 */
#include "SlabRig.h"

#include "CurveFixtures.h"
#include "DebuggerDetect.h"
#include "FileText.h"
#include "JpegCodec.h"
#include "Paths.h"
#include "cmf_class.h"

#include <QDir>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// Cuts the QVM_MARKVALUES token out of a mark command, up to the next space or the end of the
// text, so "a QVM_MARKVALUES=0,,57.00 TEXT=x" gives "QVM_MARKVALUES=0,,57.00"; with no token it
// gives an empty string.
std::string MarkValues(const std::string& Text)
{
    // With no later space, find returns npos, and substr clamps the too-large length to the end of
    // the text.
    const size_t From = Text.find("QVM_MARKVALUES=");
    return From == std::string::npos ? "" : Text.substr(From, Text.find(' ', From) - From);
}

// Scoped override of the debugger check: while an object lives, the check reports the given
// answer, and its destruction removes the override so later cases see the real state.
class TDebuggerPretence {
public:
    explicit TDebuggerPretence(bool Attached)
    {
        plat::SetDebuggerPresentOverride([Attached] { return Attached; });
    }
    // An empty function clears the override rather than installing one that answers false.
    ~TDebuggerPretence() { plat::SetDebuggerPresentOverride({}); }
};

} // namespace

TEST(SlabBuilder, MeasuresTheRoomAroundTheContent)
{
    TSlabRig Rig;
    // The expected boxes below show the order of these values: left and top padding 3 and 2, left,
    // top and bottom margins 4, 5 and 6, and double marks off.
    Rig.Builder.Settings = { 3, 2, 4, 5, 6, false };
    Rig.Builder.MeasureMarkArea();
    // The right padding and the bottom padding are both the left padding; the right
    // margin is the left margin.
    EXPECT_EQ(Rig.Builder.PaddingBox, (TBounds2D { -3, -2, 3, 3 }));
    EXPECT_EQ(Rig.Builder.MarginBox, (TBounds2D { -4, -5, 4, 6 }));
    // The locator square reaches 7.7 mm above the box, the mark column 7.5 mm beyond
    // its right side, the white squares 1 mm outside two corners; then 1 mm more.
    const TBounds2D Single = Rig.Builder.MarkArea;
    // Worked from the test's comment: 7.7 mm of locator plus 1 mm gives -8.7, 7.5 + 1 gives 8.5,
    // and the white squares' 1 + 1 gives 2 on the other two sides.
    EXPECT_LE(Single.MinY, -8.7f);
    EXPECT_GE(Single.MaxX, 8.5f);
    EXPECT_GE(Single.MaxY, 2.0f);
    EXPECT_LE(Single.MinX, -2.0f);

    // MarkArea is stored, not worked out when read, so it must be measured again after the setting
    // changes.
    Rig.Builder.Settings.DoubleMarks = true;
    Rig.Builder.MeasureMarkArea();
    // The left-hand copies of the marks widen the left side.
    EXPECT_LT(Rig.Builder.MarkArea.MinX, Single.MinX - 5.0f);
}

// Each zone holds one 30 mm high copy whose lower edge is the zone's end, and the expected
// positions are those ends moved down by the top padding, less the ones the rules drop.
TEST(SlabBuilder, ChoosesMarkPositionsFromZoneEnds)
{
    struct TCase {
        std::vector<float> ZoneEnds;
        float TopPadding;
        std::vector<float> Positions;
        std::string MarkValues;
    };
    const TCase Cases[] = {
        // 30 is above the first mark; 120 lies less than 45 before 150.
        { { 30, 120, 150 }, 2, { 152 }, "QVM_MARKVALUES=0,,152.00" },
        { { 30, 50 }, 2, { 57 }, "QVM_MARKVALUES=0,,57.00" },
        // 46 apart: both are mark positions, but the last is under 50 from the one before.
        { { 100, 146 }, 0, { 100, 146 }, "QVM_MARKVALUES=0,,100.00" },
        { { 60, 200, 300 }, 1.5f, { 61.5f, 201.5f, 301.5f }, "QVM_MARKVALUES=0,,61.50,,201.50,,301.50" },
    };
    for (const TCase& C : Cases) {
        TSlabRig Rig;
        Rig.AddJobs({ { "A", 1, 0 } });
        TLabelJob* Job = Rig.Batched(1);
        std::vector<TSlabRig::TCopy> Copies;
        TRef<TPackedRipList> Packing = MakeRef<TPackedRipList>();
        TPackedFiles Files;
        for (size_t Z = 0; Z < C.ZoneEnds.size(); ++Z)
            Files.push_back(MakeRef<TPackedFile>(Job));
        // Every zone's copy is the same job, which is why the next loop can move and zone the
        // copies by index.
        Packing->SetCopies(Files, 2, 210, 200);
        for (size_t Z = 0; Z < C.ZoneEnds.size(); ++Z) {
            // The rig's jobs are 30 mm high, so Y = end - 30 puts each copy's lower edge on its
            // zone end, e.g. 150 - 30 = 120 for the third zone of the first case.
            Packing->Copies()[Z]->Y = C.ZoneEnds[Z] - 30;
            // Zones are numbered 0, 1, 2 by copy, so each copy closes a zone of its own.
            Packing->Copies()[Z]->Zone = static_cast<int32_t>(Z);
        }
        // The copies were moved after SetCopies, so the packing's bounds are worked out again
        // before the builder reads them.
        Packing->UpdateBounds();
        Rig.Packer().SetResult(Packing.get());
        // MakeMarkCmdStr takes no padding, so the same value goes into the settings; otherwise the
        // string and the positions could disagree.
        Rig.Builder.Settings.TopBleed = C.TopPadding;
        EXPECT_EQ(Rig.Builder.GetMarkPositions(C.TopPadding), C.Positions);
        // Only the mark values are compared; the 7 is the number the string is made for.
        EXPECT_EQ(MarkValues(Rig.Builder.MakeMarkCmdStr(7)), C.MarkValues);
    }
}

TEST(SlabBuilder, FillsTheSlabTemplate)
{
    TSlabRig Rig;
    Rig.AddJobs({ { "A", 1, 0 } });
    // One copy at y = 70: with a 30 mm job and TopBleed 2, its zone ends at 70 + 30 + 2 = 102, the
    // single mark value expected below.
    Rig.Pack({ { Rig.Batched(1), 0, 70, false, 0 } });
    Rig.Packer().RepeatCount = 25;
    Rig.Builder.Settings.TopBleed = 2;
    Rig.Builder.Settings.DoubleMarks = false;
    // The label text comes from the number passed in and the packer's RepeatCount: 42 and 25 give
    // "Job 42 (x25)".
    EXPECT_EQ(Rig.Builder.MakeMarkCmdStr(42),
        "< FW TL -1 -1 RE B R 1 1 RE -5 FONTSIZE T L 25 DX -2.5 DY DOTEXT T R -1 DX -8 DY 10 15 RE T R "
        "VESK_LABEL_EX T R 0.5 DX 7.7 DY FW 7.5 24 RE FB VESK_VBARCODE T L -0.5 DX 0.5 DY FB 8.5 -8.2 RE FW 1 DX -1 "
        "DY 6.5 -6.2 RE FB >[ QVM_RHS=1 QVM_HAS_LB=1 BCD=42 QVM_GX=0 QVM_GY=0 QVM_SEP=0 QVM_W=7.5 QVM_H=14.4 "
        "QVM_MARKVALUES=0,,102.00 TEXT=\"Job 42 (x25)\" ]");
    Rig.Builder.Settings.DoubleMarks = true;
    const std::string Double = Rig.Builder.MakeMarkCmdStr(42);
    // With double marks, the right-hand count changes from 1 to 2.
    EXPECT_NE(Double.find("VESK_VBARCODE >[ QVM_RHS=2 QVM_HAS_LB=1 BCD=42 "), std::string::npos) << Double;

    // The test mark string does not come from the packing: it carries a fixed number, repeat count
    // and marks every 100 mm.
    EXPECT_EQ(Rig.Builder.MakeTestMarkCmdStr(),
        "< FW TL -1 -1 RE B R 1 1 RE -5 FONTSIZE T L 25 DX -2.5 DY DOTEXT T R -1 DX -8 DY 10 15 RE T R "
        "VESK_LABEL_EX >[ QVM_RHS=2 QVM_GX=0 QVM_GY=0 QVM_SEP=0 QVM_W=7.5 QVM_H=14.4 "
        "QVM_MARKVALUES=0,100.00,200.00,300.00,400.00,500.00,600.00,700.00,800.00,900.00 TEXT=\"Job 1234 (x100)\" ]");

    // Without a packing result there is nothing to mark: the command is empty and no positions are
    // chosen.
    Rig.Packer().SetResult(nullptr);
    EXPECT_EQ(Rig.Builder.MakeMarkCmdStr(42), "");
    EXPECT_TRUE(Rig.Builder.GetMarkPositions(2).empty());
}

TEST(SlabBuilder, LaysTheSlabOutFromMarginsMarksAndPadding)
{
    TSlabRig Rig;
    Rig.Builder.PaddingBox = { -2, -3, 2, 2 };
    Rig.Builder.MarkArea = { -1, -9, 12, 2 };
    Rig.Builder.MarginBox = { -1, -1, 1, 1 };
    TBounds2D Full;
    TBounds2D Content;
    TBounds2D Mark;
    // Worked: the content starts at (1 + 1 + 2, 1 + 9 + 3) = (4, 13), the margin, mark area and
    // padding on the left and top sides; the mark box is the content grown by the padding, (2,
    // 10)-(106, 65); the full box adds the mark area and margin, 106 + 12 + 1 = 119 and 65 + 2 + 1
    // = 68.
    ASSERT_TRUE(Rig.Builder.GetSlabBounds({ 0, 0, 100, 50 }, Full, Content, Mark));
    EXPECT_EQ(Full, (TBounds2D { 0, 0, 119, 68 }));
    EXPECT_EQ(Mark, (TBounds2D { 2, 10, 106, 65 }));
    EXPECT_EQ(Content, (TBounds2D { 4, 13, 104, 63 }));

    // Zero width: the builder refuses it and hands the given bounds back as the full and mark
    // boxes.
    const TBounds2D Invalid { 5, 5, 5, 9 };
    EXPECT_FALSE(Rig.Builder.GetSlabBounds(Invalid, Full, Content, Mark));
    EXPECT_EQ(Full, Invalid);
    EXPECT_EQ(Mark, Invalid);
}

TEST(SlabBuilder, PlacesEveryCopyOnItsRectangle)
{
    TSlabRig Rig;
    Rig.AddJobs({ { "A", 1, 0 }, { "B", 2, 0 } });
    TLabelJob* A = Rig.Batched(1);
    TLabelJob* B = Rig.Batched(2);
    // The rig's jobs are 40 x 30 mm.
    Rig.Pack({ { B, 10, 5, true, 0 }, { A, 0, 50, false, 1 }, { B, 50, 50, false, 1 } });
    std::vector<TRipfileData*> Jobs;
    // The expected rectangles show the first argument as an offset: B's copy at (10, 5) is placed
    // at (12, 8).
    const TRipJobPackedPosArray Records = Rig.Builder.PlacePackedJobs({ 2, 3 }, Jobs);
    ASSERT_EQ(Records.size(), 3u);
    ASSERT_EQ(Jobs.size(), 2u);
    // Jobs lists each job once, in the order of its first copy, so B comes before A, and the
    // records' JobIndex points into this list.
    EXPECT_EQ(Jobs[0]->FJobID, 2);
    EXPECT_EQ(Jobs[1]->FJobID, 1);
    EXPECT_EQ((std::vector<int32_t> { Records[0].JobIndex, Records[1].JobIndex, Records[2].JobIndex }),
        (std::vector<int32_t> { 0, 1, 0 }));
    // Turned: the job's x axis runs down the slab, its y axis to the left.
    EXPECT_TRUE(Records[0].Rotated);
    // Turned, the copy at (12, 8) is 30 wide and 40 high, to (42, 48).
    EXPECT_EQ(Records[0].Placed, (TBounds2D { 12, 8, 42, 48 }));
    // The frame is origin, end of the job's x axis, end of its y axis: from (42, 8) x runs down to
    // (42, 48), and y runs left to (12, 8).
    EXPECT_EQ(Records[0].Frame, (TFrame2D { { 42, 8 }, { 42, 48 }, { 12, 8 } }));
    // Unturned: (0, 50) moved by (2, 3) gives (2, 53), x runs 40 mm to the right, y 30 mm down.
    EXPECT_EQ(Records[1].Frame, (TFrame2D { { 2, 53 }, { 42, 53 }, { 2, 83 } }));
    EXPECT_EQ(Records[2].Zone, 1);
    // The job's far corner (40, 30) lands at (50 + 2 + 40, 50 + 3 + 30) = (92, 83).
    EXPECT_EQ(Affine2DTransformPoint(Records[2].Placement, { 40, 30 }), (TGPPointF { 92, 83 }));
}

TEST(SlabBuilder, NumbersSlabsByTheFreeFileNames)
{
    struct TCase {
        std::vector<std::string> Files;
        bool Debugger;
        int32_t Number;
    };
    // The number is the lowest one that neither a .PackedSlab file nor a .MarqData file takes, and
    // with a debugger attached counting starts at 200.
    const TCase Cases[] = {
        { {}, false, 1 },
        { { "PackedJob_0001.PackedSlab", "PackedJob_0003.PackedSlab" }, false, 2 },
        // The Marq job file of a deleted slab still holds its number.
        { { "PackedJob_0001.MarqData" }, false, 2 },
        { {}, true, 200 },
        { { "PackedJob_0200.MarqData" }, true, 201 },
    };
    for (const TCase& C : Cases) {
        TSlabRig Rig;
        for (const std::string& Name : C.Files)
            Rig.Folder.WriteFile(Name, "x");
        // Declared after the rig, so it is destroyed first and the override ends with the case.
        TDebuggerPretence Pretence(C.Debugger);
        EXPECT_EQ(Rig.Builder.NextFreeSlabNo(), C.Number);
    }
    TSlabRig Rig;
    // Names carry the number in four digits.
    EXPECT_EQ(Rig.Builder.GetSlabFileName(7), Rig.Folder.Path("PackedJob_0007.PackedSlab"));
}

TEST(SlabBuilder, SubmitDoesNothingWhenEveryNumberIsTaken)
{
    TSlabRig Rig;
    Rig.AddJobs({ { "A", 1, 0 } });
    Rig.Pack({ { Rig.Batched(1), 0, 0, false, 0 } });
    // The temporary stream creates each empty file and closes it at the end of the statement,
    // taking all 9999 numbers.
    for (int N = 1; N <= 9999; ++N)
        std::ofstream(Rig.Folder.Path(PackedSlabFileName(N)));
    EXPECT_EQ(Rig.Builder.NextFreeSlabNo(), -1);
    // With no free number, Submit makes nothing: the batch keeps its job and the manager holds no
    // slab.
    EXPECT_FALSE(Rig.Controller.SubmitSlab());
    EXPECT_EQ(Rig.Controller.BatchList.size(), 1u);
    EXPECT_EQ(Rig.Manager().SlabCount(), 0);
}

TEST(SlabBuilder, SubmitBuildsTheSlabAndMovesTheJobsOn)
{
    TSlabRig Rig;
    // The third value is the job's queue; job 4 is never batched and shows that jobs outside the
    // slab stay where they are.
    Rig.AddJobsWithArtwork({ { "A", 1, 0 }, { "B", 2, 1 }, { "C", 3, 3 }, { "D", 4, 0 } });
    Rig.Builder.MeasureMarkArea();
    Rig.Pack({ { Rig.Batched(1), 0, 0, false, 0 }, { Rig.Batched(2), 45, 0, false, 0 },
        { Rig.Batched(3), 0, 40, true, 1 } });
    Rig.Packer().RepeatCount = 3;

    TRef<TRipPackedSlab> Slab = Rig.Controller.SubmitSlab();
    ASSERT_TRUE(Slab);
    // The slab's JobID is the first free slab number, which also names the files checked below.
    EXPECT_EQ(Slab->JobID, 1);
    EXPECT_EQ(Slab->RepeatCount, 3);
    EXPECT_TRUE(Slab->DoubleMarks);
    EXPECT_EQ(Slab->Positions.size(), 3u);
    EXPECT_EQ(Slab->JobCount(), 3);
    EXPECT_NE(Slab->MarkCmdStr.find("TEXT=\"Job 1 (x3)\""), std::string::npos);
    // The copies lie inside the padding: shifted by (LB, TB) from the mark box.
    EXPECT_EQ(Slab->Positions[0].Placed, (TBounds2D { 2, 2, 42, 32 }));
    EXPECT_TRUE(plat::FileExists(Rig.Folder.Path("PackedJob_0001.PackedSlab")));
    EXPECT_EQ(Slab->PrevFilename, Rig.Folder.Path("PackedJob_0001.jpg"));
    // A JPEG file begins with the bytes FF D8.
    EXPECT_EQ(Rig.Folder.ReadFile("PackedJob_0001.jpg").substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(Rig.Manager().SlabCount(), 1);
    EXPECT_TRUE(Rig.Controller.BatchList.empty());
    // After a successful Submit the batch is empty and the packer's result is cleared, ready for
    // the next slab.
    EXPECT_FALSE(Rig.Packer().Result());

    // Jobs of the first two queues go to "Done", a repeat keeps its queue; the job
    // files hold the new queues at once.
    Rig.Manager().ScanJobs();
    const std::pair<int32_t, int32_t> Queues[] = { { 1, rqDone }, { 2, rqDone }, { 3, rqRepeats }, { 4, rqCurrent } };
    for (const auto& [JobID, Queue] : Queues) {
        TRipNode* Node = Rig.Builder.FindJobNode(JobID);
        ASSERT_NE(Node, nullptr);
        EXPECT_EQ(Node->Job->RipQueID, Queue) << JobID;
        // Both the job's own queue and the tree folder it hangs under must agree.
        EXPECT_EQ(Node->Parent->QueueID, Queue) << JobID;
    }

    // The slab file read back must give the same mark string and placements as the slab Submit
    // built.
    TRef<TRipPackedSlab> Reloaded = Rig.Manager().LoadSlab(Slab->FileName);
    ASSERT_TRUE(Reloaded);
    EXPECT_EQ(Reloaded->MarkCmdStr, Slab->MarkCmdStr);
    EXPECT_EQ(Reloaded->Positions, Slab->Positions);
}

// A slab that cannot be made whole leaves nothing behind: no slab file or preview that
// would take its number, no slab in the list, the batch and its job as they were; the
// error says why.
TEST(SlabBuilder, ASubmitThatFailsLeavesNothingBehind)
{
    struct TCase {
        const char* Name;
        // Spoil breaks one thing after packing and before Submit; Says gives the exact error text
        // expected.
        std::function<void(TSlabRig&)> Spoil;
        std::function<std::string(const TSlabRig&)> Says;
    };
    const TCase Cases[] = {
        { "the preview cannot be written",
            [](TSlabRig& Rig) {
                // A folder where the preview should go.
                ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Rig.Folder.Path("PackedJob_0001.jpg"))));
            },
            [](const TSlabRig& Rig) {
                return "The slab preview " + Rig.Folder.Path("PackedJob_0001.jpg")
                    + " could not be written; no slab was made.";
            } },
        { "the artwork is missing",
            [](TSlabRig& Rig) { ASSERT_TRUE(std::filesystem::remove(Rig.Folder.Path("A.cmf"))); },
            [](const TSlabRig& Rig) {
                return "The artwork of Job No 1 (A) could not be loaded (The artwork file \"" + Rig.Folder.Path("A.cmf")
                    + "\" of the job cannot be found.); no slab was made.";
            } },
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TSlabRig Rig;
        Rig.AddJobsWithArtwork({ { "A", 1, 0 } });
        Rig.Builder.MeasureMarkArea();
        Rig.Pack({ { Rig.Batched(1), 0, 0, false, 0 } });
        Case.Spoil(Rig);
        // Read before Submit so that the job file can be compared byte for byte afterwards.
        const std::string JobFile = Rig.Folder.ReadFile("A.RipJob");
        try {
            Rig.Controller.SubmitSlab();
            // Submit must throw; reaching this line means it returned instead.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& Error) {
            EXPECT_EQ(Error.what(), Case.Says(Rig));
        }
        EXPECT_FALSE(std::filesystem::exists(Rig.Folder.Path("PackedJob_0001.PackedSlab")));
        // Regular file, not merely existing: in the preview case the directory made by Spoil is
        // still there.
        EXPECT_FALSE(std::filesystem::is_regular_file(Rig.Folder.Path("PackedJob_0001.jpg")));
        EXPECT_EQ(Rig.Manager().SlabCount(), 0);
        EXPECT_EQ(Rig.Controller.BatchList.size(), 1u);
        EXPECT_EQ(Rig.Builder.FindJobNode(1)->Job->RipQueID, rqCurrent);
        EXPECT_EQ(Rig.Folder.ReadFile("A.RipJob"), JobFile);
        // Even when Submit fails, the artwork it loaded is released.
        EXPECT_FALSE(Rig.Builder.FindJobNode(1)->Job->SrcDoc) << "the documents are dropped";
    }
}

// A job file that cannot take the job's move to "Done" undoes the whole Submit: the
// slab's files go, the other job's file is put back byte for byte, both jobs stay in
// their queue and on the batch, and the error names the file. Once the file can be
// written, Submit makes the slab with the same number.
TEST(SlabBuilder, ASubmitWhoseJobFileCannotBeWrittenMovesNoJob)
{
    TSlabRig Rig;
    Rig.AddJobsWithArtwork({ { "A", 1, 0 }, { "B", 2, 0 } });
    Rig.Builder.MeasureMarkArea();
    Rig.Pack({ { Rig.Batched(1), 0, 0, false, 0 }, { Rig.Batched(2), 45, 0, false, 0 } });
    TRipfileData& B = *Rig.Builder.FindJobNode(2)->Job;
    // A path in a folder that does not exist, so writing B's job file fails.
    const std::string Lost = Rig.Folder.Path("gone/B.RipJob");
    B.FileName = Lost;
    // A snapshot of the folder, to show afterwards that no file was added, removed or changed.
    const auto Before = Rig.Folder.Files();

    try {
        Rig.Controller.SubmitSlab();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& Error) {
        EXPECT_EQ(Error.what(), "Cannot write the job file " + Lost + "\nNo slab was made and no job was moved.");
    }
    EXPECT_EQ(Rig.Folder.FilesChangedSince(Before), std::vector<std::string> {});
    EXPECT_EQ(Rig.Manager().SlabCount(), 0);
    EXPECT_FALSE(Rig.Controller.CurrentSlab);
    EXPECT_EQ(Rig.Controller.BatchList.size(), 2u);
    // The packing is kept, so Submit can be repeated without packing again.
    EXPECT_TRUE(Rig.Packer().Result());
    for (int32_t JobID : { 1, 2 }) {
        TRipNode* Node = Rig.Builder.FindJobNode(JobID);
        EXPECT_EQ(Node->Job->RipQueID, rqCurrent) << JobID;
        EXPECT_EQ(Node->Parent->QueueID, rqCurrent) << JobID;
    }

    // With the path back in place the same packing submits, and the failed attempt has taken no
    // number.
    B.FileName = Rig.Folder.Path("B.RipJob");
    TRef<TRipPackedSlab> Slab = Rig.Controller.SubmitSlab();
    ASSERT_TRUE(Slab);
    EXPECT_EQ(Slab->JobID, 1);
    // Both job files now record the queue they moved to.
    EXPECT_NE(Rig.Folder.ReadFile("A.RipJob").find("RipQueID=2"), std::string::npos);
    EXPECT_NE(Rig.Folder.ReadFile("B.RipJob").find("RipQueID=2"), std::string::npos);
}

TEST(SlabBuilder, UnpackSelectsTheSlabsJobsThatAreStillInTheTree)
{
    TSlabRig Rig;
    Rig.AddJobs({ { "A", 1, rqDone }, { "B", 2, rqDone } });
    TRef<TRipPackedSlab> Slab = MakeRef<TRipPackedSlab>();
    Slab->AddJob(Rig.Builder.FindJobNode(2)->Job.get());
    // A job that has left the tree since the slab was made.
    TRef<TRipfileData> Gone = MakeRef<TRipfileData>();
    Gone->FJobID = 99;
    // A null job as well: Unpack has to skip it as well as the job no longer in the tree.
    Slab->AddJob(Gone.get());
    Slab->AddJob(nullptr);
    Rig.Builder.FindJobNode(1)->Selected = true;

    // Unpack clears the selection of jobs outside the slab and selects the slab's jobs it can
    // find.
    EXPECT_TRUE(Rig.Builder.UnpackSlab(Slab.get()));
    EXPECT_FALSE(Rig.Builder.FindJobNode(1)->Selected);
    EXPECT_TRUE(Rig.Builder.FindJobNode(2)->Selected);
    EXPECT_FALSE(Rig.Builder.UnpackSlab(nullptr));
}

TEST(SlabBuilder, SetJobStatesRehomesTheBatchsJobs)
{
    TSlabRig Rig;
    Rig.AddJobs({ { "A", 1, rqCurrent }, { "B", 2, rqDeleted } });
    Rig.Batched(1);
    Rig.Batched(2);
    // Jobs are moved whatever queue they were in, the deleted one as well, and each folder they
    // land in is opened.
    Rig.Builder.SetJobStates(rqPackingList);
    for (int32_t JobID : { 1, 2 }) {
        TRipNode* Node = Rig.Builder.FindJobNode(JobID);
        EXPECT_TRUE(Node->Selected);
        EXPECT_EQ(Node->Parent->QueueID, rqPackingList);
        EXPECT_TRUE(Node->Parent->Expanded);
    }
    // A queue beyond the folders is clamped to the last.
    Rig.Builder.FindJobNode(1)->Job->RipQueID = 17;
    // Rehoming writes the clamped queue back into the job as well as hanging the node under that
    // folder.
    Rig.Builder.RehomeJobNodes();
    EXPECT_EQ(Rig.Builder.FindJobNode(1)->Parent->QueueID, rqDeleted);
    EXPECT_EQ(Rig.Builder.FindJobNode(1)->Job->RipQueID, rqDeleted);
}

TEST(SlabBuilder, PreviewShowsTheCopiesAndTheMarks)
{
    TSlabRig Rig;
    Rig.AddJobs({ { "A", 1, 0 } });
    // The job's artwork: a red square over the whole 40 x 30 mm job.
    TRef<TcmfFile> Document = MakeRef<TcmfFile>();
    Document->SetRoot(MakeRef<TcmfGroup>());
    TRef<TcmfGeo> Square = MakeRef<TcmfGeo>();
    Square->SetMainCurve(RectangleCurve(0, 0, 40, 30));
    // The same form FilledDocument uses: a high byte of 0x10 above the RGB value.
    Square->GetCommonBlock().FillValue = 0x10FF0000u;
    Document->Root()->AddChild(Square);
    TRipfileData* Job = Rig.Builder.FindJobNode(1)->Job.get();
    Job->SetSrcDoc(TReleaseObj::AddRef(Document.get()));
    Rig.Builder.Settings.DoubleMarks = false;
    Rig.Builder.MeasureMarkArea();
    Rig.Pack({ { Rig.Batched(1), 0, 50, false, 0 } });

    // Built directly, not through Submit, so that only the preview is looked at.
    TRef<TRipPackedSlab> Slab = Rig.Builder.BuildSlab(true);
    ASSERT_TRUE(Slab);
    std::string Jpeg;
    ASSERT_TRUE(plat::ReadWholeFile(Slab->PrevFilename, Jpeg));
    const std::unique_ptr<TBitmap32> Preview =
        DecodeJpeg(reinterpret_cast<const uint8_t*>(Jpeg.data()), Jpeg.size(), 1 << 20);
    ASSERT_TRUE(Preview);
    const float W = Bounds2DWidth(Slab->FullBoundsMM);
    const float H = Bounds2DHeight(Slab->FullBoundsMM);
    // About 2^18 pixels.
    EXPECT_EQ(Preview->Width(), static_cast<int>(std::ceil(W * std::sqrt(262144.0 / (W * H)))));
    // Pixels per millimetre, used to turn the slab millimetres below into preview pixels.
    const float K = Preview->Width() / W;
    auto Pixel = [&](float X, float Y) {
        // Only the RGB part of the pixel is compared.
        return Preview->Pixel(static_cast<int>(X * K), static_cast<int>(Y * K)) & 0xFFFFFF;
    };
    const TBounds2D Copy = Slab->Positions[0].Placed;
    // Placements are measured from the mark box, so its corner is added to get slab millimetres.
    const float CX = Slab->MarkBoundsMM.MinX + (Copy.MinX + Copy.MaxX) / 2;
    const float CY = Slab->MarkBoundsMM.MinY + (Copy.MinY + Copy.MaxY) / 2;
    const uint32_t Red = Pixel(CX, CY);
    // JPEG changes colours a little, so red is checked by ranges: a high red channel and a low
    // green one.
    EXPECT_GT(Red >> 16, 0xE0u);
    EXPECT_LT((Red >> 8) & 0xFF, 0x30u);
    // Above the copy, in the packing's empty first 50 mm: white.
    EXPECT_GT(Pixel(CX, Slab->MarkBoundsMM.MinY + 25) & 0xFF, 0xE0u);
    // The locator square above the box's top-left corner: a black ring 1 mm wide
    // around white.
    EXPECT_LT(Pixel(Slab->MarkBoundsMM.MinX, Slab->MarkBoundsMM.MinY - 4) & 0xFF, 0x40u);
    // A point inside the black ring, which must be white.
    EXPECT_GT(Pixel(Slab->MarkBoundsMM.MinX + 3.75f, Slab->MarkBoundsMM.MinY - 3.6f) & 0xFF, 0xE0u);
    EXPECT_FALSE(Job->SrcDoc) << "the artwork is unloaded after the preview";
}
