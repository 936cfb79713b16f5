/*
 * Turns the mark detector's callbacks into cutter command text and carries it over USB.
 * Millimetres become device units at 40 per mm, written Y before X; moves and draws become
 * "PU"/"PD" commands, and line or window scans become "MK…MS" texts whose "MROK" replies are
 * parsed back. ConnectDetector must come first: it wires the detector's slots to this layer and
 * reads its sensitivity and abort flag, and DisconnectDetector or destruction unwires them.
 * Commands between BeginBatch and EndBatch gather in one buffer; other texts go out at once, short
 * ones by a timed write and long ones through a progress-dialog send. Failed, broken-off and
 * unlifted sends are counted in the connected detector.
 */
#include "CutterCommandLayerClass.h"

#include "NumberText.h"
#include "ScanMarkUtilsV2.h"
#include "UsbDirSendDlg.h"

#include <QTime>

#include <cmath>
#include <limits>

namespace {

// 12.5 mm becomes 500 device units.
constexpr double DeviceUnitsPerMM = 40.0;

bool ToDevice(float mm, int32_t& device)
{
    const double scaled = static_cast<double>(mm) * DeviceUnitsPerMM;
    // Non-finite or out-of-int32 results fail before the cast: 2.0e8 mm gives 8.0e9 units, above
    // the int32 maximum, so the conversion reports false.
    if (!std::isfinite(scaled) || std::fabs(scaled) > std::numeric_limits<int32_t>::max())
        return false;
    device = static_cast<int32_t>(plat::Round(scaled));
    return true;
}

std::string Pair(int32_t first, int32_t second)
{
    return std::to_string(first) + "," + std::to_string(second);
}

// The scan text of four device coordinates; a line scan without SV ends in ";MS"
// with no closing ';', which is what the cutter expects.
std::string ScanText(int32_t y1, int32_t x1, int32_t y2, int32_t x2, int sv, bool window)
{
    // Callers pass Y first: Y1 400, X1 0, Y2 400, X2 800 with SV 15 gives
    // "MK400,0,400,800,15;MS;".
    std::string text = "MK" + Pair(y1, x1) + "," + Pair(y2, x2);
    if (sv > 0)
        return text + "," + std::to_string(sv) + ";MS;";
    return text + (window ? ";MS;" : ";MS");
}

bool Contains(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

const char* KindCode(int kind)
{
    static constexpr const char* codes[] = { "N", "T", "L", "R", "B", "YL", "YR", "XT", "XB" };
    if (kind < 0 || kind >= static_cast<int>(std::size(codes)))
        return "??";
    return codes[kind];
}

} // namespace

void TLogMemo::Add(const std::string& line)
{
    // The whole memo is emptied once it holds more than MaxLines lines, so it never holds more
    // than MaxLines + 1.
    if (FLines.size() > MaxLines)
        FLines.clear();
    FLines.push_back(line);
    if (OnChange)
        OnChange(*this);
}

void TLogMemo::Clear()
{
    FLines.clear();
    if (OnChange)
        OnChange(*this);
}

TCutterCommandLayer::TCutterCommandLayer(TDeviceOpener opener, IDravikClock& clock)
    : FOpener(std::move(opener))
    , FClock(&clock)
{
    FReader = MakeReader();
    // The progress send points the shared reader at the given path to open its channel and closes
    // it through LetGo; the write timeout is read when the send starts.
    LongSend = [this](const std::string& path, const std::string& text) {
        TFrmUsbSend::TChannelSource channels;
        channels.Open = [this](const std::string& devicePath, std::string& error) {
            FReader->SetDevicePath(devicePath);
            return FReader->AcquireChannel(error);
        };
        channels.LetGo = [this] { FReader->Close(); };
        return SendWithProgressDialog(channels, path, text, FWriteTimeoutMs);
    };
    // The timestamp that opens each scan log line.
    LocalTime = [] { return QTime::currentTime().toString("HH:mm:ss.zzz").toStdString(); };
}

TCutterCommandLayer::~TCutterCommandLayer()
{
    // Hands the detector back empty slots so none keeps calling into this layer once it is gone.
    DisconnectDetector();
}

void TCutterCommandLayer::ConnectDetector(TMarqDetector& detector, bool live)
{
    // Any detector connected earlier is released first, so one layer serves one detector at a
    // time.
    DisconnectDetector();
    FDetector = &detector;
    TMarqCallbacks& out = detector.Callbacks;
    // Scans start as stubs that always fail and are routed to the device only when live; moves,
    // cuts, commands, batches and logs reach this layer in both modes.
    out.ScanLineX = ScanLineXOff;
    out.ScanLineY = ScanLineYOff;
    out.ScanMark = ScanMarkOff;
    out.LogScanResult = [this](int kind, bool ok, float v1, float v2, float v3, float v4, float v5, float v6) {
        return LogScanResult(kind, ok, v1, v2, v3, v4, v5, v6);
    };
    out.LogScanPoints = [this](int id, const std::string& text) { return LogScanPoints(id, text); };
    out.MoveTo = [this](float x, float y) { return MoveTo(x, y); };
    out.CutLine = [this](float x1, float y1, float x2, float y2) { return CutLine(x1, y1, x2, y2); };
    out.SendCommand = [this](const std::string& text) { return SendCommand(text); };
    out.LineTo = [this](float x, float y) { return LineTo(x, y); };
    out.BeginBatch = [this] { return BeginBatch(); };
    out.EndBatch = [this] { return EndBatch(); };
    if (live) {
        out.ScanLineX = [this](float& x, float x1, float x2, float y) { return ScanLineX(x, x1, x2, y); };
        out.ScanLineY = [this](float& y, float y1, float y2, float x) { return ScanLineY(y, y1, y2, x); };
        out.ScanMark = [this](float& x, float& y, float x1, float y1, float x2, float y2) {
            return ScanMark(x, y, x1, y1, x2, y2);
        };
    }
    // Both are read from the detector at every call, so a change to SV or Aborted applies to the
    // next scan or write.
    Sensitivity = [&detector] { return static_cast<int>(detector.SV); };
    AbortRequested = [&detector] { return detector.Aborted; };
}

void TCutterCommandLayer::DisconnectDetector()
{
    // Nothing to restore when no detector is connected.
    if (!FDetector)
        return;
    // The per-contour notification belongs to the job window, not to this layer.
    auto contourCut = std::move(FDetector->Callbacks.ContourCut);
    // The default-made callbacks leave every slot empty, so the detector's later calls fail as
    // unassigned until it is connected again.
    FDetector->Callbacks = TMarqCallbacks();
    FDetector->Callbacks.ContourCut = std::move(contourCut);
    Sensitivity = nullptr;
    AbortRequested = nullptr;
    FDetector = nullptr;
}

std::unique_ptr<TUSBReadController> TCutterCommandLayer::MakeReader() const
{
    auto reader = std::make_unique<TUSBReadController>(FOpener, *FClock);
    // Goes through this layer's current AbortRequested, so the reader sees whichever detector is
    // connected at the time and no abort when none is.
    reader->AbortRequested = [this] { return AbortRequested && AbortRequested(); };
    reader->WriteTimeoutMs = FWriteTimeoutMs;
    return reader;
}

void TCutterCommandLayer::SetWriteTimeout(int Ms)
{
    FWriteTimeoutMs = Ms;
    // The current reader takes the new timeout at once; readers made later copy it in MakeReader.
    FReader->WriteTimeoutMs = Ms;
}

bool TCutterCommandLayer::MMToDevice(int32_t& DevY, int32_t& DevX, float X, float Y)
{
    int32_t y = 0;
    int32_t x = 0;
    // Both axes convert before either output is written, so a failure leaves DevY and DevX
    // unchanged.
    if (!ToDevice(Y, y) || !ToDevice(X, x))
        return false;
    DevY = y;
    DevX = x;
    return true;
}

void TCutterCommandLayer::DeviceToMM(int32_t DevY, int32_t DevX, float& X, float& Y)
{
    // The inverse of the 40 units per mm: 500 becomes 12.5 mm.
    X = static_cast<float>(DevX) / 40.0f;
    Y = static_cast<float>(DevY) / 40.0f;
}

std::string TCutterCommandLayer::SpeedText() const
{
    // Empty unless CutSpeedOn is set; a CutSpeed of 20 gives "VS20;".
    return CutSpeedOn ? "VS" + std::to_string(CutSpeed) + ";" : std::string();
}

std::string TCutterCommandLayer::MoveText(float X, float Y) const
{
    int32_t y = 0;
    int32_t x = 0;
    if (!MMToDevice(y, x, X, Y))
        return {};
    // X 10, Y 5 with no speed gives "MS;PU200,400;"; an empty text marks a point that could not be
    // converted.
    return SpeedText() + "MS;PU" + Pair(y, x) + ";";
}

std::string TCutterCommandLayer::PenDownText(float X, float Y)
{
    int32_t y = 0;
    int32_t x = 0;
    if (!MMToDevice(y, x, X, Y))
        return {};
    return "PD" + Pair(y, x) + ";";
}

bool TCutterCommandLayer::ScanLineX(float& X, float X1, float X2, float Y)
{
    int32_t y1 = 0, x1 = 0, y2 = 0, x2 = 0, value = 0;
    if (!MMToDevice(y1, x1, X1, Y) || !MMToDevice(y2, x2, X2, Y))
        return false;
    if (!ReadMarkLine(y1, x1, y2, x2, value, CurrentSensitivity()))
        return false;
    // The device value comes back at 40 units per mm.
    X = static_cast<float>(value) / 40.0f;
    return true;
}

bool TCutterCommandLayer::ScanLineY(float& Y, float Y1, float Y2, float X)
{
    int32_t y1 = 0, x1 = 0, y2 = 0, x2 = 0, value = 0;
    if (!MMToDevice(y1, x1, X, Y1) || !MMToDevice(y2, x2, X, Y2))
        return false;
    if (!ReadMarkLine(y1, x1, y2, x2, value, CurrentSensitivity()))
        return false;
    Y = static_cast<float>(value) / 40.0f;
    return true;
}

bool TCutterCommandLayer::ScanMark(float& X, float& Y, float X1, float Y1, float X2, float Y2)
{
    int32_t y1 = 0, x1 = 0, y2 = 0, x2 = 0, a = 0, b = 0;
    if (!MMToDevice(y1, x1, X1, Y1) || !MMToDevice(y2, x2, X2, Y2))
        return false;
    if (!ReadMarkPoint(y1, x1, y2, x2, a, b, CurrentSensitivity()))
        return false;
    // The reply's first value is the Y and the second the X.
    DeviceToMM(a, b, X, Y);
    return true;
}

// The stubs installed for scans when the detector is connected without the device.
bool TCutterCommandLayer::ScanLineXOff(float&, float, float, float)
{
    return false;
}

bool TCutterCommandLayer::ScanLineYOff(float&, float, float, float)
{
    return false;
}

bool TCutterCommandLayer::ScanMarkOff(float&, float&, float, float, float, float)
{
    return false;
}

bool TCutterCommandLayer::CutLine(float X1, float Y1, float X2, float Y2)
{
    const std::string move = MoveText(X1, Y1);
    const std::string draw = PenDownText(X2, Y2);
    // Both ends must convert; the move, the draw and the lift then go as one text.
    if (move.empty() || draw.empty())
        return false;
    return QueueCommand(move + draw + "PU;");
}

bool TCutterCommandLayer::MoveTo(float X, float Y)
{
    const std::string text = MoveText(X, Y);
    return !text.empty() && QueueCommand(text);
}

bool TCutterCommandLayer::LineTo(float X, float Y)
{
    const std::string text = PenDownText(X, Y);
    return !text.empty() && QueueCommand(text);
}

bool TCutterCommandLayer::SendCommand(const std::string& Text)
{
    return QueueCommand(Text);
}

bool TCutterCommandLayer::BeginBatch()
{
    // Batches nest: only the EndBatch that brings the depth back to zero sends.
    ++FBatchDepth;
    return true;
}

bool TCutterCommandLayer::EndBatch()
{
    if (--FBatchDepth > 0)
        return true;
    // An EndBatch without a BeginBatch also sends, and the depth is put back to 0 so it never
    // stays negative.
    FBatchDepth = 0;
    if (FBatchBuffer.empty())
        return true;
    // The buffer is emptied before the send, so the next batch starts empty whether or not this
    // one went out.
    const std::string text = std::move(FBatchBuffer);
    FBatchBuffer.clear();
    return SendPlotData(text);
}

bool TCutterCommandLayer::LogScanResult(int Kind, bool OK, float V1, float V2, float V3, float V4, float V5, float V6)
{
    // The last field has a width, not a precision, and so shows two decimals.
    const std::string values = plat::Format("%.3f,%.3f -> %.3f,%.3f = %.3f,%3f", { V1, V2, V3, V4, V5, V6 });
    // Tab-separated: time, OK or FAIL, the kind code, then start, end and hit.
    memoLog.Add(LocalTime() + "\t" + (OK ? "OK\t" : "FAIL\t") + KindCode(Kind) + "\t" + values);
    return true;
}

bool TCutterCommandLayer::LogScanPoints(int, const std::string& Text)
{
    // Empty scan-point texts are not logged.
    if (!Text.empty())
        memoScanPts.Add(Text);
    return true;
}

bool TCutterCommandLayer::QueueCommand(const std::string& Text)
{
    // Inside a batch a text is only buffered and reported as sent; whether it went out shows at
    // the closing EndBatch.
    if (FBatchDepth > 0) {
        FBatchBuffer += Text;
        return true;
    }
    return SendPlotData(Text);
}

bool TCutterCommandLayer::SendPlotData(const std::string& Text)
{
    // Texts shorter than LongSendThreshold are written directly; longer ones go through LongSend
    // and fail when it is unset.
    if (Text.size() < LongSendThreshold)
        return WriteCommand(Text);
    const TLongSendResult result = LongSend ? LongSend(DevicePath, Text) : TLongSendResult::Failed;
    const bool sent = result == TLongSendResult::Sent;
    if (LogPltData)
        LogCom((sent ? "SendOK:\t" : "SendFail!\t") + Text);
    // A cancelled send counts as the user's stop, not as unsent; a broken-off one counts as both
    // unsent and broken.
    if (result == TLongSendResult::Cancelled)
        EndCancelledSend();
    else if (!sent)
        NoteUnsent();
    if (result == TLongSendResult::BrokenOff)
        NoteBrokenWrite();
    return sent;
}

bool TCutterCommandLayer::WriteCommand(const std::string& Text)
{
    if (Text.empty())
        return true;
    const bool written = WriteWithin(Text, FWriteTimeoutMs);
    // Only a write that failed counts as unsent here; WriteWithin counts a broken one.
    if (!written)
        NoteUnsent();
    return written;
}

bool TCutterCommandLayer::WriteWithin(const std::string& Text, int TimeoutMs)
{
    // The path is set on every write, so a change of DevicePath applies to the next text.
    FReader->SetDevicePath(DevicePath);
    const bool written = FReader->Write(Text, TimeoutMs);
    LogCom((written ? "SendOK:\t" : "SendFail!\t") + Text);
    if (FReader->LastWriteBrokeOff())
        NoteBrokenWrite();
    return written;
}

void TCutterCommandLayer::SendAndRead(const std::string& Text, std::string& Reply)
{
    if (!Text.empty())
        LogCom("Send:\t" + Text);
    FReader->SendAndWait(Text, TUSBReadController::ReplyTimeoutMs, Reply);
    if (FReader->LastWriteBrokeOff())
        NoteBrokenWrite();
    if (!Reply.empty())
        LogCom("ReadOK\t" + Reply);
}

bool TCutterCommandLayer::ReadMark(const std::string& Text, int32_t& A, int32_t& B)
{
    std::string reply;
    SendAndRead(Text, reply);
    // An MRFAIL reply is sent once more with the same text.
    if (Contains(reply, "MRFAIL"))
        SendAndRead(Text, reply);
    if (Contains(reply, "SENDFAIL")) {
        LogCom("SendFail!\t" + Text);
        // With ResetOnSendFail set, the reader is rebuilt and the scan sent once more; a SENDFAIL
        // still in the reply after that counts as unsent.
        if (ResetOnSendFail) {
            LogCom("RESET USB");
            ResetUsb(true);
            SendAndRead(Text, reply);
        }
    }
    if (Contains(reply, "SENDFAIL"))
        NoteUnsent();
    return ParseMarkReply(reply, A, B);
}

bool TCutterCommandLayer::ReadMarkLine(int32_t Y1, int32_t X1, int32_t Y2, int32_t X2, int32_t& Value, int SV)
{
    int32_t a = 0;
    int32_t b = 0;
    if (!ReadMark(ScanText(Y1, X1, Y2, X2, SV, false), a, b))
        return false;
    // A scan along X reports the x it found, any other the y.
    Value = Y1 == Y2 ? b : a;
    return true;
}

bool TCutterCommandLayer::ReadMarkPoint(int32_t Y1, int32_t X1, int32_t Y2, int32_t X2, int32_t& A, int32_t& B, int SV)
{
    return ReadMark(ScanText(Y1, X1, Y2, X2, SV, true), A, B);
}

bool TCutterCommandLayer::ParseMarkReply(const std::string& Reply, int32_t& A, int32_t& B)
{
    // Only "MROK<a>,<b>;" is accepted: "MROK1200,400;" gives A 1200 and B 400.
    if (Reply.empty() || Reply.back() != ';' || Reply.compare(0, 4, "MROK") != 0)
        return false;
    // An error word anywhere in the reply fails it, even after "MROK".
    for (const char* marker : { "MRFAIL", "TIMEOUT", "SENDFAIL", "ABORTED" }) {
        if (Contains(Reply, marker))
            return false;
    }
    // The body ends at the first ';', so anything after it is ignored.
    const std::string body = Reply.substr(4, Reply.find(';') - 4);
    const size_t comma = body.find(',');
    // A third field means the reply is not one we understand.
    if (comma == std::string::npos || body.find(',', comma + 1) != std::string::npos)
        return false;
    int32_t first = 0;
    int32_t second = 0;
    if (!plat::TryStrToInt(std::string_view(body).substr(0, comma), first)
        || !plat::TryStrToInt(std::string_view(body).substr(comma + 1), second))
        return false;
    A = first;
    B = second;
    return true;
}

bool TCutterCommandLayer::ResetUsb(bool Restart)
{
    // The old reader is destroyed before its replacement is made; the new one is pointed at the
    // current path before "U;" is written.
    FReader.reset();
    FReader = MakeReader();
    FReader->SetDevicePath(DevicePath);
    bool written = false;
    try {
        written = FReader->Write("U;");
    } catch (const std::exception&) {
        written = false;
    }
    if (written && Restart)
        FReader->Open();
    return written;
}

bool TCutterCommandLayer::OpenPort()
{
    FReader->SetDevicePath(DevicePath);
    // An empty path fails without opening, though the reader has already been given it.
    if (DevicePath.empty())
        return false;
    return FReader->Open();
}

void TCutterCommandLayer::NoteUnsent()
{
    // Counts go to the connected detector only; with none connected they are dropped.
    if (FDetector)
        ++FDetector->UnsentCommands;
}

void TCutterCommandLayer::NoteBrokenWrite()
{
    if (FDetector)
        ++FDetector->BrokenWrites;
}

void TCutterCommandLayer::NoteUnliftedStop()
{
    if (FDetector)
        ++FDetector->UnliftedStops;
}

void TCutterCommandLayer::EndCancelledSend()
{
    // The user asked for the stop: what was sending ends as the user's abort, not as
    // a text the cutter could not be reached with.
    if (FDetector)
        FDetector->Aborted = true;
    // Every command that went out is whole, but the send may have stopped between two
    // draws of a contour.
    if (!WriteWithin("PU;", LiftAfterStopTimeoutMs))
        NoteUnliftedStop();
}

void TCutterCommandLayer::LogCom(const std::string& Text)
{
    // Every send, reply and failure text of the command traffic goes to this memo.
    memoCom.Add(Text);
}
