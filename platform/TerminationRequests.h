#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <memory>

class QSocketNotifier;

namespace plat {

// The system's requests that the program end, taken as its user's own close rather
// than ending it at once, past what it writes when it closes: SIGTERM (a kill, the end
// of a session, a shutdown), SIGHUP (its terminal closed) and SIGINT (Ctrl+C in that
// terminal). For as long as it lives, such a signal closes, on the GUI thread and in
// turn, the menu and the dialogs open over the program's windows, as Esc does, and
// then, once it takes input again, the window given, as its close button does. A
// window that refuses to close, as while the cutter is busy, is asked again until it
// closes. A second signal ends the program at once, as the system's own handling does.
// One lives at a time; both programs make theirs just before their event loop runs.
class TTerminationRequests : public QObject {
public:
    explicit TTerminationRequests(QWidget& Window);
    ~TTerminationRequests() override;
    TTerminationRequests(const TTerminationRequests&) = delete;
    TTerminationRequests& operator=(const TTerminationRequests&) = delete;

    // How often a window that is not yet closed is asked again.
    static constexpr int RetryMilliseconds = 100;

private:
    void Requested();
    void CloseNext();

    QPointer<QWidget> FWindow;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QTimer FRetry;
    struct sigaction FBefore[3] {};
};

} // namespace plat
