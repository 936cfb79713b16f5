#include "JobToolsClass.h"

#include "MarqJobRunnerClass.h"
#include "NumberText.h"

namespace {

// The probe of the feed test and the pause of the run test after each move.
constexpr float EdgeProbeReach = 20;
constexpr int RunTestPauseMs = 100;
// The corners of the blade test are rounded in steps of this many degrees.
constexpr float BladeTestStepAngle = 45;

// Tells whether every command sent while it lives reached the cutter. A long send the
// user stopped is no failure: it aborts the detector, which ends the tool.
class TSentWatch {
public:
    explicit TSentWatch(TMarqDetector& Detector)
        : FDetector(Detector)
        , FBefore(Detector.UnsentCommands)
    {
    }

    bool AllSent() const { return FDetector.UnsentCommands == FBefore; }
    bool UserStopped() const { return FDetector.Aborted; }

private:
    const TMarqDetector& FDetector;
    uint64_t FBefore;
};

// Clears the detector's abort when the tool ends, so that a stop the user gave during
// the tool does not stop what uses the cutter next.
class TAbortClearedAtToolEnd {
public:
    explicit TAbortClearedAtToolEnd(TMarqDetector& Detector)
        : FDetector(Detector)
    {
    }
    ~TAbortClearedAtToolEnd() { FDetector.Aborted = false; }
    TAbortClearedAtToolEnd(const TAbortClearedAtToolEnd&) = delete;
    TAbortClearedAtToolEnd& operator=(const TAbortClearedAtToolEnd&) = delete;

private:
    TMarqDetector& FDetector;
};

} // namespace

TJobTools::TJobTools(TMarqJobRunner& Runner, IDravikClock& Clock)
    : FRunner(Runner)
    , FClock(Clock)
{
}

const std::vector<TGPPointF>& TJobTools::BladeTestOuter()
{
    static const std::vector<TGPPointF> Shape = { { 2, 0 }, { 16, 0 }, { 16, 20 }, { 0, 20 }, { 0, 0 }, { 4, 0 } };
    return Shape;
}

const std::vector<TGPPointF>& TJobTools::BladeTestInner()
{
    static const std::vector<TGPPointF> Shape = { { 2, 2 }, { 12, 2 }, { 12, 4 }, { 4, 4 }, { 4, 8 }, { 12, 8 },
        { 12, 10 }, { 4, 10 }, { 4, 14 }, { 12, 14 }, { 12, 16 }, { 2, 16 }, { 2, 2 } };
    return Shape;
}

bool TJobTools::BladeTest(float Offset)
{
    TMarqDetector* D = FRunner.Detector();
    if (!D)
        return false;
    const TAbortClearedAtToolEnd AbortScope(*D);
    const TSentWatch Watch(*D);
    // One batch: the page commands' pauses fall while the text is gathered, so the
    // cutter gets the whole test at once.
    D->BeginBatch();
    D->SendCommand("PU;");
    D->PageCommand();
    CutTestShape(BladeTestOuter(), Offset);
    CutTestShape(BladeTestInner(), Offset);
    D->MoveTo(20, 0);
    D->SendCommand("PU;");
    D->PageCommand();
    D->EndBatch();
    return Watch.AllSent();
}

void TJobTools::CutTestShape(const std::vector<TGPPointF>& Shape, float Offset)
{
    TSimpleContour Contour;
    for (const TGPPointF& P : Shape)
        Contour.AddPoint(P.X, P.Y);
    const std::unique_ptr<TSimpleContour> Cut = Contour.BladeOffsetCopy({ 1, 0 }, Offset, BladeTestStepAngle);
    TMarqDetector& D = *FRunner.Detector();
    for (int I = 0; I < Cut->Count(); ++I) {
        const TGPPointF P = Cut->PointAt(I)->AsPointF();
        if (I == 0)
            D.MoveTo(P.X, P.Y);
        else
            D.LineTo(P.X, P.Y);
    }
    D.SendCommand("PU;");
}

bool TJobTools::CenterMark()
{
    TMarqDetector* D = FRunner.Detector();
    if (!D)
        return false;
    const TAbortClearedAtToolEnd AbortScope(*D);
    const TSentWatch Watch(*D);
    D->SV = FRunner.Options.SV;
    TMarkObj Mark(0, 0, 0, TMarkObj::StandardWidth, TMarkObj::StandardHeight);
    bool Sent = true;
    if (D->FindMark(Mark)) {
        FRunner.LogMarkReport("CenterMark", &Mark, true, true, 0);
        Sent = D->NewOriginAt(Mark.GetCenter());
    }
    return Sent && Watch.AllSent();
}

bool TJobTools::ProbeLineEdge(float& EdgeY)
{
    TMarkObj Edge(0, 0, 0, TMarkObj::StandardWidth, TMarkObj::StandardHeight);
    if (!FRunner.Detector()->ProbeEdgeY(Edge, msTop, 0, 0, 0, EdgeProbeReach, -1))
        return false;
    EdgeY = Edge.EdgePointAt(Edge.EdgePointCount() - 1)->Y;
    return true;
}

bool TJobTools::MoveTo(float X, float Y, int PauseMs)
{
    if (!FRunner.Detector()->MoveTo(X, Y))
        return false;
    if (PauseMs > 0)
        FClock.Sleep(PauseMs);
    return true;
}

bool TJobTools::FeedBackAndForth(double Distance, int Count, int PauseMs)
{
    for (int I = 0; I < Count; ++I)
        if (!MoveTo(0, static_cast<float>(Distance), PauseMs) || !MoveTo(0, 0, PauseMs))
            return false;
    return true;
}

bool TJobTools::StopUnsent()
{
    // An edge read after a move that did not go out would measure a feed that never
    // happened: the test ends there, and nothing more is sent.
    FRunner.AddLog("A move could not be sent; the test was stopped");
    return false;
}

bool TJobTools::FeedTest(double Distance, int Count)
{
    if (!FRunner.Detector())
        return false;
    const TAbortClearedAtToolEnd AbortScope(*FRunner.Detector());
    const TSentWatch Watch(*FRunner.Detector());
    FRunner.ApplyCutSettings();
    if (!MoveTo(0, 0, 0))
        return StopUnsent();
    float Start = 0;
    if (ProbeLineEdge(Start)) {
        FRunner.AddLog(plat::Format("Start\t%.3f\tFeed %.1f x %d", { Start, Distance, Count }));
        if (!FeedBackAndForth(Distance, Count, 0))
            return StopUnsent();
        float End = 0;
        if (ProbeLineEdge(End))
            FRunner.AddLog("Edge2:\t" + plat::Format("%.3f", { End }));
    } else {
        FRunner.AddLog("Unable to read Line Edge");
    }
    return MoveTo(0, 0, 0) && Watch.AllSent();
}

bool TJobTools::RunTest(double Distance, int Count)
{
    if (!FRunner.Detector())
        return false;
    const TAbortClearedAtToolEnd AbortScope(*FRunner.Detector());
    const TSentWatch Watch(*FRunner.Detector());
    FRunner.ApplyCutSettings();
    if (!MoveTo(0, 0, RunTestPauseMs))
        return StopUnsent();
    TMarkObj Start(0, 0, 0, TMarkObj::StandardWidth, TMarkObj::StandardHeight);
    if (FRunner.Detector()->FindMark(Start)) {
        FRunner.LogMarkReport("Start", &Start, false, false, 0);
        FRunner.AddLog(plat::Format("Feed %.1f x %d", { Distance, Count }));
        if (!FeedBackAndForth(Distance, Count, RunTestPauseMs))
            return StopUnsent();
        TMarkObj End(0, 0, 0, TMarkObj::StandardWidth, TMarkObj::StandardHeight);
        if (FRunner.Detector()->FindMark(End))
            FRunner.LogMarkReport("End", &End, false, false, 0);
    } else {
        FRunner.AddLog("Unable to read Mark");
    }
    return MoveTo(0, 0, RunTestPauseMs) && Watch.AllSent();
}

bool TJobTools::Send(const std::string& Text)
{
    TMarqDetector* D = FRunner.Detector();
    if (!D)
        return false;
    const TAbortClearedAtToolEnd AbortScope(*D);
    const TSentWatch Watch(*D);
    return D->SendCommand(Text) || Watch.UserStopped();
}
