#include "UsbDirSendDlg.h"

#include "CommandBoundary.h"
#include "NumberText.h"
#include "StaticBtn.h"
#include "TransDialogs.h"
#include "TransManClass.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// Chunks aim at this many characters, and are cut hard at twice as many.
constexpr size_t ChunkTarget = 2000;
constexpr size_t ChunkLimit = 4000;

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

size_t UsbChunkEnd(std::string_view text, size_t start)
{
    if (start >= text.size())
        return std::string_view::npos;
    constexpr size_t none = std::string_view::npos;
    size_t candidate = none;
    size_t comma = none;
    for (size_t i = start; i < text.size(); ++i) {
        const size_t d = i - start;
        const char c = text[i];
        if (c == ' ') {
            candidate = i;
        } else if (IsLineBreak(c)) {
            // A CR LF pair stays together unless its second half ends the text.
            const bool pair = i + 1 < text.size() - 1 && IsLineBreak(text[i + 1]);
            candidate = pair ? i + 1 : i;
            if (d > ChunkTarget)
                return candidate;
        } else if (c == ';') {
            if (d >= ChunkTarget)
                return i;
            candidate = i;
        } else if (c == ',') {
            comma = i;
        }
        if (d > ChunkTarget) {
            if (candidate != none)
                return candidate;
            if (comma != none)
                return comma;
            if (d > ChunkLimit)
                return i;
        }
    }
    return text.size() - 1;
}

std::atomic<bool> TSendDataThread::FSending { false };

TSendDataThread::TSendDataThread(
    std::shared_ptr<plat::IDeviceChannel> channel, std::string text, TProgressTarget target, int writeTimeoutMs)
    : FChannel(std::move(channel))
    , FText(std::move(text))
    , FWriteTimeoutMs(writeTimeoutMs)
    , FTarget(std::move(target))
{
}

TSendDataThread::~TSendDataThread()
{
    ClearProgressTarget();
    Stop();
}

void TSendDataThread::RequestAbort()
{
    FAbortRequest.store(true);
    FCancel.Signal();
}

void TSendDataThread::Stop()
{
    RequestAbort();
    Join();
}

bool TSendDataThread::BrokeOff() const
{
    return !EndsBetweenCommands(std::string_view(FText).substr(0, BytesSent()));
}

void TSendDataThread::Start()
{
    FSending.store(true);
    FThread = std::thread([this] {
        Execute();
        FSending.store(false);
    });
}

void TSendDataThread::Join()
{
    if (FThread.joinable())
        FThread.join();
}

void TSendDataThread::ClearProgressTarget()
{
    std::lock_guard lock(FTargetLock);
    FTarget = nullptr;
}

void TSendDataThread::Post(int code, int64_t value)
{
    std::lock_guard lock(FTargetLock);
    if (FTarget)
        FTarget(code, value);
    else
        FAborted.store(true);
}

void TSendDataThread::ReportProgress()
{
    // An abort asked for once every byte is out comes too late to stop anything.
    if (FAbortRequest.load() && FBytesSent.load() < FText.size())
        FAborted.store(true);
    if (FAborted.load())
        Post(SendFinished, SendResultAborted);
    else if (!FDone.load())
        Post(SendProgress, static_cast<int64_t>(FBytesSent.load()));
    else
        Post(SendFinished, SendResultDone);
}

// A write that takes only part of the chunk is followed by the remainder alone, so
// that no command reaches the cutter twice. Only the wait for the chunk's first byte
// can be cancelled: a chunk the device has begun to take is finished, so that no
// command reaches it cut in two. Each write still ends when the device takes nothing
// for the write's time-out.
bool TSendDataThread::WriteChunk(std::string_view chunk)
{
    const plat::TCancelHandle* cancel = &FCancel;
    while (!chunk.empty()) {
        const plat::TWriteResult result = FChannel->Write(chunk, FWriteTimeoutMs, cancel);
        cancel = nullptr;
        if (result.Status == plat::TIoStatus::Failed)
            FDeviceFailed.store(true);
        if (result.Written == 0)
            return false;
        FBytesSent += result.Written;
        chunk.remove_prefix(std::min(result.Written, chunk.size()));
    }
    return true;
}

void TSendDataThread::Execute()
{
    Post(SendStarted, 0);
    FBytesSent.store(0);
    FDone.store(false);
    size_t position = 0;
    while (!FAborted.load()) {
        const size_t end = UsbChunkEnd(FText, position);
        if (end == std::string_view::npos)
            break;
        if (!WriteChunk(std::string_view(FText).substr(position, end - position + 1))) {
            Post(SendNothingWritten, 0);
            FAborted.store(true);
            break;
        }
        ReportProgress();
        if (FAborted.load())
            break;
        position = end + 1;
    }
    FDone.store(FBytesSent.load() >= FText.size());
    ReportProgress();
    Post(SendFinished, SendResultEnded);
}

TFrmUsbSend::TFrmUsbSend(TChannelSource channels, QWidget* parent)
    : QDialog(parent)
    , FChannels(std::move(channels))
{
    setObjectName("FrmUsbSend");
    setWindowTitle("Sending to USB Cutter");
    BuildControls();
    TransMan().TranslateForm(this);
    labelProgress->clear();
}

TFrmUsbSend::~TFrmUsbSend()
{
    if (FSender)
        FSender->ClearProgressTarget();
}

void TFrmUsbSend::BuildControls()
{
    auto* group = new TStaticGroupBox("Direct Transmission:", this);
    group->setObjectName("GroupBox1");
    auto* grid = new QGridLayout(group);
    auto* status = new QLabel("Status:", group);
    status->setObjectName("Label1");
    auto* progress = new QLabel("Progress:", group);
    progress->setObjectName("Label2");
    LabelStatus = new QLabel("Waiting to send...", group);
    LabelStatus->setObjectName("LabelStatus");
    labelProgress = new QLabel(group);
    labelProgress->setObjectName("labelProgress");
    ProgressBar1 = new QProgressBar(group);
    ProgressBar1->setObjectName("ProgressBar1");
    grid->addWidget(status, 0, 0);
    grid->addWidget(LabelStatus, 0, 1);
    grid->addWidget(progress, 1, 0);
    grid->addWidget(labelProgress, 1, 1);
    grid->addWidget(ProgressBar1, 2, 0, 1, 2);
    dAbort = new QPushButton("Cancel", this);
    dAbort->setObjectName("dAbort");
    connect(dAbort, &QPushButton::clicked, this, &TFrmUsbSend::CancelClicked);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(dAbort, 0, Qt::AlignRight);
}

bool TFrmUsbSend::StartSend(const std::string& path, const std::string& text)
{
    SentOK = false;
    DevicePath = path;
    SendText = text;
    if (text.empty() || path.empty())
        return false;
    if (TSendDataThread::Sending()) {
        TransMessageDlg("(__Unable to Open Device (in use)!\\n\\nTry turning machine Off\rand then back on to Reset__)",
            TMsgDlgType::mtError, mbOK);
        return false;
    }
    return BeginSend(path, text);
}

bool TFrmUsbSend::BeginSend(const std::string& path, const std::string& text)
{
    std::string error;
    std::shared_ptr<plat::IDeviceChannel> channel = FChannels.Open ? FChannels.Open(path, error) : nullptr;
    if (!channel) {
        TransMessageDlg("(__Unable to Open Device!\\n\\nTry turning machine Off\\nand then back on to Reset__)",
            TMsgDlgType::mtError, mbOK);
        return false;
    }
    ProgressBar1->setRange(0, static_cast<int>(std::min<size_t>(text.size(), INT_MAX)));
    ProgressBar1->setValue(0);
    FSender = std::make_unique<TSendDataThread>(
        channel, text,
        [this](int code, int64_t value) {
            QMetaObject::invokeMethod(
                this, [this, code, value] { HandleProgress(code, value); }, Qt::QueuedConnection);
        },
        WriteTimeoutMs);
    FSending = true;
    FSender->Start();
    return true;
}

void TFrmUsbSend::LetGoOfFailedDevice()
{
    if (FSender && FSender->DeviceFailed() && FChannels.LetGo)
        FChannels.LetGo();
}

bool TFrmUsbSend::SendAgainOnFreshDevice()
{
    LetGoOfFailedDevice();
    if (FSentAgain || FUserCancelled || !FSender || !FSender->DeviceFailed() || FSender->BytesSent() > 0)
        return false;
    FSentAgain = true;
    FSender->Join();
    FSender.reset();
    return BeginSend(DevicePath, SendText);
}

void TFrmUsbSend::HandleProgress(int code, int64_t value)
{
    switch (code) {
    case SendStarted:
        LabelStatus->setText("Sending data... ");
        labelProgress->setText(Q(plat::Format("%.2f Kb", { 0.0 })));
        break;
    case SendProgress:
        ProgressBar1->setValue(static_cast<int>(std::min<int64_t>(value, INT_MAX)));
        LabelStatus->setText("Sending data... ");
        labelProgress->setText(Q(plat::Format("%.2f Kb", { static_cast<double>(value) / 1024.0 })));
        break;
    case SendFinished:
        if (value == SendResultDone) {
            LabelStatus->setText("Data Sent");
            SentOK = true;
        } else if (value == SendResultAborted) {
            LabelStatus->setText("Operation Aborted.");
        } else if (!SendAgainOnFreshDevice()) {
            FSending = false;
            EndWhenFree();
        }
        break;
    default:
        break;
    }
}

void TFrmUsbSend::CancelClicked()
{
    if (!FSending) {
        Leave();
        return;
    }
    FAsking = true;
    const bool yes = TransMessageDlg("(__Abort Transmission?__)", TMsgDlgType::mtConfirmation, mbYes | mbNo) == idYes;
    FAsking = false;
    if (yes) {
        FAbortConfirmed = true;
        AbortSend();
    }
    // The sender may have ended while the question was open.
    EndWhenFree();
}

// The send stops: a chunk the device has begun to take is finished (or breaks off),
// the wait for the next one's first byte ends at once.
void TFrmUsbSend::AbortSend()
{
    if (!FSending)
        return;
    FUserCancelled = true;
    FSender->RequestAbort();
    dAbort->setEnabled(false);
    LabelStatus->setText(Q(TranslateMsg("(__Aborting...__)")));
}

// A way out of the dialog that asks nothing: a running send stops as above, and
// the dialog ends once the sender has ended.
void TFrmUsbSend::Leave()
{
    FLeaving = true;
    AbortSend();
    EndWhenFree();
}

// The dialog ends once the sender has ended and no question of its own is open. A Yes
// that came once the whole text was out stopped nothing: then the dialog stays up
// saying "Data Sent" until the user leaves it.
void TFrmUsbSend::EndWhenFree()
{
    if (FSending || FAsking)
        return;
    if (FAbortConfirmed && SentOK && !FLeaving) {
        dAbort->setEnabled(true);
        return;
    }
    QDialog::reject();
}

void TFrmUsbSend::reject()
{
    // Esc would end the dialog at once; while the text goes out it asks as Cancel does.
    if (FSending && dAbort->isEnabled())
        CancelClicked();
    else
        Leave();
}

TLongSendResult TFrmUsbSend::FinishSend()
{
    if (!FSender)
        return TLongSendResult::Failed;
    FSender->ClearProgressTarget();
    FSender->Stop();
    LetGoOfFailedDevice();
    // The last chunk may have gone out after the dialog stopped listening.
    SentOK = SentOK || FSender->Done();
    if (SentOK)
        return TLongSendResult::Sent;
    // Whoever stopped it, a send that ended inside a command left part of it on the
    // cutter; one stopped by the user between commands left every command whole.
    if (FSender->BrokeOff())
        return TLongSendResult::BrokenOff;
    return FUserCancelled ? TLongSendResult::Cancelled : TLongSendResult::Failed;
}

void TFrmUsbSend::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FShown)
        return;
    FShown = true;
    if (!StartSend(DevicePath, SendText))
        QMetaObject::invokeMethod(this, &TFrmUsbSend::Leave, Qt::QueuedConnection);
}

void TFrmUsbSend::closeEvent(QCloseEvent* event)
{
    Leave();
    event->setAccepted(!isVisible());
}

TLongSendResult SendWithProgressDialog(const TFrmUsbSend::TChannelSource& channels, const std::string& path,
    const std::string& text, int writeTimeoutMs, QWidget* parent)
{
    TFrmUsbSend dialog(channels, parent);
    dialog.DevicePath = path;
    dialog.SendText = text;
    dialog.WriteTimeoutMs = writeTimeoutMs;
    dialog.exec();
    return dialog.FinishSend();
}
