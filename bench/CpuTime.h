#pragma once

#include <ctime>

// Processor time of the process (user and system), so that other work on a shared
// machine does not enter the figures; the writes' system time counts.
inline double CpuSeconds()
{
    timespec Now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
    return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
}
