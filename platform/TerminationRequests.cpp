#include "TerminationRequests.h"

#include "Assertion.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace plat {

namespace {

constexpr int Signals[] = { SIGTERM, SIGHUP, SIGINT };

// Written by the signal handler, read on the GUI thread: a pipe is the one way to the
// event loop that a handler may take.
int RequestPipe[2] = { -1, -1 };

void OnRequest(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(RequestPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TTerminationRequests::TTerminationRequests(QWidget& Window)
    : FWindow(&Window)
{
    Assert(RequestPipe[0] < 0, "TerminationRequests", __LINE__, "one lives at a time");
    if (::pipe2(RequestPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    FNotifier = std::make_unique<QSocketNotifier>(RequestPipe[0], QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TTerminationRequests::Requested);
    FRetry.setInterval(RetryMilliseconds);
    connect(&FRetry, &QTimer::timeout, this, &TTerminationRequests::CloseNext);
    struct sigaction request { };
    request.sa_handler = &OnRequest;
    sigemptyset(&request.sa_mask);
    // The first signal asks; the system's own handling is back for the next.
    request.sa_flags = SA_RESTART | SA_RESETHAND;
    for (size_t i = 0; i < std::size(Signals); ++i)
        ::sigaction(Signals[i], &request, &FBefore[i]);
}

TTerminationRequests::~TTerminationRequests()
{
    if (RequestPipe[0] < 0)
        return;
    for (size_t i = 0; i < std::size(Signals); ++i)
        ::sigaction(Signals[i], &FBefore[i], nullptr);
    FNotifier.reset();
    ::close(RequestPipe[0]);
    ::close(RequestPipe[1]);
    RequestPipe[0] = RequestPipe[1] = -1;
}

void TTerminationRequests::Requested()
{
    char bytes[16];
    while (::read(RequestPipe[0], bytes, sizeof bytes) > 0) { }
    FRetry.start();
    CloseNext();
}

void TTerminationRequests::CloseNext()
{
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        dialog->close();
        return;
    }
    if (!FWindow || !FWindow->isEnabled())
        return;
    // What the close itself shows, such as a file it could not write, waits for the user.
    FRetry.stop();
    if (!FWindow->close())
        FRetry.start();
}

} // namespace plat
