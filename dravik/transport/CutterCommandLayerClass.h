#pragma once

#include "DirectPortUtils.h"
#include "LongSendResult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TMarqDetector;

// One log memo of the System Log: cleared before a line is added once it holds more
// than 1000 lines.
class TLogMemo {
public:
    static constexpr size_t MaxLines = 1000;

    void Add(const std::string& line);
    void Clear();
    const std::vector<std::string>& Lines() const { return FLines; }
    // Told after every change, so that a window can show the lines.
    std::function<void(const TLogMemo&)> OnChange;

private:
    std::vector<std::string> FLines;
};

// Everything Dravik sends to the cutter passes through here: design operations in
// millimetres become command texts, mark reads are sent and their replies parsed,
// commands are gathered into batches, and the System Log is written. The mark
// detector reaches the cutter only through the callbacks below.
class TCutterCommandLayer {
public:
    // Sends a long text with progress and tells how that ended.
    using TLongSend = std::function<TLongSendResult(const std::string& path, const std::string& text)>;

    // Texts of this many characters or more go through the long send.
    static constexpr size_t LongSendThreshold = 1001;
    // The lift of the blade after a long send the user stopped waits no longer than
    // this for the cutter to take it: a cutter that takes nothing must not hold the
    // window.
    static constexpr int LiftAfterStopTimeoutMs = 500;

    explicit TCutterCommandLayer(TDeviceOpener opener = OpenDeviceFile, IDravikClock& clock = SystemDravikClock());
    // Takes the callbacks back from a connected detector.
    ~TCutterCommandLayer();
    TCutterCommandLayer(const TCutterCommandLayer&) = delete;
    TCutterCommandLayer& operator=(const TCutterCommandLayer&) = delete;

    // Makes this layer the detector's way out to the cutter: its callbacks, its SV
    // for every mark read and its abort flag for every wait. With live off the scans
    // fail without traffic. The detector must outlive the connection.
    void ConnectDetector(TMarqDetector& detector, bool live);
    void DisconnectDetector();

    // The window's settings.
    std::string DevicePath; // the chosen port of the USB port list
    bool CutSpeedOn = false; // cCutSpeed
    int CutSpeed = 120; // spineditCutspeed, 1..900
    bool ResetOnSendFail = true; // cResetOnSendFal
    bool LogPltData = false; // cLogPltData
    // The sensor sensitivity sent with every mark read (the detector's SV).
    std::function<int()> Sensitivity;
    // Asked while a reply is awaited; true ends the wait (the job's Stop).
    std::function<bool()> AbortRequested;
    // The long-send dialog unless a test replaces it.
    TLongSend LongSend;
    // The local time of the scan-result log lines.
    std::function<std::string()> LocalTime;

    TLogMemo memoCom;
    TLogMemo memoLog;
    TLogMemo memoScanPts;

    // Millimetres to device units, each rounded ties to even; false (and nothing
    // sent by the callers) for coordinates that are not finite or out of range.
    static bool MMToDevice(int32_t& DevY, int32_t& DevX, float X, float Y);
    static void DeviceToMM(int32_t DevY, int32_t DevX, float& X, float& Y);

    std::string SpeedText() const;
    // Empty when the point cannot be converted.
    std::string MoveText(float X, float Y) const;
    static std::string PenDownText(float X, float Y);

    // The detector's callbacks.
    bool ScanLineX(float& X, float X1, float X2, float Y);
    bool ScanLineY(float& Y, float Y1, float Y2, float X);
    bool ScanMark(float& X, float& Y, float X1, float Y1, float X2, float Y2);
    bool CutLine(float X1, float Y1, float X2, float Y2);
    bool MoveTo(float X, float Y);
    bool LineTo(float X, float Y);
    bool SendCommand(const std::string& Text);
    bool BeginBatch();
    bool EndBatch();
    bool LogScanResult(int Kind, bool OK, float V1, float V2, float V3, float V4, float V5, float V6);
    bool LogScanPoints(int Id, const std::string& Text);

    // The scan callbacks while "Live" is off: nothing is sent and nothing found.
    static bool ScanLineXOff(float& X, float X1, float X2, float Y);
    static bool ScanLineYOff(float& Y, float Y1, float Y2, float X);
    static bool ScanMarkOff(float& X, float& Y, float X1, float Y1, float X2, float Y2);

    bool QueueCommand(const std::string& Text);
    bool SendPlotData(const std::string& Text);
    bool WriteCommand(const std::string& Text);
    void SendAndRead(const std::string& Text, std::string& Reply);
    bool ReadMarkLine(int32_t Y1, int32_t X1, int32_t Y2, int32_t X2, int32_t& Value, int SV);
    bool ReadMarkPoint(int32_t Y1, int32_t X1, int32_t Y2, int32_t X2, int32_t& A, int32_t& B, int SV);
    bool ResetUsb(bool Restart);
    bool OpenPort();
    void LogCom(const std::string& Text);

    // A mark-read reply "MROK<a>,<b>;": exactly two integers; markers, failures,
    // missing or extra fields are refused.
    static bool ParseMarkReply(const std::string& Reply, int32_t& A, int32_t& B);

    // How long a write waits for the cutter to take its first byte (the long send's
    // chunks too); the program's is the transport's, tests shorten it.
    void SetWriteTimeout(int Ms);
    int WriteTimeout() const { return FWriteTimeoutMs; }

    TUSBReadController& Reader() { return *FReader; }
    int BatchDepth() const { return FBatchDepth; }
    const std::string& BatchBuffer() const { return FBatchBuffer; }

private:
    std::unique_ptr<TUSBReadController> MakeReader() const;
    // A direct write that waits up to the time-out for the cutter, with its log line;
    // one that stopped partway through a command is noted.
    bool WriteWithin(const std::string& Text, int TimeoutMs);
    // Sends a mark-read text with its resends and parses the reply.
    bool ReadMark(const std::string& Text, int32_t& A, int32_t& B);
    int CurrentSensitivity() const { return Sensitivity ? Sensitivity() : 0; }
    // A text that could not be sent is counted in the connected detector, and so is
    // one that stopped partway through a command, and a stop after which the blade
    // could not be lifted.
    void NoteUnsent();
    void NoteBrokenWrite();
    void NoteUnliftedStop();
    // A long send the user stopped between two commands: the connected detector is
    // aborted, and the blade, which the send may have left down between two draws, is
    // lifted.
    void EndCancelledSend();

    TDeviceOpener FOpener;
    IDravikClock* FClock;
    int FWriteTimeoutMs = TUSBReadController::DefaultWriteTimeoutMs;
    std::unique_ptr<TUSBReadController> FReader;
    TMarqDetector* FDetector = nullptr;
    int FBatchDepth = 0;
    std::string FBatchBuffer;
};
