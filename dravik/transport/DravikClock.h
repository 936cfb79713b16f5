#pragma once

#include <cstdint>

// The time the controller waits on. Its pauses (after a page command, between
// reads) go through this interface, so that tests run them on virtual time.
class IDravikClock {
public:
    virtual ~IDravikClock() = default;
    // Milliseconds from an arbitrary start, never going back.
    virtual int64_t NowMs() = 0;
    // Waits Ms milliseconds.
    virtual void Sleep(int Ms) = 0;
};

// The program's clock: the steady clock, and waits that keep processing the
// application's pending events, so that the windows stay responsive.
IDravikClock& SystemDravikClock();
