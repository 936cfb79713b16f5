#pragma once

#include "CutJobClass.h"
#include "CutfileDataClass.h"
#include "LabelSlabClass.h"
#include "MarqJobFile.h"
#include "TSPSolverClass.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The message key of "Cut Jobs" when the controller program is missing.
inline constexpr const char* NoControllerMessage = "(__Unable to locate Marq Controller__)";

// Builds a slab's Marq job file from the placed cut contours of its copies, ordered
// for short knife travel, and starts the cutter controller on it. The main window
// only calls it; everything here works without a window.
class TMarqDataMaker {
public:
    // Starts a program with its arguments and waits for nothing; false when it could
    // not be started.
    using TProcessStarter = std::function<bool(const QString& Program, const QStringList& Arguments)>;

    // The clock times the cut ordering; the starter defaults to a detached process.
    explicit TMarqDataMaker(TMillisecondClock Clock = {}, TProcessStarter Starter = {});

    // A rectangle around every placed copy is cut as well ("Include Test Borderlines").
    bool IncludeTestBorderlines = false;

    // The file's lines; none without a slab, or when the slab's sizes or contours
    // give no plot numbers. JobsWithoutCutGeo then names the jobs whose contour file
    // did not load (their copies have no contours in the lines).
    std::optional<std::vector<std::string>> MakeMarqData(TRipPackedSlab* Slab);
    std::vector<std::string> JobsWithoutCutGeo;

    // The cut check of the debug page: the file's text with every contour shifted by
    // CutCheckShift before cutting, a page CutCheckShift larger than the mark box
    // (whatever the marks), only the mark box minimum ("MARKB_MINX", "MARKB_MINY")
    // between the file names and "[PLTDATA]", and no test borderlines; with the
    // segment contours it was cut from, for drawing over the slab. None as for
    // MakeMarqData.
    struct TCutCheck {
        std::vector<std::string> Lines;
        TRef<TCutfileData> Contours;
    };
    static constexpr TGPPointF CutCheckShift { 3.75f, 3.6f };
    std::optional<TCutCheck> MakeCutCheck(TRipPackedSlab* Slab);

    enum class TWriteResult { Written, Exists, NoSlab, JobsWithoutCutGeo, Failed };
    // Writes the slab's file beside its slab file unless it exists already; a slab
    // with a job whose contours cannot be loaded gets no file, so that a later try
    // once the job is mended writes a whole one.
    TWriteResult WriteMarqDataFile(TRipPackedSlab* Slab);
    // The warning for JobsWithoutCutGeo.
    std::string MissingCutGeoMessage() const;

    // The plot lines of the contours, each ended by a CR; empty for no data.
    std::string MakePlotText(TCutfileData* Data) const;
    std::unique_ptr<TCutJob> MakeCutJob(TCutfileData* Data) const;
    // Sites of the contours after a start site at the origin, in travel order; null
    // for a job without contours.
    std::unique_ptr<TSiteList> MakeCutSiteList(const TCutJob* Job) const;
    // The contours in travel order after a 1 mm start stroke; null when there is
    // nothing to order.
    std::unique_ptr<TCutJob> OrderCutJob(const TCutJob* Job) const;

    // The controller program beside this one, or empty when it is not there.
    std::string GetControllerPath() const;
    enum class TCutResult { Started, NoController, StartFailed };
    // Starts the controller on the slab's Marq job file, or on "x" when the slab has
    // none (never printed) or there is no slab.
    TCutResult CutJobs(const TRipPackedSlab* Slab) const;

private:
    enum class TMarqText { JobFile, CutCheck };
    // The file of the slab; Contours, when given, receives the segment contours.
    std::optional<TMarqJobFile> MakeMarqFile(
        TRipPackedSlab* Slab, TMarqText Kind = TMarqText::JobFile, TRef<TCutfileData>* Contours = nullptr);

    TMillisecondClock FClock;
    TProcessStarter FStarter;
};

// Appends the plot lines of one polyline (mm) to Text: a pen-up move to its first
// point, then pen-down cuts, each point after the second only when it lies more than
// 1/40 mm from the last one written. Last follows the last point written (1/40 mm).
void AppendPlotLines(const TCutPath& Points, std::string& Text, TGPPointF& Last);
