/*
 * Sets SIGXFSZ to be ignored, so that an oversized write returns EFBIG.
 */
#include "FileSizeLimit.h"

#include <csignal>

namespace plat {

void FailWritesPastFileSizeLimit()
{
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace plat
