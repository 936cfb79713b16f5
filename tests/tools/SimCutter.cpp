// A simulated cutter for trying Dravik by hand: it lays the slab of a Marq job file on
// the simulated media, announces the cutter under a folder as a USB printer interface
// and answers on a pseudo-terminal until it is interrupted, terminated or its terminal
// goes; then it takes the announcement away again, as unplugging a cutter does.

#include "FakeCutterTree.h"
#include "FileText.h"
#include "JobRunRig.h"
#include "MarqJobFile.h"
#include "SimulatedCutter.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

std::atomic<bool> g_stop { false };

void Stop(int)
{
    g_stop = true;
}

int Usage()
{
    std::fprintf(stderr,
        "usage: simcutter FOLDER MARQFILE\n"
        "Lays the slab of MARQFILE on a simulated cutter, announces the cutter under FOLDER\n"
        "(which must not exist yet) and serves it until interrupted; the folder goes again\n"
        "when it ends.\n"
        "       simcutter --sample MARQFILE\n"
        "Writes a sample Marq job file of slab 12 with three marks and a few labels.\n");
    return 2;
}

int WriteSample(const std::string& FileName)
{
    TSlabMarks Marks = ThreeMarkSlab(false, 12);
    const std::string Text = TJobRunRig::MarqFileText(Marks, RigContours(Marks.BoxWidth, Marks.BoxHeight));
    if (!plat::WriteFileAtomically(FileName, Text)) {
        std::fprintf(stderr, "simcutter: cannot write %s\n", FileName.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return Usage();
    if (std::string(argv[1]) == "--sample")
        return WriteSample(argv[2]);
    const std::filesystem::path Folder = argv[1];
    if (std::filesystem::exists(Folder)) {
        std::fprintf(stderr, "simcutter: %s exists already\n", Folder.c_str());
        return 1;
    }
    TMarqJobFile Job;
    std::string Error;
    if (!Job.LoadFromFile(argv[2], Error)) {
        std::fprintf(stderr, "simcutter: %s: %s\n", argv[2], Error.c_str());
        return 1;
    }

    TSlabMarks Marks =
        SlabMarksFromCmdText(Job.MarkCmd, Bounds2DWidth(Job.MarkBoundsMM), Bounds2DHeight(Job.MarkBoundsMM));
    Marks.SlabNumber = Job.JobID;
    TSyntheticMedia Media;
    TMediaPose Pose;
    // The head parks at the origin: the first mark lies a little to the side of it.
    Pose.FirstMark = { 2.5f, 2.0f };
    Media.AddSlab(Marks, Pose);

    TSimulatedCutter Cutter(SystemDravikClock());
    Cutter.SetMedia(&Media);
    // Dravik's default sensor-to-blade offset, so that default settings cut in place.
    Cutter.SetSensorToBlade({ 20, 0 });
    TSimulatedCutterPty Pty(Cutter);
    if (!Pty.Ok()) {
        std::fprintf(stderr, "simcutter: no pseudo-terminal\n");
        return 1;
    }
    // Set before the cutter is announced, so that an early signal still takes the
    // announcement away.
    for (int Signal : { SIGINT, SIGTERM, SIGHUP })
        std::signal(Signal, Stop);
    // A reader of the output that has gone must not end the program before it has
    // cleaned up.
    std::signal(SIGPIPE, SIG_IGN);
    const TFakeCutterTree Tree(Folder, Pty.DevicePath(), "SIM1");

    std::printf("Simulated cutter with slab %d is ready. Start Dravik with\n"
                "  DRAVIK_SYSFS_ROOT=%s DRAVIK_DEV_ROOT=%s dravik\n"
                "Interrupt (Ctrl+C) to end.\n",
        Job.JobID, Tree.SysfsRoot().c_str(), Tree.DevRoot().c_str());
    std::fflush(stdout);

    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf("%zu cuts made.\n", Cutter.Cuts().size());
    return 0;
}
