#include "DebugPageController.h"

#include "../slab/SlabRig.h"
#include "MatrixClass.h"
#include "Paths.h"
#include "SlabPrinter.h"

#include <gtest/gtest.h>

#include <limits>

TEST(DebugPageController, RenderSizeHalvesTheResolutionUntilThePictureFits)
{
    struct TCase {
        double Width, Height;
        TRenderSize Size;
    };
    const TCase Cases[] = {
        { 50, 100, { 4, 200, 400 } },
        { 0, 0, { 4, 0, 0 } },
        // 1 x 19,999,999 pixels fits at 4 pixels per millimetre, one pixel more does not.
        { 0.25, 4999999.75, { 4, 1, 19999999 } },
        { 0.25, 5000000, { 2, 1, 10000000 } },
        // 800 x 40,000 pixels at 4; 200 x 10,000 at 1.
        { 200, 10000, { 2, 400, 20000 } },
        { 1000, 40000, { 0.5, 500, 20000 } },
        { std::numeric_limits<double>::infinity(), 10, { 4, 0, 0 } },
        { 10, std::numeric_limits<double>::quiet_NaN(), { 4, 0, 0 } },
    };
    for (const TCase& C : Cases) {
        const TRenderSize Size = FitRenderSize(C.Width, C.Height);
        EXPECT_EQ(Size.PixelsPerMM, C.Size.PixelsPerMM) << C.Width << " x " << C.Height;
        EXPECT_EQ(Size.Width, C.Size.Width) << C.Width << " x " << C.Height;
        EXPECT_EQ(Size.Height, C.Size.Height) << C.Width << " x " << C.Height;
    }
}

TEST(DebugPageController, DoPackPacksACopyOfTheBatch)
{
    TSlabRig Rig;
    Rig.AddJobs({ { "A", 1, 1 }, { "B", 2, 1 } });
    TLabelJob* A = Rig.Batched(1);
    Rig.Batched(2);
    A->Quantity = 3;
    const TDebugPageController Debug(Rig.Controller);
    // Three 40 x 30 copies of A and one of B side by side on 200 mm: one row 30 mm
    // high, printed once.
    EXPECT_EQ(Debug.DoPack(), (std::vector<std::string> { "Sheet Height : 30.00", "RepeatCount 1", "Total Len 30.00" }));
    // The batch and the window's packing are left alone.
    EXPECT_EQ(A->PerRepeat, 0);
    EXPECT_EQ(Rig.Packer().Result(), nullptr);
}

TEST(DebugPageController, ListsZoneEndsMarksAndSortedCopies)
{
    TSlabRig Rig;
    Rig.AddJobs({ { "A", 1, 1 }, { "B", 2, 1 } });
    TLabelJob* A = Rig.Batched(1);
    TLabelJob* B = Rig.Batched(2);
    const TDebugPageController Debug(Rig.Controller);
    EXPECT_TRUE(Debug.ZoneEndLines().empty());
    Rig.Pack({ { B, 0, 0, false, 0 }, { A, 50, 90, false, 1 }, { B, 100, 120, true, 2 } });
    // 30 lies before the first mark's room and 120 too close before 160: one mark,
    // 2 mm of top padding below 160.
    EXPECT_EQ(Debug.ZoneEndLines(),
        (std::vector<std::string> { "Zone 0 : 30.00", "Zone 1 : 120.00", "Zone 2 : 160.00", "Marks : 162.00" }));
    // By job number, then the narrower copy first.
    EXPECT_EQ(Debug.SortedCopyLines(),
        (std::vector<std::string> { "Job 1  40.0 x 30.0 at 50.0, 90.0 zone 1",
            "Job 2  30.0 x 40.0 at 100.0, 120.0 zone 2", "Job 2  40.0 x 30.0 at 0.0, 0.0 zone 0" }));

    // The sorted copies with red frames, 1 pixel per millimetre.
    TBitmap32 Picture(200, 200);
    Picture.Clear(0xFFFFFFFF);
    Debug.DrawSortedCopies(Picture, *TMatrixObj::CreateScaleOffset(1, 1, 0, 0));
    EXPECT_EQ(Picture.Pixel(70, 90), 0xFFFF0000u);
    EXPECT_EQ(Picture.Pixel(70, 100), 0xFFFFFFFFu);
}

TEST(DebugPageController, RendersThePackingOnWhite)
{
    TSlabRig Rig;
    Rig.AddJobs({ { "A", 1, 1 } });
    TLabelJob* A = Rig.Batched(1);
    const TDebugPageController Debug(Rig.Controller);
    EXPECT_TRUE(Debug.RenderPacking().Empty());
    Rig.Pack({ { A, 0, 0, false, 0 }, { A, 50, 0, false, 0 } });
    const TBounds2D& Bounds = Rig.Packer().Result()->Bounds();
    const TBitmap32 Picture = Debug.RenderPacking();
    EXPECT_EQ(Picture.Width(), static_cast<int>(std::ceil(Bounds2DWidth(Bounds) * 4)));
    EXPECT_EQ(Picture.Height(), static_cast<int>(std::ceil(Bounds2DHeight(Bounds) * 4)));
    EXPECT_EQ(Picture.Pixel(Picture.Width() / 2, Picture.Height() / 2), 0xFFFFFFFFu);
}

TEST(DebugPageController, DrawsCutCheckContoursByZone)
{
    TRef<TCutfileData> Contours = MakeRef<TCutfileData>();
    // Zone 1: a line along y = 0; zone 2: a quadratic from (0, 10) to (10, 10) bent
    // towards (5, 0), whose middle lies at (5, 5).
    auto Line = std::make_unique<TCutSegContour>();
    Line->Add(TCutSeg::MakeLine({ 0, 0 }, { 10, 0 }));
    Line->Zone = 1;
    Contours->Add(std::move(Line));
    auto Curve = std::make_unique<TCutSegContour>();
    Curve->Add(TCutSeg::MakeCurve({ 0, 10 }, { 10, 10 }, { 5, 0 }));
    Curve->Zone = 2;
    Contours->Add(std::move(Curve));
    TBitmap32 Picture(40, 40);
    Picture.Clear(0xFFFFFFFF);
    DrawCutCheckContours(Picture, *Contours, *TMatrixObj::CreateScaleOffset(2, 2, 5.5f, 5.5f));
    EXPECT_EQ(Picture.Pixel(15, 5), OddZoneColor);
    // The curve's middle at (15.5, 15.5) pixels: a cubic with its inner control points
    // two thirds of the way reaches it; one through the control point itself would not.
    bool Reached = false;
    for (int Y = 14; Y <= 16; ++Y)
        Reached = Reached || Picture.Pixel(15, Y) == EvenZoneColor;
    EXPECT_TRUE(Reached);
    EXPECT_EQ(Picture.Pixel(15, 11), 0xFFFFFFFFu);
}

namespace {

// A print run without a window: never cancelled, no time passes.
class TQuietPrintUi : public ISlabPrintUi {
public:
    void StartProgress(int) override {}
    void SetProgress(int) override {}
    void StopProgress() override {}
    bool Cancelled() const override { return false; }
    void ProcessEvents() override {}
    void Sleep(int) override {}
    void SetMainWindowEnabled(bool) override {}
};

} // namespace

TEST(DebugPageController, TiffRecordsThePrintFileInTheSavedSlab)
{
    TSlabRig Rig;
    TQuietPrintUi Ui;
    TSlabPrinter Printer(Ui);
    const TDebugPageController Debug(Rig.Controller);
    EXPECT_FALSE(Debug.SaveTiff(Printer, Rig.Folder.Path("none.tif")));

    TRef<TRipPackedSlab> Slab = MakeRef<TRipPackedSlab>();
    Slab->JobID = 3;
    Slab->FullBoundsMM = { 0, 0, 20, 10 };
    Slab->MarkBoundsMM = { 1, 1, 19, 9 };
    Slab->FileName = Rig.Folder.Path("PackedJob_0003.PackedSlab");
    Rig.Controller.CurrentSlab = Slab;
    // A folder that does not exist: nothing is recorded.
    EXPECT_FALSE(Debug.SaveTiff(Printer, Rig.Folder.Path("missing/slab.tif")));
    EXPECT_EQ(Slab->PrnFilename, "");
    EXPECT_FALSE(plat::FileExists(Slab->FileName));

    const std::string Tiff = Rig.Folder.Path("slab.tif");
    // A slab file that cannot be written: the print is not recorded, and that is told.
    std::vector<std::string> Reports;
    Rig.Controller.OnFileFailures = [&](const std::string& Failures) { Reports.push_back(Failures); };
    Slab->FileName = Rig.Folder.Path("gone/PackedJob_0003.PackedSlab");
    EXPECT_FALSE(Debug.SaveTiff(Printer, Tiff));
    EXPECT_EQ(Slab->PrnFilename, "");
    EXPECT_EQ(Reports, std::vector<std::string> { "Cannot write the slab file " + Slab->FileName });

    Slab->FileName = Rig.Folder.Path("PackedJob_0003.PackedSlab");
    ASSERT_TRUE(Debug.SaveTiff(Printer, Tiff));
    EXPECT_TRUE(plat::FileExists(Tiff));
    EXPECT_EQ(Slab->PrnFilename, Tiff);
    EXPECT_NE(Rig.Folder.ReadFile("PackedJob_0003.PackedSlab").find("PrnFilename=" + Tiff), std::string::npos);
    EXPECT_EQ(TDebugPageController::TiffCaption(true), "res = True");
    EXPECT_EQ(TDebugPageController::TiffCaption(false), "res = False");
}
