#pragma once

#include "DravikClock.h"
#include "MarkObjClass.h"
#include "RawCutGeo.h"
#include "Vector2D_Utils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The cutter controller's mark detector: it owns the job being cut, the job's
// parameter lines, the section positions and the two rows of registration marks;
// it finds and measures marks by fixed sequences of short sensor line scans, corrects
// the rows for slip, stretch and skew, maps the design onto the media and cuts the
// job section by section. It knows nothing of the device: every scan, move, cut and
// command goes out through the callbacks below.
//
// Design millimetres (singles): X across the media (0 = the near mark row, the page
// width = the far row), Y along the feed, growing downward. Media space is the frame
// in which scans report positions and moves and cuts are given.

// The page size of the current job.
struct TMarqState {
    float PageWidth = 0;
    float PageHeight = 0;

    void Reset() { *this = TMarqState(); }
};

// The detector's way out to the device. Every slot returns whether it succeeded; an
// unassigned slot counts as a failure.
struct TMarqCallbacks {
    // Runs the sensor along Y = const from XFrom to XTo; X = the edge crossing found.
    std::function<bool(float& X, float XFrom, float XTo, float Y)> ScanLineX;
    // Runs the sensor along X = const from YFrom to YTo; Y = the edge crossing found.
    std::function<bool(float& Y, float YFrom, float YTo, float X)> ScanLineY;
    // A window scan; installed by the detection window, not called by the detector.
    std::function<bool(float& X, float& Y, float X1, float Y1, float X2, float Y2)> ScanMark;
    // One cut line; installed by the detection window, not called by the detector.
    std::function<bool(float X1, float Y1, float X2, float Y2)> CutLine;
    // Moves the pen-up head to a point.
    std::function<bool(float X, float Y)> MoveTo;
    // Passes a raw command text ("PU;", "!PG;").
    std::function<bool(const std::string& Text)> SendCommand;
    // Bracket the commands of one section cut, which leave as one batch.
    std::function<bool()> BeginBatch;
    std::function<bool()> EndBatch;
    // Cuts from the current point to a point.
    std::function<bool(float X, float Y)> LineTo;
    // One log line per line scan; Kind is always 0 here.
    std::function<bool(
        int Kind, bool Found, float StartX, float StartY, float EndX, float EndY, float HitX, float HitY)>
        LogScanResult;
    // Scan points for the log; installed by the detection window, not called by the detector.
    std::function<bool(int Id, const std::string& Text)> LogScanPoints;
    // After each contour of a section cut, with the contour as loaded; the job window
    // installs it for the duration of a cut. It may send what the section has gathered
    // so far and open the batch again for the rest; false when that could not be sent,
    // and the section stops there.
    std::function<bool(TSimpleContour& Contour)> ContourCut;
};

using TMarkRow = std::vector<std::unique_ptr<TMarkObj>>;

class TMarqDetector {
public:
    // Largest section position accepted from a mark command text (mm).
    static constexpr float MaxSectionPosition = 100000.0f;
    // Most section positions a mark command may list, far above real jobs (a few
    // dozen); a longer list counts as malformed.
    static constexpr size_t MaxSectionCount = 1000;

    explicit TMarqDetector(IDravikClock& Clock = SystemDravikClock());
    TMarqDetector(const TMarqDetector&) = delete;
    TMarqDetector& operator=(const TMarqDetector&) = delete;

    // When set, every line scan and every contour cut returns false at once without
    // device traffic. StartJob clears it.
    bool Aborted = false;
    TMarqState State;
    // From a near-row mark to its far-row partner, in media space (set by the job run).
    TGPPointF CrossVector { 0, 0 };
    // Measured over nominal feed distance.
    float FeedScale = 1;
    // Sensor sensitivity sent with every mark read and recorded with each edge point.
    int32_t SV = 15;
    // Sensor-to-blade offset, added to every mapped cut point.
    float LaserOffsetX = 0;
    float LaserOffsetY = 0;
    // Shortens ReadMark and RescanMark.
    bool FastScan = false;
    // Commands that could not be sent to the cutter, counted by whoever sends them: a
    // tool that looks before and after tells whether all of its commands went out.
    uint64_t UnsentCommands = 0;
    // Writes that stopped partway through a command, counted the same way: the cutter
    // may hold part of a command, with the blade down, until it is switched off and on.
    uint64_t BrokenWrites = 0;
    // Sends the user stopped after which the blade could not be lifted, the cutter
    // taking nothing: the blade may still be down.
    uint64_t UnliftedStops = 0;
    // Kept for the job window, which stores them into the parameters as "BC" and "OC".
    float BladeComp = 0;
    float Overcut = 0;
    // Settings the detection window keeps here and shows; no detector operation reads them.
    float SensorError = 0;
    float EntryPad = 0;
    float ExitPad = 0;
    float MinLineDistance = 0;
    float MaxLineDistance = 0;
    float ExtraMarkSpacing = 0;
    float ExtenderHeight = 0;
    int32_t YMarkCount = 0;
    int32_t XMarkCount = 0;
    std::string JobFileName;

    TMarqCallbacks Callbacks;

    void SetDefaults();
    void SetClock(IDravikClock& Clock) { FClock = &Clock; }
    // The time the detector and the dialogs that drive it wait on.
    IDravikClock& Clock() const { return *FClock; }

    // The job and its parameter lines (name=value, '.' decimals).
    TSimpleContourList& Job() { return *FJob; }
    void SetJob(std::unique_ptr<TSimpleContourList> NewJob);
    void ClearJob();
    // Counts the replacements of the job: a new or emptied contour list, a new page.
    // The detector is shared, so whoever loaded a job tells by it whether the detector
    // still holds that job.
    uint64_t JobSerial() const { return FJobSerial; }
    std::vector<std::string>& Params() { return FParams; }
    const std::vector<float>& SectionPositions() const { return FSectionPositions; }
    TMarkRow& NearRow() { return FNearRow; }
    TMarkRow& FarRow() { return FFarRow; }

    // Clears Aborted, stores the page size, zeroes the extra-mark spacing and the
    // extender height and reads the section positions from the mark command.
    void StartJob(float PageWidth, float PageHeight);
    float PageWidth() const { return State.PageWidth; }
    float PageHeight() const { return State.PageHeight; }
    // The section positions from the "QVM_MARKVALUES" list inside the square brackets
    // of the "MARKCMD" parameter: finite numbers in (0, MaxSectionPosition], ascending
    // and without repeats. Anything malformed, or more than MaxSectionCount entries,
    // leaves no positions.
    void ParseMarkCommand();
    // False when the name is missing, its value empty or not a number.
    bool GetParamFloat(std::string_view Name, float& Value) const;
    void SetParamFloat(std::string_view Name, float Value);

    // The callbacks as the detector calls them: scans fail at once when Aborted.
    bool ScanLineX(float& X, float XFrom, float XTo, float Y);
    bool ScanLineY(float& Y, float YFrom, float YTo, float X);
    bool MoveTo(float X, float Y);
    bool LineTo(float X, float Y);
    bool SendCommand(const std::string& Text);
    bool BeginBatch();
    bool EndBatch();

    // One edge probe from (X, Y): the line starts Back behind the point and ends Reach
    // beyond it, Dir +1 down (right for X probes) or -1 up (left). A hit goes into the
    // mark's running mean and, for a Side other than 0, becomes an edge point.
    bool ProbeEdgeY(TMarkObj& Mark, uint8_t Side, float X, float Y, float Back, float Reach, int Dir);
    bool ProbeEdgeX(TMarkObj& Mark, uint8_t Side, float X, float Y, float Back, float Reach, int Dir);

    // The mark reads. Each sets Attempted, and Found when it succeeds; a failed read
    // leaves the samples and edge points of its successful probes in the mark. A Width
    // or Height of 0 means the standard mark.
    bool FindMark(TMarkObj& Mark);
    bool ReadMark(TMarkObj& Mark, float Width = 0, float Height = 0);
    bool RescanMark(TMarkObj& Mark, float Width = 0, float Height = 0);
    bool FindNextJobMark(TMarkObj& Mark, float Gap);
    bool ReadShortPrimaryMark(TMarkObj& Mark);
    bool ReadRightPrimaryMark(TMarkObj& Mark);
    bool MarkEdgeScan(TMarkObj& Mark, int NY, int NX);
    // Four scans around Point, no mark involved; Point becomes the centre found.
    bool ProbeMarkCenter(TGPPointF& Point, float Width = 0, float Height = 0);

    // Gives every contour its section; returns the highest section given.
    int AssignSections();
    // Rebuilds both rows: a mark pair at feed position 0 and at every section position.
    void BuildMarkRows(const TGPPointF& FeedDirection, float Scale);
    // After a far-row mark was measured: re-anchors the marks ahead of it to the
    // measured slip, stretch and skew.
    void ApplyMarkCorrection(TMarkObj& Mark);
    TGPPointF MapToMedia(const TGPPointF& P) const;
    // Sends one contour mapped onto the media; false when aborted or a command failed.
    // A move or draw that could not be sent ends the contour there: nothing more of it
    // goes out but the lift of the blade.
    bool CutContour(const TSimpleContour* Contour);
    // Cuts the contours of section Section (all for a negative one) as one batch;
    // false when the batch could not be sent or a contour was not cut. A contour that
    // could not be sent ends the section. Contours count as taken only once their
    // batch went out: none of them when the per-contour callback reports a lost batch.
    bool CutSection(int Section);
    // Moves past the page, sends the page command there and pauses; false when the
    // move or the page command could not be sent.
    bool FeedPastPage();
    // Moves to a point and sends the page command there, so that the cutter takes the
    // point as its origin; false when the move or the page command could not be sent.
    // Without the move the page command is not sent: the cutter would take its origin
    // wherever the head stands.
    bool NewOriginAt(const TGPPointF& Point);
    // "!PG;": the cutter takes the pen's place as its origin; the release's pause
    // follows. False when the command could not be sent.
    bool PageCommand();

private:
    // A scan with its log line; false at once when Aborted.
    bool ScanYLogged(float& Hit, float X, float YFrom, float YTo);
    bool ScanXLogged(float& Hit, float Y, float XFrom, float XTo);
    bool BeginRead(TMarkObj& Mark);
    bool EndRead(TMarkObj& Mark, bool Success);
    bool ReadMarkSteps(TMarkObj& Mark, float W, float H);
    bool RescanMarkSteps(TMarkObj& Mark, float W, float H);
    bool FindMarkSteps(TMarkObj& Mark);
    bool ReadPrimarySteps(
        TMarkObj& Mark, float HalfHeight, float StartDY, float UpReach, float DownReach, float CrossDY);
    void AdoptFittedCentre(TMarkObj& Mark);
    int FarRowIndex(const TMarkObj& Mark) const;
    TGPPointF MapCutPoint(const TGPPointF& P) const;
    bool CutSegment(const TGPPointF& P0, const TGPPointF& P1);
    bool CutPrepared(TSimpleContour& Contour, float BC, float OC, const TGPPointF& ExitDirection);
    std::vector<TSimpleContour*> SectionContours(int Section) const;

    IDravikClock* FClock;
    std::unique_ptr<TSimpleContourList> FJob;
    uint64_t FJobSerial = 0;
    std::vector<std::string> FParams;
    std::vector<float> FSectionPositions;
    TMarkRow FNearRow;
    TMarkRow FFarRow;
};
