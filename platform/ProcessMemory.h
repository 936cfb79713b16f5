#pragma once

#include <cstdint>

namespace plat {

// Bytes of this process's memory held in physical memory (its resident set); 0 when
// the system does not say.
int64_t ProcessWorkingSetBytes();
// Bytes of physical memory the system can still hand out without swapping; a very
// large value when the system does not say, so that only a process's own budget
// limits it.
int64_t AvailablePhysicalBytes();

} // namespace plat
