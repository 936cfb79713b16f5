// The routines in which the program's releases differ, built once per release from
// this one file with the release's definition (see tessora/CMakeLists.txt).
#include "SlabBuilder.h"

bool SkipsDebugSlabNumbers()
{
#ifdef TESSORA_RELEASE_1_03
    return false;
#else
    return true;
#endif
}
