/*
 * Builds the Marq job file of a packed slab: each placed copy whose job has a cut contour is
 * turned into quadratic curves, placed by its position (plus CutCheckShift for a cut check),
 * gathered as segment contours, ordered by a nearest-site search and written as plot lines.
 * MakeMarqFile is the shared core of MakeMarqData, MakeCutCheck and WriteMarqDataFile. It clears
 * and refills JobsWithoutCutGeo, which WriteMarqDataFile and MissingCutGeoMessage read afterwards.
 * CutJobs starts the controller program from the program folder through FStarter, passing the job
 * file's name.
 */
#include "MarqDataMaker.h"

#include "FileText.h"
#include "GeoCurveClass.h"
#include "Paths.h"
#include "kxCutfileMakerUtils.h"

#include <QProcess>

#include <stdexcept>

namespace {

constexpr float QuadraticTolerance = 0.5f;
constexpr float BorderlinePointTolerance = 0.0001f;
constexpr double OrderTimeLimitMs = 1000.0;
constexpr int OrderWindow = 100;
// Flattening of the cut paths: no blade offset or overcut here, the controller adds them.
constexpr float PathTolerance = 0.001f;
constexpr float PathCornerAngle = 30.0f;
constexpr float PathArcStep = 15.0f;
// AppendPlotLines measures in these units: 40 per mm, so its squared-distance limit of 1 is a gap
// of 0.025 mm.
constexpr float PlotUnitsPerMM = 40.0f;
constexpr const char* ControllerProgram = "dravik";

// Appends the segment contours of the curves placed by Placement, in Zone.
void AddSegContours(TCutSegContourList& All, const TCutFileMaker& Maker, std::span<TGeoCurve* const> Curves,
    const TAffine2D& Placement, int32_t Zone)
{
    // A null list adds nothing. Each contour takes Zone and is moved into All, so List ends
    // holding only moved-from pointers.
    std::unique_ptr<TCutSegContourList> List = Maker.MakeSegContours(Curves, Placement, 1);
    if (!List)
        return;
    for (std::unique_ptr<TCutSegContour>& Contour : *List) {
        Contour->Zone = Zone;
        All.push_back(std::move(Contour));
    }
}

// The copy's contours placed, then moved by Shift.
void AddPlacedCutGeo(TCutSegContourList& All, const TCutFileMaker& Maker, TCompoundGeo* Geometry,
    const TRipJobPackedPos& Pos, const TGPPointF& Shift)
{
    // A copy that cannot be turned into quadratics adds no contours.
    TRef<TCompoundGeo> Q = TCompoundGeo::CopyAsQuadratics(Geometry, true, QuadraticTolerance);
    if (!Q)
        return;
    std::vector<TGeoCurve*> Curves;
    for (int I = 0; I < Q->Count(); ++I)
        Curves.push_back(Q->GetCurve(I));
    // The shift is added to the placement's translation, so it moves the placed contours without
    // turning them.
    TAffine2D Placement = Pos.Placement;
    Placement.DX += Shift.X;
    Placement.DY += Shift.Y;
    AddSegContours(All, Maker, Curves, Placement, Pos.Zone);
}

// A rectangle on the copy's frame bounds, already in slab coordinates, hence the identity
// placement.
void AddBorderline(TCutSegContourList& All, const TCutFileMaker& Maker, const TRipJobPackedPos& Pos)
{
    TGeoCurve Curve;
    Curve.BeginPath(BorderlinePointTolerance);
    Curve.AddRectangle(Frame2DBounds(Pos.Frame));
    Curve.EndPath();
    TGeoCurve* const Curves[] = { &Curve };
    AddSegContours(All, Maker, Curves, IdentityAffine2D, Pos.Zone);
}

} // namespace

TMarqDataMaker::TMarqDataMaker(TMillisecondClock Clock, TProcessStarter Starter)
    : FClock(std::move(Clock))
    , FStarter(std::move(Starter))
{
    // The default starter runs the program detached: the call returns whether it started and never
    // waits for it to end.
    if (!FStarter)
        FStarter = [](const QString& Program, const QStringList& Arguments) {
            return QProcess::startDetached(Program, Arguments);
        };
}

std::optional<std::vector<std::string>> TMarqDataMaker::MakeMarqData(TRipPackedSlab* Slab)
{
    const std::optional<TMarqJobFile> File = MakeMarqFile(Slab);
    if (!File)
        return std::nullopt;
    try {
        return File->SaveToLines();
    } catch (const std::out_of_range&) {
        // MakeMarqFile has already turned the same exception into nullopt while building the file;
        // this one covers saving.
        return std::nullopt; // a page size beyond any plot number
    }
}

// The contours come back together with the lines, which are saved with the MarkBoxMinimum bounds
// lines.
std::optional<TMarqDataMaker::TCutCheck> TMarqDataMaker::MakeCutCheck(TRipPackedSlab* Slab)
{
    TCutCheck Check;
    const std::optional<TMarqJobFile> File = MakeMarqFile(Slab, TMarqText::CutCheck, &Check.Contours);
    if (!File)
        return std::nullopt;
    try {
        Check.Lines = File->SaveToLines(TMarqJobFile::TBoundsLines::MarkBoxMinimum);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
    return Check;
}

std::optional<TMarqJobFile> TMarqDataMaker::MakeMarqFile(
    TRipPackedSlab* Slab, TMarqText Kind, TRef<TCutfileData>* Contours)
{
    // Cleared first, even for a null slab, so the list names only this slab's jobs. A job whose
    // load fails for several copies is listed once.
    JobsWithoutCutGeo.clear();
    if (!Slab)
        return std::nullopt;
    const bool CutCheck = Kind == TMarqText::CutCheck;
    const TGPPointF Shift = CutCheck ? CutCheckShift : TGPPointF { 0, 0 };
    TRef<TCutFileMaker> Maker = MakeRef<TCutFileMaker>();
    auto All = std::make_unique<TCutSegContourList>();
    for (const TRipJobPackedPos& Pos : Slab->Positions) {
        TRipfileData* Job = Slab->GetJob(Pos.JobIndex);
        if (!Job || !Job->HasCutGeo())
            continue; // a copy without a contour file is printed, not cut
        if (!Job->LoadCutGeo()) {
            if (std::find(JobsWithoutCutGeo.begin(), JobsWithoutCutGeo.end(), Job->JobName) == JobsWithoutCutGeo.end())
                JobsWithoutCutGeo.push_back(Job->JobName);
            continue;
        }
        AddPlacedCutGeo(*All, *Maker, Job->CutGeometry.get(), Pos, Shift);
        // Test borderlines go only into the real file, never into a cut check.
        if (IncludeTestBorderlines && !CutCheck)
            AddBorderline(*All, *Maker, Pos);
    }
    // MakePlotText handles a null Data by returning no text.
    TRef<TCutfileData> Data = Maker->MakeCutfileData(All);
    try {
        // The cut check's page is the mark box with one mark column, grown by the shift.
        TMarqJobFile File = TMarqJobFile::FromSlab(Slab->JobID, Slab->MarkBoundsMM, Slab->FullBoundsMM,
            Slab->DoubleMarks && !CutCheck, Slab->MarkCmdStr, Slab->PrevFilename, Slab->PrnFilename,
            plat::SplitLines(MakePlotText(Data.get())));
        // Only the page height grows; the page width stays as FromSlab made it.
        if (CutCheck)
            File.PH += Shift.Y;
        if (Contours)
            *Contours = Data;
        return File;
    } catch (const std::out_of_range&) {
        return std::nullopt; // contour points beyond any plot number
    }
}

// Order matters: an existing file is never overwritten, and when any job's contour fails to load
// nothing is written, even if the file was built.
TMarqDataMaker::TWriteResult TMarqDataMaker::WriteMarqDataFile(TRipPackedSlab* Slab)
{
    if (!Slab || Slab->FileName.empty())
        return TWriteResult::NoSlab;
    const std::string Name = plat::ChangeFileExt(Slab->FileName, ".MarqData");
    if (plat::FileExists(Name))
        return TWriteResult::Exists;
    const std::optional<TMarqJobFile> File = MakeMarqFile(Slab);
    if (!JobsWithoutCutGeo.empty())
        return TWriteResult::JobsWithoutCutGeo;
    if (!File || !File->SaveToFile(Name))
        return TWriteResult::Failed;
    return TWriteResult::Written;
}

// Example: jobs "A" and "B" give "A, B" in the message.
std::string TMarqDataMaker::MissingCutGeoMessage() const
{
    std::string Names;
    for (const std::string& Name : JobsWithoutCutGeo)
        Names += (Names.empty() ? "" : ", ") + Name;
    return "The cut contours of these jobs cannot be loaded: " + Names
        + ". No Marq job file was written; mend the jobs and print the slab again.";
}

std::string TMarqDataMaker::MakePlotText(TCutfileData* Data) const
{
    if (!Data)
        return {};
    // When OrderCutJob returns null (no contours), the job keeps its unordered contours.
    std::unique_ptr<TCutJob> Job = MakeCutJob(Data);
    if (std::unique_ptr<TCutJob> Ordered = OrderCutJob(Job.get()))
        Job = std::move(Ordered);
    // The plot lines put the feed coordinate (the slab's y) first.
    std::string Text;
    // Last carries over from one path to the next, but a path compares against it only from its
    // third point, after its own first two points have set it.
    TGPPointF Last { -1, -1 };
    for (int I = 0; I < Job->Count(); ++I) {
        const TCutPath Points =
            Job->GetContour(I)->MakeCutPath({ 0, 0 }, PathTolerance, 0, 0, PathCornerAngle, PathArcStep);
        AppendPlotLines(Points, Text, Last);
    }
    return Text;
}

// The contours keep Data's order; BeginUpdate and EndUpdate bracket the adds.
std::unique_ptr<TCutJob> TMarqDataMaker::MakeCutJob(TCutfileData* Data) const
{
    auto Job = std::make_unique<TCutJob>();
    Job->BeginUpdate();
    for (int I = 0; I < Data->Count(); ++I)
        Job->Add(Data->GetContour(I)->MakeCutContour(nullptr));
    Job->EndUpdate();
    return Job;
}

std::unique_ptr<TSiteList> TMarqDataMaker::MakeCutSiteList(const TCutJob* Job) const
{
    if (!Job || Job->Count() == 0)
        return nullptr;
    // The first site, at the origin with Id -1, is where the order starts. Contours without points
    // get no site, so a site's Id is always its contour's index in Job.
    auto Sites = std::make_unique<TSiteList>(FClock);
    Sites->AddSite({ 0, 0 }, { 0, 0 }, -1);
    for (int I = 0; I < Job->Count(); ++I) {
        const TCutContour& Contour = *Job->GetContour(I);
        if (Contour.Count() == 0)
            continue;
        const TCutPt& First = Contour.GetPoint(0);
        const TCutPt& Last = Contour.GetPoint(Contour.Count() - 1);
        Sites->AddSite({ First.X, First.Y }, { Last.X, Last.Y }, I);
    }
    Sites->OrderNearest();
    // The improvement runs on FClock for at most OrderTimeLimitMs over a window of OrderWindow
    // sites.
    Sites->Optimize(OrderTimeLimitMs, OrderWindow);
    return Sites;
}

std::unique_ptr<TCutJob> TMarqDataMaker::OrderCutJob(const TCutJob* Job) const
{
    const std::unique_ptr<TSiteList> Sites = MakeCutSiteList(Job);
    if (!Sites)
        return nullptr;
    auto Ordered = std::make_unique<TCutJob>();
    // Every ordered job begins with this two-point contour from (0, 0) to (0, 1), before any cut
    // contour.
    auto Start = std::make_unique<TCutContour>();
    Start->AddPoint({ 0, 0 }, 0);
    Start->AddPoint({ 0, 1 }, 0);
    Ordered->Add(std::move(Start));
    for (int I = 0; I < Sites->Count(); ++I) {
        const TSiteNode& Site = *Sites->GetSite(I);
        if (Site.Id < 0)
            continue;
        const TCutContour& Source = *Job->GetContour(Site.Id);
        // Contours of a single point are dropped. The copy check below keeps a contour only if it
        // still has two or more points.
        if (Source.Count() <= 1)
            continue;
        auto Contour = std::make_unique<TCutContour>();
        Contour->Attribute1 = Source.Attribute1;
        Contour->Attribute2 = Source.Attribute2;
        // A closed contour is cut the way it was drawn.
        const bool Backwards = Source.IsOpen() && Site.Reversed;
        for (int K = 0; K < Source.Count(); ++K) {
            const TCutPt& P = Source.GetPoint(Backwards ? Source.Count() - 1 - K : K);
            Contour->AddPoint({ P.X, P.Y }, P.Flags);
        }
        if (Contour->Count() > 1)
            Ordered->Add(std::move(Contour));
    }
    return Ordered;
}

void AppendPlotLines(const TCutPath& Points, std::string& Text, TGPPointF& Last)
{
    for (size_t I = 0; I < Points.size(); ++I) {
        const TGPPointF P = Points[I];
        const TGPPointF Units = PointFScale(P, PlotUnitsPerMM);
        // The first two points of a path are always written. A later point is skipped unless it
        // lies more than one plot unit from the last written point. Example: a point 0.02 mm away
        // is 0.8 units, squared 0.64, not above 1, so it is skipped.
        if (I >= 2 && !(PointFDistanceSq(Last, Units) > 1.0f))
            continue;
        // Each path starts with a pen-up move to its first point; the lines are built from the
        // point in millimetres, not in plot units.
        Text += (I == 0 ? MarqPenUpLine(P) : MarqPenDownLine(P)) + "\r";
        Last = Units;
    }
}

std::string TMarqDataMaker::GetControllerPath() const
{
    const std::string Path = plat::IncludeTrailingPathDelimiter(plat::ProgramFolder()) + ControllerProgram;
    // An empty path tells CutJobs that the controller program is missing.
    return plat::FileExists(Path) ? Path : std::string();
}

TMarqDataMaker::TCutResult TMarqDataMaker::CutJobs(const TRipPackedSlab* Slab) const
{
    const std::string Program = GetControllerPath();
    if (Program.empty())
        return TCutResult::NoController;
    // With no slab or no file name the name is empty, and the argument below becomes "x".
    const std::string Name = Slab && !Slab->FileName.empty() ? plat::ChangeFileExt(Slab->FileName, ".MarqData") : "";
    // One argument, whatever the name holds: never a command line to be split.
    const std::string Argument = !Name.empty() && plat::FileExists(Name) ? Name : "x";
    // When there is no job file the controller is still started, with "x" as its argument. A false
    // result from the starter is the only way to get StartFailed.
    if (!FStarter(QString::fromStdString(Program), { QString::fromStdString(Argument) }))
        return TCutResult::StartFailed;
    return TCutResult::Started;
}
