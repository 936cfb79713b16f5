#include "VirtualDisplay.h"

#include "SettingsStore.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>

// The programs as the user starts them: the built executables, each in a folder of its
// own with its own settings, on a display of the test's own.

namespace fs = std::filesystem;

namespace {

constexpr int ProgramMilliseconds = 120000;

struct TProgram {
    const char* Executable;
    // The title of the window it opens with.
    const char* Title;
    // A setting it writes when it closes.
    const char* Section;
    const char* Setting;
};

const TProgram Programs[] = {
    { LABELCUT_TESSORA, "Tessora", "LabelCutterParams", "MW" },
    { LABELCUT_DRAVIK, "QV Marq Controller 1.04", "MarqParams", "JXMM" },
};

// Both programs keep their settings under one key.
constexpr const char* SettingsKey = "Software\\NorwendCorp\\QVMarqController";

// A folder holding the program, as an installation would: its jobs folder comes beside
// it, and its settings, data and runtime folders are the folder's own.
class TProgramFolder {
public:
    explicit TProgramFolder(const fs::path& Executable)
        : FDir(QString::fromStdString((fs::current_path() / "program_XXXXXX").string()))
    {
        EXPECT_TRUE(FDir.isValid());
        FProgram = Path(Executable.filename().string());
        std::error_code Failed;
        // A link where it can be, for the sanitized programs are large.
        fs::create_hard_link(Executable, FProgram, Failed);
        if (Failed)
            fs::copy_file(Executable, FProgram);
        for (const char* Sub : { "config", "data", "run" })
            fs::create_directory(Path(Sub));
        fs::permissions(Path("run"), fs::perms::owner_all);
    }

    fs::path Path(const std::string& Name) const { return fs::path(FDir.path().toStdString()) / Name; }
    const fs::path& Program() const { return FProgram; }

    QProcessEnvironment Environment(const QString& Display) const
    {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert("DISPLAY", Display);
        Env.insert("QT_QPA_PLATFORM", "xcb");
        Env.insert("XDG_CONFIG_HOME", QString::fromStdString(Path("config").string()));
        Env.insert("XDG_DATA_HOME", QString::fromStdString(Path("data").string()));
        Env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Path("run").string()));
        return Env;
    }

private:
    QTemporaryDir FDir;
    fs::path FProgram;
};

// Starts the program of the folder on the display, its output and errors in one.
void Start(QProcess& Process, const TProgramFolder& Folder, const TVirtualDisplay& Display)
{
    Process.setProcessEnvironment(Folder.Environment(Display.Name()));
    Process.setProcessChannelMode(QProcess::MergedChannels);
    Process.start(QString::fromStdString(Folder.Program().string()), {});
}

// Whether a window of the title shows on the display while the program runs.
bool WindowShows(const TVirtualDisplay& Display, QProcess& Program, const std::string& Title)
{
    QElapsedTimer Since;
    Since.start();
    while (Program.state() != QProcess::NotRunning && Since.elapsed() < ProgramMilliseconds) {
        for (const TVirtualDisplay::TWindow& Window : Display.ShownWindows())
            if (Window.Title == Title)
                return true;
        QThread::msleep(50);
    }
    return false;
}

// Closes every window the program shows, as a user does, until the program ends; the
// titles of the windows, in the order they came up.
std::vector<std::string> CloseWindowsUntilEnd(const TVirtualDisplay& Display, QProcess& Program)
{
    std::vector<std::string> Titles;
    std::set<uint32_t> Asked;
    QElapsedTimer Since;
    Since.start();
    while (Program.state() != QProcess::NotRunning && Since.elapsed() < ProgramMilliseconds) {
        Program.waitForFinished(100);
        for (const TVirtualDisplay::TWindow& Window : Display.ShownWindows()) {
            if (!Asked.insert(Window.Id).second)
                continue;
            Titles.push_back(Window.Title);
            Display.Close(Window.Id);
        }
    }
    if (Program.state() != QProcess::NotRunning) {
        Program.kill();
        Program.waitForFinished();
    }
    return Titles;
}

// The program ended by itself with exit code 0, not by a signal; Output is what it
// printed.
void ExpectEndedNormally(const QProcess& Process, const std::string& Output)
{
    EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit) << "ended by signal " << Process.exitCode() << "\n"
                                                          << Output;
    EXPECT_EQ(Process.exitCode(), 0) << Output;
}

} // namespace

// A program started under a file-size limit smaller than its settings, with the signal
// of such a limit as the system leaves it, is closed: the settings it writes at its end
// do not fit, and it says so in an error box and ends as it should, instead of being
// ended by the limit at that write.
TEST(ProgramStart, AWritePastAFileSizeLimitIsSaidAndTheProgramEndsNormally)
{
    const TVirtualDisplay Display;
    ASSERT_TRUE(Display.Started());
    for (const TProgram& Program : Programs) {
        SCOPED_TRACE(Program.Title);
        const TProgramFolder Folder(Program.Executable);
        QProcess Process;
        Process.setChildProcessModifier([] {
            struct sigaction Default { };
            Default.sa_handler = SIG_DFL;
            ::sigaction(SIGXFSZ, &Default, nullptr);
            const rlimit Limit { 64, 64 };
            ::setrlimit(RLIMIT_FSIZE, &Limit);
        });
        Start(Process, Folder, Display);
        ASSERT_TRUE(Process.waitForStarted());

        const std::vector<std::string> Titles = CloseWindowsUntilEnd(Display, Process);
        const std::string Output = Process.readAll().toStdString();
        ExpectEndedNormally(Process, Output);
        // The window it opened with, then the error box at its end.
        EXPECT_EQ(Titles, (std::vector<std::string> { Program.Title, "Error" }));
    }
}

// A kill, as at the end of the user's session or at a shutdown, ends each program as
// closing its window does: it writes what it writes at its end (its settings here),
// shows nothing, and ends normally.
TEST(ProgramStart, AKillEndsTheProgramAsItsCloseDoes)
{
    const TVirtualDisplay Display;
    ASSERT_TRUE(Display.Started());
    for (const TProgram& Program : Programs) {
        SCOPED_TRACE(Program.Title);
        const TProgramFolder Folder(Program.Executable);
        QProcess Process;
        Start(Process, Folder, Display);
        ASSERT_TRUE(Process.waitForStarted());
        ASSERT_TRUE(WindowShows(Display, Process, Program.Title));

        Process.terminate();
        const bool Ended = Process.waitForFinished(ProgramMilliseconds);
        if (!Ended)
            Process.kill();
        const std::string Output = Process.readAll().toStdString();
        ASSERT_TRUE(Ended) << Output;
        ExpectEndedNormally(Process, Output);
        const plat::TSettingsStore Settings(SettingsKey, Folder.Path("config").string());
        EXPECT_TRUE(Settings.ValueExists(Program.Section, Program.Setting));
    }
}
