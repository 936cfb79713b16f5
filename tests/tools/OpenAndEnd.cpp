// Ends as Tessora ends while a program it started for the user still runs: it opens a
// file through the desktop's opener, whose failure it would say in an error box as
// Tessora does, and then its event loop ends and its application goes. A crash writes
// its report where asked.

#include "CrashHandler.h"
#include "DesktopReports.h"
#include "DesktopShell.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: openandend OPENER FILE CRASHREPORT\n");
        return 2;
    }
    QApplication App(argc, argv);
    plat::InstallCrashHandler("openandend", argv[3]);
    plat::DesktopPrograms() = { "", argv[1], "lp" };
    if (!OpenFileOrReport(argv[2]))
        return 1;
    QTimer::singleShot(0, &App, &QCoreApplication::quit);
    return App.exec();
}
