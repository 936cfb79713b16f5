/*
 * Tests TMarqDetector, which locates printed marks by line scans and reads job parameters.
 * TReadWorld joins a synthetic slab of marks, a virtual clock and a fake cutter connected to the
 * detector. Each scan the detector asks for is answered from the slab and recorded in
 * Cutter.Scans, while FailScan or Noise make chosen scans miss or jitter. Tests start a TMarkObj
 * at or near a mark centre taken from the slab and run a read, probe or search. They then compare
 * the measured centre, edge points and corners with the slab, and the scans with the expected
 * sequence.
 */
#include "ScanMarkUtilsV2.h"

#include "FakeMarqCutter.h"
#include "NumberText.h"
#include "PointExpect.h"
#include "SyntheticSlab.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TSlabMarks Slab(bool DoubleMarks)
{
    return ThreeMarkSlab(DoubleMarks, 17);
}

// A detector wired to a fake cutter over one slab lying at the cutter's origin.
struct TReadWorld {
    // Members are built in declaration order, so Media and Detector already exist when Cutter is
    // made from Media and then connected to Detector in the body.
    explicit TReadWorld(bool DoubleMarks = false, TMediaPose Pose = {})
        : Cutter(Media)
    {
        Media.AddSlab(Slab(DoubleMarks), Pose);
        Cutter.Connect(Detector);
    }

    // Design positions pass through the slab's pose, so any offset or skew reaches the expected
    // cutter positions.
    TGPPointF Cutter_(const TGPPointF& Design) const { return Media.DesignToCutter(Design); }
    TGPPointF FarMark(int I) const { return Cutter_(Media.Marks().FarMarkCentre(I)); }

    TSyntheticMedia Media;
    TVirtualClock Clock;
    TMarqDetector Detector { Clock };
    TFakeMarqCutter Cutter;
};

TGPPointF Offset(const TGPPointF& P, float DX, float DY)
{
    return { P.X + DX, P.Y + DY };
}

// X from the X measurement and Y from the Y measurement: the centre as the probes found it, not a
// fitted one.
TGPPointF Measured(const TMarkObj& Mark)
{
    return { Mark.MeasuredX.X, Mark.MeasuredY.Y };
}

// Counts the recorded scans that found an edge.
int SuccessfulScans(const TFakeMarqCutter& Cutter)
{
    int Count = 0;
    for (const auto& S : Cutter.Scans)
        Count += S.Found;
    return Count;
}

} // namespace

TEST(MarqDetector, DefaultsAndStartJob)
{
    TVirtualClock Clock;
    TMarqDetector D(Clock);
    EXPECT_EQ(D.FeedScale, 1.0f);
    EXPECT_EQ(D.SV, 15);
    EXPECT_FLOAT_EQ(D.SensorError, 0.1f);
    EXPECT_FLOAT_EQ(D.MinLineDistance, -0.45f);
    EXPECT_FLOAT_EQ(D.ExtraMarkSpacing, 200);
    EXPECT_FALSE(D.FastScan);
    D.Aborted = true;
    // Of the values 0, empty and 120.00 in this mark command, StartJob keeps only 120. It also
    // clears the earlier abort, sets the page size and zeroes ExtraMarkSpacing.
    D.Params() = { "MARKCMD=<>[ QVM_MARKVALUES=0,,120.00 ]" };
    D.StartJob(303.75f, 500);
    EXPECT_FALSE(D.Aborted);
    EXPECT_EQ(D.PageWidth(), 303.75f);
    EXPECT_EQ(D.PageHeight(), 500);
    EXPECT_EQ(D.ExtraMarkSpacing, 0);
    EXPECT_EQ(D.SectionPositions(), std::vector<float>({ 120 }));
    // Without callbacks every device operation fails.
    float X = 0;
    EXPECT_FALSE(D.ScanLineX(X, 0, 1, 0));
    EXPECT_FALSE(D.MoveTo(0, 0));
    EXPECT_FALSE(D.EndBatch());
}

TEST(MarqDetector, SectionPositionsFromTheMarkCommand)
{
    struct TCase {
        const char* MarkCmd;
        std::vector<float> Positions;
    };
    // Positions are read only from a MARKCMD line whose bracketed block is closed and holds
    // QVM_MARKVALUES, and the key may be lower case. Zero, negative, empty and non-numeric values
    // are dropped.
    const TCase Cases[] = {
        { "MARKCMD=< VESK_LABEL_EX > QVM_MARKVALUES=200,400", {} },
        { "MARKCMD=< VESK_LABEL_EX >[ QVM_MARKVALUES=200,400", {} },
        { "MARKCMD=< VESK_LABEL_EX >[]", {} },
        { "MARKCMD=[ QVM_RHS=1 ]", {} },
        { "MARKCMD=< X >[ QVM_MARKVALUES=200,400,0,-5,abc ]", { 200, 400 } },
        { "MARKCMD=[ QVM_MARKVALUES=0,,100.00,,250.00 QVM_H=14.4 ]", { 100, 250 } },
        // Positions come from a file: unordered, repeated, non-finite, hex and absurd
        // values are put in order or dropped.
        { "MARKCMD=[ QVM_MARKVALUES=400,200,200,inf,nan,0x10,1e9,100000,-0 ]", { 200, 400, 100000 } },
        { "MARKCMD=[ qvm_markvalues=15.5 ]", { 15.5f } },
        { "OTHER=[ QVM_MARKVALUES=10 ]", {} },
    };
    TVirtualClock Clock;
    TMarqDetector D(Clock);
    for (const TCase& Case : Cases) {
        // ParseMarkCommand replaces the positions each time: the last case, with no MARKCMD,
        // leaves none after the case before had left 15.5.
        D.Params() = { "JN=JOB 1", Case.MarkCmd };
        D.ParseMarkCommand();
        EXPECT_EQ(D.SectionPositions(), Case.Positions) << Case.MarkCmd;
    }
    // A mark command written for a double-mark slab gives the section positions 200 and 400.
    D.Params() = { "MARKCMD=" + MarkCmdTextFor(Slab(true)) };
    D.ParseMarkCommand();
    EXPECT_EQ(D.SectionPositions(), std::vector<float>({ 200, 400 }));
}

TEST(MarqDetector, ParameterNumbersUseThePoint)
{
    TVirtualClock Clock;
    TMarqDetector D(Clock);
    D.Params() = { "PW=303.75", "BC=", "OC=two", "bc=9" };
    // A comma as the platform decimal separator must not change how parameter numbers are read or
    // written.
    plat::SetDecimalSeparator(',');
    float V = -1;
    // Names match whatever their case: "pw" finds PW.
    EXPECT_TRUE(D.GetParamFloat("pw", V));
    EXPECT_FLOAT_EQ(V, 303.75f);
    EXPECT_FALSE(D.GetParamFloat("BC", V)); // the first line of a name counts, and it is empty
    EXPECT_FALSE(D.GetParamFloat("OC", V));
    EXPECT_FALSE(D.GetParamFloat("EW", V));
    // Setting an existing name replaces its line in place, and a new name is appended. 0.1f is
    // written with 15 significant digits of its double value, 0.100000001490116.
    D.SetParamFloat("OC", 2.5f);
    D.SetParamFloat("SV", 0.1f);
    plat::SetDecimalSeparator('.');
    EXPECT_EQ(D.Params(), std::vector<std::string>({ "PW=303.75", "BC=", "OC=2.5", "bc=9", "SV=0.100000001490116" }));
}

TEST(MarqDetector, ProbesSampleLogAndStopWhenAborted)
{
    TReadWorld W;
    std::vector<std::vector<float>> Log;
    // Records each scan result as kind, found, start, end and hit point.
    W.Detector.Callbacks.LogScanResult = [&](int Kind, bool Found, float SX, float SY, float EX, float EY, float HX,
                                             float HY) {
        Log.push_back({ static_cast<float>(Kind), static_cast<float>(Found), SX, SY, EX, EY, HX, HY });
        return true;
    };
    const TGPPointF C = W.FarMark(1);
    TMarkObj Mark(C.X, C.Y, 0, 7.5f, 14.4f);
    // The scan starts 2 mm before C.Y and ends 10 mm past it in direction -1, so it runs from C.Y
    // + 2 to C.Y - 10, as the log shows. The top edge is hit at C.Y - 6.7.
    ASSERT_TRUE(W.Detector.ProbeEdgeY(Mark, msTop, C.X, C.Y, 2, 10, -1));
    EXPECT_FLOAT_EQ(Mark.MeasuredY.Y, C.Y - 6.7f);
    // Each hit adds an edge point carrying the detector's SV, 15 by default.
    ASSERT_EQ(Mark.EdgePointCount(), 1);
    EXPECT_EQ(Mark.EdgePointAt(0)->SV, 15);
    EXPECT_EQ(Log.back(), std::vector<float>({ 0, 1, C.X, C.Y + 2, C.X, C.Y - 10, C.X, C.Y - 6.7f }));

    // 20 mm right of the mark the scan finds nothing. The miss is logged with its start as the hit
    // point and adds no X measurement.
    ASSERT_FALSE(W.Detector.ProbeEdgeX(Mark, msNone, C.X + 20, C.Y, 0, 5, 1)); // blank media
    EXPECT_EQ(Log.back(), std::vector<float>({ 0, 0, C.X + 20, C.Y, C.X + 25, C.Y, C.X + 20, C.Y }));
    EXPECT_EQ(Mark.MeasuredX.Count, 0);

    // Once Aborted is set, probes, reads and searches return false without any scan or log line,
    // yet the mark is still marked as attempted.
    W.Detector.Aborted = true;
    const size_t Scans = W.Cutter.Scans.size();
    EXPECT_FALSE(W.Detector.ProbeEdgeY(Mark, msTop, C.X, C.Y, 0, 10, -1));
    EXPECT_FALSE(W.Detector.ReadMark(Mark));
    EXPECT_FALSE(W.Detector.FindMark(Mark));
    EXPECT_EQ(W.Cutter.Scans.size(), Scans);
    EXPECT_EQ(Log.size(), 2u);
    EXPECT_TRUE(Mark.Attempted);
    EXPECT_FALSE(Mark.Found);
}

TEST(MarqDetector, ReadMarkMeasuresTheCentreFromNearbyStarts)
{
    struct TCase {
        const char* Name;
        float DX, DY;
        double Tol;
    };
    const TCase Cases[] = {
        { "on the mark", 0, 0, 1e-3 },
        { "a little off", 1.5f, -2.0f, 1e-3 },
        { "well above", -0.8f, -5.5f, 1e-3 },
        // The first left probe starts on the mark's right bar and stops at its inner
        // edge: the hit is taken back and the left edge found from further left.
        { "on the right bar", 4.0f, 0, 0.2 },
    };
    for (const TCase& Case : Cases) {
        TReadWorld W;
        const TGPPointF C = W.FarMark(1);
        TMarkObj Mark(C.X + Case.DX, C.Y + Case.DY, 0, 0, 0);
        ASSERT_TRUE(W.Detector.ReadMark(Mark)) << Case.Name;
        EXPECT_TRUE(Mark.Found);
        // The centre is checked both as measured and through GetCenter. The start on the right bar
        // gets a looser 0.2 mm.
        ExpectNear(Measured(Mark), C, Case.Tol);
        ExpectNear(Mark.GetCenter(), C, Case.Tol);
    }
}

TEST(MarqDetector, ReadMarkRecoversWhenTheFirstLeftProbeMeetsTheRightEdge)
{
    TReadWorld W;
    const TGPPointF C = W.FarMark(1);
    TMarkObj Mark(C.X + 4.0f, C.Y, 0, 0, 0);
    ASSERT_TRUE(W.Detector.ReadMark(Mark));
    // The left edge was searched again from half a mark left of the wrong hit.
    bool Retried = false;
    for (const auto& S : W.Cutter.Scans)
        Retried = Retried || (S.AlongX && std::fabs(S.From.X - (C.X - 0.5f)) < 1e-4 && S.To.X < S.From.X);
    EXPECT_TRUE(Retried);
    for (int I = 0; I < Mark.EdgePointCount(); ++I) {
        const TPointObj* P = Mark.EdgePointAt(I);
        EXPECT_TRUE(P->Side != msLeft || P->X < C.X) << I; // the wrong left hit was taken back
    }
}

TEST(MarqDetector, ReadMarkFirstProbeAndItsFallbacks)
{
    TReadWorld W;
    const TGPPointF C = W.FarMark(1);
    const float Top = C.Y - 7.2f;
    // The first three scans miss, so all three fallbacks of the first probe are used before the
    // fourth scan hits.
    int Failing = 3;
    W.Cutter.FailScan = [&](const TFakeMarqCutter::TScan&) { return Failing-- > 0; };
    TMarkObj Mark(C.X, C.Y, 0, 0, 0);
    ASSERT_TRUE(W.Detector.ReadMark(Mark));
    const auto& S = W.Cutter.Scans;
    ASSERT_GE(S.size(), 4u);
    // Vertical scans run from 6.5 mm above Top to 8.9 mm below it. The first is at the nominal X,
    // the second starts 5 mm higher, and the last two are 3.5 mm right and 3.5 mm left of the
    // centre.
    const struct {
        float X, FromY, ToY;
    } Expected[] = {
        { C.X, Top - 6.5f, Top + 8.9f },
        { C.X, Top - 11.5f, Top + 8.9f },
        { C.X + 3.5f, Top - 6.5f, Top + 8.9f },
        { C.X - 3.5f, Top - 6.5f, Top + 8.9f },
    };
    for (int I = 0; I < 4; ++I) {
        EXPECT_FALSE(S[I].AlongX);
        EXPECT_NEAR(S[I].From.X, Expected[I].X, 1e-4) << I;
        EXPECT_NEAR(S[I].From.Y, Expected[I].FromY, 1e-4) << I;
        EXPECT_NEAR(S[I].To.Y, Expected[I].ToY, 1e-4) << I;
    }

    TReadWorld Blind;
    Blind.Cutter.FailScan = [](const TFakeMarqCutter::TScan&) { return true; };
    TMarkObj Missing(C.X, C.Y, 0, 0, 0);
    EXPECT_FALSE(Blind.Detector.ReadMark(Missing));
    EXPECT_EQ(Blind.Cutter.Scans.size(), 4u); // all four first probes fail: the read ends
    EXPECT_TRUE(Missing.Attempted);
    EXPECT_FALSE(Missing.Found);
}

TEST(MarqDetector, FastScanReadsAreShortAndKeepTheMeasuredCentre)
{
    TReadWorld W;
    W.Detector.FastScan = true;
    const TGPPointF C = W.FarMark(1);
    // Started 0.2 mm off: with one edge point per side no rectangle can be fitted, and
    // the nominal place must not replace what the probes measured.
    TMarkObj Mark(C.X + 0.2f, C.Y + 0.3f, 0, 0, 0);
    ASSERT_TRUE(W.Detector.ReadMark(Mark));
    // A fast read needs five successful scans, and its measured Y is not replaced by the nominal
    // one.
    EXPECT_EQ(SuccessfulScans(W.Cutter), 5);
    EXPECT_NEAR(Mark.MeasuredX.X, C.X, 1e-3);
    EXPECT_NE(Mark.MeasuredY.Y, Mark.Position.Y);

    TReadWorld R;
    R.Detector.FastScan = true;
    TMarkObj Again(C.X - 0.5f, C.Y + 1, 0, 0, 0);
    ASSERT_TRUE(R.Detector.RescanMark(Again));
    // A fast rescan uses four scans and still places the centre within 0.001 mm.
    EXPECT_EQ(R.Cutter.Scans.size(), 4u);
    ExpectNear(Again.GetCenter(), C, 1e-3);
}

TEST(MarqDetector, RescanMarkAndProbeMarkCenter)
{
    TReadWorld W;
    const TGPPointF C = W.FarMark(2);
    TMarkObj Mark(C.X + 1, C.Y - 1.5f, 0, 7.5f, 14.4f);
    ASSERT_TRUE(W.Detector.RescanMark(Mark));
    // A full rescan leaves ten edge points, enough for a rectangle fit whose centre agrees with
    // the slab.
    EXPECT_EQ(Mark.EdgePointCount(), 10);
    ExpectNear(Mark.GetCenter(), C, 1e-3);
    TGPPointF Fitted;
    EXPECT_LT(Mark.FittedCenter(Fitted), 1e-3);
    ExpectNear(Fitted, C, 1e-3);

    // P starts inside the mark and is moved onto its centre. On blank media 100 mm away the point
    // is left unchanged.
    TGPPointF P = Offset(C, -1.2f, 2.0f);
    ASSERT_TRUE(W.Detector.ProbeMarkCenter(P));
    ExpectNear(P, C, 1e-3);
    TGPPointF Blank { C.X, C.Y + 100 };
    EXPECT_FALSE(W.Detector.ProbeMarkCenter(Blank));
    EXPECT_EQ(Blank.Y, C.Y + 100);
}

TEST(MarqDetector, ProbeMarkCenterLogsAFailedScanAtItsStart)
{
    // Whichever of the four scans fails, its log line names the scan's own start as
    // the hit, and the point stays where it was.
    for (size_t Failing = 0; Failing < 4; ++Failing) {
        TReadWorld W;
        std::vector<float> Last;
        W.Detector.Callbacks.LogScanResult = [&](int, bool Found, float SX, float SY, float, float, float HX,
                                                 float HY) {
            Last = { static_cast<float>(Found), SX, SY, HX, HY };
            return true;
        };
        // Fails the scan made while Failing scans are already recorded; the checks below show the
        // probe stops after it.
        W.Cutter.FailScan = [&](const TFakeMarqCutter::TScan&) { return W.Cutter.Scans.size() == Failing; };
        const TGPPointF Start = Offset(W.FarMark(1), -1.2f, 2.0f);
        TGPPointF P = Start;
        EXPECT_FALSE(W.Detector.ProbeMarkCenter(P)) << Failing;
        ASSERT_EQ(W.Cutter.Scans.size(), Failing + 1);
        const TGPPointF From = W.Cutter.Scans.back().From;
        EXPECT_EQ(Last, std::vector<float>({ 0, From.X, From.Y, From.X, From.Y })) << Failing;
        EXPECT_EQ(P, Start);
    }
}

TEST(MarqDetector, FindMarkDoesWithoutTheEndRows)
{
    // The slab is moved by (0.9, -1.3) and the search starts from (0, 0), so FindMark must locate
    // the mark rather than read it in place.
    TReadWorld W({}, { .FirstMark = { 0.9f, -1.3f } });
    const TGPPointF C = W.FarMark(0);
    // The probes 5.2 mm above and below the centre find nothing; the read still succeeds.
    W.Cutter.FailScan = [&](const TFakeMarqCutter::TScan& S) {
        // Only X scans whose start lies 5.2 mm from the centre in Y, within 0.01, are failed.
        return S.AlongX && std::fabs(std::fabs(S.From.Y - C.Y) - 5.2f) < 0.01f;
    };
    TMarkObj Mark(0, 0, 0, 7.5f, 14.4f);
    ASSERT_TRUE(W.Detector.FindMark(Mark));
    // Fourteen scans are made, and the ten edge points gathered still give the centre.
    EXPECT_EQ(W.Cutter.Scans.size(), 14u);
    EXPECT_EQ(Mark.EdgePointCount(), 10);
    ExpectNear(Mark.GetCenter(), C, 1e-3);
}

TEST(MarqDetector, PrimaryMarkReads)
{
    TReadWorld Double(true);
    const TGPPointF Near = Double.Cutter_(Double.Media.Marks().NearMarkCentre(0));
    // With double marks, the right primary read collects twelve edge points, and the midpoint of
    // its top-right and bottom-left corners is the centre.
    TMarkObj Right(Near.X + 0.7f, Near.Y - 0.9f, 0, 7.5f, 14.4f);
    ASSERT_TRUE(Double.Detector.ReadRightPrimaryMark(Right));
    EXPECT_EQ(Right.EdgePointCount(), 12);
    ExpectNear(Right.GetCenter(), Near, 1e-3);
    TMarkCorners Corners;
    ASSERT_TRUE(Right.GetCorners(Corners));
    ExpectNear(PointFLerp(Corners.TopRight, Corners.BottomLeft, 0.5f), Near, 1e-3);

    TReadWorld Single(false);
    const TGPPointF Locator = Single.Cutter_(Single.Media.Marks().LocatorCentre());
    // The locator is read as a mark 7.5 wide and 7.2 high.
    TMarkObj Short(Locator.X + 0.5f, Locator.Y + 0.4f, 0, 7.5f, 7.2f);
    ASSERT_TRUE(Single.Detector.ReadShortPrimaryMark(Short));
    ExpectNear(Short.GetCenter(), Locator, 1e-3);
    ASSERT_TRUE(Short.GetCorners(Corners));
    ExpectNear(Corners.TopLeft, Offset(Locator, -3.25f, -3.1f), 1e-3); // inner edges of the square
}

TEST(MarqDetector, ReadsOnSkewedNoisyMedia)
{
    TMediaPose Pose;
    Pose.FirstMark = { 2, 1 };
    // 0.8 degrees of skew, given in radians, with noise of 0.02 on each hit.
    Pose.Skew = 0.8 * std::numbers::pi / 180;
    TReadWorld W(false, Pose);
    W.Cutter.Noise = 0.02;
    const TGPPointF C = W.FarMark(2);
    TMarkObj Mark(C.X + 1, C.Y + 1, 0, 0, 0);
    ASSERT_TRUE(W.Detector.ReadMark(Mark));
    ExpectNear(Measured(Mark), C, 0.05);
    TMarkCorners Corners;
    ASSERT_TRUE(Mark.GetCorners(Corners));
    // The top edge's slope, whose arctangent must match the skew within 0.01 rad.
    const double Slope = (Corners.TopRight.Y - Corners.TopLeft.Y) / (Corners.TopRight.X - Corners.TopLeft.X);
    EXPECT_NEAR(std::atan(Slope), Pose.Skew, 0.01);
}

TEST(MarqDetector, FindNextJobMarkOnTheFollowingSlab)
{
    TReadWorld W;
    TMediaPose Next;
    Next.FirstMark = { 0.5f, 560 };
    W.Media.AddSlab(Slab(false), Next);
    TMarkObj Mark(0, 512.2f, 0, 0, 0);
    // The next slab's first mark lies at Y 560, 47.8 mm past the start at 512.2. It is found
    // within a 60 mm reach but not within 30.
    ASSERT_TRUE(W.Detector.FindNextJobMark(Mark, 60));
    EXPECT_TRUE(Mark.Found);
    ExpectNear(Mark.Position.AsPointF(), { 0.5f, 560 }, 1e-3);
    ExpectNear(Measured(Mark), { 0.5f, 560 }, 1e-3);

    TMarkObj TooFar(0, 512.2f, 0, 0, 0);
    EXPECT_FALSE(W.Detector.FindNextJobMark(TooFar, 30));
}

TEST(MarqDetector, MarkEdgeScan)
{
    TReadWorld W;
    const TGPPointF C = W.FarMark(1);
    TMarkObj Small(C.X, C.Y, 0, 5, 14.4f);
    // A mark 5 wide is refused before any scan is made.
    EXPECT_FALSE(W.Detector.MarkEdgeScan(Small, 3, 4));
    EXPECT_TRUE(W.Cutter.Scans.empty());

    TMarkObj Mark(C.X, C.Y, 0, 7.5f, 14.4f);
    // Fails every scan along Y that runs downward, towards larger Y, so no bottom edge can be
    // found; the read gives up after 14 scans.
    W.Cutter.FailScan = [](const TFakeMarqCutter::TScan& S) { return !S.AlongX && S.To.Y > S.From.Y; };
    EXPECT_FALSE(W.Detector.MarkEdgeScan(Mark, 3, 4)); // no bottom edge found
    EXPECT_EQ(W.Cutter.Scans.size(), 14u);
    W.Cutter.FailScan = nullptr;
    TMarkObj Good(C.X, C.Y, 0, 7.5f, 14.4f);
    ASSERT_TRUE(W.Detector.MarkEdgeScan(Good, 3, 4));
    // With all scans answered, the read gathers 14 edge points, and the bottom-left corner lies
    // 3.25 mm left of the centre and 6.7 mm below it.
    EXPECT_EQ(Good.EdgePointCount(), 14);
    TMarkCorners Corners;
    ASSERT_TRUE(Good.GetCorners(Corners));
    ExpectNear(Corners.BottomLeft, Offset(C, -3.25f, 6.7f), 1e-3);
}
