/*
 * Tests how the desktop helpers start outside programs and report failures. Each TDesktopRig
 * replaces DesktopPrograms with shell scripts in a temporary folder; each script records its
 * arguments and leaves a mark that it ran. The helpers are then called while Qt events are
 * handled, and the failure callback is watched. The rig puts the earlier programs back when it
 * ends.
 */
#include "DesktopShell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// A folder of small shell programs standing in for the desktop's, which write their
// arguments to a file.
struct TDesktopRig {
    QTemporaryDir Dir;
    // The programs in place when the rig is made, restored by the destructor so one case's scripts
    // never reach the next.
    plat::TDesktopPrograms Installed = plat::DesktopPrograms();

    ~TDesktopRig() { plat::DesktopPrograms() = Installed; }

    std::string Path(const std::string& Name) const { return Dir.filePath(QString::fromStdString(Name)).toStdString(); }

    std::string Program(const std::string& Name, const std::string& Body) const
    {
        QFile file(QString::fromStdString(Path(Name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Each script writes every argument followed by "|" to the arguments file, creates or
        // empties the ran file, then runs Body.
        file.write(
            ("#!/bin/sh\nprintf '%s|' \"$@\" > '" + Path("arguments") + "'\n: > '" + Path("ran") + "'\n" + Body + "\n")
                .c_str());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return Path(Name);
    }

    std::string Arguments() const
    {
        QFile file(QString::fromStdString(Path("arguments")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    // Handles events until Call's report came, or a while after its program ran.
    std::optional<std::string> ReportOf(const std::function<bool(const plat::TDesktopFailure&)>& Call, bool& Started)
    {
        QFile::remove(QString::fromStdString(Path("ran")));
        std::optional<std::string> reason;
        // Started is what the helper returns; a report may come later, through the callback, from
        // the event loop.
        Started = Call([&reason](const std::string& Why) { reason = Why; });
        QElapsedTimer timer;
        timer.start();
        qint64 ran = -1;
        // Stops at the first report, after 5 s in all, or 300 ms after the ran file appeared; a
        // program that never runs leaves only the report or the 5 s limit to end the wait.
        while (!reason && timer.elapsed() < 5000 && (ran < 0 || timer.elapsed() - ran < 300)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (ran < 0 && QFile::exists(QString::fromStdString(Path("ran"))))
                ran = timer.elapsed();
        }
        return reason;
    }
};

} // namespace

// The desktop's programs get their arguments as a vector; one that cannot be started
// or that ends in failure is reported with why, one that succeeds is not.
TEST(DesktopShell, ProgramsThatFailAreReportedWithWhy)
{
    struct TCase {
        const char* Name;
        std::string Body; // empty: no such program
        bool Started;
        std::optional<std::string> Reason;
    };
    const std::vector<TCase> cases = {
        { "succeeds", "exit 0", true, std::nullopt },
        { "says why", "echo 'first line' >&2\necho 'lp: Error - no default destination available.' >&2\nexit 1", true,
            "lp: Error - no default destination available." },
        { "silent", "exit 3", true, "lp ended with exit code 3" },
        { "missing", "", false, "could not be started" },
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TDesktopRig rig;
        const std::string program = test.Body.empty() ? rig.Path("missing") : rig.Program("lp", test.Body);
        // One script fills the second and third entries; the first is left empty.
        plat::DesktopPrograms() = { "", program, program };
        bool started = false;
        const auto reason = rig.ReportOf(
            [](const plat::TDesktopFailure& Report) { return plat::PrintFile("/tmp/-a label.pdf", Report); }, started);
        EXPECT_EQ(started, test.Started);
        // The reported text must contain the last line written to standard error, the exit code
        // when nothing was written, or that the program could not be started.
        ASSERT_EQ(reason.has_value(), test.Reason.has_value()) << reason.value_or("");
        if (reason) {
            EXPECT_NE(reason->find(*test.Reason), std::string::npos) << *reason;
        }
        if (test.Started) {
            // The path follows "--" as one argument, its leading "-a" and its space kept.
            EXPECT_EQ(rig.Arguments(), "--|/tmp/-a label.pdf|");
        }
    }
}

// The opener gets the file as a URL, the file manager's fallback the file's folder.
TEST(DesktopShell, OpenerGetsTheFileOrItsFolder)
{
    TDesktopRig rig;
    const std::string opener = rig.Program("xdg-open", "exit 0");
    // With the third entry naming no existing file, CanPrintFiles reports false.
    plat::DesktopPrograms() = { "", opener, rig.Path("no-printer") };
    EXPECT_FALSE(plat::CanPrintFiles());
    bool started = false;
    EXPECT_FALSE(
        rig.ReportOf([](const plat::TDesktopFailure& R) { return plat::OpenWithDesktop("/tmp/a b.pdf", R); }, started));
    EXPECT_TRUE(started);
    // The opener gets a file URL, with the space left as it is.
    EXPECT_EQ(rig.Arguments(), "file:///tmp/a b.pdf|");
    EXPECT_FALSE(rig.ReportOf(
        [](const plat::TDesktopFailure& R) { return plat::ShowFileInFileManager("/tmp/prints/a.pdf", R); }, started));
    EXPECT_TRUE(started);
    // Showing a file passes its folder's URL, with a trailing slash, to the same opener.
    EXPECT_EQ(rig.Arguments(), "file:///tmp/prints/|");
}
