#pragma once

#include "JobRunRig.h"
#include "LabelSlabClass.h"

#include <cstdint>
#include <functional>

// What the roads from label jobs to a cut slab share: the copies' cut lines placed on
// the slab, the slab laid on the simulated media as its own mark command text
// describes it, and the cut checked against the lines.

// A job's cut lines in the job's own millimetres.
using TJobCutLines = std::function<TPolylines(const TRipfileData& Job)>;

// The cut lines of every placed copy in the slab's millimetres, copy by copy in the
// slab's order.
TPolylines PlacedCutLines(const TRipPackedSlab& Slab, const TJobCutLines& JobLines);

// The slab as the cutter controller meets it printed: its marks read from the slab's
// mark command text, lying on the media with skew, stretch and slip. The slab's Marq
// job file is not written. Returns the slab's index on the media.
int LaySlabOnMedia(TJobRunRig& Rig, const TRipPackedSlab& Slab, const TPolylines& Design);

// "Start" with the sensor a little off the offset the controller starts with, then:
// the job processed without a message, the slab taken by its number, every design
// line cut once all the way round with the 2 mm overcut, and no cut further than
// 0.25 mm from the design.
void CutAndExpectEachLineOnce(TJobRunRig& Rig, int OnMedia, int32_t SlabNumber, const TPolylines& Design);
