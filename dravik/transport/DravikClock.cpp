/*
 * Implements the program's clock: the time counts from the clock's construction on a steady timer,
 * and each pause keeps processing the application's events while it waits.
 */
#include "DravikClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace {

class TSystemDravikClock : public IDravikClock {
public:
    TSystemDravikClock() { Timer_.start(); }

    int64_t NowMs() override { return Timer_.elapsed(); }

    void Sleep(int Ms) override
    {
        QElapsedTimer Waited;
        Waited.start();
        // Left is worked out again from the elapsed time, so Sleep(25) pauses in slices of about
        // 10, 10 and 5 ms, and an Ms of 0 or less returns at once.
        for (int64_t Left = Ms; Left > 0; Left = Ms - Waited.elapsed()) {
            if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(Left));
            QThread::msleep(static_cast<unsigned long>(std::min<int64_t>(Left, 10)));
        }
    }

private:
    QElapsedTimer Timer_;
};

} // namespace

IDravikClock& SystemDravikClock()
{
    // Created on the first call and shared by every caller.
    static TSystemDravikClock Clock;
    return Clock;
}
