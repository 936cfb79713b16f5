#include "UsbDirSendDlg.h"
#include "GateChannel.h"
#include "SimulatedCutter.h"
#include "TransDialogs.h"
#include "UserKeys.h"
#include "UserPointer.h"
#include "UserStopsSend.h"
#include "UserWindowInput.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

std::vector<std::string> Chunks(const std::string& text)
{
    std::vector<std::string> chunks;
    for (size_t start = 0; start < text.size();) {
        const size_t end = UsbChunkEnd(text, start);
        chunks.push_back(text.substr(start, end - start + 1));
        start = end + 1;
    }
    return chunks;
}

std::string Repeat(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// 500 commands of 10 characters.
const std::string Commands5000 = Repeat("PU123,456;", 500);

TEST(UsbChunkEnd, ChunksEndAtWholeCommandsOrBreaks)
{
    EXPECT_EQ(UsbChunkEnd("PU;", 3), std::string_view::npos);
    EXPECT_EQ(Chunks("PU;PD1,1;"), std::vector<std::string> { "PU;PD1,1;" });

    const auto commands = Chunks(Commands5000);
    ASSERT_EQ(commands.size(), 3u);
    for (const auto& chunk : commands) {
        EXPECT_EQ(chunk.back(), ';');
        EXPECT_LE(chunk.size(), 2001u);
    }

    const auto solid = Chunks(std::string(4500, 'x'));
    ASSERT_EQ(solid.size(), 2u);
    EXPECT_EQ(solid[0].size(), 4002u);

    const auto comma = Chunks(std::string(100, 'x') + "," + std::string(3000, 'x'));
    EXPECT_EQ(comma[0].size(), 101u);

    // A CR LF pair stays in one chunk.
    const auto lines = Chunks(Repeat("PD12,34\r\n", 400));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 2), "\r\n");
    EXPECT_LE(lines[0].size(), 2010u);
    const auto blanks = Chunks(Repeat("abc ", 600));
    EXPECT_EQ(blanks[0].back(), ' ');
}

struct ProgressLog {
    std::vector<std::pair<int, int64_t>> Posts;
    std::function<void(int, int64_t)> OnPost;
    TSendDataThread::TProgressTarget Target()
    {
        return [this](int code, int64_t value) {
            Posts.emplace_back(code, value);
            if (OnPost)
                OnPost(code, value);
        };
    }
};

class LongSend : public ::testing::Test {
protected:
    std::shared_ptr<plat::IDeviceChannel> Channel() { return std::make_shared<TSimulatedCutterChannel>(cutter); }

    TVirtualClock clock;
    TSimulatedCutter cutter { clock };
    ProgressLog log;
};

TEST_F(LongSend, SendsEveryChunkOnceAndPartialWritesOnlyTheirRemainder)
{
    cutter.AcceptOnly(700);
    TSendDataThread sender(Channel(), Commands5000, log.Target());
    sender.Execute();
    EXPECT_EQ(cutter.Received(), Commands5000);
    EXPECT_TRUE(sender.Done());
    EXPECT_EQ(log.Posts,
        (std::vector<std::pair<int, int64_t>> { { SendStarted, 0 }, { SendProgress, 2000 }, { SendProgress, 4000 },
            { SendProgress, 5000 }, { SendFinished, SendResultDone }, { SendFinished, SendResultEnded } }));
    EXPECT_TRUE(cutter.ProtocolErrors().empty());
}

TEST_F(LongSend, WriteThatTakesNothingAbortsTheSend)
{
    cutter.FailWrites(1);
    TSendDataThread sender(Channel(), Commands5000, log.Target());
    sender.Execute();
    EXPECT_FALSE(sender.Done());
    EXPECT_EQ(cutter.Received(), "");
    EXPECT_EQ(log.Posts,
        (std::vector<std::pair<int, int64_t>> { { SendStarted, 0 }, { SendNothingWritten, 0 },
            { SendFinished, SendResultAborted }, { SendFinished, SendResultEnded } }));
}

// The abort asked for once the first chunk is out: the next chunk, which the device has
// not begun to take, is not sent.
TEST_F(LongSend, AbortRequestAndLostDialogStopAfterTheCurrentChunk)
{
    TSendDataThread aborted(Channel(), Commands5000, log.Target());
    log.OnPost = [&](int code, int64_t) {
        if (code == SendProgress)
            aborted.RequestAbort();
    };
    aborted.Execute();
    EXPECT_FALSE(aborted.Done());
    EXPECT_EQ(cutter.Received(), Commands5000.substr(0, 2000));
    EXPECT_EQ(log.Posts.back(), std::make_pair(int(SendFinished), SendResultEnded));

    TSimulatedCutter other(clock);
    TSendDataThread orphan(std::make_shared<TSimulatedCutterChannel>(other), Commands5000, nullptr);
    orphan.Execute();
    EXPECT_EQ(other.Received(), "") << "with no dialog to report to, the send stops before its first chunk";
}

TEST_F(LongSend, DestroyingTheSenderCancelsItsWriteAndJoinsItsThread)
{
    auto gate = std::make_shared<TGateChannel>(Channel());
    std::atomic<int> posts { 0 };
    {
        TSendDataThread sender(gate, Commands5000, [&](int, int64_t) { ++posts; });
        sender.Start();
        EXPECT_TRUE(TSendDataThread::Sending());
        while (posts == 0)
            std::this_thread::yield();
    }
    EXPECT_FALSE(TSendDataThread::Sending());
    EXPECT_EQ(cutter.Received(), "");
}

// The sender ended while the device has taken part of a chunk: the rest of that chunk
// still goes out, so that no command reaches the cutter cut in two, and nothing after.
TEST_F(LongSend, EndingTheSenderFinishesTheChunkTheDeviceHasBegun)
{
    cutter.AcceptOnly(700);
    auto gate = std::make_shared<TGateChannel>(Channel());
    std::thread opener;
    {
        TSendDataThread sender(gate, Commands5000, [](int, int64_t) {});
        sender.Start();
        gate->Allow(1);
        while (cutter.Received().size() < 700)
            std::this_thread::yield();
        // The rest of the chunk waits for the device while the sender is ended.
        opener = std::thread([gate] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            gate->Allow(100);
        });
    }
    opener.join();
    EXPECT_EQ(cutter.Received(), Commands5000.substr(0, 2000));
}

// Message boxes answered by the test: every box is recorded and answered Yes, or as told.
class ScriptedDialogs : public IUserDialogs {
public:
    int MessageBox(const std::string& text, const std::string&, TMessageBoxButtons, TMessageBoxIcon) override
    {
        return Ask(text);
    }
    int MessageDlg(const std::string& text, TMsgDlgType, TMsgDlgButtons) override { return Ask(text); }
    void ShowMessage(const std::string& text) override { Texts.push_back(text); }
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }

    std::vector<std::string> Texts;
    int Answer = idYes;
    // What happens while the box is open, before it is answered.
    std::function<void()> WhileOpen;

private:
    int Ask(const std::string& text)
    {
        Texts.push_back(text);
        if (WhileOpen)
            WhileOpen();
        return Answer;
    }
};

// A send through the modal dialog, the user's hand given the dialog every few
// milliseconds while it is up. A dialog that does not end by itself is ended from
// outside after ten seconds, and Stuck says so.
struct ModalSend {
    std::function<void(TFrmUsbSend&)> Hand;
    bool Stuck = false;

    TLongSendResult Run(const TFrmUsbSend::TChannelSource& channels, const std::string& text,
        int writeTimeoutMs = TSendDataThread::DefaultWriteTimeoutMs)
    {
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [this] {
            if (auto* dialog = Shown())
                Hand(*dialog);
        });
        watch.start(5);
        QTimer::singleShot(10000, &watch, [this] {
            if (auto* dialog = Shown()) {
                Stuck = true;
                dialog->done(QDialog::Rejected);
            }
        });
        return SendWithProgressDialog(channels, "x", text, writeTimeoutMs);
    }

    static TFrmUsbSend* Shown() { return qobject_cast<TFrmUsbSend*>(QApplication::activeModalWidget()); }
};

class LongSendDialog : public LongSend {
protected:
    LongSendDialog() { SetUserDialogs(&dialogs); }
    ~LongSendDialog() override { SetUserDialogs(nullptr); }

    static TFrmUsbSend::TChannelSource Source(std::shared_ptr<plat::IDeviceChannel> channel)
    {
        TFrmUsbSend::TChannelSource source;
        source.Open = [channel](const std::string&, std::string& error) {
            if (!channel)
                error = "gone";
            return channel;
        };
        return source;
    }
    static void PumpUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 10000 && !done(); ++i) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ScriptedDialogs dialogs;
};

// A channel whose chosen write, once the device has taken it, does not return until
// the test releases it: the moment after a chunk went out.
class HeldChannel : public plat::IDeviceChannel {
public:
    HeldChannel(std::shared_ptr<plat::IDeviceChannel> inner, int holdWrite)
        : inner_(std::move(inner))
        , holdWrite_(holdWrite)
    {
    }
    plat::TWriteResult Write(std::string_view bytes, int timeoutMs, const plat::TCancelHandle* cancel) override
    {
        const plat::TWriteResult result = inner_->Write(bytes, timeoutMs, cancel);
        std::unique_lock lock(lock_);
        if (++writes_ == holdWrite_) {
            held_ = true;
            changed_.wait(lock, [this] { return released_; });
        }
        return result;
    }
    plat::TIoStatus Read(std::string& out, size_t maxBytes, int timeoutMs, const plat::TCancelHandle* cancel) override
    {
        return inner_->Read(out, maxBytes, timeoutMs, cancel);
    }
    void Drain() override { inner_->Drain(); }

    bool Held()
    {
        std::lock_guard lock(lock_);
        return held_;
    }
    void Release()
    {
        std::lock_guard lock(lock_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::shared_ptr<plat::IDeviceChannel> inner_;
    int holdWrite_;
    std::mutex lock_;
    std::condition_variable changed_;
    int writes_ = 0;
    bool held_ = false;
    bool released_ = false;
};

TEST_F(LongSendDialog, ModalSendReportsTheWholeTextSent)
{
    TFrmUsbSend dialog(Source(Channel()));
    dialog.DevicePath = "usb#vid_0483&pid_5750#SIM#/dev/usb/lp0";
    dialog.SendText = Commands5000;
    QTimer::singleShot(10000, &dialog, &QDialog::reject); // a safety net only
    dialog.exec();
    EXPECT_TRUE(dialog.SentOK);
    EXPECT_EQ(dialog.LabelStatus->text(), "Data Sent");
    EXPECT_EQ(dialog.labelProgress->text(), "4.88 Kb");
    EXPECT_EQ(cutter.Received(), Commands5000);
    EXPECT_TRUE(dialogs.Texts.empty());
}

TEST_F(LongSendDialog, RefusedWithoutDeviceOrWhileAnotherSendRuns)
{
    TFrmUsbSend closed(Source(nullptr));
    EXPECT_FALSE(closed.StartSend("x", ""));
    EXPECT_FALSE(closed.StartSend("", "PU;"));
    EXPECT_TRUE(dialogs.Texts.empty());
    EXPECT_FALSE(closed.StartSend("x", "PU;"));
    ASSERT_EQ(dialogs.Texts.size(), 1u);
    EXPECT_EQ(dialogs.Texts[0], "Unable to Open Device!\r\n\r\nTry turning machine Off\r\nand then back on to Reset");

    auto gate = std::make_shared<TGateChannel>(Channel());
    TFrmUsbSend running(Source(gate));
    ASSERT_TRUE(running.StartSend("x", Commands5000));
    TFrmUsbSend second(Source(Channel()));
    EXPECT_FALSE(second.StartSend("x", "PU;"));
    ASSERT_EQ(dialogs.Texts.size(), 2u);
    EXPECT_EQ(
        dialogs.Texts[1], "Unable to Open Device (in use)!\r\n\r\nTry turning machine Off\rand then back on to Reset");
    gate->Allow(100);
    PumpUntil([&] { return running.SentOK; });
    EXPECT_TRUE(running.SentOK);
}

// The window closed as a window manager closes it, during a send: nothing is asked. A
// chunk the device has not begun to take is not sent, and the dialog ends at once; one
// it has begun is finished, and the dialog ends once it is out. Either way the send
// counts as stopped by the user; closed again while it stops, the dialog still ends.
TEST_F(LongSendDialog, ClosingDuringASendStopsAfterTheChunkTheDeviceHasBegun)
{
    for (bool begun : { false, true }) {
        SCOPED_TRACE(begun ? "a chunk begun" : "no chunk begun");
        TSimulatedCutter device(clock);
        auto gate = std::make_shared<TGateChannel>(std::make_shared<TSimulatedCutterChannel>(device));
        if (begun) {
            device.AcceptOnly(700);
            gate->Allow(1);
        }
        bool closed = false;
        ModalSend send;
        send.Hand = [&](TFrmUsbSend& dialog) {
            if (closed || dialog.LabelStatus->text() != "Sending data... "
                || device.Received().size() != (begun ? 700u : 0u))
                return;
            closed = true;
            UserCloseWindow(dialog);
            UserCloseWindow(dialog);
            gate->Allow(100);
        };
        const TLongSendResult result = send.Run(Source(gate), Commands5000);
        ASSERT_TRUE(closed);
        EXPECT_FALSE(send.Stuck) << "the dialog ended by itself";
        EXPECT_TRUE(dialogs.Texts.empty()) << dialogs.Texts.front();
        EXPECT_EQ(result, TLongSendResult::Cancelled);
        EXPECT_EQ(device.Received(), Commands5000.substr(0, begun ? 2000 : 0));
    }
}

TEST_F(LongSendDialog, CancelAsksAndAborts)
{
    auto gate = std::make_shared<TGateChannel>(Channel());
    TFrmUsbSend dialog(Source(gate));
    ASSERT_TRUE(dialog.StartSend("x", Commands5000));
    dialog.dAbort->click();
    EXPECT_EQ(dialogs.Texts, std::vector<std::string> { "Abort Transmission?" });
    EXPECT_FALSE(dialog.dAbort->isEnabled());
    EXPECT_EQ(dialog.LabelStatus->text(), "Aborting...");
    gate->Allow(100);
    PumpUntil([&] { return dialog.LabelStatus->text() == "Operation Aborted."; });
    EXPECT_EQ(dialog.LabelStatus->text(), "Operation Aborted.");
    EXPECT_FALSE(dialog.SentOK);
}

// Esc during a send asks as Cancel does and leaves the dialog up; Yes stops the send
// before the chunk the device has not begun to take, and the dialog then ends as a
// send the user stopped.
TEST_F(LongSendDialog, EscAsksAsCancelDoes)
{
    for (bool yes : { false, true }) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        TSimulatedCutter device(clock);
        auto gate = std::make_shared<TGateChannel>(std::make_shared<TSimulatedCutterChannel>(device));
        dialogs.Texts.clear();
        dialogs.Answer = yes ? idYes : idNo;
        bool upAfterEsc = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TFrmUsbSend*>(QApplication::activeModalWidget());
            if (!dialog || dialog->LabelStatus->text() != "Sending data... " || !dialogs.Texts.empty())
                return;
            // Esc as the keyboard gives it: to the window, where the focused button has it first.
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
            upAfterEsc = dialog->isVisible();
            gate->Allow(100);
        });
        watch.start(5);
        const TLongSendResult result = SendWithProgressDialog(Source(gate), "x", Commands5000);
        watch.stop();
        EXPECT_EQ(dialogs.Texts, std::vector<std::string> { "Abort Transmission?" });
        EXPECT_TRUE(upAfterEsc);
        EXPECT_EQ(result, yes ? TLongSendResult::Cancelled : TLongSendResult::Sent);
        EXPECT_EQ(device.Received(), yes ? "" : Commands5000);
    }
}

// Cancel confirmed once the last chunk has gone out is too late to abort anything: the
// dialog says the data was sent, and the send counts as sent.
TEST_F(LongSendDialog, CancelAfterTheLastChunkLeavesTheTextSent)
{
    auto held = std::make_shared<HeldChannel>(Channel(), 3);
    TFrmUsbSend dialog(Source(held));
    // Shown, the dialog starts its send.
    dialog.DevicePath = "x";
    dialog.SendText = Commands5000;
    dialog.show();
    PumpUntil([&] { return held->Held(); });
    ASSERT_EQ(cutter.Received(), Commands5000);
    ClickOn(dialog.dAbort);
    EXPECT_EQ(dialogs.Texts, std::vector<std::string> { "Abort Transmission?" });
    held->Release();
    PumpUntil([] { return !TSendDataThread::Sending(); });
    QApplication::processEvents();
    EXPECT_EQ(dialog.LabelStatus->text(), "Data Sent");
    EXPECT_TRUE(dialog.SentOK);
    EXPECT_EQ(dialog.FinishSend(), TLongSendResult::Sent);
}

// "Abort Transmission?" still open as the last chunk goes out and the sender ends: the
// dialog stays up under its question. A Yes then stops nothing, and the dialog stays
// saying "Data Sent" until the user leaves it, any way out ending it; after a No it
// ends by itself. Either way the text counts as sent.
TEST_F(LongSendDialog, AQuestionOpenAsTheSendEndsIsAnsweredInTheDialog)
{
    enum class WayOut { None, Cancel, Esc, WindowClose };
    struct Case {
        const char* name;
        int answer;
        WayOut out;
    };
    const Case cases[] = {
        { "No", idNo, WayOut::None },
        { "Yes, then Cancel", idYes, WayOut::Cancel },
        { "Yes, then Esc", idYes, WayOut::Esc },
        { "Yes, then the window closed", idYes, WayOut::WindowClose },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSimulatedCutter device(clock);
        auto gate = std::make_shared<TGateChannel>(std::make_shared<TSimulatedCutterChannel>(device));
        dialogs.Texts.clear();
        dialogs.Answer = c.answer;
        QPointer<TFrmUsbSend> shown;
        bool asking = false;
        bool upUnderQuestion = false;
        dialogs.WhileOpen = [&] {
            asking = true;
            gate->Allow(100);
            PumpUntil([] { return !TSendDataThread::Sending(); });
            QApplication::processEvents();
            upUnderQuestion = shown && shown->isVisible();
            asking = false;
        };
        std::string said;
        ModalSend send;
        send.Hand = [&](TFrmUsbSend& dialog) {
            if (asking || !said.empty())
                return;
            if (!shown) {
                if (dialog.LabelStatus->text() == "Sending data... ") {
                    shown = &dialog;
                    UserClickOn(dialog.dAbort);
                }
                return;
            }
            if (!dialog.dAbort->isEnabled())
                return;
            said = dialog.LabelStatus->text().toStdString();
            if (c.out == WayOut::Cancel)
                UserClickOn(dialog.dAbort);
            else if (c.out == WayOut::Esc)
                QTest::keyClick(dialog.windowHandle(), Qt::Key_Escape);
            else if (c.out == WayOut::WindowClose)
                UserCloseWindow(dialog);
        };
        const TLongSendResult result = send.Run(Source(gate), Commands5000);
        EXPECT_EQ(dialogs.Texts, std::vector<std::string> { "Abort Transmission?" });
        EXPECT_TRUE(upUnderQuestion);
        EXPECT_EQ(said, c.out == WayOut::None ? "" : "Data Sent");
        EXPECT_FALSE(send.Stuck) << "the dialog ended";
        EXPECT_EQ(result, TLongSendResult::Sent);
        EXPECT_EQ(device.Received(), Commands5000);
    }
    dialogs.WhileOpen = nullptr;
}

// How a send that did not go out whole ended is told by where the bytes that went out
// end: after whole commands (of 10 characters each), however many went out, it failed;
// inside a command it broke off. So did a send the user stopped while the device was
// taking a chunk whose rest then failed (the cable pulled) or was not taken within the
// write's time-out: it is not a stop with every command whole.
TEST_F(LongSendDialog, ASendIsBrokenOffOnlyWhereItEndedInsideACommand)
{
    struct Case {
        const char* name;
        // Bytes taken before the device fails or takes nothing more.
        size_t before;
        bool fails;
        // The user stops the send once those bytes are taken.
        std::optional<TUserStop> stop;
        TLongSendResult result;
    };
    const Case cases[] = {
        { "the second chunk fails", 2000, true, std::nullopt, TLongSendResult::Failed },
        { "the second chunk is not taken", 2000, false, std::nullopt, TLongSendResult::Failed },
        { "the first chunk is not taken", 0, false, std::nullopt, TLongSendResult::Failed },
        { "the first chunk fails after 70 whole commands", 700, true, std::nullopt, TLongSendResult::Failed },
        { "the first chunk fails inside a command", 705, true, std::nullopt, TLongSendResult::BrokenOff },
        { "the first chunk is not taken on inside a command", 705, false, std::nullopt, TLongSendResult::BrokenOff },
        { "the window closed, then the chunk fails", 705, true, TUserStop::WindowClosed, TLongSendResult::BrokenOff },
        { "Cancel, then the chunk is not taken on", 705, false, TUserStop::Cancel, TLongSendResult::BrokenOff },
        { "Esc, then the chunk fails", 705, true, TUserStop::Esc, TLongSendResult::BrokenOff },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSimulatedCutter device(clock);
        auto gate = std::make_shared<TGateChannel>(std::make_shared<TSimulatedCutterChannel>(device));
        if (c.before > 0 && c.before < 2000)
            device.AcceptOnly(c.before);
        gate->Allow(c.before > 0 ? 1 : 0);
        dialogs.Texts.clear();
        bool faulted = false;
        ModalSend send;
        send.Hand = [&](TFrmUsbSend& dialog) {
            if (faulted || device.Received().size() != c.before)
                return;
            faulted = true;
            if (c.stop)
                UserStopsSend(*c.stop, dialog);
            if (c.fails)
                device.FailWrites(1);
            else
                device.TakeNothing(1);
            gate->Allow(100);
        };
        const TLongSendResult result = send.Run(Source(gate), Commands5000, 200);
        ASSERT_TRUE(faulted);
        EXPECT_FALSE(send.Stuck) << "the dialog ended by itself";
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(device.Received(), Commands5000.substr(0, c.before));
        EXPECT_EQ(dialogs.Texts, c.stop ? QuestionsOfStop(*c.stop) : std::vector<std::string> {});
    }
}

// The cutter takes nothing (paused, or its buffer full) when the user stops the send:
// the wait for the chunk's first byte ends at once, and so does the dialog, well within
// the write's time-out.
TEST_F(LongSendDialog, AStopEndsTheSendAtOnceWhileTheCutterTakesNothing)
{
    constexpr int WriteTimeoutMs = 5000;
    for (TUserStop way : { TUserStop::WindowClosed, TUserStop::Cancel, TUserStop::Esc }) {
        SCOPED_TRACE(UserStopName(way));
        TSimulatedCutter device(clock);
        device.TakeNothing(1);
        dialogs.Texts.clear();
        QElapsedTimer sinceStop;
        ModalSend send;
        send.Hand = [&](TFrmUsbSend& dialog) {
            if (sinceStop.isValid() || dialog.LabelStatus->text() != "Sending data... ")
                return;
            sinceStop.start();
            UserStopsSend(way, dialog);
        };
        const TLongSendResult result =
            send.Run(Source(std::make_shared<TSimulatedCutterChannel>(device)), Commands5000, WriteTimeoutMs);
        ASSERT_TRUE(sinceStop.isValid());
        EXPECT_LT(sinceStop.elapsed(), WriteTimeoutMs / 2);
        EXPECT_EQ(dialogs.Texts, QuestionsOfStop(way));
        EXPECT_EQ(result, TLongSendResult::Cancelled);
        EXPECT_EQ(device.Received(), "");
    }
}

// A write on the device kept open from before fails with nothing taken, as after the
// cutter was switched off and on: the device is let go and the text goes once more to
// the device opened afresh. Once any of it went out, or when the fresh device fails
// too, it is not sent again; a device that cannot be opened afresh is said.
TEST_F(LongSendDialog, ASendOnADeviceThatFailedGoesOnceMoreToTheDeviceOpenedAfresh)
{
    struct Case {
        const char* name;
        // The cutter fails this many writes, after taking this many bytes.
        int failures;
        size_t before;
        bool reopens;
        TLongSendResult result;
        size_t received;
        int opens;
    };
    const Case cases[] = {
        { "switched off and on", 1, 0, true, TLongSendResult::Sent, 5000, 2 },
        { "gone for good", 2, 0, true, TLongSendResult::Failed, 0, 2 },
        { "cannot be opened afresh", 1, 0, false, TLongSendResult::Failed, 0, 2 },
        { "failed after the first chunk", 1, 2000, true, TLongSendResult::Failed, 2000, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSimulatedCutter device(clock);
        auto gate = std::make_shared<TGateChannel>(std::make_shared<TSimulatedCutterChannel>(device));
        gate->Allow(c.before > 0 ? 1 : 0);
        dialogs.Texts.clear();
        int opens = 0;
        int letGo = 0;
        TFrmUsbSend::TChannelSource source;
        source.Open = [&](const std::string&, std::string& error) -> std::shared_ptr<plat::IDeviceChannel> {
            if (++opens == 1)
                return gate;
            if (!c.reopens) {
                error = "gone";
                return nullptr;
            }
            return std::make_shared<TSimulatedCutterChannel>(device);
        };
        source.LetGo = [&] { ++letGo; };
        bool failing = false;
        ModalSend send;
        send.Hand = [&](TFrmUsbSend&) {
            if (failing || device.Received().size() != c.before)
                return;
            failing = true;
            device.FailWrites(c.failures);
            gate->Allow(100);
        };
        const TLongSendResult result = send.Run(source, Commands5000);
        EXPECT_FALSE(send.Stuck) << "the dialog ended by itself";
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(device.Received(), Commands5000.substr(0, c.received));
        EXPECT_EQ(opens, c.opens);
        EXPECT_GE(letGo, 1) << "the failed device was let go";
        const std::vector<std::string> said = c.reopens
            ? std::vector<std::string> {}
            : std::vector<std::string> {
                  "Unable to Open Device!\r\n\r\nTry turning machine Off\r\nand then back on to Reset"
              };
        EXPECT_EQ(dialogs.Texts, said);
    }
}

} // namespace
