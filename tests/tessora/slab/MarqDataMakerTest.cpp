/*
 * Tests TMarqDataMaker, which turns a packed slab's placed jobs and their contours into the lines
 * of a Marq data file. It also builds a shifted cut check, orders contours for short travel,
 * writes the file once and starts a controller on it. Helpers build a slab with fixed mark and
 * full bounds, jobs whose contours are rectangles or absent, 10 x 10 mm placements, and the header
 * lines expected for single or double marks. Plot coordinates are in fortieths of a millimetre
 * with Y written before X, so a point at (5, 7) mm becomes PA280,200.
 */
#include "MarqDataMaker.h"

#include "../jobs/JobFolderRig.h"
#include "CurveFixtures.h"
#include "GeoCurveClass.h"
#include "MarqJobFile.h"
#include "Paths.h"

#include <QDir>

namespace {

// Each box becomes one rectangle contour running from its min corner to its max corner.
TRef<TCompoundGeo> Rectangles(std::initializer_list<TBounds2D> Boxes)
{
    TRef<TCompoundGeo> Geometry = MakeRef<TCompoundGeo>();
    for (const TBounds2D& Box : Boxes)
        Geometry->Add(RectangleCurve(Box.MinX, Box.MinY, Box.MaxX, Box.MaxY));
    return Geometry;
}

// A job named Name; with Geometry its contours are held, without them its contour
// file "Name.kxgeo" does not exist.
TRef<TRipfileData> CutJob(const std::string& Name, TCompoundGeo* Geometry)
{
    TRef<TRipfileData> Job = MakeRef<TRipfileData>();
    Job->JobName = Name;
    Job->CutGeo = Name + ".kxgeo";
    Job->ScaledClipBounds = { 0, 0, 10, 10 };
    if (Geometry)
        Job->SetCutGeo(TReleaseObj::AddRef(Geometry));
    return Job;
}

// The frame holds the placement's origin, the end of its X side and the end of its Y side, each 10
// mm from the origin.
TRipJobPackedPos Placed(int32_t JobIndex, float X, float Y, int32_t Zone = 0)
{
    TRipJobPackedPos Pos;
    Pos.JobIndex = JobIndex;
    Pos.Placed = { X, Y, X + 10, Y + 10 };
    Pos.Frame = { { X, Y }, { X + 10, Y }, { X, Y + 10 } };
    Pos.Placement = MakeAffine2D(X, Y, 1, 0, 0, 1);
    Pos.Zone = Zone;
    return Pos;
}

// Slab 7 with a 100 x 300 mm mark box.
TRef<TRipPackedSlab> Slab(const std::string& Folder, bool DoubleMarks)
{
    TRef<TRipPackedSlab> S = MakeRef<TRipPackedSlab>();
    S->JobID = 7;
    S->FileName = Folder + "PackedJob_0007.PackedSlab";
    S->MarkBoundsMM = { 2, 10, 102, 310 };
    S->FullBoundsMM = { 0, 0, 123.4f, 320 };
    S->DoubleMarks = DoubleMarks;
    S->MarkCmdStr = "< FB >[ QVM_RHS=1 ]";
    S->PrevFilename = "\\PackedJob_0007.jpg";
    S->PrnFilename = "\\PackedJob_0007.pdf";
    return S;
}

std::vector<std::string> Head(bool DoubleMarks)
{
    // PW is the mark box width of 100 plus 3.75, or plus 7.5 with double marks; PH is the box
    // height, 300.
    std::vector<std::string> Lines = { "[PARAMS]", "JN=JOB 7", DoubleMarks ? "PW=107.5" : "PW=103.75", "PH=300",
        "JID=7", "BC=0", "OC=2", "EW=0", "EH=0", "", "MARKCMD=< FB >[ QVM_RHS=1 ]", "PREVFN=\\PackedJob_0007.jpg",
        "PRNFN=\\PackedJob_0007.pdf", "" };
    // Only double marks add the plot shift of 3.75 mm in X.
    if (DoubleMarks)
        Lines.insert(Lines.end(), { "PLT_SHIFT_X=3.75", "PLT_SHIFT_Y=0" });
    // MaxX shows the float 123.4 printed at double precision. MK holds PH and PW in fortieths: 300
    // x 40 = 12000, 103.75 x 40 = 4150, and 107.5 x 40 = 4300.
    Lines.insert(Lines.end(),
        { "MarkBoundsMM_MinX=2", "MarkBoundsMM_MinY=10", "MarkBoundsMM_MaxX=102", "MarkBoundsMM_MaxY=310", "",
            "FullBoundsMM_MinX=0", "FullBoundsMM_MinY=0", "FullBoundsMM_MaxX=123.400001525879", "FullBoundsMM_MaxY=320",
            "", "[PLTDATA]", DoubleMarks ? "MK0,0,12000,4300;IN;" : "MK0,0,12000,4150;IN;" });
    return Lines;
}

std::vector<std::string> Concat(std::vector<std::string> A, const std::vector<std::string>& B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

} // namespace

TEST(MarqDataMaker, AppendsPlotLinesInFortiethsFeedFirst)
{
    struct TCase {
        TCutPath Points;
        std::string Text;
    };
    // Point (1, 2) mm gives PA80,40, which is Y 2 x 40 and then X 1 x 40. In the last case, 0.0125
    // x 40 = 0.5 rounds to 1 and -0.0125 x 40 = -0.5 rounds to -1, while -0.01 x 40 = -0.4 becomes
    // 0.
    const TCase Cases[] = {
        { {}, "" },
        // Two equal points: the move and the cut are both written.
        { { { 1, 2 }, { 1, 2 } }, "PU;PA80,40;\rPD80,40;\r" },
        // A third point 0.02 mm from the second is passed over, the fourth is not.
        { { { 0, 0 }, { 10, 0 }, { 10.02f, 0 }, { 10.05f, 0 } }, "PU;PA0,0;\rPD0,400;\rPD0,402;\r" },
        // Halves go away from zero; no "-0".
        { { { -0.01f, 0.0125f }, { -0.0125f, -0.001f } }, "PU;PA1,0;\rPD0,-1;\r" },
    };
    for (const TCase& C : Cases) {
        std::string Text;
        // Each case starts from Last = (-1, -1), and every command written ends in a carriage
        // return.
        TGPPointF Last { -1, -1 };
        AppendPlotLines(C.Points, Text, Last);
        EXPECT_EQ(Text, C.Text);
    }
}

TEST(MarqDataMaker, WritesTheFileOfASlab)
{
    TJobFolderRig Folder;
    for (bool DoubleMarks : { false, true }) {
        TRef<TRipPackedSlab> S = Slab(Folder.Folder(), DoubleMarks);
        TRef<TRipfileData> Job = CutJob("Square", Rectangles({ { 0, 0, 10, 10 } }).get());
        S->AddJob(Job.get());
        S->Positions = { Placed(0, 5, 7) };
        TMarqDataMaker Maker;
        // The square's corners (5, 7) and (15, 17) give X 200 to 600 and Y 280 to 680 in
        // fortieths.
        const auto Lines = Maker.MakeMarqData(S.get());
        ASSERT_TRUE(Lines);
        // The start stroke, then the square placed at (5, 7), closed where it began.
        EXPECT_EQ(*Lines,
            Concat(Head(DoubleMarks),
                { "PU;PA0,0;", "PD40,0;", "PU;PA280,200;", "PD280,600;", "PD680,600;", "PD680,200;", "PD280,200;" }));
        EXPECT_TRUE(Maker.JobsWithoutCutGeo.empty());
    }
}

TEST(MarqDataMaker, BuildsTheCutCheckShiftedWithTheMarkBoxMinimum)
{
    TJobFolderRig Folder;
    for (bool DoubleMarks : { false, true }) {
        TRef<TRipPackedSlab> S = Slab(Folder.Folder(), DoubleMarks);
        TRef<TRipfileData> Job = CutJob("Square", Rectangles({ { 0, 0, 10, 10 } }).get());
        S->AddJob(Job.get());
        S->Positions = { Placed(0, 5, 7, 1) };
        TMarqDataMaker Maker;
        Maker.IncludeTestBorderlines = true; // never in the check
        const auto Check = Maker.MakeCutCheck(S.get());
        ASSERT_TRUE(Check);
        // PW 100 + 3.75 whatever the marks, PH 300 + 3.6 as a single; the square at
        // (5 + 3.75, 7 + 3.6): 40 x 10.6 = 424, 40 x 8.75 = 350.
        EXPECT_EQ(Check->Lines,
            (std::vector<std::string> { "[PARAMS]", "JN=JOB 7", "PW=103.75", "PH=303.600006103516", "JID=7", "BC=0",
                "OC=2", "EW=0", "EH=0", "", "MARKCMD=< FB >[ QVM_RHS=1 ]", "PREVFN=\\PackedJob_0007.jpg",
                "PRNFN=\\PackedJob_0007.pdf", "MARKB_MINX=2", "MARKB_MINY=10", "[PLTDATA]", "MK0,0,12144,4150;IN;",
                "PU;PA0,0;", "PD40,0;", "PU;PA424,350;", "PD424,750;", "PD824,750;", "PD824,350;", "PD424,350;" }))
            << DoubleMarks;
        ASSERT_TRUE(Check->Contours);
        ASSERT_EQ(Check->Contours->Count(), 1);
        // The check's contour keeps the zone of its placement, 1.
        EXPECT_EQ(Check->Contours->GetContour(0)->Zone, 1);
    }
    TMarqDataMaker Maker;
    // A null slab gives no check.
    EXPECT_FALSE(Maker.MakeCutCheck(nullptr));
}

TEST(MarqDataMaker, ASlabWithoutContoursHasTheMarkFrameOnly)
{
    TJobFolderRig Folder;
    TRef<TRipPackedSlab> S = Slab(Folder.Folder(), false);
    TRef<TRipfileData> PrintOnly = CutJob("Print", nullptr);
    PrintOnly->CutGeo.clear();
    S->AddJob(PrintOnly.get());
    // Job indexes 3 and -1 name no added job, and the print-only job has no contour file, so the
    // data is the header alone, without even the start stroke.
    S->Positions = { Placed(0, 5, 7), Placed(3, 20, 7), Placed(-1, 40, 7) };
    TMarqDataMaker Maker;
    EXPECT_EQ(Maker.MakeMarqData(S.get()), Head(false));
    EXPECT_FALSE(Maker.MakeMarqData(nullptr));
    // A null slab is reported as NoSlab and nothing is written.
    EXPECT_EQ(Maker.WriteMarqDataFile(nullptr), TMarqDataMaker::TWriteResult::NoSlab);
}

TEST(MarqDataMaker, OrdersContoursForShortTravel)
{
    TJobFolderRig Folder;
    TRef<TRipPackedSlab> S = Slab(Folder.Folder(), false);
    // The far square first in the slab; the near one is cut first.
    TRef<TRipfileData> Job = CutJob("Two", Rectangles({ { 0, 60, 5, 65 }, { 0, 0, 5, 5 } }).get());
    S->AddJob(Job.get());
    S->Positions = { Placed(0, 0, 0) };
    TMarqDataMaker Maker;
    const auto Lines = Maker.MakeMarqData(S.get());
    ASSERT_TRUE(Lines);
    // These are the last 12 lines: the two-line start stroke, then two squares of five lines each.
    const std::vector<std::string> Plot(Lines->end() - 12, Lines->end());
    // The near square at Y 0 is cut first; the far one starts at Y 60 x 40 = 2400.
    EXPECT_EQ(Plot,
        (std::vector<std::string> { "PU;PA0,0;", "PD40,0;", "PU;PA0,0;", "PD0,200;", "PD200,200;", "PD200,0;", "PD0,0;",
            "PU;PA2400,0;", "PD2400,200;", "PD2600,200;", "PD2600,0;", "PD2400,0;" }));

    // An open contour is entered at its nearer end.
    TCutJob Open;
    for (const auto& [From, To] :
        { std::pair<TGPPointF, TGPPointF> { { 0, 100 }, { 5, 100 } }, { { 30, 0 }, { 1, 0 } } }) {
        auto Line = std::make_unique<TCutContour>();
        Line->AddPoint(From, 0);
        Line->AddPoint(To, 0);
        Line->Attribute1 = 5;
        Open.Add(std::move(Line));
    }
    // The line from (30, 0) to (1, 0) comes out as contour 1 entered at X 1 rather than 30, and it
    // keeps its Attribute1 of 5.
    const std::unique_ptr<TCutJob> Ordered = Maker.OrderCutJob(&Open);
    ASSERT_EQ(Ordered->Count(), 3);
    EXPECT_EQ(Ordered->GetContour(1)->GetPoint(0).X, 1.0f);
    EXPECT_EQ(Ordered->GetContour(1)->Attribute1, 5);
    // A null cut job gives no ordered job.
    EXPECT_FALSE(Maker.OrderCutJob(nullptr));
}

TEST(MarqDataMaker, WritesOnceAndNeverAnIncompleteFile)
{
    TJobFolderRig Folder;
    TRef<TRipPackedSlab> S = Slab(Folder.Folder(), false);
    TRef<TRipfileData> Good = CutJob("Good", Rectangles({ { 0, 0, 10, 10 } }).get());
    TRef<TRipfileData> Broken = CutJob("Broken", nullptr);
    S->AddJob(Good.get());
    S->AddJob(Broken.get());
    S->Positions = { Placed(0, 5, 7), Placed(1, 20, 7), Placed(1, 40, 7) };
    TMarqDataMaker Maker;
    // Two placements of a job without contours fail the whole write. The job's name is listed
    // once, and no data file is created.
    EXPECT_EQ(Maker.WriteMarqDataFile(S.get()), TMarqDataMaker::TWriteResult::JobsWithoutCutGeo);
    EXPECT_EQ(Maker.JobsWithoutCutGeo, (std::vector<std::string> { "Broken" }));
    EXPECT_NE(Maker.MissingCutGeoMessage().find("Broken"), std::string::npos);
    EXPECT_FALSE(plat::FileExists(Folder.Path("PackedJob_0007.MarqData")));

    // Once the job is mended the file is written, and never again.
    TRef<TCompoundGeo> Mended = Rectangles({ { 0, 0, 1, 1 } });
    Broken->SetCutGeo(TReleaseObj::AddRef(Mended.get()));
    // Every job now has contours, so the file is written; its lines are joined by CR LF.
    EXPECT_EQ(Maker.WriteMarqDataFile(S.get()), TMarqDataMaker::TWriteResult::Written);
    const std::string First = Folder.ReadFile("PackedJob_0007.MarqData");
    EXPECT_EQ(First.substr(0, 20), "[PARAMS]\r\nJN=JOB 7\r\n");
    S->JobID = 8;
    // An existing file is not replaced, even after JobID changes, and its contents stay byte for
    // byte the same.
    EXPECT_EQ(Maker.WriteMarqDataFile(S.get()), TMarqDataMaker::TWriteResult::Exists);
    EXPECT_EQ(Folder.ReadFile("PackedJob_0007.MarqData"), First);

    // A file that cannot be written is reported.
    TRef<TRipPackedSlab> Elsewhere = Slab(Folder.Path("missing/"), false);
    // The slab's folder does not exist, so the write is reported as Failed.
    EXPECT_EQ(Maker.WriteMarqDataFile(Elsewhere.get()), TMarqDataMaker::TWriteResult::Failed);
}

TEST(MarqDataMaker, StartsTheControllerWithOneArgument)
{
    TJobFolderRig Program;
    TJobFolderRig Jobs;
    // The spaces, quotes and ampersand in the folder name check that the data path still reaches
    // the controller as one argument.
    const std::string Folder = Jobs.Path("my \"jobs\" & more/");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Folder)));
    QString Started;
    QStringList Arguments;
    // The launcher records the program and its arguments instead of starting anything, and reports
    // success.
    TMarqDataMaker Maker({}, [&](const QString& P, const QStringList& A) {
        Started = P;
        Arguments = A;
        return true;
    });
    plat::OverrideProgramFolder(Program.Folder());
    EXPECT_EQ(Maker.GetControllerPath(), "");
    // With no controller file in the program folder, the path is empty, CutJobs returns
    // NoController and nothing is started.
    EXPECT_EQ(Maker.CutJobs(nullptr), TMarqDataMaker::TCutResult::NoController);
    EXPECT_TRUE(Started.isEmpty());

    Program.WriteFile("dravik", "");
    EXPECT_EQ(Maker.GetControllerPath(), Program.Path("dravik"));
    TRef<TRipPackedSlab> S = Slab(Folder, false);
    // Never printed: no Marq job file yet.
    EXPECT_EQ(Maker.CutJobs(S.get()), TMarqDataMaker::TCutResult::Started);
    EXPECT_EQ(Started.toStdString(), Program.Path("dravik"));
    // Without a MarqData file the single argument is x.
    EXPECT_EQ(Arguments, QStringList { "x" });
    ASSERT_TRUE(plat::WriteFileAtomically(Folder + "PackedJob_0007.MarqData", "x"));
    Maker.CutJobs(S.get());
    EXPECT_EQ(Arguments, QStringList { QString::fromStdString(Folder + "PackedJob_0007.MarqData") });
    Maker.CutJobs(nullptr);
    // A null slab also starts the controller with x alone.
    EXPECT_EQ(Arguments, QStringList { "x" });
    // Clearing the override restores the default program folder for later tests.
    plat::OverrideProgramFolder("");
}
