#include "../tessora/slab/SlabRig.h"

#include "DebuggerDetect.h"

// The earlier release numbers slabs from 1 even under a debugger.
TEST(EarlierReleaseSlabNumbers, StartAtOneUnderADebugger)
{
    TSlabRig Rig;
    plat::SetDebuggerPresentOverride([] { return true; });
    EXPECT_EQ(Rig.Builder.NextFreeSlabNo(), 1);
    Rig.Folder.WriteFile("PackedJob_0001.MarqData", "x");
    EXPECT_EQ(Rig.Builder.NextFreeSlabNo(), 2);
    plat::SetDebuggerPresentOverride({});
}
