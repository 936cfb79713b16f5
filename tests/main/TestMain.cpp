#include "DoubleClickGuard.h"

#include <QApplication>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>

// Every test binary runs with an application object, as the programs do, so that
// widget tests and Qt's text and image classes behave as they do in use. Tests run
// with QT_QPA_PLATFORM=offscreen.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Sockets and locks of single instances go to a runtime folder of this run alone,
    // so that test runs beside each other, or a running program, never meet.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QApplication app(argc, argv);
    // Qt switches the C library to the user's locale; number text never goes through it.
    std::setlocale(LC_NUMERIC, "C");
    // A double click's second click taken only by the widget of its first, as in both
    // programs.
    const plat::TDoubleClickGuard doubleClicks;
    return RUN_ALL_TESTS();
}
