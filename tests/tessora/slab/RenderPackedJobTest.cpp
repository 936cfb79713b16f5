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

// Placements are measured from the mark box's minimum corner; every drawing of a slab
// maps them through the same transform. Worked out in double precision: a point of
// the placements lands within a hundredth of a pixel of where the view puts the same
// point of the slab.
TEST(RenderPackedJob, PlacementsAreMovedByTheMarkBoxThenTheView)
{
    TRef<TRipPackedSlab> Slab = MakeRef<TRipPackedSlab>();
    Slab->MarkBoundsMM = MakeBounds2D(5.37f, 7.91f, 95, 45);
    const double K = 300 / 25.4; // a TIFF at 300 dpi
    const double W = 1182, H = 591; // its size in pixels
    const struct {
        const char* Name;
        TAffine2D View;
        double X, Y; // where the placement point (10, 20) lands
    } Cases[] = {
        { "PDF page", IdentityAffine2D, 15.37, 27.91 },
        { "TIFF", MakeAffine2D(0, 0, float(K), 0, 0, float(K)), 15.37 * K, 27.91 * K },
        { "TIFF turned", MakeAffine2D(float(W), float(H), -float(K), 0, 0, -float(K)), W - 15.37 * K, H - 27.91 * K },
        { "slab view", MakeAffine2D(20, 30, 2.5f, 0, 0, 2.5f), 15.37 * 2.5 + 20, 27.91 * 2.5 + 30 },
    };
    for (const auto& Case : Cases) {
        const TGPPointF P = Affine2DTransformPoint(SlabPlacementView(*Slab, Case.View), { 10, 20 });
        EXPECT_NEAR(P.X, Case.X, 0.01) << Case.Name;
        EXPECT_NEAR(P.Y, Case.Y, 0.01) << Case.Name;
    }
}
