#include "SlabBuilder.h"

#include "Bitmap32.h"
#include "SlabDocuments.h"

#include <gtest/gtest.h>

// A red 20 x 10 mm copy at (10, 5) of the mark box, 1 pixel per millimetre: drawn with
// its artwork, or, as the debug page's wire frames ask, without it.
TEST(RenderPackedJob, DrawsTheArtworkUnlessAskedNotTo)
{
    TRef<TRipPackedSlab> Slab = MakeRef<TRipPackedSlab>();
    TRef<TRipfileData> Job = MakeRef<TRipfileData>();
    Job->ClipBounds = MakeBounds2D(0, 0, 20, 10);
    Job->ScaledClipBounds = Job->ClipBounds;
    Job->SetSrcDoc(FilledDocument(0xFF0000).Detach());
    Slab->AddJob(Job.get());
    Slab->Positions = { Placed(0, 10, 5) };
    for (bool Artwork : { true, false }) {
        TBitmap32 Bitmap(40, 20);
        Bitmap.Clear(0xFFFFFFFF);
        RenderPackedJob(*Slab, Slab->Positions[0], IdentityAffine2D, Bitmap, Artwork);
        EXPECT_EQ(Bitmap.Pixel(20, 10), Artwork ? 0xFFFF0000u : 0xFFFFFFFFu) << Artwork;
        EXPECT_EQ(Bitmap.Pixel(5, 10), 0xFFFFFFFFu) << Artwork;
    }
}
