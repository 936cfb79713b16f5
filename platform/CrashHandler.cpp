#include "CrashHandler.h"

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace plat {

namespace {

// Everything the handler needs is prepared before a signal can arrive: a signal
// handler may only call async-signal-safe functions.
char g_reportPath[4096];
char g_header[512];
const int g_fatalSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };

void WriteText(int fd, const char* text)
{
    ssize_t ignored = ::write(fd, text, std::strlen(text));
    (void)ignored;
}

void WriteNumber(int fd, int value)
{
    char digits[16];
    int n = 0;
    unsigned v = value < 0 ? unsigned(-value) : unsigned(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < 15);
    if (value < 0)
        WriteText(fd, "-");
    char text[16];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = '\0';
    WriteText(fd, text);
}

void OnFatalSignal(int signal)
{
    const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        WriteText(fd, g_header);
        WriteText(fd, "Signal ");
        WriteNumber(fd, signal);
        WriteText(fd, " (");
        WriteText(fd, sigabbrev_np(signal) ? sigabbrev_np(signal) : "?");
        WriteText(fd, ")\nBacktrace:\n");
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        WriteText(fd, "\n");
        ::close(fd);
    }
    // Let the signal end the process as it would have without us.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void InstallCrashHandler(const std::string& programName, const std::string& reportPath)
{
    std::strncpy(g_reportPath, reportPath.c_str(), sizeof g_reportPath - 1);
    std::strncpy(g_header, ("Crash report of " + programName + "\n").c_str(), sizeof g_header - 1);
    // Loads the unwinder now, so that the handler does not have to.
    void* warmUp[1];
    ::backtrace(warmUp, 1);

    struct sigaction action { };
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int signal : g_fatalSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace plat
