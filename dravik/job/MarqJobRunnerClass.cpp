#include "MarqJobRunnerClass.h"

#include "FileText.h"
#include "General_Utils.h"
#include "MarqJobReader.h"
#include "NamedMutex.h"
#include "NeutralFloat.h"
#include "NumberText.h"
#include "Paths.h"
#include "TransManClass.h"
#include "Vector2D_MarkUtils.h"
#include "VeskBarCodeClass.h"

#include <cmath>

namespace {

constexpr float MarkW = TMarkObj::StandardWidth;
constexpr float MarkH = TMarkObj::StandardHeight;
constexpr float ShortH = TMarkObj::ShortHeight;
constexpr float HalfMarkW = MarkW / 2;
constexpr float HalfShortH = ShortH / 2;
constexpr const char* BusyMutexName = "OrbanelMutex_VeskUSBBusy";
constexpr const char* LogFileBareName = "LogData.log";
// One base-4 digit of the barcode moves its bar this far across.
constexpr float BarcodeDigitStep = 1.5f;
constexpr int BarcodeRows = 12;
// A mark whose edges scatter more than this is measured again.
constexpr float RescanDeviation = 0.1f;

float F(double Value)
{
    return static_cast<float>(Value);
}

TGPPointF Midpoint(const TGPPointF& A, const TGPPointF& B)
{
    return PointFLerp(A, B, 0.5f);
}

TGPPointF Negated(const TGPPointF& P)
{
    return { -P.X, -P.Y };
}

// The centre of a mark's fitted rectangle and its largest edge residual.
float FittedCentre(TMarkObj& Mark, TGPPointF& Centre)
{
    TMarkCorners Corners;
    Mark.GetCorners(Corners);
    const float Error = Mark.FitResidual(Corners);
    Centre = Midpoint(Corners.TopRight, Corners.BottomLeft);
    return Error;
}

// Two texts of a message, apart as the messages' own paragraphs are.
std::string Paragraphs(const std::string& First, const std::string& Second)
{
    if (First.empty() || Second.empty())
        return First + Second;
    return First + "\r\n\r\n" + Second;
}

// Restores a callback slot when the scope ends, also on an exception.
class TContourCutScope {
public:
    TContourCutScope(TMarqDetector& Detector, std::function<bool(TSimpleContour&)> Callback)
        : FDetector(Detector)
    {
        FDetector.Callbacks.ContourCut = std::move(Callback);
    }
    ~TContourCutScope() { FDetector.Callbacks.ContourCut = nullptr; }
    TContourCutScope(const TContourCutScope&) = delete;
    TContourCutScope& operator=(const TContourCutScope&) = delete;

private:
    TMarqDetector& FDetector;
};

} // namespace

// The job log

void TJobLog::Add(const std::string& Line)
{
    if (FChars > MaxChars)
        Clear();
    FLines.push_back(Line);
    FChars += Line.size() + 2;
}

void TJobLog::Clear()
{
    FLines.clear();
    FChars = 0;
}

bool TJobLog::SaveToFile(const std::string& FileName) const
{
    std::string Text;
    for (const std::string& Line : FLines)
        Text += Line + "\n";
    return plat::WriteFileAtomically(FileName, Text);
}

// The runner

TMarqJobRunner::TMarqJobRunner(IJobRunUI& UI, IDravikClock& Clock)
    : FUI(UI)
    , FClock(Clock)
{
    FLastLap = FClock.NowMs();
}

TMarqJobRunner::~TMarqJobRunner() = default;

std::string TMarqJobRunner::GetJobsFolder()
{
    return plat::FolderBesideProgram("LabelJobs");
}

std::string TMarqJobRunner::LogFileName() const
{
    const std::string Folder = GetJobsFolder();
    return Folder.empty() ? std::string() : Folder + LogFileBareName;
}

void TMarqJobRunner::SetStatus(const std::string& Key)
{
    FUI.SetStatus(TranslateMsg(Key));
}

int TMarqJobRunner::Message(
    const std::string& Key, TMsgDlgType Type, TMsgDlgButtons Buttons, const std::vector<std::string>& Args)
{
    return FUI.MessageDlg(TranslateMsgFmt(Key, Args), Type, Buttons);
}

void TMarqJobRunner::DebugMessage(const std::string& Text)
{
    if (Options.Debug)
        FUI.MessageDlg(Text, TMsgDlgType::mtInformation, mbOK);
}

// Start and stop

void TMarqJobRunner::SetDetector(TMarqDetector* Detector)
{
    if (Detector != FDetector) {
        FDetector = Detector;
        ClearLoadedJob();
    }
    ForgetReplacedJob();
}

void TMarqJobRunner::SetToolHasCutter(bool Has)
{
    FToolHasCutter = Has;
    if (Has)
        WatchBladeFromHere();
}

void TMarqJobRunner::WatchBladeFromHere()
{
    FBrokenWritesTold = FDetector ? FDetector->BrokenWrites : 0;
    FUnliftedStopsTold = FDetector ? FDetector->UnliftedStops : 0;
}

void TMarqJobRunner::Start()
{
    ForgetReplacedJob();
    FLog.Clear();
    FSendFailure = {};
    WatchBladeFromHere();
    // An abort left from before (a box ticked while idle, a tool's stop) is not this run's.
    ClearAbort();
    SetProcessing(true);
    try {
        while (RunOnePass()) { }
    } catch (...) {
        // A run broken off by an error ends like any other, its log written.
        EndRun();
        throw;
    }
    EndRun();
}

void TMarqJobRunner::EndRun()
{
    FUI.SetProgress(0, 100);
    ClearAbort();
    SetProcessing(false);
    // A run that finished, or ended after a message that came before the write broke,
    // still says what it left on the cutter, last, and in its log.
    if (const std::string Warning = WarnOfBladeLeftDown(); !Warning.empty())
        FUI.MessageDlg(Warning, TMsgDlgType::mtWarning, mbOK);
    // The log is a convenience; a run is not failed for it, but a log not written is said.
    const std::string LogFile = LogFileName();
    if (!LogFile.empty() && !FLog.SaveToFile(LogFile))
        Message("(__The job log [FILE] could not be written.__)", TMsgDlgType::mtWarning, mbOK, { LogFile });
}

bool TMarqJobRunner::RunOnePass()
{
    ApplyCutSettings();
    // 20 and 0 are the values before any calibration.
    if (Options.XOffset == 20 && Options.YOffset == 0
        && Message("(__You need to calibrate the Laser offset first\\n\\nDo you wish to continue anyway?__)",
               TMsgDlgType::mtConfirmation, mbYes | mbNo)
            != idYes)
        return false;
    SetStatus("(__Reading First Mark__)");
    const bool FirstMark = WatchedRead([this] { return ReadFirstMark(); });
    if (RunStopped())
        return false;
    if (!FirstMark) {
        SetStatus("(__Unable to read First Mark__)");
        EndingMessage("(__unable to read first box__)", TMsgDlgType::mtWarning);
        return false;
    }
    if (!IdentifyJob() || RunStopped())
        return false;
    if (!PrepareJob()) {
        SetStatus("(__Unable to prepare Job__)");
        EndingMessage("(__unable to prepare job__)", TMsgDlgType::mtError);
        return false;
    }
    SetStatus("(__Detecting Primary Marks...__)");
    const bool Measured = WatchedRead([this] { return ScanMeasureJob(); });
    if (RunStopped())
        return false;
    if (!Measured) {
        SetStatus("(__Unable to detect Job marks__)");
        EndingMessage("(__Unable to detect job marks__)", TMsgDlgType::mtWarning);
        return false;
    }
    SetStatus("(__Processing job__)");
    const bool Processed = ProcessJob();
    if (RunStopped())
        return false;
    if (!Processed) {
        SayJobAborted();
        return false;
    }
    SetStatus("(__Job Processed__)");
    FUI.SetProgress(0, 100);
    if (!Options.BatchMode)
        return false;
    // No next slab ends the run quietly; one that could not be reached does not.
    const bool NextJob = WatchedRead([this] { return FeedToNextJob(); });
    return !RunStopped() && NextJob;
}

bool TMarqJobRunner::RunStopped()
{
    return ReportSendFailure() || ReportAbort();
}

bool TMarqJobRunner::ReportAbort()
{
    if (!RunAborted())
        return false;
    SayJobAborted();
    return true;
}

void TMarqJobRunner::SayJobAborted()
{
    SetStatus("(__Job Aborted/Failed__)");
    EndingMessage("(__Job Aborted/failed__)", TMsgDlgType::mtInformation);
}

void TMarqJobRunner::EndingMessage(const std::string& Key, TMsgDlgType Type)
{
    FUI.MessageDlg(WithBladeWarning(TranslateMsg(Key)), Type, mbOK);
}

std::string TMarqJobRunner::WarnOfBladeLeftDown()
{
    if (!FDetector)
        return {};
    std::string Warning;
    if (FDetector->BrokenWrites != FBrokenWritesTold)
        Warning = TranslateMsg("(__The cutter may hold part of a command, with the blade down. It must be switched "
                               "off and on before the next job.__)");
    if (FDetector->UnliftedStops != FUnliftedStopsTold)
        Warning = Paragraphs(Warning,
            TranslateMsg("(__The send was stopped, but the cutter took nothing more: the blade could not be "
                         "lifted and may still be down.__)"));
    FBrokenWritesTold = FDetector->BrokenWrites;
    FUnliftedStopsTold = FDetector->UnliftedStops;
    if (!Warning.empty())
        AddLog(Warning);
    return Warning;
}

std::string TMarqJobRunner::WithBladeWarning(const std::string& Text)
{
    return Paragraphs(Text, WarnOfBladeLeftDown());
}

bool TMarqJobRunner::WatchedRead(const std::function<bool()>& Read)
{
    const uint64_t UnsentBefore = FDetector ? FDetector->UnsentCommands : 0;
    if (Read())
        return true;
    if (FDetector && FDetector->UnsentCommands != UnsentBefore && FSendFailure.Step == TUnsentStep::None) {
        FSendFailure = { TUnsentStep::MarkRead, -1 };
        AddLog("The commands of a mark read could not be sent");
    }
    return false;
}

bool TMarqJobRunner::ReportSendFailure()
{
    const char* Status = nullptr;
    const char* Text = nullptr;
    switch (FSendFailure.Step) {
    case TUnsentStep::None:
        return false;
    case TUnsentStep::FirstMarkOrigin:
        Status = "(__Unable to send the move to the first mark__)";
        Text = "(__The move to the first mark's centre could not be sent to the cutter.\\n\\nNo origin was "
               "set there, and the run has been stopped.__)";
        break;
    case TUnsentStep::JobOrigin:
        Status = "(__Unable to send the move to the job origin__)";
        Text = "(__The move to the job origin could not be sent to the cutter.\\n\\nNo origin was set there "
               "and nothing was cut; the run has been stopped.__)";
        break;
    case TUnsentStep::Section:
        Status = "(__Unable to send section [SECTION]__)";
        Text = "(__Section [SECTION] could not be sent to the cutter.\\n\\nThe job has been stopped; the "
               "sections after it were not cut.__)";
        break;
    case TUnsentStep::PageFeed:
        Status = "(__Unable to send the page feed__)";
        Text = "(__The feed past the page could not be sent to the cutter.\\n\\nThe media was not moved past "
               "the page, and the run has been stopped.__)";
        break;
    case TUnsentStep::NextJobOrigin:
        Status = "(__Unable to send the move to the next job__)";
        Text = "(__The move to the next job's first mark could not be sent to the cutter.\\n\\nNo origin was "
               "set there, and the run has been stopped before the next job.__)";
        break;
    case TUnsentStep::MarkRead:
        // Nothing was scanned: the media is not at fault, the cutter is out of reach.
        Status = Text = "(__Unable to communicate with cutter__)";
        break;
    }
    const std::vector<std::string> Section = { plat::IntToStr(FSendFailure.Section + 1) };
    FUI.SetStatus(TranslateMsgFmt(Status, Section));
    FUI.MessageDlg(WithBladeWarning(TranslateMsgFmt(Text, Section)), TMsgDlgType::mtError, mbOK);
    return true;
}

bool TMarqJobRunner::SetOriginAt(const TGPPointF& Point, TUnsentStep Step)
{
    if (FDetector->NewOriginAt(Point))
        return true;
    FSendFailure = { Step, -1 };
    AddLog(plat::Format("The move to %.2f , %.2f and its new origin could not be sent", { Point.X, Point.Y }));
    return false;
}

bool TMarqJobRunner::IdentifyJob()
{
    int32_t JobId = FCurrentJobId;
    if (Options.UseBarcodes) {
        const bool Read = WatchedRead([this, &JobId] {
            JobId = ReadJobBarcode();
            return JobId > 0;
        });
        if (RunStopped())
            return false;
        if (!Read) {
            // Until a job is selected, the status line says why none is.
            SetStatus("(__Unable to read Job Barcode__)");
            Message("(__Unable to read Job Barcode.\\n\\nPlease Select the Job you wish to cut__)",
                TMsgDlgType::mtWarning, mbOK);
            FCurrentJobId = 0;
            SelectJob(false);
            return JobLoaded();
        }
    } else if (!JobLoaded()) {
        EndingMessage("(__No Job Selected__)", TMsgDlgType::mtError);
        return false;
    }
    // A job selected by hand is read again when its file was written since.
    if (!LoadJobById(JobId))
        return false;
    FUI.Redraw();
    return true;
}

void TMarqJobRunner::Stop()
{
    // The mark loop waits while the question is open.
    FAbortQuestionOpen = true;
    int Answer = idNo;
    try {
        Answer = Message("(__Do you really wish to abort?__)", TMsgDlgType::mtConfirmation, mbYes | mbNo);
    } catch (...) {
        FAbortQuestionOpen = false;
        throw;
    }
    FAbortQuestionOpen = false;
    if (Answer == idYes)
        RaiseAbort();
}

void TMarqJobRunner::SetAbortCutting(bool On)
{
    if (On && FProcessing)
        RaiseAbort();
    else
        FAbortCutting = On;
}

bool TMarqJobRunner::RefuseWithNoticeWhenCutterBusy()
{
    if (FProcessing)
        FUI.ShowNotice(TranslateMsg("(__This feature is unavailable while a job is being cut__)"));
    else if (FToolHasCutter)
        FUI.ShowNotice(TranslateMsg("(__This feature is unavailable while the cutter is being calibrated__)"));
    return CutterBusy();
}

void TMarqJobRunner::SelectJob(bool ByUser)
{
    if (ByUser && RefuseWithNoticeWhenCutterBusy())
        return;
    ForgetReplacedJob();
    std::string Text;
    if (!FUI.InputQuery(TranslateMsg("(__Select Job__)"), TranslateMsg("(__Please enter the Job ID__)"), Text))
        return;
    int32_t JobId = 0;
    if (!plat::TryStrToInt(plat::TrimText(Text), JobId)) {
        Message("(__Please enter a valid job number__)", TMsgDlgType::mtError, mbOK);
        return;
    }
    if (!LoadJobById(JobId))
        return;
    // What a failed selection or a run before left in the status line is over.
    if (ByUser)
        SetStatus("(__Idle.__)");
    FUI.Redraw();
}

void TMarqJobRunner::SetProcessing(bool Processing)
{
    FProcessing = Processing;
    if (Processing)
        LockUsb();
    else
        UnlockUsb();
    FUI.ProcessingChanged(Processing);
    FUI.Redraw();
}

bool TMarqJobRunner::LockUsb()
{
    if (!FBusyMutex)
        FBusyMutex = std::make_unique<plat::TNamedMutex>(BusyMutexName);
    return FBusyMutex->Acquired();
}

void TMarqJobRunner::UnlockUsb()
{
    FBusyMutex.reset();
}

// The steps before the marks

void TMarqJobRunner::ApplyCutSettings()
{
    if (!FDetector)
        return;
    TMarqDetector& D = *FDetector;
    D.SV = Options.SV;
    D.LaserOffsetX = F(Options.XOffset);
    D.LaserOffsetY = F(Options.YOffset);
    D.BladeComp = Options.DoBC ? F(Options.BC) : 0.0f;
    D.Overcut = Options.DoOC ? F(Options.OC) : 0.0f;
    // A job file loaded later in the pass replaces these with its own values.
    D.SetParamFloat("BC", D.BladeComp);
    D.SetParamFloat("OC", D.Overcut);
}

bool TMarqJobRunner::ReadWithRetries(TMarkObj& Mark, const TGPPointF& Start, const std::function<bool(TMarkObj&)>& Read,
    const std::function<void()>& OnFailedTry)
{
    TMarqDetector& D = *FDetector;
    const int UserSV = Options.SV;
    bool Found = false;
    for (int SV : { UserSV, 7, 6, 5 }) {
        if (D.Aborted)
            break;
        D.SV = SV;
        Mark.ResetMeasured();
        Mark.ClearEdgePoints();
        Mark.SetSearchPoint(Start);
        if (Read(Mark)) {
            Found = true;
            break;
        }
        if (OnFailedTry)
            OnFailedTry();
    }
    D.SV = UserSV;
    return Found;
}

bool TMarqJobRunner::ReadFirstMark()
{
    if (!FDetector)
        return false;
    TMarqDetector& D = *FDetector;
    FScaleY = FScaleX = 1;
    FP1 = FE = { 0, 0 };
    TMarkObj Mark(0, 0, 0, MarkW, MarkH);
    FUI.Redraw();
    Dot(DotReading, D.PageWidth(), 0);
    // A short look ahead of the mark; what it finds is not used.
    TMarkObj Ahead(0, 130, 0, MarkW, MarkH);
    D.ProbeEdgeY(Ahead, msNone, 0, 130, 0, 2, 1);
    if (!ReadWithRetries(Mark, { 0, 0 }, [&D](TMarkObj& M) { return D.FindMark(M); }))
        return false;
    // The first mark's centre becomes the origin.
    if (!SetOriginAt(Mark.GetCenter(), TUnsentStep::FirstMarkOrigin))
        return false;
    FUI.Redraw();
    Dot(DotFound, D.PageWidth(), 0);
    return true;
}

int32_t TMarqJobRunner::ReadJobBarcode()
{
    if (!FDetector)
        return 0;
    TMarqDetector& D = *FDetector;
    D.SV = Options.SV;
    AddLog("");
    AddLog("Detecting BarCode:");
    LapTime();

    // The code's frame: its two side bars at 35 mm, then the bar below the digits.
    TMarkObj Column(0, 35, 0, MarkW, MarkH);
    if (!D.ProbeEdgeX(Column, msLeft, 0, 35, 0, 7, -1) || !D.ProbeEdgeX(Column, msRight, 0, 35, 0, 7, 1))
        return 0;
    const float X0 = Column.MeasuredX.X;
    if (!D.ProbeEdgeY(Column, msTop, F(X0 + 1.5), 35, 0, 10, -1))
        return 0;
    float Y0 = Column.MeasuredY.Y;
    if (!D.ProbeEdgeY(Column, msBottom, F(X0 + 2.5), Y0, 4, 5, 1))
        return 0;
    Y0 = Column.MeasuredY.Y;

    // One scan per digit row, from the first row's centre to the last one's.
    TMarkObj Digits(0, 0, 0, MarkW, MarkH);
    const TGPPointF Q1 { 0, 8.7f };
    const TGPPointF Q2 { X0, F(Y0 - 1.5) };
    for (int I = 0; I < BarcodeRows; ++I) {
        const TGPPointF R = PointFLerp(Q1, Q2, F(I / static_cast<double>(BarcodeRows - 1)));
        D.ProbeEdgeX(Digits, msLeft, R.X, R.Y, 2.5f, 5, -1);
    }
    AddLog("Scan barcode time = " + LapTime());

    // Each bar's distance from the reference line is its digit times 1.5 mm; the mean
    // remainder is taken out as the sensor's bias before the digits are read again.
    const TGPPointF Shift { 3.25f, 0 };
    const TGPPointF A = PointFSub(Q1, Shift);
    const TGPPointF B = PointFSub(Q2, Shift);
    const int Count = Digits.EdgePointCount();
    std::vector<double> Distances;
    std::string FirstDigits;
    double Remainders = 0;
    for (int I = 0; I < Count; ++I) {
        const TPointObj& P = *Digits.EdgePointAt(I);
        const double Dist = SignedLineDistance2D(A, B, P.AsPointF());
        const int64_t Digit = plat::Round(Dist / BarcodeDigitStep);
        FirstDigits += plat::IntToStr(Digit);
        AddLog(plat::Format("%d\t%.2f\t%.2f\t%.3f\t%.0f", { I, P.X, P.Y, Dist, Dist / BarcodeDigitStep }));
        Remainders += Dist - Digit * BarcodeDigitStep;
        Distances.push_back(Dist);
    }
    AddLog(FirstDigits);
    const double Bias = Count > 0 ? Remainders / Count : 0.0;
    AddLog("");
    AddLog("Adjust left value");
    std::string Code;
    for (int I = 0; I < Count; ++I) {
        const TPointObj& P = *Digits.EdgePointAt(I);
        const double Dist = Distances[I] - Bias;
        const int64_t Digit = plat::Round(Dist / BarcodeDigitStep);
        Code += plat::IntToStr(Digit);
        AddLog(plat::Format(
            "%d\t%.2f\t%.2f\t%.3f\t%d\t%.3f", { I, P.X, P.Y, Dist, Digit, Dist - Digit * BarcodeDigitStep }));
    }
    AddLog("BC = " + Code);
    const int32_t Number = DecodeBarcodeDigits(Code.substr(0, 7));
    int32_t Result = -1;
    if (EncodeVBarcode(Number) == Code) {
        AddLog("BC valid = " + plat::IntToStr(Number));
        Result = Number;
    }
    // Back over the first mark; every scan after it names its own place, so a move
    // that does not go out leaves nothing wrong behind.
    D.MoveTo(0, 0);
    return Result;
}

int32_t TMarqJobRunner::DecodeBarcodeDigits(const std::string& Digits)
{
    // Unsigned arithmetic wraps instead of overflowing on absurdly long digit texts;
    // the re-encoding check refuses such numbers anyway.
    uint32_t Value = 0;
    for (char C : Digits) {
        if (C < '0' || C > '9')
            break;
        Value = Value * 4 + static_cast<uint32_t>(C - '0');
    }
    return static_cast<int32_t>(Value);
}

std::string TMarqJobRunner::JobFileName(int32_t JobId) const
{
    const std::string Folder = GetJobsFolder();
    if (Folder.empty())
        return {};
    const std::string Path = Folder + MarqJobFileName(JobId);
    return plat::FileExists(Path) ? Path : std::string();
}

bool TMarqJobRunner::LoadJobById(int32_t JobId)
{
    ForgetReplacedJob();
    const std::string Path = JobFileName(JobId);
    // The same slab is not read again while the detector holds what was read from its
    // file and the file is still the one read (Tessora writes it again at "Build Print").
    if (JobId == FCurrentJobId && JobLoaded() && !Path.empty() && Path == FLoadedPath && LoadedFileUnchanged())
        return true;
    if (Path.empty()) {
        // The job asked for is not there: the one loaded before is not cut in its place.
        UnloadJob();
        SayLoadFailure("(__Unable to Locate Job: [JOBID]__)", JobId);
        return false;
    }
    if (!LoadMarqJob(Path)) {
        SayLoadFailure("(__Unable to Load Job: [JOBID]__)", JobId);
        return false;
    }
    FCurrentJobId = JobId;
    return true;
}

bool TMarqJobRunner::LoadedFileUnchanged()
{
    // Taken before the bytes, as at the read.
    const std::optional<plat::TFileStamp> Stamp = plat::FileStampOf(FLoadedPath);
    if (Stamp == FLoadedStamp)
        return true;
    // A mode change, a new link or an extended attribute moves the stamp and leaves the
    // bytes as they were read: the same job.
    std::string Bytes;
    std::string Error;
    if (!Stamp || !ReadMarqJobFileBytes(FLoadedPath, Bytes, Error) || Bytes != FLoadedBytes)
        return false;
    FLoadedStamp = Stamp;
    return true;
}

void TMarqJobRunner::SayLoadFailure(const std::string& Key, int32_t JobId)
{
    const std::vector<std::string> Args = { plat::IntToStr(JobId) };
    // No job is loaded now: the status line says why, not what a run before left there.
    FUI.SetStatus(TranslateMsgFmt(Key, Args));
    Message(Key, TMsgDlgType::mtError, mbOK, Args);
}

bool TMarqJobRunner::HoldsLoadedJob() const
{
    return FLoadedSerial && FDetector && FDetector->JobSerial() == *FLoadedSerial;
}

bool TMarqJobRunner::JobLoaded() const
{
    return FCurrentJobId != 0 && HoldsLoadedJob();
}

void TMarqJobRunner::ForgetReplacedJob()
{
    if (!FLoadedSerial || HoldsLoadedJob())
        return;
    ClearLoadedJob();
    FUI.JobChanged();
}

void TMarqJobRunner::UnloadJob()
{
    ClearLoadedJob();
    if (FDetector) {
        FDetector->Params().clear();
        FDetector->ClearJob();
    }
    FUI.JobChanged();
}

void TMarqJobRunner::ClearLoadedJob()
{
    FCurrentJobId = 0;
    FLoadedPath.clear();
    FLoadedStamp.reset();
    FLoadedBytes = {};
    FLoadedSerial.reset();
    FJobName.clear();
    FKeptCuts.clear();
    FPreviewFileName.clear();
    FMarkBounds = FFullBounds = { 0, 0, 0, 0 };
    FDoubleMarks = false;
}

bool TMarqJobRunner::LoadMarqJob(const std::string& Path)
{
    if (!FDetector)
        return false;
    // Taken before the read, so that a file written again meanwhile is read again.
    const std::optional<plat::TFileStamp> Stamp = plat::FileStampOf(Path);
    TMarqJob Job;
    std::string Error;
    if (!ReadMarqJob(Path, MarqJobReaderKeys, Job, Error)) {
        AddLog("Unable to read " + Path + ": " + Error);
        UnloadJob();
        return false;
    }

    ClearLoadedJob();
    const TMarqJobFile& File = Job.File;
    TMarqDetector& D = *FDetector;
    D.Params() = File.ParamLines;
    D.SetJob(std::move(Job.Contours));
    FJobName = File.JobName.empty() ? plat::ChangeFileExt(plat::ExtractFileName(Path), "") : File.JobName;
    FMarkBounds = File.MarkBoundsMM;
    FFullBounds = File.FullBoundsMM;
    const std::string Preview = plat::ResolveStoredFileName(File.PrevFilename, Path);
    if (!Preview.empty() && plat::FileExists(Preview))
        FPreviewFileName = Preview;
    FDoubleMarks = File.MarkCmd.find("QVM_RHS=2") != std::string::npos;
    {
        TNeutralFloatScope Neutral;
        D.StartJob(File.PW, File.PH);
    }
    FLoadedPath = Path;
    FLoadedStamp = Stamp;
    FLoadedBytes = std::move(Job.Bytes);
    FLoadedSerial = D.JobSerial();
    FUI.JobChanged();
    return true;
}

bool TMarqJobRunner::PrepareJob()
{
    FUI.SetProgress(0, 100);
    FKeptCuts.clear();
    if (!FDetector)
        return false;
    TMarqDetector& D = *FDetector;
    if (IsAlmostZero(D.PageWidth()) || IsAlmostZero(D.PageHeight()) || D.Job().Count() == 0)
        return false;
    D.AssignSections();
    D.Job().SetFlags(0);
    // The detector's state holds the page size, which the mark rows are built from: it
    // stays as the job set it. An abort confirmed earlier in the run stays too.
    for (int I = 0; I < D.Job().Count(); ++I) {
        TSimpleContour* C = D.Job().Items(I);
        if (C->Section < 0)
            C->Flags |= TSimpleContour::FlagTaken;
    }
    return true;
}

// The primary marks

bool TMarqJobRunner::MeasureBoxMark(TMarkObj& Box, float Y1)
{
    TMarqDetector& D = *FDetector;
    FP1 = { 0, Y1 };
    FScaleY = 1;
    Dot(DotReading, D.PageWidth(), Y1);
    if (!ReadWithRetries(Box, Box.Position.AsPointF(), [&D](TMarkObj& M) { return D.ReadMark(M); }))
        return false;
    AddLog("Found : " + plat::Format("%.2f , %.2f", { Box.MeasuredX.X, Box.MeasuredY.Y }));
    FP1 = Box.GetCenter();
    if (FloatUlpDistance(Y1, 0.0f) > 3) {
        FScaleY = F(PointFLength(FP1) / static_cast<double>(Y1));
        AddLog("Scale Y: " + plat::FloatToStr(FScaleY));
    }
    AddLog("");
    LogMarkReport("MR1:", &Box, true, true, 1);
    return true;
}

std::unique_ptr<TMarkObj> TMarqJobRunner::MeasureSecondPrimary(const TGPPointF& U, const TGPPointF& V)
{
    TMarqDetector& D = *FDetector;
    const float PW = D.PageWidth();
    std::unique_ptr<TMarkObj> Second;
    std::function<bool(TMarkObj&)> Read;
    if (FDoubleMarks) {
        const TGPPointF At = PointFScale(V, -PW);
        Second = std::make_unique<TMarkObj>(At.X, At.Y, 0.0f, MarkW, MarkH);
        Read = [&D](TMarkObj& M) { return D.ReadRightPrimaryMark(M); };
    } else {
        // The locator square beside the job origin.
        const TGPPointF At =
            PointFAdd(PointFScale(V, F(HalfMarkW - static_cast<double>(PW))), PointFScale(U, -HalfShortH));
        Second = std::make_unique<TMarkObj>(At.X, At.Y, 0.0f, MarkW, ShortH);
        Read = [&D](TMarkObj& M) { return D.ReadShortPrimaryMark(M); };
    }
    Second->FeedPos = 0;
    if (!ReadWithRetries(*Second, Second->Position.AsPointF(), Read))
        return nullptr;
    return Second;
}

void TMarqJobRunner::SetJobOrigin(TMarkObj& Second, const TGPPointF& U, const TGPPointF& V)
{
    const float PW = FDetector->PageWidth();
    AddLog("");
    AddLog("Found LZ: " + plat::Format("%.2f , %.2f", { Second.MeasuredX.X, Second.MeasuredY.Y }));
    TMarkCorners Corners;
    Second.GetCorners(Corners);
    const TGPPointF C = Midpoint(Corners.TopRight, Corners.BottomLeft);
    float Across = PW;
    FE = C;
    if (!FDoubleMarks) {
        // The locator's centre lies half its height above the origin's feed line.
        FE = PointFAdd(C, PointFScale(U, F(HalfShortH * static_cast<double>(FScaleY))));
        Across = F(PW - static_cast<double>(HalfMarkW));
    }
    FScaleX = SafeDivide(PointFLength(FE), Across);
    if (FScaleX == SafeDivideFailure)
        FScaleX = 1;
    AddLog("X Scale: " + plat::FloatToStr(FScaleX));
    LogMarkReport("MZ:", &Second, true, true, 0);
    if (!FDoubleMarks)
        FE = PointFAdd(FE, PointFScale(V, F(-HalfMarkW * static_cast<double>(FScaleX))));
}

bool TMarqJobRunner::ScanMeasureJob()
{
    if (!FDetector || FDetector->SectionPositions().empty())
        return false;
    TMarqDetector& D = *FDetector;
    const float PW = D.PageWidth();
    const float Y1 = D.SectionPositions().front();
    AddLog("ScanMeasureJob:");
    AddLog("Find Vertically, box1: " + plat::FloatToStr(Y1));

    auto Box = std::make_unique<TMarkObj>(0.0f, Y1, 0.0f, MarkW, MarkH);
    Box->FeedPos = Y1;
    const bool BoxFound = MeasureBoxMark(*Box, Y1);
    FUI.Redraw();
    Dot(BoxFound ? DotFound : DotFailed, PW, Y1);
    Dot(DotReading, 0, 0);

    // Along the feed as measured, and across.
    const TGPPointF U = UnitDirection2D({ 0, 0 }, FP1);
    const TGPPointF V { U.Y, -U.X };
    std::unique_ptr<TMarkObj> Second = MeasureSecondPrimary(U, V);
    if (!Second) {
        AddLog("Unable to Measure!");
        Dot(DotFailed, PW, 0);
        return false;
    }
    SetJobOrigin(*Second, U, V);

    // The job origin becomes the origin; the first mark lies at -E from it. The head
    // goes back over that mark; the mark loop's scans name their own places.
    if (!SetOriginAt(FE, TUnsentStep::JobOrigin) || RunAborted())
        return false;
    D.CrossVector = Negated(FE);
    D.MoveTo(D.CrossVector.X, D.CrossVector.Y);

    TGPPointF Feed = U;
    if (!BoxFound) {
        LogMarkReport("MR1 FAIL", Box.get(), true, true, 1);
        // Square to the measured cross vector, pointing down the feed.
        Feed = Perpendicular2D(UnitDirection2D({ 0, 0 }, D.CrossVector));
        if (Feed.Y < 0)
            Feed = Negated(Feed);
    }
    D.BuildMarkRows(Feed, FScaleY);
    PlaceBoxMark(std::move(Box), BoxFound, Feed, Y1);
    Dot(DotFound, PW, 0);
    return true;
}

void TMarqJobRunner::PlaceBoxMark(std::unique_ptr<TMarkObj> Box, bool Found, const TGPPointF& Feed, float Y1)
{
    TMarqDetector& D = *FDetector;
    TMarkRow& Row = D.FarRow();
    if (Row.empty())
        return;
    Row[0]->Attempted = Row[0]->Found = true;
    if (Row.size() < 2)
        return;
    if (Found) {
        // Measured relative to the first mark; the rows are relative to the job origin.
        Box->Shift(-FE.X, -FE.Y);
        Box->RowCode1 = Row[1]->RowCode1;
        Box->RowCode2 = Row[1]->RowCode2;
        Box->RowX = Row[1]->RowX;
        Box->Position.Z = Row[1]->Position.Z;
        Box->Attempted = Box->Found = true;
        Row[1] = std::move(Box);
    } else {
        // Where the box mark should be, relative to the job origin like the rows.
        const TGPPointF Estimate = PointFAdd(D.CrossVector, PointFScale(Feed, F(static_cast<double>(FScaleY) * Y1)));
        Row[1]->MeasuredX.SetPointF(Estimate);
    }
    TMarkObj& Place1 = *Row[1];
    D.ApplyMarkCorrection(Place1);
    if (Found)
        Place1.SetSearchPoint(Place1.GetCenter());
    // The mark loop reads it again.
    Place1.Attempted = Place1.Found = false;
}

// The mark loop

void TMarqJobRunner::ReadNearMark(int Index)
{
    TMarqDetector& D = *FDetector;
    TMarkObj& Mark = *D.NearRow()[Index];
    if (Mark.Attempted || Mark.Found)
        return;
    FUI.Redraw();
    Dot(DotReading, 0, Mark.FeedPos);
    const TGPPointF Start = Mark.MeasuredX.AsPointF();
    if (!ReadWithRetries(Mark, Start, [&D](TMarkObj& M) { return D.ReadMark(M); }))
        return;
    const TGPPointF Centre = Mark.GetCenter();
    Mark.SetSearchPoint(Centre);
    Mark.Position.SetPointF(Centre);
}

bool TMarqJobRunner::ReadFarMark(int Index)
{
    TMarqDetector& D = *FDetector;
    TMarkObj& Mark = *D.FarRow()[Index];
    if (Mark.Attempted || Mark.Found)
        return Mark.Found;
    FUI.Redraw();
    const float PW = D.PageWidth();
    Dot(DotReading, PW, Mark.FeedPos);
    const TGPPointF Start = Mark.MeasuredX.AsPointF();
    return ReadWithRetries(
        Mark, Start, [&D](TMarkObj& M) { return D.ReadMark(M); }, [&] { Dot(DotFailed, PW, Mark.FeedPos); });
}

void TMarqJobRunner::CheckMarkQuality(TMarkObj& Mark, int Index)
{
    float Deviation = 0;
    float Error = 0;
    for (int Pass = 0; Pass < 2; ++Pass) {
        const TGPPointF Centre = Mark.GetCenter();
        TGPPointF Fitted;
        Error = FittedCentre(Mark, Fitted);
        Deviation = Mark.ResidualRMS();
        AddLog(plat::Format("%d\t%.2f\t%.2f\t%.2f\t%.2f\t%.3f\t%.3f",
            { Index, Centre.X, Centre.Y, Fitted.X, Fitted.Y, Error, Deviation }));
        Mark.SetSearchPoint(Centre);
        if (Deviation < RescanDeviation)
            break;
        FDetector->RescanMark(Mark);
    }
    if (Deviation > RescanDeviation) {
        AddLog("Re-scan " + plat::FloatToStr(Deviation) + " , err " + plat::FloatToStr(Error));
        LogMarkReport("Rescan Mark", &Mark, true, true, Index);
    }
}

void TMarqJobRunner::FollowSlip(int Index, bool NearRowOnly)
{
    TMarqDetector& D = *FDetector;
    TMarkRow& Row = NearRowOnly ? D.NearRow() : D.FarRow();
    const TMarkObj& Previous = *Row[Index - 1];
    TMarkObj Copy(Previous.Position.X, Previous.Position.Y, Previous.Position.Z, Previous.Width, Previous.Height);
    Copy.FeedPos = Previous.FeedPos;
    if (!D.RescanMark(Copy))
        return;
    const TGPPointF Slip = PointFSub(Copy.GetCenter(), Previous.Position.AsPointF());
    auto MoveRow = [&](TMarkRow& Marks) {
        for (int I = 0; I < Index && I < static_cast<int>(Marks.size()); ++I)
            Marks[I]->Position.SetPointF(PointFAdd(Marks[I]->Position.AsPointF(), Slip));
    };
    if (NearRowOnly) {
        AddLog(plat::Format("Prev LMark slip: %.2f , %.2f", { Slip.X, Slip.Y }));
        MoveRow(D.NearRow());
        return;
    }
    AddLog(plat::Format("Prev Mark Offset: %.2f , %.2f = %.1f mm", { Slip.X, Slip.Y, PointFLength(Slip) }));
    MoveRow(D.FarRow());
    MoveRow(D.NearRow());
}

void TMarqJobRunner::AskAfterFailures(int& Failures)
{
    const int Answer =
        Message("(__Unable to detect some of the marks in this section.\\n\\nWould you like to retry?__)",
            TMsgDlgType::mtWarning, mbAbort | mbIgnore);
    if (Answer == idIgnore) {
        Failures = 0;
        return;
    }
    if (Answer != idAbort)
        return;
    if (Message("(__Are you sure you wish to abort?__)", TMsgDlgType::mtConfirmation, mbYes | mbNo) == idYes)
        RaiseAbort();
}

void TMarqJobRunner::ShowResidualChart()
{
    std::vector<float> Deviations;
    std::vector<float> SumsOfSquares;
    for (const auto& Mark : FDetector->FarRow()) {
        Deviations.push_back(Mark->ResidualRMS());
        SumsOfSquares.push_back(Mark->ResidualSumSq());
    }
    FUI.ShowChart(Deviations, SumsOfSquares);
}

bool TMarqJobRunner::CutWithCallback(int Section)
{
    FGatheredCuts.clear();
    bool Cut = false;
    {
        TContourCutScope Scope(*FDetector, [this](TSimpleContour& C) { return ContourCut(C); });
        Cut = FDetector->CutSection(Section);
    }
    // A long send the user stopped aborts the detector, which is all the command layer
    // reaches: the run stops as at any other stop.
    if (FDetector->Aborted)
        RaiseAbort();
    KeepSentCuts(false);
    return Cut;
}

void TMarqJobRunner::KeepSentCuts(bool BatchSent)
{
    // The detector takes a contour as cut only once its commands went out.
    for (TSimpleContour* Contour : FGatheredCuts) {
        if (!BatchSent && !(Contour->Flags & TSimpleContour::FlagTaken))
            continue;
        if (auto Copy = Contour->Copy())
            FKeptCuts.push_back(std::move(Copy));
        FUI.DrawCutContour(*Contour);
    }
    FGatheredCuts.clear();
}

void TMarqJobRunner::RaiseAbort()
{
    FAbortCutting = true;
    FRunAborted = true;
    if (FDetector)
        FDetector->Aborted = true;
}

void TMarqJobRunner::ClearAbort()
{
    FAbortCutting = false;
    FRunAborted = false;
    if (FDetector)
        FDetector->Aborted = false;
}

bool TMarqJobRunner::ProcessJob()
{
    if (!FDetector || FDetector->FarRow().empty())
        return false;
    TMarqDetector& D = *FDetector;
    int Failures = 0;
    const int Count = static_cast<int>(D.FarRow().size());
    int Progress = 1;
    FUI.SetProgress(Progress, Count);
    FUI.Redraw();
    AddLog("Process Job");
    AddLog("JobID: " + plat::IntToStr(FCurrentJobId));
    AddLog("SV: " + plat::IntToStr(D.SV));
    AddLog("Xos: " + plat::FloatToStr(D.LaserOffsetX));
    AddLog("Yos: " + plat::FloatToStr(D.LaserOffsetY));
    AddLog("");
    const int LastSection = D.AssignSections();

    for (int I = 1; I < Count; ++I) {
        AddLog("Scan Mark: " + plat::IntToStr(I));
        FUI.ProcessMessages();
        while (FAbortQuestionOpen)
            FUI.ProcessMessages();
        if (RunAborted())
            break;
        if (FDoubleMarks)
            ReadNearMark(I);
        TMarkObj& Mark = *D.FarRow()[I];
        const bool Found = WatchedRead([this, I] { return ReadFarMark(I); });
        // A read the user stopped is no failed mark, and asks nothing.
        if (FSendFailure.Step != TUnsentStep::None || RunAborted())
            break;
        if (Found)
            CheckMarkQuality(Mark, I);
        else {
            ++Failures;
            AddLog("Mark FAIL!");
        }
        if (Found)
            FollowSlip(I, false);
        if (FDoubleMarks && D.NearRow()[I]->Found)
            FollowSlip(I, true);
        FUI.Redraw();
        // An abort confirmed during the re-scans comes before any question.
        if (!RunAborted() && Failures > 1)
            AskAfterFailures(Failures);
        if (RunAborted())
            break;
        ShowResidualChart();
        FUI.SetProgress(++Progress, Count);
        DebugMessage("Just scanned mark " + plat::IntToStr(I));

        D.ApplyMarkCorrection(Mark);
        if (!CutWithCallback(I - 1)) {
            if (RunAborted())
                break;
            FSendFailure = { TUnsentStep::Section, I - 1 };
            AddLog("Section " + plat::IntToStr(I - 1) + " could not be sent");
            break;
        }
        DebugMessage("Just cut block " + plat::IntToStr(I - 1));
        FUI.Redraw();
        DebugMessage("cut " + plat::IntToStr(I));
    }

    const bool Aborted = RunAborted();
    AddLog("Job Complete");
    AddLog("");
    WriteSummary();
    if (Aborted || FSendFailure.Step != TUnsentStep::None)
        return false;
    const bool LastCut = CutWithCallback(LastSection);
    // A stop given in the last section's alignment check makes no page feed.
    if (RunAborted())
        return false;
    if (!LastCut) {
        FSendFailure = { TUnsentStep::Section, LastSection };
        AddLog("Section " + plat::IntToStr(LastSection) + " could not be sent");
        return false;
    }
    if (!D.FeedPastPage()) {
        FSendFailure = { TUnsentStep::PageFeed, -1 };
        AddLog("The feed past the page could not be sent");
        return false;
    }
    return true;
}

void TMarqJobRunner::WriteSummary()
{
    TMarkRow& Row = FDetector->FarRow();
    for (size_t I = 0; I < Row.size(); ++I)
        LogMarkReport("", Row[I].get(), I == 0, false, static_cast<int>(I));
    AddLog("");
    AddLog("Full Report");
    AddLog("");
    for (size_t I = 0; I < Row.size(); ++I)
        LogMarkReport(
            "Mark: " + plat::IntToStr(static_cast<int64_t>(I)), Row[I].get(), true, true, static_cast<int>(I));
}

// Cutting and the next job

bool TMarqJobRunner::ContourCut(TSimpleContour& Contour)
{
    if (FDetector->Aborted)
        Options.ManualAlignCheck = false;
    // Cuts that never reached the cutter are neither shown nor checked: the section's
    // contours are shown once its batch went out, or, with the alignment check, each
    // once it was sent before the dialog.
    FGatheredCuts.push_back(&Contour);
    if (!Options.ManualAlignCheck)
        return true;
    const bool Sent = SendBeforeAlignmentCheck(Contour);
    if (Sent) {
        KeepSentCuts(true);
        AskAlignment();
    } else {
        FGatheredCuts.clear();
        AddLog("The cuts before the alignment check could not be sent");
    }
    // The section's batch was ended to show the cut so far; it is opened again, so
    // that the rest of the section is gathered and goes out whole or not at all.
    FDetector->BeginBatch();
    return Sent;
}

bool TMarqJobRunner::SendBeforeAlignmentCheck(const TSimpleContour& Contour)
{
    // The user is shown the cut: the head moves clear of it, and what was gathered so
    // far goes out before the dialog opens.
    TMarqDetector& D = *FDetector;
    const TBounds2D Bounds = Contour.GetBounds();
    const bool Moved = D.MoveTo(Bounds.MaxX, F(Bounds.MaxY + 20.0));
    const bool Sent = D.EndBatch();
    return Moved && Sent;
}

void TMarqJobRunner::AskAlignment()
{
    TMarqDetector& D = *FDetector;
    const int Outcome = FUI.AdjustOffset(D);
    if (Outcome == 1)
        Options.ManualAlignCheck = false;
    else if (Outcome == 2)
        RaiseAbort();
    if (Outcome == 1 || Outcome == 2) {
        Options.XOffset = D.LaserOffsetX;
        Options.YOffset = D.LaserOffsetY;
    }
}

bool TMarqJobRunner::FeedToNextJob()
{
    if (!FDetector)
        return false;
    TMarqDetector& D = *FDetector;
    TMarkObj Mark(0, 0, 0, 0, 0);
    if (!D.FindNextJobMark(Mark, F(Options.JobGap)))
        return false;
    return SetOriginAt({ Mark.MeasuredX.X, Mark.MeasuredY.Y }, TUnsentStep::NextJobOrigin);
}

// The log

void TMarqJobRunner::AddLog(const std::string& Text)
{
    FLog.Add(Text);
}

void TMarqJobRunner::LogMarkReport(const std::string& Title, TMarkObj* Mark, bool WithHeader, bool WithEdges, int Index)
{
    if (!Mark)
        return;
    if (!Title.empty())
        AddLog(Title);
    if (WithHeader)
        AddLog("i\tty\tx\ty\trx\try\terr\tstdv\tres");
    TGPPointF Centre;
    const float Error = FittedCentre(*Mark, Centre);
    const bool Found = Mark->Attempted && Mark->Found;
    AddLog(plat::IntToStr(Index) + "\t"
        + plat::Format("%.2f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%s",
            { Mark->FeedPos, Mark->Position.X, Mark->Position.Y, Centre.X, Centre.Y, Error, Mark->ResidualRMS(),
                Found ? "-1" : "0" }));
    if (!WithEdges)
        return;
    AddLog("");
    for (int I = 0; I < Mark->EdgePointCount(); ++I) {
        const TPointObj& P = *Mark->EdgePointAt(I);
        AddLog(plat::Format("%d\t%.3f\t%.3f\t%.3f", { static_cast<int>(P.Side), P.X, P.Y, P.Residual }));
    }
    AddLog("");
    AddLog("");
}

std::string TMarqJobRunner::LapTime()
{
    const int64_t Now = FClock.NowMs();
    const int64_t Lap = Now - FLastLap;
    FLastLap = Now;
    return plat::FloatToStr(static_cast<double>(Lap)) + " ms";
}
