#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/types.h>

namespace {

// An opener that tells its process id, waits until the program that started it has
// ended, then writes to its error output, marks that it did, and goes on running.
const char* const Opener = R"(#!/bin/sh
echo $$ > "$MARKS/pid"
while kill -0 $PPID 2>/dev/null; do sleep 0.05; done
echo 'a warning after the end' >&2 && : > "$MARKS/wrote"
exec sleep 60
)";

// The opener's process, ended when the test ends.
struct TOpenerProcess {
    QString PidFile;
    ~TOpenerProcess()
    {
        if (const pid_t Pid = Read(); Pid > 0)
            ::kill(Pid, SIGKILL);
    }
    pid_t Read() const
    {
        QFile File(PidFile);
        return File.open(QIODevice::ReadOnly) ? File.readAll().trimmed().toInt() : 0;
    }
};

bool ComesWithin(const QString& File, int Milliseconds)
{
    QElapsedTimer Since;
    Since.start();
    while (!QFile::exists(File) && Since.elapsed() < Milliseconds)
        QThread::msleep(20);
    return QFile::exists(File);
}

} // namespace

// A program that ends while an opener it started for the user still runs ends
// normally, with no crash and nothing said; the opener goes on, even writing to its
// error output after that end.
TEST(StartedProgram, GoesOnWhenTheProgramThatStartedItEnds)
{
    QTemporaryDir Marks;
    ASSERT_TRUE(Marks.isValid());
    const QString OpenerFile = Marks.filePath("xdg-open");
    QFile Script(OpenerFile);
    ASSERT_TRUE(Script.open(QIODevice::WriteOnly));
    Script.write(Opener);
    Script.close();
    Script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString CrashReport = Marks.filePath("crash.log");
    const TOpenerProcess Started { Marks.filePath("pid") };

    QProcess Program;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("QT_QPA_PLATFORM", "offscreen");
    Env.insert("MARKS", Marks.path());
    Program.setProcessEnvironment(Env);
    Program.setProcessChannelMode(QProcess::MergedChannels);
    Program.start(LABELCUT_OPENANDEND, { OpenerFile, Marks.filePath("slab.tif"), CrashReport });
    ASSERT_TRUE(Program.waitForFinished(60000));
    const std::string Output = Program.readAll().toStdString();

    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit) << Output;
    EXPECT_EQ(Program.exitCode(), 0) << Output;
    EXPECT_FALSE(QFile::exists(CrashReport)) << Output;
    EXPECT_TRUE(ComesWithin(Marks.filePath("wrote"), 10000));
    ASSERT_GT(Started.Read(), 0);
    EXPECT_EQ(::kill(Started.Read(), 0), 0);
}
