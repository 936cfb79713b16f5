#pragma once

#include "DravikClock.h"
#include "FileStamp.h"
#include "ScanMarkUtilsV2.h"
#include "TransDialogs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {
class TNamedMutex;
}

// The job run of the job window, apart from the window: for each slab on the cutter it
// reads the first mark, identifies the slab by its barcode (or takes the selected job),
// loads the slab's Marq job file, measures the primary marks, walks the marks section by
// section, correcting for slip and cutting each closed section, and moves past the page;
// in batch mode it then looks for the next slab. It reaches the cutter only through the
// shared mark detector, the window only through IJobRunUI, and time only through the
// injectable clock.

// Colours of the status dots on the preview.
constexpr uint32_t DotReading = 0xff0080ff;
constexpr uint32_t DotFound = 0xff00c000;
constexpr uint32_t DotFailed = 0xffc00000;

// What the job run asks of its window.
class IJobRunUI {
public:
    virtual ~IJobRunUI() = default;
    // The status line; the text is translated already.
    virtual void SetStatus(const std::string& Text) = 0;
    virtual void SetProgress(int Position, int Max) = 0;
    // A message box with a translated text; the code of the button that closed it.
    virtual int MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) = 0;
    // An information box with a translated text that does not wait for the user, so
    // that the run (or the tool) it is shown during goes on as if it were not there.
    virtual void ShowNotice(const std::string& Text) = 0;
    // True, with the edited value, when the user accepts.
    virtual bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) = 0;
    // Start hidden and Abort shown while processing, the other way round after.
    virtual void ProcessingChanged(bool Processing) = 0;
    // Another job was loaded (or none): the preview is laid out again.
    virtual void JobChanged() = 0;
    virtual void Redraw() = 0;
    // A filled dot at a design point, drawn at once.
    virtual void DrawMarkDot(uint32_t Colour, float X, float Y) = 0;
    // The residual chart: one value per mark of the page-width row in each series.
    virtual void ShowChart(const std::vector<float>& Series1, const std::vector<float>& Series2) = 0;
    // Handles pending events, so that Abort can be pressed between marks.
    virtual void ProcessMessages() = 0;
    // A contour was just cut: drawn on the preview at once.
    virtual void DrawCutContour(const TSimpleContour& Contour) = 0;
    // The manual alignment dialog after a cut contour: 0 cut next, 1 cut all, 2 abort.
    virtual int AdjustOffset(TMarqDetector& Detector) = 0;
};

// The job log: lines of text, cleared when they grow beyond 10 MB.
class TJobLog {
public:
    static constexpr size_t MaxChars = 10485760;

    void Add(const std::string& Line);
    void Clear();
    const std::vector<std::string>& Lines() const { return FLines; }
    // One line per log line; false when the file cannot be written.
    bool SaveToFile(const std::string& FileName) const;

private:
    std::vector<std::string> FLines;
    size_t FChars = 0;
};

// The step of a run whose commands could not be sent to the cutter; the run stopped
// there. An origin step is the move to the point that becomes the origin with its page
// command: when the move cannot be sent, no page command follows it. A mark read is a
// read of the first mark, the barcode, the job's marks or the next job's first mark
// that failed with commands that never reached the cutter: nothing was scanned.
enum class TUnsentStep { None, FirstMarkOrigin, JobOrigin, Section, PageFeed, NextJobOrigin, MarkRead };

struct TSendFailure {
    TUnsentStep Step = TUnsentStep::None;
    // The section, counted from 0, when the step is a section's cut.
    int Section = -1;
};

// The window's settings and switches that a run reads.
struct TJobRunOptions {
    bool UseBarcodes = true;
    bool BatchMode = true;
    bool ManualAlignCheck = false;
    int SV = 9;
    double XOffset = 20;
    double YOffset = 0;
    bool DoBC = true;
    double BC = 0.31;
    bool DoOC = true;
    double OC = 2;
    double JobGap = 60;
    // Message boxes after each mark and cut.
    bool Debug = false;
};

class TMarqJobRunner {
public:
    TMarqJobRunner(IJobRunUI& UI, IDravikClock& Clock = SystemDravikClock());
    ~TMarqJobRunner();
    TMarqJobRunner(const TMarqJobRunner&) = delete;
    TMarqJobRunner& operator=(const TMarqJobRunner&) = delete;

    TJobRunOptions Options;

    // The shared detector, handed over by the detection window; not owned.
    void SetDetector(TMarqDetector* Detector);
    TMarqDetector* Detector() const { return FDetector; }
    // The detection window writes into the same detector (a file handed over or loaded
    // there, "Detect Now"): when the detector no longer holds the job loaded here, that
    // job is given up, so that the next barcode or "Select Job" reads the slab's file.
    void ForgetReplacedJob();

    // "Start": runs jobs until one fails, the run is aborted, a single job is done or
    // batch mode finds no next slab.
    void Start();
    // "Abort": asks, and on Yes stops the run between marks.
    void Stop();
    // "Abort Cutting" ticked or cleared by the user; ticked during a run, it stops the
    // run as a confirmed "Abort" does.
    void SetAbortCutting(bool On);
    // What the box "Abort Cutting" shows: ticked by the user, or by a stop the user
    // confirmed; cleared where a run begins and after it ends, never between its steps.
    bool AbortCutting() const { return FAbortCutting; }
    // "Select Job": asks for a job number and loads its file. ByUser refuses while the
    // cutter is busy; the run's own call is not refused.
    void SelectJob(bool ByUser = true);
    // A calibration dialog, the blade test or a service test has the cutter (outside a
    // run); what its writes leave on the cutter is said at its end.
    void SetToolHasCutter(bool Has);
    bool ToolHasCutter() const { return FToolHasCutter; }
    // One command drives the cutter at a time: a run, from "Start" to its end, or a tool.
    bool CutterBusy() const { return FProcessing || FToolHasCutter; }
    // Every user's command that would use the cutter or the job in the detector calls
    // this first: while the cutter is busy it refuses the command, telling the user why
    // in a notice that leaves the run or the tool going on untouched, and answers true.
    bool RefuseWithNoticeWhenCutterBusy();
    // "Start" can run: barcodes are on or a job is loaded.
    bool CanStart() const { return Options.UseBarcodes || JobLoaded(); }
    // A job was loaded by its number and the detector still holds it.
    bool JobLoaded() const;
    bool Processing() const { return FProcessing; }

    // The steps of a run.
    void ApplyCutSettings();
    bool ReadFirstMark();
    // The slab number; 0 when the barcode column was not found, -1 when the digits
    // read do not form a valid code.
    int32_t ReadJobBarcode();
    // Reads the slab's file unless the job loaded is that file's, as it is now; a job
    // that cannot be found or read leaves no job loaded.
    bool LoadJobById(int32_t JobId);
    // The Marq job file of a slab in the jobs folder; empty when it does not exist.
    std::string JobFileName(int32_t JobId) const;
    // A file that cannot be used leaves no job: neither here nor in the detector.
    bool LoadMarqJob(const std::string& Path);
    bool PrepareJob();
    bool ScanMeasureJob();
    bool ProcessJob();
    // The detector's per-contour callback during section cuts; false when the cuts
    // sent before the alignment check could not go out.
    bool ContourCut(TSimpleContour& Contour);
    bool FeedToNextJob();
    bool LockUsb();
    void UnlockUsb();

    void AddLog(const std::string& Text);
    void LogMarkReport(const std::string& Title, TMarkObj* Mark, bool WithHeader, bool WithEdges, int Index);
    // Milliseconds since the previous call.
    std::string LapTime();

    // The inverse of the number part of the slab barcode: base-4 digits up to the first
    // character that is not a decimal digit.
    static int32_t DecodeBarcodeDigits(const std::string& Digits);
    // The folder "LabelJobs" beside the program, with a trailing delimiter; empty when
    // it cannot be made.
    static std::string GetJobsFolder();

    // The loaded job.
    int32_t CurrentJobId() const { return FCurrentJobId; }
    const std::string& JobName() const { return FJobName; }
    const TBounds2D& MarkBounds() const { return FMarkBounds; }
    const TBounds2D& FullBounds() const { return FFullBounds; }
    bool DoubleMarks() const { return FDoubleMarks; }
    // The preview picture named by the file, resolved beside it; empty when none.
    const std::string& PreviewFileName() const { return FPreviewFileName; }

    // Measured over nominal distances across and along the feed.
    float ScaleX() const { return FScaleX; }
    float ScaleY() const { return FScaleY; }
    // Copies of the contours cut in this job, for the preview.
    const std::vector<std::unique_ptr<TSimpleContour>>& KeptCutContours() const { return FKeptCuts; }
    // The section that could not be sent in the last run; -1 when none.
    int FailedSection() const { return FSendFailure.Step == TUnsentStep::Section ? FSendFailure.Section : -1; }

    TJobLog& JobLog() { return FLog; }
    // What the writes of the run or the tool that has the cutter left on it, not said
    // yet: a write that stopped partway through a command (the cutter must be switched
    // off and on), a stop after which the blade could not be lifted. The warning is
    // written to the job log and answered, and counts as said; empty when there is
    // nothing to say.
    std::string WarnOfBladeLeftDown();
    // A message's text, followed by that warning when there is one.
    std::string WithBladeWarning(const std::string& Text);
    // Where the log is written at the end of a run.
    std::string LogFileName() const;

private:
    // One job of the loop; false ends the loop.
    bool RunOnePass();
    // After each step of a run: a step whose commands could not be sent, or a stop the
    // user confirmed, ends the run here, the status and a message saying which; false
    // when the run goes on.
    bool RunStopped();
    // The run stopped at a step it could not send: the status and a message say which;
    // false when every command went out.
    bool ReportSendFailure();
    // The run was aborted: "Job Aborted/Failed" and its message; false when it was not.
    bool ReportAbort();
    void SayJobAborted();
    // A message that ends the run, with what its writes left on the cutter.
    void EndingMessage(const std::string& Key, TMsgDlgType Type);
    // A run or a tool takes the cutter: from here on, what its writes leave on the
    // cutter is its own to say.
    void WatchBladeFromHere();
    // A mark read; when it fails while commands did not reach the cutter, the run notes
    // that the cutter could not be reached rather than that no mark was there.
    bool WatchedRead(const std::function<bool()>& Read);
    // The head moves to a point and the cutter takes it as its origin; when either
    // cannot be sent, the run notes the step and stops.
    bool SetOriginAt(const TGPPointF& Point, TUnsentStep Step);
    // The contours gathered since the last keep that went out are kept and drawn as
    // cut: all of them when their batch was just sent, else those the detector took
    // as cut at the end of the section.
    void KeepSentCuts(bool BatchSent);
    // After the loop: the switches cleared, processing over, the log written (a log that
    // cannot be written is said).
    void EndRun();
    bool IdentifyJob();
    void SetProcessing(bool Processing);
    void SetStatus(const std::string& Key);
    int Message(
        const std::string& Key, TMsgDlgType Type, TMsgDlgButtons Buttons, const std::vector<std::string>& Args = {});
    void DebugMessage(const std::string& Text);
    void Dot(uint32_t Colour, float X, float Y) { FUI.DrawMarkDot(Colour, X, Y); }
    // Up to four tries, the user's sensitivity first, then 7, 6 and 5, each from the
    // mark's start point; the user's sensitivity is put back afterwards.
    bool ReadWithRetries(TMarkObj& Mark, const TGPPointF& Start, const std::function<bool(TMarkObj&)>& Read,
        const std::function<void()>& OnFailedTry = {});
    bool MeasureBoxMark(TMarkObj& Box, float Y1);
    std::unique_ptr<TMarkObj> MeasureSecondPrimary(const TGPPointF& U, const TGPPointF& V);
    void SetJobOrigin(TMarkObj& Second, const TGPPointF& U, const TGPPointF& V);
    void PlaceBoxMark(std::unique_ptr<TMarkObj> Box, bool Found, const TGPPointF& Feed, float Y1);
    // The mark loop.
    void ReadNearMark(int Index);
    bool ReadFarMark(int Index);
    void CheckMarkQuality(TMarkObj& Mark, int Index);
    void FollowSlip(int Index, bool NearRowOnly);
    void AskAfterFailures(int& Failures);
    void ShowResidualChart();
    bool CutWithCallback(int Section);
    void WriteSummary();
    // The one place that sets what a stop the user confirmed sets ("Abort" answered Yes,
    // "Abort Cutting" ticked, "Abort" after failed marks, the alignment dialog's "Abort
    // Job", a long send stopped): the box ticked, the run aborted until it has ended,
    // and the detector's scans and moves stopped.
    void RaiseAbort();
    // Whether the run is aborted: a stop raised here holds until the run has ended.
    bool RunAborted() const { return FRunAborted; }
    // Where a run begins and after it ends: no abort.
    void ClearAbort();
    void ClearLoadedJob();
    // The loaded job's file holds what was read from it: its stamp is the same, or its
    // bytes are.
    bool LoadedFileUnchanged();
    // A job that could not be located or loaded, in the status line and a message.
    void SayLoadFailure(const std::string& Key, int32_t JobId);
    // No job loaded, here or in the detector.
    void UnloadJob();
    bool HoldsLoadedJob() const;
    // The head moves clear of the contour and the cuts gathered so far go out.
    bool SendBeforeAlignmentCheck(const TSimpleContour& Contour);
    void AskAlignment();

    IJobRunUI& FUI;
    IDravikClock& FClock;
    TMarqDetector* FDetector = nullptr;

    int32_t FCurrentJobId = 0;
    // Where the loaded job came from: the file as it was read (its stamp and its bytes),
    // and the detector's job serial once the job was in it.
    std::string FLoadedPath;
    std::optional<plat::TFileStamp> FLoadedStamp;
    std::string FLoadedBytes;
    std::optional<uint64_t> FLoadedSerial;
    std::string FJobName;
    TBounds2D FMarkBounds { 0, 0, 0, 0 };
    TBounds2D FFullBounds { 0, 0, 0, 0 };
    bool FDoubleMarks = false;
    std::string FPreviewFileName;

    float FScaleY = 1;
    float FScaleX = 1;
    TGPPointF FP1 { 0, 0 };
    TGPPointF FE { 0, 0 };
    std::vector<std::unique_ptr<TSimpleContour>> FKeptCuts;
    // The contours of the section being cut, gathered until its batch has gone out.
    std::vector<TSimpleContour*> FGatheredCuts;
    TSendFailure FSendFailure;

    bool FProcessing = false;
    bool FToolHasCutter = false;
    bool FAbortQuestionOpen = false;
    bool FAbortCutting = false;
    // The run's own abort: set by a stop the user confirmed, cleared where a run begins
    // and after it ends.
    bool FRunAborted = false;
    // The detector's counts of writes that stopped partway and of stops with the blade
    // left down, when the user was last told or the run or tool began.
    uint64_t FBrokenWritesTold = 0;
    uint64_t FUnliftedStopsTold = 0;
    std::unique_ptr<plat::TNamedMutex> FBusyMutex;
    TJobLog FLog;
    int64_t FLastLap = 0;
};
