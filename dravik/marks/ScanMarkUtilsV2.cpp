/*
 * Reads registration marks on a sheet, maps page coordinates onto the media through rows of those
 * marks, and cuts the job's contours section by section. All device work goes through the
 * Callbacks, and the probe helpers record each hit in a TMarkObj as a sample and, for a known
 * side, an edge point. StartJob must run after FParams hold MARKCMD, because it parses the section
 * feed positions that AssignSections and BuildMarkRows depend on. Marks read from the far row are
 * then passed to ApplyMarkCorrection, which moves later row marks and updates FeedScale.
 * MapToMedia uses those rows for every cut point. CutSection sends the contours that are due, and
 * FeedPastPage moves the origin beyond the page.
 */
#include "ScanMarkUtilsV2.h"

#include "DravikRelease.h"
#include "FileText.h"
#include "General_Utils.h"
#include "MarkCmdText.h"
#include "NeutralFloat.h"
#include "Vector2D_MarkUtils.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Read and rescan calls fall back to these sizes when they are given a width or height of zero.
constexpr float StandardW = TMarkObj::StandardWidth;
constexpr float StandardH = TMarkObj::StandardHeight;
// A section closes after its marks are read; a contour reaching less than this far
// past a boundary still belongs to the section that ends there.
constexpr float SectionReach = 10.0f;
// The OC parameter is clamped to the range 0 to MaxOvercut before use, so OC=6 cuts with 4 and
// OC=-1 cuts with 0.
constexpr float MaxOvercut = 4.0f;
// Handed to BladeOffsetCopy together with the blade offset and the exit direction.
constexpr float BladeStepAngle = 45.0f;
// Mapped pieces of a cut line must lie this close to their chord (squared mm).
constexpr float StraightToleranceSq = 0.01f;
constexpr float SplitLengthSq = 100.0f; // pieces shorter than 10 mm go out as they are
constexpr float QuarterTestLengthSq = 2500.0f; // over 50 mm the quarter points are tested too
// The fitted centre replaces the probe means when every edge lies this close to the fit.
constexpr float FitAcceptResidual = 0.5f;
// Move past the page end by the short mark height and a margin before the page command.
constexpr float PastPageMargin = 7.2f + 5.0f;

// Positions are computed in double and narrowed once, at the point where they become a float
// coordinate.
float F(double Value)
{
    return static_cast<float>(Value);
}

// Returns the index of the first line whose text before its first '=' matches Name under
// plat::SameText. Lines without '=' are skipped, so on duplicate names the earliest one wins, and
// the result is -1 when none matches.
int FindParam(const std::vector<std::string>& Params, std::string_view Name)
{
    for (size_t I = 0; I < Params.size(); ++I) {
        const std::string_view Line = Params[I];
        const size_t Equals = Line.find('=');
        if (Equals != std::string_view::npos && plat::SameText(Line.substr(0, Equals), Name))
            return static_cast<int>(I);
    }
    return -1;
}

// The view points into the stored parameter string, so it stays valid only while FParams is left
// unchanged. A missing name and an empty value both come back as an empty view.
std::string_view ParamValue(const std::vector<std::string>& Params, std::string_view Name)
{
    const int Index = FindParam(Params, Name);
    if (Index < 0)
        return {};
    const std::string_view Line = Params[Index];
    return Line.substr(Line.find('=') + 1);
}

TGPPointF Midpoint(const TGPPointF& A, const TGPPointF& B)
{
    return PointFLerp(A, B, 0.5f);
}

} // namespace

// FJob starts as an empty list rather than null, and the methods below dereference it without
// checking.
TMarqDetector::TMarqDetector(IDravikClock& Clock)
    : FClock(&Clock)
    , FJob(std::make_unique<TSimpleContourList>())
{
    SetDefaults();
}

// Only the tuning fields are reset here; parameters, section positions, mark rows and the Aborted
// flag keep their values.
void TMarqDetector::SetDefaults()
{
    FeedScale = 1.0f;
    SensorError = 0.1f;
    EntryPad = 5.0f;
    ExitPad = 5.0f;
    MinLineDistance = -0.45f;
    MaxLineDistance = 1.5f;
    ExtraMarkSpacing = 200.0f;
    SV = 15;
    LaserOffsetX = LaserOffsetY = 0;
    FastScan = false;
    BladeComp = Overcut = 0;
}

// Passing null keeps the current list object and empties it, so FJob is never null; the serial is
// bumped in both cases.
void TMarqDetector::SetJob(std::unique_ptr<TSimpleContourList> NewJob)
{
    if (NewJob)
        FJob = std::move(NewJob);
    else
        FJob->Clear();
    ++FJobSerial;
}

void TMarqDetector::ClearJob()
{
    FJob->Clear();
    ++FJobSerial;
}

// Clears an earlier abort and sets the page size that MapToMedia and BuildMarkRows divide by.
// ExtraMarkSpacing is zeroed here, overriding the 200 set by SetDefaults.
void TMarqDetector::StartJob(float PageWidth, float PageHeight)
{
    ++FJobSerial;
    Aborted = false;
    State.PageWidth = PageWidth;
    State.PageHeight = PageHeight;
    ExtraMarkSpacing = 0;
    ExtenderHeight = 0;
    ParseMarkCommand();
}

// Any early return leaves FSectionPositions empty, because it is cleared first. That covers a
// missing '[' or ']', empty brackets, and more than MaxSectionCount entries.
void TMarqDetector::ParseMarkCommand()
{
    FSectionPositions.clear();
    const std::string_view Command = ParamValue(FParams, "MARKCMD");
    const size_t Open = Command.find('[');
    if (Open == std::string_view::npos)
        return;
    const size_t Close = Command.find(']', Open + 1);
    if (Close == std::string_view::npos || Close == Open + 1)
        return;
    // The parameters are read as the print marks read them.
    const TMarkParams Pairs(Command.substr(Open + 1, Close - Open - 1));
    TNeutralFloatScope Neutral;
    const std::vector<std::string> Entries = SplitMarkPositions(Pairs.Value("QVM_MARKVALUES"));
    // An overlong list is dropped as a whole, not truncated.
    if (Entries.size() > MaxSectionCount)
        return;
    for (const std::string& Entry : Entries) {
        float Position = 0;
        // Entries that fail to parse, are not finite, are zero or negative, or exceed
        // MaxSectionPosition are skipped one by one; the rest are kept.
        if (NeutralTryStrToFloat(Entry, Position) && std::isfinite(Position) && Position > 0
            && Position <= MaxSectionPosition)
            FSectionPositions.push_back(Position);
    }
    // The positions come from a file: keep them ascending and without repeats.
    std::sort(FSectionPositions.begin(), FSectionPositions.end());
    // AssignSections and MapToMedia rely on this order. For example, 30, 10, 30 becomes 10, 30.
    FSectionPositions.erase(std::unique(FSectionPositions.begin(), FSectionPositions.end()), FSectionPositions.end());
}

// Returns false when the name is absent, its value is empty or it does not parse; callers reset
// the value themselves in that case.
bool TMarqDetector::GetParamFloat(std::string_view Name, float& Value) const
{
    const std::string_view Text = ParamValue(FParams, Name);
    return !Text.empty() && NeutralTryStrToFloat(Text, Value);
}

// Overwrites the first line with this name, or appends one; views taken earlier from ParamValue
// must not be used after this call.
void TMarqDetector::SetParamFloat(std::string_view Name, float Value)
{
    const std::string Line = std::string(Name) + "=" + NeutralFloatToStr(static_cast<double>(Value));
    const int Index = FindParam(FParams, Name);
    if (Index < 0)
        FParams.push_back(Line);
    else
        FParams[Index] = Line;
}

// Device wrappers

bool TMarqDetector::ScanLineX(float& X, float XFrom, float XTo, float Y)
{
    // Fails without scanning when the job is aborted or no callback is installed; X is written
    // only by the callback.
    return !Aborted && Callbacks.ScanLineX && Callbacks.ScanLineX(X, XFrom, XTo, Y);
}

bool TMarqDetector::ScanLineY(float& Y, float YFrom, float YTo, float X)
{
    return !Aborted && Callbacks.ScanLineY && Callbacks.ScanLineY(Y, YFrom, YTo, X);
}

// Unlike the scans, the movement and command wrappers do not check Aborted; CutContour checks it
// before its first move.
bool TMarqDetector::MoveTo(float X, float Y)
{
    return Callbacks.MoveTo && Callbacks.MoveTo(X, Y);
}

bool TMarqDetector::LineTo(float X, float Y)
{
    return Callbacks.LineTo && Callbacks.LineTo(X, Y);
}

bool TMarqDetector::SendCommand(const std::string& Text)
{
    return Callbacks.SendCommand && Callbacks.SendCommand(Text);
}

bool TMarqDetector::BeginBatch()
{
    return Callbacks.BeginBatch && Callbacks.BeginBatch();
}

bool TMarqDetector::EndBatch()
{
    return Callbacks.EndBatch && Callbacks.EndBatch();
}

// Probes

bool TMarqDetector::ScanYLogged(float& Hit, float X, float YFrom, float YTo)
{
    // Hit changes only on a find. On a miss, the log's end point is whatever the caller had in
    // Hit, which the callers set to the scan start. Nothing is logged once aborted.
    if (Aborted)
        return false;
    float R = 0;
    const bool Found = ScanLineY(R, YFrom, YTo, X);
    if (Found)
        Hit = R;
    if (Callbacks.LogScanResult)
        Callbacks.LogScanResult(0, Found, X, YFrom, X, YTo, X, Found ? R : Hit);
    return Found;
}

bool TMarqDetector::ScanXLogged(float& Hit, float Y, float XFrom, float XTo)
{
    if (Aborted)
        return false;
    float R = 0;
    const bool Found = ScanLineX(R, XFrom, XTo, Y);
    if (Found)
        Hit = R;
    if (Callbacks.LogScanResult)
        Callbacks.LogScanResult(0, Found, XFrom, Y, XTo, Y, Found ? R : Hit, Y);
    return Found;
}

// The scan runs from Y - Dir*Back to Y + Dir*Reach. For example, Dir=-1, Back=0, Reach=17.4 at
// Y=100 scans 100 to 82.6, and Dir=1, Back=6, Reach=6 at Y=50 scans 44 to 56. Every hit becomes a
// sample, and with msNone it adds no edge point.
bool TMarqDetector::ProbeEdgeY(TMarkObj& Mark, uint8_t Side, float X, float Y, float Back, float Reach, int Dir)
{
    float Hit = Y; // logged as the hit when nothing is found
    if (!ScanYLogged(Hit, X, F(Y - Dir * static_cast<double>(Back)), F(Y + Dir * static_cast<double>(Reach))))
        return false;
    Mark.AddSample(skYProbe, X, Hit);
    if (Side != msNone)
        Mark.AddEdgePoint(Side, SV, X, Hit);
    return true;
}

bool TMarqDetector::ProbeEdgeX(TMarkObj& Mark, uint8_t Side, float X, float Y, float Back, float Reach, int Dir)
{
    float Hit = X;
    if (!ScanXLogged(Hit, Y, F(X - Dir * static_cast<double>(Back)), F(X + Dir * static_cast<double>(Reach))))
        return false;
    Mark.AddSample(skXProbe, Hit, Y);
    if (Side != msNone)
        Mark.AddEdgePoint(Side, SV, Hit, Y);
    return true;
}

// Reads

bool TMarqDetector::BeginRead(TMarkObj& Mark)
{
    // Found is cleared first, so a read that stops early leaves the mark not found.
    Mark.Attempted = true;
    Mark.Found = false;
    return true;
}

bool TMarqDetector::EndRead(TMarkObj& Mark, bool Success)
{
    Mark.Found = Success;
    return Success;
}

bool TMarqDetector::FindMark(TMarkObj& Mark)
{
    BeginRead(Mark);
    return EndRead(Mark, FindMarkSteps(Mark));
}

// MX and MY are references to the mark, so each later probe starts from whatever the earlier
// probes left in MeasuredX and MeasuredY. The order of the calls matters for that reason.
bool TMarqDetector::FindMarkSteps(TMarkObj& M)
{
    // The side of each probe follows from its direction.
    auto Up = [&](float X, float Y, float Reach) { return ProbeEdgeY(M, msTop, X, Y, 0, Reach, -1); };
    auto Down = [&](float X, float Y, float Reach) { return ProbeEdgeY(M, msBottom, X, Y, 0, Reach, 1); };
    auto Left = [&](float X, float Y, float Reach) { return ProbeEdgeX(M, msLeft, X, Y, 0, Reach, -1); };
    auto Right = [&](float X, float Y, float Reach) { return ProbeEdgeX(M, msRight, X, Y, 0, Reach, 1); };
    const TPointObj& MX = M.MeasuredX;
    const TPointObj& MY = M.MeasuredY;

    // Short-circuit evaluation stops at the first miss. The second probe starts 6.7 mm below MY.Y
    // and reaches 14.4 mm further down.
    if (!Up(M.Position.X, M.Position.Y, 17.4f) || !Down(MX.X, F(MY.Y + 7.2 - 0.5), 14.4f) || !Left(MX.X, MY.Y, 10.5f)
        || !Right(F(MX.X + 3.75 - 0.5), MY.Y, 7.5f))
        return false;
    const TGPPointF P { MX.X, MY.Y };
    if (!Up(P.X, P.Y, 17.4f) || !Down(P.X, P.Y, 14.4f))
        return false;
    const float X0 = MX.X;
    for (double DY : { -3.6, 3.6 }) {
        const float Y = F(MY.Y + DY);
        if (!Left(X0, Y, 10.5f) || !Right(X0, Y, 7.5f))
            return false;
    }
    // Further rows near the ends of the mark add edge points where they find them.
    for (double DY : { -5.2, 5.2 }) {
        const float Y = F(MY.Y + DY);
        // Their results are ignored, so a miss here does not fail the read.
        Left(X0, Y, 10.5f);
        Right(X0, Y, 7.5f);
    }
    return true;
}

// Zero width or height selects the standard mark size.
bool TMarqDetector::ReadMark(TMarkObj& Mark, float Width, float Height)
{
    BeginRead(Mark);
    const float W = Width == 0 ? StandardW : Width;
    const float H = Height == 0 ? StandardH : Height;
    return EndRead(Mark, ReadMarkSteps(Mark, W, H));
}

bool TMarqDetector::ReadMarkSteps(TMarkObj& M, float W, float H)
{
    auto Up = [&](uint8_t Side, float X, float Y, float Back, float Reach) {
        return ProbeEdgeY(M, Side, X, Y, Back, Reach, -1);
    };
    auto Down = [&](uint8_t Side, float X, float Y, float Back, float Reach) {
        return ProbeEdgeY(M, Side, X, Y, Back, Reach, 1);
    };
    auto Left = [&](uint8_t Side, float X, float Y, float Back, float Reach) {
        return ProbeEdgeX(M, Side, X, Y, Back, Reach, -1);
    };
    auto Right = [&](uint8_t Side, float X, float Y, float Back, float Reach) {
        return ProbeEdgeX(M, Side, X, Y, Back, Reach, 1);
    };
    const TPointObj& MX = M.MeasuredX;
    const TPointObj& MY = M.MeasuredY;

    // 1: down into the mark from above its expected top edge; the hit is a sample only.
    const float R1 = std::min(H - 5.0f, 10.0f);
    const float SX = M.Position.X;
    const float SY = F(M.Position.Y - H / 2.0 - 0.5);
    // Four entry tries, and the first that hits ends the search: from 6 mm back, from 11 mm back,
    // then 3.5 mm right and 3.5 mm left. With Position.Y=100 and H=14.4 the start is 92.3, so the
    // first try scans 86.3 to 101.7.
    if (!Down(msNone, SX, SY, 6, R1) && !Down(msNone, SX, SY, 11, R1) && !Down(msNone, F(SX + 3.5), SY, 6, R1)
        && !Down(msNone, F(SX - 3.5), SY, 6, R1))
        return false;
    // 2: the bottom edge one mark height below that hit.
    {
        const float X = MY.X;
        const float Y = F(MY.Y + H);
        if (!Down(msBottom, X, Y, 6, 6) && !Down(msBottom, F(X - 2.0), Y, 6, 6) && !Down(msBottom, F(X + 2.0), Y, 6, 6))
            return false;
    }
    // 3: the left edge.
    {
        const float X = MY.X;
        const float Y = F(MY.Y + 0.5);
        // The second try backs up 2 mm and reaches W+5 instead of W+3.
        if (!Left(msLeft, X, Y, 0, F(W + 3.0)) && !Left(msLeft, X, Y, 2, F(W + 5.0)))
            return false;
    }
    // 4: the right edge; when the left probe stopped at the right edge instead, its hit
    // is taken back and the left edge searched again from half a mark further left.
    const float C = MY.Y;
    float RightStart = F(MX.X + W / 2.0 - 0.5);
    if (!Right(msRight, RightStart, C, 0, W)) {
        const float LeftStart = F(MX.X - W / 2.0);
        M.RemoveLastEdgePoint();
        if (!Left(msLeft, LeftStart, C, 0, W))
            return false;
        // Recomputed from MX.X, which the repeated left probe may have moved.
        RightStart = F(MX.X + W / 2.0 - 0.5);
        if (!Right(msRight, RightStart, C, 0, W))
            return false;
    }
    // 5, 6: top and bottom at the right probe's start.
    if (!Up(msTop, RightStart, C, 0, F(H + 3.0)))
        return false;
    // FastScan stops after the top edge, skipping the bottom, the quarter rows and the second top
    // probe.
    if (!FastScan) {
        if (!Down(msBottom, RightStart, C, 0, H))
            return false;
        // 7, 8: left and right a quarter mark above and below the centre; 9: the top again.
        const float X0 = MX.X;
        for (double DY : { -H / 4.0, H / 4.0 }) {
            const float Y = F(MY.Y + DY);
            if (!Left(msLeft, X0, Y, 0, F(W + 3.0)) || !Right(msRight, X0, Y, 0, W))
                return false;
        }
        if (!Up(msTop, X0, MY.Y, 0, F(H / 2.0 + 6.0)))
            return false;
    }
    // 10
    AdoptFittedCentre(M);
    return true;
}

// The centre is the midpoint of the TopRight–BottomLeft diagonal and is written to both MeasuredX
// and MeasuredY. A residual that is not below 0.5, including NaN, keeps the probe means.
void TMarqDetector::AdoptFittedCentre(TMarkObj& Mark)
{
    // Only a rectangle actually fitted to the edges may replace the probe means; the
    // nominal corners of a failed fit say nothing about where the mark is.
    TMarkCorners Corners;
    if (!Mark.GetCorners(Corners) || !(Mark.FitResidual(Corners) < FitAcceptResidual))
        return;
    const TGPPointF Centre = Midpoint(Corners.TopRight, Corners.BottomLeft);
    Mark.MeasuredX.SetPointF(Centre);
    Mark.MeasuredY.SetPointF(Centre);
}

bool TMarqDetector::RescanMark(TMarkObj& Mark, float Width, float Height)
{
    BeginRead(Mark);
    const float W = Width == 0 ? StandardW : Width;
    const float H = Height == 0 ? StandardH : Height;
    return EndRead(Mark, RescanMarkSteps(Mark, W, H));
}

// Starts from Position without the entry search that ReadMarkSteps uses. FastScan returns after
// the four edges, and the fitted centre is never adopted here.
bool TMarqDetector::RescanMarkSteps(TMarkObj& M, float W, float H)
{
    const TPointObj& MX = M.MeasuredX;
    const TPointObj& MY = M.MeasuredY;
    if (!ProbeEdgeY(M, msTop, M.Position.X, M.Position.Y, 0, F(H + 3.0), -1)
        || !ProbeEdgeY(M, msBottom, MX.X, F(MY.Y + H / 2.0 - 0.5), 0, H, 1)
        || !ProbeEdgeX(M, msLeft, MX.X, MY.Y, 0, F(W + 3.0), -1)
        || !ProbeEdgeX(M, msRight, F(MX.X + W / 2.0 - 0.5), MY.Y, 0, W, 1))
        return false;
    if (FastScan)
        return true;
    const TGPPointF P { MX.X, MY.Y };
    if (!ProbeEdgeY(M, msTop, P.X, P.Y, 0, F(H + 3.0), -1) || !ProbeEdgeY(M, msBottom, P.X, P.Y, 0, H, 1))
        return false;
    const float X0 = MX.X;
    for (double DY : { -H / 4.0, H / 4.0 }) {
        const float Y = F(MY.Y + DY);
        if (!ProbeEdgeX(M, msLeft, X0, Y, 0, F(W + 3.0), -1) || !ProbeEdgeX(M, msRight, X0, Y, 0, W, 1))
            return false;
    }
    return true;
}

bool TMarqDetector::ProbeMarkCenter(TGPPointF& Point, float Width, float Height)
{
    const double W = Width == 0 ? StandardW : Width;
    const double H = Height == 0 ? StandardH : Height;
    // Each scan logs its own start as the hit when it finds nothing.
    float T = Point.Y, L = Point.X;
    if (!ScanYLogged(T, Point.X, Point.Y, F(Point.Y - (H + 3))))
        return false;
    const float BStart = F(T + H / 2 - 0.5);
    float B = BStart;
    if (!ScanYLogged(B, Point.X, BStart, F(BStart + H)))
        return false;
    const float Y = F((static_cast<double>(T) + B) / 2);
    if (!ScanXLogged(L, Y, Point.X, F(Point.X - (W + 3))))
        return false;
    const float RStart = F(L + W / 2 - 0.5);
    float R = RStart;
    if (!ScanXLogged(R, Y, RStart, F(RStart + W + 3)))
        return false;
    Point = { F((static_cast<double>(L) + R) / 2), Y };
    return true;
}

// A downward scan of up to Gap finds the next mark's upper edge as a sample. The search point is
// set 7.2 mm below it and refined by ProbeMarkCenter. If that probe fails, Position stays at the
// provisional point.
bool TMarqDetector::FindNextJobMark(TMarkObj& Mark, float Gap)
{
    BeginRead(Mark);
    if (!ProbeEdgeY(Mark, msNone, Mark.Position.X, Mark.Position.Y, 0, Gap, 1))
        return EndRead(Mark, false);
    TGPPointF P { Mark.Position.X, F(Mark.MeasuredY.Y + 7.2) };
    Mark.SetSearchPoint(P);
    Mark.Position.SetPointF(P);
    if (!ProbeMarkCenter(P, StandardW, StandardH))
        return EndRead(Mark, false);
    Mark.SetSearchPoint(P);
    Mark.Position.SetPointF(P);
    return EndRead(Mark, true);
}

// Short variant: half height 3.6, first scan at the expected centre row, cross rows 1.8 mm off the
// centre.
bool TMarqDetector::ReadShortPrimaryMark(TMarkObj& Mark)
{
    BeginRead(Mark);
    return EndRead(Mark, ReadPrimarySteps(Mark, 3.6f, 0, 10.2f, 7.2f, 1.8f));
}

// Right variant: half height 7.2, first scan 3.75 mm above the expected centre, cross rows 3.6 mm
// off the centre.
bool TMarqDetector::ReadRightPrimaryMark(TMarkObj& Mark)
{
    BeginRead(Mark);
    return EndRead(Mark, ReadPrimarySteps(Mark, 7.2f, -3.75f, 17.4f, 14.4f, 3.6f));
}

bool TMarqDetector::ReadPrimarySteps(
    TMarkObj& M, float HalfHeight, float StartDY, float UpReach, float DownReach, float CrossDY)
{
    TPointObj& MX = M.MeasuredX;
    const TPointObj& MY = M.MeasuredY;
    // 1: leftward from 9.75 mm right of the expected centre, so the scan stops at the
    // mark's right edge; 4.75 mm left of that edge lies inside the mark.
    float Hit = M.Position.X;
    const float Y1 = F(M.Position.Y + static_cast<double>(StartDY));
    if (!ScanXLogged(Hit, Y1, F(M.Position.X + 9.75), F(M.Position.X - 3.75)))
        return false;
    M.AddSample(skXProbe, Hit, Y1);
    // For example, a right edge hit at 110 puts the working X at 105.25. MX.Count is cleared along
    // with it.
    MX.X = F(Hit - 3.75 - 1.0);
    MX.Count = 0;
    // 2, 3: top and bottom edges.
    if (!ProbeEdgeY(M, msTop, MX.X, MY.Y, 0, UpReach, -1)
        || !ProbeEdgeY(M, msBottom, MX.X, F(MY.Y + HalfHeight - 0.5), 0, 7.5f, 1))
        return false;
    // 4: left and right edges.
    const TGPPointF P { MX.X, MY.Y };
    if (!ProbeEdgeX(M, msLeft, P.X, P.Y, 0, 10.5f, -1) || !ProbeEdgeX(M, msRight, P.X, P.Y, 0, 7.5f, 1))
        return false;
    // 5, 6: top and bottom again, left and right of the centre.
    const float Y5 = MX.Y;
    for (float X : { F(MY.X - 1.875), F(MX.X + 1.875) })
        if (!ProbeEdgeY(M, msTop, X, Y5, 0, UpReach, -1) || !ProbeEdgeY(M, msBottom, X, Y5, 0, DownReach, 1))
            return false;
    // 7: left and right above and below the centre.
    const float X0 = MX.X;
    const float Y0 = MY.Y;
    for (double DY : { -static_cast<double>(CrossDY), static_cast<double>(CrossDY) }) {
        const float Y = F(Y0 + DY);
        if (!ProbeEdgeX(M, msLeft, X0, Y, 0, 10.5f, -1) || !ProbeEdgeX(M, msRight, X0, Y, 0, 10.5f, 1))
            return false;
    }
    return true;
}

// Probes each side of the mark at evenly spaced points inset 2.5 mm from its nominal rectangle,
// running clockwise from the top-left. A side passes if any of its probes hits, and the read
// succeeds only when all four sides pass.
bool TMarqDetector::MarkEdgeScan(TMarkObj& Mark, int NY, int NX)
{
    BeginRead(Mark);
    if (!(Mark.Width > 5 && Mark.Height > 5))
        return EndRead(Mark, false);
    // At least two probes per side keep the divisor Count-1 from being zero. For example, Width 20
    // at X=100 with NY=3 probes the top at X=92.5, 100 and 107.5.
    NY = std::max(NY, 2);
    NX = std::max(NX, 2);
    const double MinX = Mark.Position.X - Mark.Width / 2.0 + 2.5;
    const double MaxX = Mark.Position.X + Mark.Width / 2.0 - 2.5;
    const double MinY = Mark.Position.Y - Mark.Height / 2.0 + 2.5;
    const double MaxY = Mark.Position.Y + Mark.Height / 2.0 - 2.5;
    // Backing up is limited so the scan does not start past the opposite side; for example, Height
    // 8 gives a back-off of 3.
    const float BackY = std::min(5.0f, Mark.Height - 5.0f);
    const float BackX = std::min(5.0f, Mark.Width - 5.0f);
    constexpr float Reach = 10.0f;
    struct TPass {
        double X0, Y0, X1, Y1;
        int Count;
        bool YProbe;
        uint8_t Side;
        int Dir;
    };
    const TPass Passes[] = {
        { MinX, MinY, MaxX, MinY, NY, true, msTop, -1 },
        { MaxX, MinY, MaxX, MaxY, NX, false, msRight, 1 },
        { MaxX, MaxY, MinX, MaxY, NY, true, msBottom, 1 },
        { MinX, MaxY, MinX, MinY, NX, false, msLeft, -1 },
    };
    bool EveryPassFound = true;
    for (const TPass& Pass : Passes) {
        bool Found = false;
        for (int K = 0; K < Pass.Count && !Aborted; ++K) {
            const double T = static_cast<double>(K) / (Pass.Count - 1);
            const float X = F(Pass.X0 + T * (Pass.X1 - Pass.X0));
            const float Y = F(Pass.Y0 + T * (Pass.Y1 - Pass.Y0));
            const bool Hit = Pass.YProbe ? ProbeEdgeY(Mark, Pass.Side, X, Y, BackY, Reach, Pass.Dir)
                                         : ProbeEdgeX(Mark, Pass.Side, X, Y, BackX, Reach, Pass.Dir);
            Found = Found || Hit;
        }
        EveryPassFound = EveryPassFound && Found;
    }
    return EndRead(Mark, EveryPassFound);
}

// Sections, mark rows and mapping

int TMarqDetector::AssignSections()
{
    int Highest = 0;
    for (int I = 0; I < FJob->Count(); ++I) {
        TSimpleContour* Contour = FJob->Items(I);
        const double Reach = static_cast<double>(Contour->GetBounds().MaxY) - SectionReach;
        // The positions are ascending: the first one beyond the reach, by bisection.
        const auto First = std::upper_bound(FSectionPositions.begin(), FSectionPositions.end(), Reach,
            [](double R, float Position) { return R < Position; });
        Contour->Section = static_cast<int32_t>(First - FSectionPositions.begin());
        Highest = std::max(Highest, static_cast<int>(Contour->Section));
    }
    return Highest;
}

// Builds one near mark and one far mark at feed 0 and at each section position. Near marks lie
// along FeedDirection at position times FeedScale, and far marks are offset from them by
// CrossVector. For example, with direction (0,1), scale 1 and one position at 100, the near marks
// sit at (0,0) and (0,100). A zero page height leaves both rows empty, and MapToMedia then returns
// points unchanged.
void TMarqDetector::BuildMarkRows(const TGPPointF& FeedDirection, float Scale)
{
    FNearRow.clear();
    FFarRow.clear();
    FeedScale = Scale;
    if (IsAlmostZero(State.PageHeight))
        return;
    std::vector<float> FeedPositions = { 0.0f };
    for (float Position : FSectionPositions)
        if (Position > 0)
            FeedPositions.push_back(Position);
    for (float X : FeedPositions) {
        const TGPPointF P = PointFScale(FeedDirection, F(static_cast<double>(X) * FeedScale));
        const float Z = SafeDivide(X, State.PageHeight);
        auto Near = std::make_unique<TMarkObj>(P.X, P.Y, Z, 0.0f, 0.0f);
        Near->RowCode1 = 2;
        Near->RowCode2 = 5;
        Near->RowX = 0;
        Near->FeedPos = X;
        const TGPPointF Q = PointFAdd(P, CrossVector);
        auto Far = std::make_unique<TMarkObj>(Q.X, Q.Y, Z, 0.0f, 0.0f);
        Far->RowCode1 = 3;
        Far->RowCode2 = 6;
        Far->RowX = State.PageWidth;
        Far->FeedPos = X;
        FNearRow.push_back(std::move(Near));
        FFarRow.push_back(std::move(Far));
    }
}

// Matches by identity, so a near mark or a copy gives -1.
int TMarqDetector::FarRowIndex(const TMarkObj& Mark) const
{
    for (size_t I = 0; I < FFarRow.size(); ++I)
        if (FFarRow[I].get() == &Mark)
            return static_cast<int>(I);
    return -1;
}

// Only a found far-row mark is corrected. It takes its measured centre, then FeedScale and the
// later row marks are derived from it.
void TMarqDetector::ApplyMarkCorrection(TMarkObj& Mark)
{
    const int A = FarRowIndex(Mark);
    if (!Mark.Found || A < 0 || A >= static_cast<int>(FNearRow.size()))
        return;
    Mark.Position.SetPointF(Mark.GetCenter());
    // The first far mark has no earlier mark to give a direction: it only takes its
    // measured centre.
    if (A == 0)
        return;
    auto Far = [this](int I) -> TPointObj& { return FFarRow[I]->Position; };
    auto FeedPos = [this](int I) { return static_cast<double>(FFarRow[I]->FeedPos); };

    double Measured = 0;
    double Nominal = 0;
    for (int I = 1; I <= A; ++I) {
        Measured += std::sqrt(static_cast<double>(PointFDistanceSq(Far(I - 1).AsPointF(), Far(I).AsPointF())));
        Nominal += FeedPos(I) - FeedPos(I - 1);
    }
    // FeedScale becomes the measured path along the far row divided by the nominal feed distance,
    // once both exceed 10 mm; for example, 201 measured over 200 nominal gives 1.005.
    if (Measured > 10 && Nominal > 10)
        FeedScale = SafeDivide(F(Measured), F(Nominal));

    // With A=1 there is nothing earlier to skip to, so mark 0 is used even when it was not found.
    const bool SkipPrevious = !FFarRow[A - 1]->Found && A > 1;
    const int Previous = SkipPrevious ? A - 2 : A - 1;
    const TGPPointF D = UnitDirection2D(Far(Previous).AsPointF(), Far(A).AsPointF());
    TGPPointF K = Perpendicular2D(D);
    // Whichever way Perpendicular2D turns, K is made to point to non-positive X and is then scaled
    // to the length of CrossVector.
    if (K.X > 0)
        K = { -K.X, -K.Y };
    K = PointFScale(K, PointFLength(CrossVector));

    // A skipped mark is put on the line between its measured neighbours.
    const double Span = SkipPrevious ? FeedPos(A) - FeedPos(A - 2) : 0;
    // For example, feed positions 0, 100 and 250 with mark 1 skipped and A=2 place mark 1 at 0.4
    // of the way from mark 0 to mark 2.
    if (Span > 10) {
        const TGPPointF Between =
            PointFLerp(Far(A - 2).AsPointF(), Far(A).AsPointF(), F((FeedPos(A - 1) - FeedPos(A - 2)) / Span));
        Far(A - 1).SetPointF(Between);
        FNearRow[A - 1]->Position.SetPointF(PointFAdd(Between, K));
    }
    // Mark A keeps its measured place, and later far marks are extrapolated along D by their feed
    // gaps times FeedScale. Near marks that were not found are rebuilt from their far mark plus K;
    // found near marks are left alone.
    for (int I = A; I < static_cast<int>(FFarRow.size()); ++I) {
        if (I > A)
            Far(I).SetPointF(
                PointFAdd(Far(I - 1).AsPointF(), PointFScale(D, F((FeedPos(I) - FeedPos(I - 1)) * FeedScale))));
        if (I < static_cast<int>(FNearRow.size()) && !FNearRow[I]->Found)
            FNearRow[I]->Position.SetPointF(PointFAdd(Far(I).AsPointF(), K));
    }
}

// P.X is taken as a fraction U of the page width and P.Y as a feed position. Between two rows the
// result interpolates bilinearly, and outside the rows it extends along the nearest near-row
// segment. For example, with rows at 0 and 100, P=(PageWidth/2, 25) gives U=0.5 and T=0.25 between
// rows 0 and 1.
TGPPointF TMarqDetector::MapToMedia(const TGPPointF& P) const
{
    const int N = static_cast<int>(FNearRow.size());
    if (N < 2 || static_cast<int>(FFarRow.size()) < N)
        return P;
    auto Near = [this](int I) { return FNearRow[I]->Position.AsPointF(); };
    auto Far = [this](int I) { return FFarRow[I]->Position.AsPointF(); };
    const float U = SafeDivide(P.X, State.PageWidth);
    if (P.Y <= 0) {
        const TGPPointF Along = PointFScale(UnitDirection2D(Near(0), Near(1)), P.Y);
        // Before the first row, the offset across the page follows CrossVector, not the far row.
        return PointFAdd(PointFAdd(Near(0), Along), PointFScale(CrossVector, U));
    }
    // The rows are built at ascending feed positions: the first mark at or beyond the
    // point's, by bisection.
    const auto Beyond = std::lower_bound(FNearRow.begin() + 1, FNearRow.end(), P.Y,
        [](const std::unique_ptr<TMarkObj>& Mark, float Y) { return Mark->FeedPos < Y; });
    if (Beyond != FNearRow.end()) {
        const int I = static_cast<int>(Beyond - FNearRow.begin());
        const float FeedPos = FNearRow[I]->FeedPos;
        const float Previous = FNearRow[I - 1]->FeedPos;
        const float T = std::min(
            1.0f, SafeDivide(F(static_cast<double>(P.Y) - Previous), F(static_cast<double>(FeedPos) - Previous)));
        const TGPPointF A = PointFLerp(Near(I - 1), Far(I - 1), U);
        const TGPPointF B = PointFLerp(Near(I), Far(I), U);
        return PointFLerp(A, B, T);
    }
    const TGPPointF Last = PointFLerp(Near(N - 1), Far(N - 1), U);
    const TGPPointF Along =
        PointFScale(UnitDirection2D(Near(N - 2), Near(N - 1)), F(static_cast<double>(P.Y) - FNearRow[N - 1]->FeedPos));
    return PointFAdd(Last, Along);
}

// Cutting

TGPPointF TMarqDetector::MapCutPoint(const TGPPointF& P) const
{
    // The laser offset is added after mapping, so it applies in media coordinates.
    return PointFAdd(MapToMedia(P), { LaserOffsetX, LaserOffsetY });
}

// Only a LineTo to the mapped end is sent; the head is expected to be at the mapped start already.
// For example, a 60 mm piece (3600) tests its midpoint and both quarter points, while an 8 mm
// piece (64) goes out at once. Halving ends once pieces drop under 10 mm.
bool TMarqDetector::CutSegment(const TGPPointF& P0, const TGPPointF& P1)
{
    const TGPPointF A = MapCutPoint(P0);
    const TGPPointF B = MapCutPoint(P1);
    const float LengthSq = PointFDistanceSq(P0, P1);
    if (LengthSq >= SplitLengthSq) {
        // A long segment may be bent by the mapping: it is halved until each mapped
        // piece lies within 0.1 mm of its chord or is short.
        const TGPPointF M = Midpoint(P0, P1);
        auto OnChord = [&](const TGPPointF& Q) {
            return PointFLineDistanceSq(A, B, MapCutPoint(Q)) < StraightToleranceSq;
        };
        bool Straight = OnChord(M);
        if (Straight && LengthSq > QuarterTestLengthSq)
            Straight = OnChord(Midpoint(P0, M)) && OnChord(Midpoint(M, P1));
        if (!Straight)
            return CutSegment(P0, M) && CutSegment(M, P1);
    }
    return LineTo(B.X, B.Y);
}

// A null or empty contour, or an aborted job, returns false before anything is sent. A one-point
// contour is a move followed by the pen-up.
bool TMarqDetector::CutContour(const TSimpleContour* Contour)
{
    if (!Contour || Aborted || Contour->Count() == 0)
        return false;
    // Every draw cuts from where the head last went: after a move or a draw that did
    // not go out, the blade would come down somewhere else, so nothing more of the
    // contour is sent.
    const TGPPointF First = MapCutPoint(Contour->PointAt(0)->AsPointF());
    if (!MoveTo(First.X, First.Y))
        return false;
    for (int I = 1; I < Contour->Count(); ++I)
        if (!CutSegment(Contour->PointAt(I - 1)->AsPointF(), Contour->PointAt(I)->AsPointF())) {
            // The blade is lifted where the cut stopped.
            SendCommand("PU;");
            return false;
        }
    return SendCommand("PU;");
}

// Returns the contours not yet taken whose section is at or before Section, in job order, so
// earlier sections left uncut are included; a negative Section selects every contour not yet
// taken.
std::vector<TSimpleContour*> TMarqDetector::SectionContours(int Section) const
{
    std::vector<TSimpleContour*> Contours;
    for (int I = 0; I < FJob->Count(); ++I) {
        TSimpleContour* C = FJob->Items(I);
        if (!(C->Flags & TSimpleContour::FlagTaken) && (Section < 0 || C->Section <= Section))
            Contours.push_back(C);
    }
    return Contours;
}

// The overcut is applied first, and the blade offset is computed from the overcut copy when there
// is one. If the offset throws while BC is non-zero, the contour is cut as loaded without the
// overcut.
bool TMarqDetector::CutPrepared(TSimpleContour& Contour, float BC, float OC, const TGPPointF& ExitDirection)
{
    // A preparation that fails leaves the contour to be cut as loaded.
    std::unique_ptr<TSimpleContour> Overcut;
    std::unique_ptr<TSimpleContour> Compensated;
    try {
        if (!IsAlmostZero(OC))
            Overcut = Contour.OvercutCopy(OC);
        if (!IsAlmostZero(BC))
            Compensated = (Overcut ? *Overcut : Contour).BladeOffsetCopy(ExitDirection, BC, BladeStepAngle);
    } catch (const std::exception&) {
        Compensated.reset();
    }
    if (Compensated)
        return CutContour(Compensated.get());
    if (IsAlmostZero(BC) && Overcut)
        return CutContour(Overcut.get());
    return CutContour(&Contour);
}

// Missing or unparsable BC and OC count as 0. OC is clamped, but BC is not.
bool TMarqDetector::CutSection(int Section)
{
    if (FJob->Count() == 0)
        return false;
    float BC = 0;
    float OC = 0;
    if (!GetParamFloat("BC", BC))
        BC = 0;
    if (!GetParamFloat("OC", OC))
        OC = 0;
    OC = std::clamp(OC, 0.0f, MaxOvercut);

    const std::vector<TSimpleContour*> Contours = SectionContours(Section);
    if (Contours.empty())
        return true;
    // The section is still sent when BeginBatch fails, but the result is then false.
    const bool Opened = BeginBatch();
    // The knife leaves the last contour towards the first one of the next section.
    TGPPointF NextSectionDirection { 0, 0 };
    // The next section's start direction is looked up only when a blade offset is in use;
    // otherwise the last contour exits with a zero direction.
    if (!IsAlmostZero(BC) && Section >= 0)
        for (int I = 0; I < FJob->Count(); ++I) {
            const TSimpleContour* C = FJob->Items(I);
            if (!(C->Flags & TSimpleContour::FlagTaken) && C->Section == Section + 1) {
                NextSectionDirection = C->StartDirection();
                break;
            }
        }
    std::vector<TSimpleContour*> Cut;
    bool Lost = false;
    for (size_t I = 0; I < Contours.size() && !Lost; ++I) {
        TSimpleContour& C = *Contours[I];
        const TGPPointF Exit = I + 1 < Contours.size() ? Contours[I + 1]->StartDirection() : NextSectionDirection;
        if (CutPrepared(C, BC, OC, Exit))
            Cut.push_back(&C);
        else if (!Aborted) {
            // A contour that could not be sent ends the section: what follows it would
            // be cut after a failed write.
            Lost = true;
            break;
        }
        // A ContourCut callback that returns false ends the loop after that contour; with no
        // callback installed, nothing stops it here.
        Lost = Callbacks.ContourCut && !Callbacks.ContourCut(C);
    }
    // EndBatch is always called. Contours are flagged as taken only when the batch closes and
    // nothing was lost.
    const bool Sent = EndBatch() && !Lost;
    // Only contours whose commands went out count as cut.
    if (Sent)
        for (TSimpleContour* C : Cut)
            C->Flags |= TSimpleContour::FlagTaken;
    // True only if the batch opened and closed and every selected contour was cut.
    return Opened && Sent && Cut.size() == Contours.size();
}

bool TMarqDetector::FeedPastPage()
{
    // The target is the page's right edge, 12.2 mm past its height; beyond the last row,
    // MapToMedia extends it along the last near-row segment.
    const TGPPointF P = MapToMedia({ State.PageWidth, F(State.PageHeight + static_cast<double>(PastPageMargin)) });
    return NewOriginAt(P);
}

bool TMarqDetector::NewOriginAt(const TGPPointF& Point)
{
    // The page command is sent only after a successful move.
    return MoveTo(Point.X, Point.Y) && PageCommand();
}

bool TMarqDetector::PageCommand()
{
    // The pause follows even when the send fails; the result reports only the send.
    const bool Sent = SendCommand("!PG;");
    // The cutter takes its new origin while the release waits, if it waits at all.
    if (DravikRelease().PagePauseMs > 0)
        FClock->Sleep(DravikRelease().PagePauseMs);
    return Sent;
}
