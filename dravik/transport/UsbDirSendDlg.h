#pragma once

#include "DeviceChannel.h"
#include "LongSendResult.h"

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;

// The end (index of the last character) of the chunk of a long send that starts at
// start; npos when start is past the text. Chunks end after a whole command where
// one ends near 2000 characters, else at a blank, line break or comma, else after
// 4002 characters.
size_t UsbChunkEnd(std::string_view text, size_t start);

// What the sender reports to its dialog (code, value).
enum TSendProgressCode {
    SendStarted = 1, // value 0
    SendProgress = 2, // value: bytes sent
    SendFinished = 3, // value: -2 all sent, -1 aborted, 0 the sender has ended
    SendNothingWritten = 4,
};
constexpr int64_t SendResultDone = -2;
constexpr int64_t SendResultAborted = -1;
constexpr int64_t SendResultEnded = 0;

// Writes a long text to the device in chunks on a thread of its own.
class TSendDataThread {
public:
    using TProgressTarget = std::function<void(int code, int64_t value)>;

    // A write that moves no byte within this time counts as a failed write.
    static constexpr int DefaultWriteTimeoutMs = 30000;

    TSendDataThread(std::shared_ptr<plat::IDeviceChannel> channel, std::string text, TProgressTarget target,
        int writeTimeoutMs = DefaultWriteTimeoutMs);
    // Stops the send and waits for the thread.
    ~TSendDataThread();
    TSendDataThread(const TSendDataThread&) = delete;
    TSendDataThread& operator=(const TSendDataThread&) = delete;

    void Start();
    // The send itself; Start runs it on the thread, tests may run it directly.
    void Execute();
    // The user's abort: a chunk the device has not begun to take is not sent (a wait
    // for its first byte ends at once), one it has begun is finished. Once the last
    // chunk is out it is too late: the text counts as sent.
    void RequestAbort();
    // The abort, then waits for the thread.
    void Stop();
    // The dialog is going away: nothing is reported any more and the send stops.
    void ClearProgressTarget();
    void Join();

    bool Done() const { return FDone.load(); }
    bool Aborted() const { return FAborted.load(); }
    size_t BytesSent() const { return FBytesSent.load(); }
    // What went out ends partway through a command: the cutter may hold part of it.
    bool BrokeOff() const;
    // A write failed on the device (unplugged, switched off), rather than the device
    // taking nothing in time: the channel is dead.
    bool DeviceFailed() const { return FDeviceFailed.load(); }

    // True while any sender thread runs.
    static bool Sending() { return FSending.load(); }

private:
    bool WriteChunk(std::string_view chunk);
    void Post(int code, int64_t value);
    void ReportProgress();

    std::shared_ptr<plat::IDeviceChannel> FChannel;
    std::string FText;
    int FWriteTimeoutMs;
    std::mutex FTargetLock;
    TProgressTarget FTarget;
    plat::TCancelHandle FCancel;
    std::thread FThread;
    std::atomic<bool> FAbortRequest { false };
    std::atomic<bool> FAborted { false };
    std::atomic<bool> FDone { false };
    std::atomic<bool> FDeviceFailed { false };
    std::atomic<size_t> FBytesSent { 0 };

    static std::atomic<bool> FSending;
};

// The modal dialog of a long send: shows the progress and offers Cancel.
class TFrmUsbSend : public QDialog {
    Q_OBJECT
public:
    // Where the device comes from. Open gives the device behind a path, opened or kept
    // open from before (null and an error text on failure); LetGo is told when a write
    // failed on it, so that the next Open opens it afresh.
    struct TChannelSource {
        std::function<std::shared_ptr<plat::IDeviceChannel>(const std::string& path, std::string& error)> Open;
        std::function<void()> LetGo;
    };

    explicit TFrmUsbSend(TChannelSource channels, QWidget* parent = nullptr);
    ~TFrmUsbSend() override;

    std::string DevicePath;
    std::string SendText;
    bool SentOK = false;
    // How long each write waits for the device to take its first byte.
    int WriteTimeoutMs = TSendDataThread::DefaultWriteTimeoutMs;

    bool StartSend(const std::string& path, const std::string& text);
    // One progress report of the sender, on the GUI thread.
    void HandleProgress(int code, int64_t value);
    // The Cancel button, and Esc while the text is being sent: asks before it aborts.
    // Once the sender has ended it ends the dialog.
    void CancelClicked();
    // Once the dialog has ended: waits for the sender and tells how the send ended.
    TLongSendResult FinishSend();

    QLabel* LabelStatus = nullptr;
    QLabel* labelProgress = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* dAbort = nullptr;

    // Esc: while the text is being sent it is the Cancel button.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    // The window closed from outside: the send stops without a question, and the
    // dialog ends once the sender has.
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    // Opens the device and starts the sender on it; false, with the user told, when
    // the device cannot be opened.
    bool BeginSend(const std::string& path, const std::string& text);
    // The sender has ended: a device that failed under it is let go, and when it failed
    // before any byte went out (a cutter switched off and on since the device was
    // opened) the text goes once more to the device opened afresh. True when it does.
    bool SendAgainOnFreshDevice();
    void LetGoOfFailedDevice();
    void AbortSend();
    void Leave();
    void EndWhenFree();

    TChannelSource FChannels;
    std::unique_ptr<TSendDataThread> FSender;
    bool FShown = false;
    // From the start of the send until the sender has reported its end.
    bool FSending = false;
    // While "Abort Transmission?" is open: the dialog stays up under it.
    bool FAsking = false;
    // The user stopped a running send, with Yes to the question or by closing the window.
    bool FUserCancelled = false;
    // Yes was given to the question, maybe once the whole text was out.
    bool FAbortConfirmed = false;
    // The user wants the dialog gone: it ends as soon as nothing holds it.
    bool FLeaving = false;
    // The text went once more to the device opened afresh.
    bool FSentAgain = false;
};

// Shows the dialog modally for one text and tells how the send ended.
TLongSendResult SendWithProgressDialog(const TFrmUsbSend::TChannelSource& channels, const std::string& path,
    const std::string& text, int writeTimeoutMs = TSendDataThread::DefaultWriteTimeoutMs, QWidget* parent = nullptr);
