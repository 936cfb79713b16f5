#include "ScanMarkUtilsV2.h"

#include "FakeMarqCutter.h"
#include "PointExpect.h"
#include "SyntheticSlab.h"
#include "Vector2D_MarkUtils.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

using TPolyline = std::vector<TGPPointF>;

std::unique_ptr<TSimpleContourList> MakeJob(const std::vector<TPolyline>& Contours)
{
    auto Job = std::make_unique<TSimpleContourList>();
    for (const TPolyline& Points : Contours) {
        auto C = std::make_unique<TSimpleContour>();
        for (const TGPPointF& P : Points)
            C->AddPoint(P.X, P.Y);
        Job->Add(std::move(C));
    }
    return Job;
}

TPolyline Rectangle(float X0, float Y0, float X1, float Y1)
{
    return { { X0, Y0 }, { X1, Y0 }, { X1, Y1 }, { X0, Y1 }, { X0, Y0 } };
}

double DistanceToPolyline(const TGPPointF& P, const TPolyline& Line)
{
    double Best = 1e30;
    for (size_t I = 0; I + 1 < Line.size(); ++I) {
        float BestSq = 1e30f, X = 0, Y = 0;
        SegmentNearestPoint(BestSq, X, Y, Line[I].X, Line[I].Y, Line[I + 1].X, Line[I + 1].Y, P.X, P.Y);
        Best = std::min(Best, std::hypot(static_cast<double>(X) - P.X, static_cast<double>(Y) - P.Y));
    }
    return Best;
}

// A detector with a job, and a fake cutter over a slab of double marks at 0, 200
// and 400 mm.
struct TCutWorld {
    explicit TCutWorld(const TMediaPose& Pose = {})
        : Cutter(Media)
    {
        Marks = ThreeMarkSlab(true, 5);
        Media.AddSlab(Marks, Pose);
        Cutter.Connect(Detector);
        Detector.Params() = { "JN=JOB 5", "MARKCMD=" + MarkCmdTextFor(Marks), "BC=0", "OC=0" };
        Detector.StartJob(Marks.PageWidth(), Marks.PageHeight());
    }

    // Rows of a straight, unstretched media whose first near mark is at the origin.
    void StraightRows()
    {
        Detector.CrossVector = { Marks.PageWidth(), 0 };
        Detector.BuildMarkRows({ 0, 1 }, 1.0f);
    }

    void SetParam(const std::string& Line) { Detector.Params().push_back(Line); }

    TSlabMarks Marks;
    TSyntheticMedia Media;
    TVirtualClock Clock;
    TMarqDetector Detector { Clock };
    TFakeMarqCutter Cutter;
};

// Measures the primary marks and cuts the job section by section as the job run
// does, on double marks; true when every read and every section succeeded.
bool RunJob(TCutWorld& W)
{
    TMarqDetector& D = W.Detector;
    auto Failed = [](const char* Step) {
        ADD_FAILURE() << Step << " failed";
        return false;
    };
    const float PW = D.PageWidth();
    TMarkObj First(0, 0, 0, 7.5f, 14.4f);
    if (!D.FindMark(First))
        return Failed("the first mark");
    const TGPPointF C = First.GetCenter();
    D.MoveTo(C.X, C.Y);
    D.SendCommand("!PG;");

    const float Y1 = D.SectionPositions().at(0);
    auto Box = std::make_unique<TMarkObj>(0.0f, Y1, 0.0f, 7.5f, 14.4f);
    Box->FeedPos = Y1;
    if (!D.ReadMark(*Box))
        return Failed("the box mark");
    const TGPPointF P1 = Box->GetCenter();
    const TGPPointF U = UnitDirection2D({ 0, 0 }, P1);
    const TGPPointF V { U.Y, -U.X };
    TMarkObj Near(-V.X * PW, -V.Y * PW, 0, 7.5f, 14.4f);
    if (!D.ReadRightPrimaryMark(Near))
        return Failed("the near primary mark");
    TMarkCorners Corners;
    Near.GetCorners(Corners);
    const TGPPointF E = PointFLerp(Corners.TopRight, Corners.BottomLeft, 0.5f);
    D.MoveTo(E.X, E.Y);
    D.SendCommand("!PG;");
    D.CrossVector = { -E.X, -E.Y };
    D.BuildMarkRows(U, PointFLength(P1) / Y1);
    D.FarRow()[0]->Attempted = D.FarRow()[0]->Found = true;
    Box->Shift(-E.X, -E.Y);
    Box->Attempted = Box->Found = true;
    D.FarRow()[1] = std::move(Box);
    D.ApplyMarkCorrection(*D.FarRow()[1]);
    D.FarRow()[1]->SetSearchPoint(D.FarRow()[1]->GetCenter());
    D.FarRow()[1]->Attempted = D.FarRow()[1]->Found = false;

    bool AllCut = true;
    const int Last = D.AssignSections();
    for (size_t I = 1; I < D.FarRow().size(); ++I) {
        TMarkObj& NearMark = *D.NearRow()[I];
        if (D.ReadMark(NearMark))
            NearMark.Position.SetPointF(NearMark.GetCenter());
        TMarkObj& FarMark = *D.FarRow()[I];
        FarMark.ResetMeasured();
        if (!D.ReadMark(FarMark))
            return Failed("a far mark");
        D.ApplyMarkCorrection(FarMark);
        if (!D.CutSection(static_cast<int>(I) - 1))
            AllCut = Failed("a section");
    }
    if (!D.CutSection(Last))
        AllCut = Failed("the last section");
    D.FeedPastPage();
    return AllCut;
}

const std::vector<TPolyline> SampleJob = {
    Rectangle(50, 50, 90, 90),
    Rectangle(120, 230, 150, 290),
    { { 20, 150 }, { 280, 350 } }, // a long diagonal over a mark pair
    Rectangle(200, 420, 240, 460),
};

} // namespace

TEST(MarkRows, AssignSections)
{
    TCutWorld W;
    W.Detector.SetJob(MakeJob({ { { 0, 100 }, { 5, 205 } }, { { 0, 100 }, { 5, 215 } }, { { 0, 300 }, { 5, 415 } },
        { { 0, -20 }, { 5, 5 } } }));
    EXPECT_EQ(W.Detector.AssignSections(), 2);
    const int Expected[] = { 0, 1, 2, 0 };
    for (int I = 0; I < 4; ++I)
        EXPECT_EQ(W.Detector.Job().Items(I)->Section, Expected[I]) << I;

    W.Detector.Params() = { "MARKCMD=<>" };
    W.Detector.ParseMarkCommand();
    EXPECT_EQ(W.Detector.AssignSections(), 0);
    EXPECT_EQ(W.Detector.Job().Items(2)->Section, 0);
    W.Detector.ClearJob();
    EXPECT_EQ(W.Detector.AssignSections(), 0);
}

// A mark command may list any number of positions; more than any job has count as
// malformed, so that no damaged file makes the cut search through them.
TEST(MarkRows, TooManySectionPositionsLeaveNone)
{
    TCutWorld W;
    auto Command = [](size_t Count) {
        std::string List;
        for (size_t I = 1; I <= Count; ++I)
            List += (I > 1 ? "," : "") + std::to_string(I);
        return "MARKCMD=[ QVM_MARKVALUES=" + List + " ]";
    };
    W.Detector.Params() = { Command(TMarqDetector::MaxSectionCount) };
    W.Detector.ParseMarkCommand();
    EXPECT_EQ(W.Detector.SectionPositions().size(), TMarqDetector::MaxSectionCount);
    W.Detector.Params() = { Command(TMarqDetector::MaxSectionCount + 1) };
    W.Detector.ParseMarkCommand();
    EXPECT_TRUE(W.Detector.SectionPositions().empty());
}

TEST(MarkRows, BuildMarkRows)
{
    TCutWorld W;
    W.Detector.CrossVector = { 300, 2 };
    W.Detector.BuildMarkRows(UnitDirection2D({ 0, 0 }, { 1, 100 }), 1.01f);
    EXPECT_FLOAT_EQ(W.Detector.FeedScale, 1.01f);
    ASSERT_EQ(W.Detector.NearRow().size(), 3u);
    ASSERT_EQ(W.Detector.FarRow().size(), 3u);
    const TMarkObj& Near = *W.Detector.NearRow()[2];
    const TMarkObj& Far = *W.Detector.FarRow()[2];
    const float Along = 400 * 1.01f;
    ExpectNear(Near.Position.AsPointF(), { Along * 0.0099995f, Along * 0.99995f }, 1e-3);
    ExpectNear(Far.Position.AsPointF(), { Near.Position.X + 300, Near.Position.Y + 2 }, 1e-3);
    EXPECT_FLOAT_EQ(Near.Position.Z, 0.8f);
    EXPECT_EQ(Near.FeedPos, 400);
    EXPECT_EQ(Near.RowX, 0);
    EXPECT_EQ(Far.RowX, W.Detector.PageWidth());
    EXPECT_EQ(Near.RowCode1 * 10 + Near.RowCode2, 25);
    EXPECT_EQ(Far.RowCode1 * 10 + Far.RowCode2, 36);

    W.Detector.StartJob(307.5f, 0);
    W.Detector.BuildMarkRows({ 0, 1 }, 1);
    EXPECT_TRUE(W.Detector.NearRow().empty());
}

TEST(MarkRows, MapToMediaOnStraightRowsIsTheIdentity)
{
    TCutWorld W;
    const TGPPointF Unchanged = W.Detector.MapToMedia({ 12, 34 }); // no rows yet
    ExpectNear(Unchanged, { 12, 34 }, 0);
    W.StraightRows();
    for (const TGPPointF P : { TGPPointF { 10, -20 }, TGPPointF { 0, 0 }, TGPPointF { 307.5f, 200 },
             TGPPointF { 150, 321 }, TGPPointF { 77, 480 } })
        ExpectNear(W.Detector.MapToMedia(P), P, 1e-3);
}

TEST(MarkRows, MapToMediaInsideBentQuadrilaterals)
{
    TCutWorld W;
    W.StraightRows();
    W.Detector.FarRow()[1]->Position.SetPointF({ 308.5f, 203 });
    // A point at a pair's feed position lies on the line between that pair's marks.
    const TGPPointF OnPair = W.Detector.MapToMedia({ 153.75f, 200 });
    ExpectNear(OnPair, { 154.25f, 201.5f }, 1e-3);
    // Before the first pair the first near mark and the cross vector are used.
    ExpectNear(W.Detector.MapToMedia({ 153.75f, -10 }), { 153.75f, -10 }, 1e-3);
    // Beyond the last pair the near row's last direction carries on.
    ExpectNear(W.Detector.MapToMedia({ 0, 450 }), { 0, 450 }, 1e-3);
}

TEST(MarkRows, CorrectionAfterAMeasuredFarMarkWithASkippedOne)
{
    TCutWorld W;
    W.Detector.Params() = { "MARKCMD=[ QVM_MARKVALUES=0,100,200,300 ]" };
    W.Detector.StartJob(200, 400);
    W.Detector.CrossVector = { 200, 0 };
    W.Detector.BuildMarkRows({ 0, 1 }, 1);
    auto& Far = W.Detector.FarRow();
    auto& Near = W.Detector.NearRow();
    Far[0]->Found = true;
    TMarkObj& Mark = *Far[2];
    // Edges of a mark centred at (200.5, 201): one per side is enough for GetCenter.
    Mark.Width = 7.5f;
    Mark.Height = 14.4f;
    Mark.AddEdgePoint(msTop, 9, 200.5f, 193.8f);
    Mark.AddEdgePoint(msBottom, 9, 200.5f, 208.2f);
    Mark.AddEdgePoint(msLeft, 9, 196.75f, 201);
    Mark.AddEdgePoint(msRight, 9, 204.25f, 201);
    Mark.Found = true;
    Near[3]->Found = true; // a near mark measured itself stays put
    W.Detector.ApplyMarkCorrection(Mark);

    ExpectNear(Mark.Position.AsPointF(), { 200.5f, 201 }, 1e-4);
    const double M = 100 + std::hypot(0.5, 101.0);
    EXPECT_NEAR(W.Detector.FeedScale, M / 200, 1e-6);
    const double Length = std::hypot(0.5, 201.0);
    const TGPPointF D { static_cast<float>(0.5 / Length), static_cast<float>(201 / Length) };
    const TGPPointF K { -D.Y * 200, D.X * 200 };
    // The skipped mark lies on the line between its measured neighbours.
    ExpectNear(Far[1]->Position.AsPointF(), { 200.25f, 100.5f }, 1e-4);
    ExpectNear(Near[1]->Position.AsPointF(), { 200.25f + K.X, 100.5f + K.Y }, 1e-3);
    const float Step = static_cast<float>(100 * M / 200);
    ExpectNear(Far[3]->Position.AsPointF(), { 200.5f + D.X * Step, 201 + D.Y * Step }, 1e-3);
    ExpectNear(Near[2]->Position.AsPointF(), { 200.5f + K.X, 201 + K.Y }, 1e-3);
    ExpectNear(Near[3]->Position.AsPointF(), { 0, 300 }, 0);

    // Not found, or not a far mark: nothing changes.
    TMarkObj Stranger(1, 2, 0, 7.5f, 14.4f);
    Stranger.Found = true;
    W.Detector.ApplyMarkCorrection(Stranger);
    ExpectNear(Stranger.Position.AsPointF(), { 1, 2 }, 0);
}

TEST(SectionCut, LongLinesAreSplitWhereTheMappingBendsThem)
{
    TCutWorld W;
    W.StraightRows();
    W.Detector.SetJob(MakeJob({ { { 100, 50 }, { 200, 50 } } }));
    ASSERT_TRUE(W.Detector.CutSection(0));
    EXPECT_EQ(W.Cutter.CountEvents("line"), 1);

    TCutWorld Bent;
    Bent.StraightRows();
    Bent.Detector.FarRow()[1]->Position.SetPointF({ 307.5f, 206 });
    const TPolyline Line = { { 10, 40 }, { 300, 190 } };
    Bent.Detector.SetJob(MakeJob({ Line }));
    ASSERT_TRUE(Bent.Detector.CutSection(0));
    const auto Cut = Bent.Cutter.CutPolylines();
    ASSERT_EQ(Cut.size(), 1u);
    EXPECT_GT(Cut[0].size(), 3u);
    // Every vertex lies on the mapped line, and the mapped line stays within 0.1 mm of
    // the pieces (they are shorter than 10 mm where it bends more).
    TPolyline Mapped;
    for (int I = 0; I <= 1000; ++I)
        Mapped.push_back(Bent.Detector.MapToMedia(PointFLerp(Line[0], Line[1], I / 1000.0f)));
    for (const TGPPointF& P : Cut[0])
        EXPECT_LT(DistanceToPolyline(P, Mapped), 1e-3);
    for (const TGPPointF& P : Mapped)
        EXPECT_LT(DistanceToPolyline(P, Cut[0]), 0.1);
}

TEST(SectionCut, OvercutBladeOffsetAndLaserOffset)
{
    struct TCase {
        const char* BC;
        const char* OC;
        TGPPointF FirstCut; // where the blade goes down
        TGPPointF LastCut; // where it comes up
    };
    const TCase Cases[] = {
        { "BC=0", "OC=6", { 50, 50 }, { 54, 50 } }, // overcut limited to 4 mm
        { "BC=0", "OC=-1", { 50, 50 }, { 50, 50 } }, // no overcut
        { "BC=0", "OC=1.5", { 50, 50 }, { 51.5f, 50 } },
        // Every point moved along its incoming direction; the last corner turns onto +X.
        { "BC=0.25", "OC=0", { 50.25f, 50 }, { 50.25f, 50 } },
    };
    for (const TCase& Case : Cases) {
        TCutWorld W;
        W.StraightRows();
        W.Detector.Params() = { Case.BC, Case.OC };
        W.Detector.LaserOffsetX = 20;
        W.Detector.LaserOffsetY = 0.5f;
        W.Cutter.SensorToBlade = { 20, 0.5f };
        W.Detector.SetJob(MakeJob({ Rectangle(50, 50, 60, 60) }));
        ASSERT_TRUE(W.Detector.CutSection(0)) << Case.OC;
        const auto Cut = W.Cutter.CutPolylines();
        ASSERT_EQ(Cut.size(), 1u);
        ExpectNear(Cut[0].front(), Case.FirstCut, 1e-3);
        ExpectNear(Cut[0].back(), Case.LastCut, 1e-3);
        EXPECT_EQ(W.Cutter.Events.back(), "end");
    }
}

TEST(SectionCut, SectionsAreTakenOnceAndOnlyWhenSent)
{
    TCutWorld W;
    W.StraightRows();
    W.Detector.SetJob(MakeJob({ Rectangle(10, 10, 20, 20), Rectangle(30, 10, 40, 20), Rectangle(10, 300, 20, 320) }));
    W.Detector.AssignSections();
    std::vector<TSimpleContour*> Reported;
    W.Detector.Callbacks.ContourCut = [&](TSimpleContour& C) {
        Reported.push_back(&C);
        return true;
    };

    // A batch that cannot go out is a failure, and its contours stay to be cut.
    W.Cutter.FailBatches = 1;
    EXPECT_FALSE(W.Detector.CutSection(0));
    EXPECT_EQ(W.Detector.Job().Items(0)->Flags, 0u);
    EXPECT_TRUE(W.Cutter.Cuts.empty());
    ASSERT_TRUE(W.Detector.CutSection(0));
    EXPECT_EQ(W.Cutter.CutPolylines().size(), 2u);
    EXPECT_EQ(W.Detector.Job().Items(1)->Flags, TSimpleContour::FlagTaken);
    EXPECT_EQ(Reported.size(), 4u);
    EXPECT_EQ(Reported[0], W.Detector.Job().Items(0)); // the contour as loaded

    // Taken contours are never sent twice; a section with nothing left sends nothing,
    // not even a batch.
    const size_t Events = W.Cutter.Events.size();
    EXPECT_TRUE(W.Detector.CutSection(0));
    EXPECT_EQ(W.Cutter.Events.size(), Events);

    // An abort in the middle of a section: the batch still opens and closes, the
    // section reports failure and only the contour that went out is taken.
    TCutWorld A;
    A.StraightRows();
    A.Detector.SetJob(MakeJob({ Rectangle(10, 10, 20, 20), Rectangle(30, 10, 40, 20) }));
    A.Detector.Callbacks.ContourCut = [&](TSimpleContour&) {
        A.Detector.Aborted = true;
        return true;
    };
    EXPECT_FALSE(A.Detector.CutSection(-1));
    EXPECT_EQ(A.Cutter.CountEvents("begin"), 1);
    EXPECT_EQ(A.Cutter.CountEvents("end"), 1);
    EXPECT_EQ(A.Detector.Job().Items(0)->Flags, TSimpleContour::FlagTaken);
    EXPECT_EQ(A.Detector.Job().Items(1)->Flags, 0u);
    EXPECT_EQ(A.Cutter.CutPolylines().size(), 1u);

    TCutWorld Empty;
    EXPECT_FALSE(Empty.Detector.CutSection(0));
    EXPECT_FALSE(Empty.Detector.CutContour(nullptr));
}

// The move to the second contour's start, or a draw of it, cannot be sent: nothing of
// that contour follows but the lift of a blade already down, and nothing of the
// contours after it; the section fails.
TEST(SectionCut, AContourWhoseMoveOrDrawCouldNotBeSentEndsTheSection)
{
    struct TCase {
        const char* Name;
        bool Move;
        // The failing call of that kind.
        int Nth;
        std::vector<std::string> After;
    };
    const TCase Cases[] = {
        { "move", true, 2, { "end" } },
        { "draw", false, 6, { "cmd:PU;", "end" } },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TCutWorld W;
        W.StraightRows();
        W.Detector.SetJob(MakeJob({ Rectangle(10, 10, 20, 20), Rectangle(30, 10, 40, 20), Rectangle(50, 10, 60, 20) }));
        W.Detector.AssignSections();
        TMarqCallbacks& Out = W.Detector.Callbacks;
        int Calls = 0;
        auto Failing = [&](std::function<bool(float, float)> Send) {
            return [&, Send](float X, float Y) {
                if (++Calls != C.Nth)
                    return Send(X, Y);
                W.Cutter.Events.push_back("failed");
                return false;
            };
        };
        if (C.Move)
            Out.MoveTo = Failing(Out.MoveTo);
        else
            Out.LineTo = Failing(Out.LineTo);
        EXPECT_FALSE(W.Detector.CutSection(0));
        const auto Failed = std::find(W.Cutter.Events.begin(), W.Cutter.Events.end(), "failed");
        ASSERT_NE(Failed, W.Cutter.Events.end());
        EXPECT_EQ(std::vector<std::string>(Failed + 1, W.Cutter.Events.end()), C.After);
        EXPECT_EQ(W.Cutter.CountEvents("move"), C.Move ? 1 : 2);
    }
}

TEST(SectionCut, FeedPastPage)
{
    TCutWorld W;
    W.Detector.StartJob(307.5f, 300);
    W.StraightRows();
    W.Detector.FeedPastPage();
    ExpectNear(W.Cutter.Head, { 307.5f, 312.2f }, 1e-3);
    EXPECT_EQ(W.Cutter.Events.back(), "cmd:!PG;");
    ExpectNear(W.Cutter.Origin, { 307.5f, 312.2f }, 1e-3);
    EXPECT_EQ(W.Clock.Sleeps, 1);
    EXPECT_EQ(W.Clock.Now, 1000);
}

TEST(SectionCut, CutsLandOnTheDesignOnDistortedMedia)
{
    struct TCase {
        const char* Name;
        TMediaPose Pose;
        double Noise;
        double Tol;
    };
    const double Degree = std::numbers::pi / 180;
    // Beyond the last mark pair the feed is carried on at its nominal length, so a
    // stretched feed leaves the last section up to 60 mm x the stretch off.
    const TCase Cases[] = {
        { "straight", { .FirstMark = { 0.8f, -1.1f } }, 0, 0.02 },
        { "skewed", { .FirstMark = { -1.5f, 0.6f }, .Skew = 0.6 * Degree }, 0, 0.02 },
        { "stretched", { .FirstMark = { 0.3f, 0.2f }, .FeedStretch = 1.004, .AcrossStretch = 0.997 }, 0, 0.25 },
        // The slip ends at the last mark's centre, which bends that mark a little.
        { "slipping", { .FirstMark = { 0.3f, 0.2f }, .SlipStart = 200, .SlipLength = 200, .SlipAmount = 1.5 }, 0,
            0.05 },
        { "all of it with a noisy sensor",
            { .FirstMark = { 1, -1 },
                .Skew = -0.4 * Degree,
                .FeedStretch = 0.997,
                .AcrossStretch = 1.002,
                .SlipStart = 200,
                .SlipLength = 200,
                .SlipAmount = -1.0 },
            0.02, 0.25 },
    };
    for (const TCase& Case : Cases) {
        TCutWorld W(Case.Pose);
        W.Cutter.Noise = Case.Noise;
        W.Detector.LaserOffsetX = 20;
        W.Detector.LaserOffsetY = 0.5f;
        W.Cutter.SensorToBlade = { 20, 0.5f };
        W.Detector.SetJob(MakeJob(SampleJob));
        ASSERT_TRUE(RunJob(W)) << Case.Name;

        std::vector<TPolyline> Cut;
        for (const TPolyline& Line : W.Cutter.CutPolylines()) {
            TPolyline Design;
            for (const TGPPointF& P : Line)
                Design.push_back(W.Media.CutterToDesign(P));
            Cut.push_back(Design);
        }
        ASSERT_EQ(Cut.size(), SampleJob.size()) << Case.Name;
        for (size_t C = 0; C < Cut.size(); ++C) {
            for (const TGPPointF& P : Cut[C])
                EXPECT_LT(DistanceToPolyline(P, SampleJob[C]), Case.Tol) << Case.Name << " contour " << C;
            for (const TGPPointF& P : SampleJob[C])
                EXPECT_LT(DistanceToPolyline(P, Cut[C]), Case.Tol) << Case.Name << " contour " << C;
        }
        EXPECT_EQ(W.Clock.Now, 1000) << Case.Name; // the one pause after the page command
    }
}
