#include "RoadRig.h"

#include "ArtworkImport.h"
#include "ByteStream.h"
#include "LabelCutJobController.h"
#include "MarqJobFile.h"
#include "MarqJobReader.h"
#include "PdfReadBack.h"
#include "RecordingDialogs.h"
#include "SlabPrinter.h"
#include "cmf_class.h"
#include "cmf_utils.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

// The road a user takes from a PDF label to a cut slab, through the controllers the
// windows call and without a window: import, batch with a quantity, pack, submit,
// Build Print as PDF and as TIFF, and the cutter controller cutting the slab's Marq
// job file on the simulated cutter. Every file on the way is read back by a reader
// other than the writer that wrote it.

namespace {

// label.pdf's cut outline in the spot colour lies 5 mm inside its 100 x 50 mm page.
const TBounds2D LabelCutOutline { 5, 5, 95, 45 };
constexpr int32_t Quantity = 4;

// An ini file as plain text: section, key, value.
using TIniText = std::map<std::string, std::map<std::string, std::string>>;

TIniText ReadIniText(const std::string& FileName)
{
    TIniText Ini;
    std::ifstream File(FileName);
    std::string Line;
    std::string Section;
    while (std::getline(File, Line)) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (Line.size() > 1 && Line.front() == '[' && Line.back() == ']') {
            Section = Line.substr(1, Line.size() - 2);
            continue;
        }
        const size_t Equals = Line.find('=');
        if (Equals != std::string::npos)
            Ini[Section][Line.substr(0, Equals)] = Line.substr(Equals + 1);
    }
    return Ini;
}

// The size of a picture file as the image plug-ins read it; empty when it does not decode.
QSize DecodedSize(const std::string& FileName)
{
    QImageReader Reader(QString::fromStdString(FileName));
    const QImage Image = Reader.read();
    return Image.isNull() ? QSize() : Image.size();
}

// One placement record as the slab file stores it: 200 hexadecimal digits of a
// little-endian record with the job index at 0, the placed rectangle at 4 and the
// placement's DX, DY, M11, M12, M21, M22 at 61.
struct TStoredPlacement {
    int32_t JobIndex = -1;
    float Placed[4] {};
    float Placement[6] {};
};

// "Pos000", "Pos001", ...
std::string PlacementKey(int Index)
{
    char Key[16];
    std::snprintf(Key, sizeof Key, "Pos%03d", Index);
    return Key;
}

TStoredPlacement DecodePlacement(const std::string& Hex)
{
    TStoredPlacement Stored;
    if (Hex.size() != 200)
        return Stored;
    uint8_t Bytes[100];
    for (size_t I = 0; I < 100; ++I)
        Bytes[I] = static_cast<uint8_t>(std::stoi(Hex.substr(2 * I, 2), nullptr, 16));
    std::memcpy(&Stored.JobIndex, Bytes, 4);
    std::memcpy(Stored.Placed, Bytes + 4, 16);
    std::memcpy(Stored.Placement, Bytes + 61, 24);
    return Stored;
}

// The contours of a cut geometry file as polylines, closed ones back to their start.
// Curved outlines have no place in this road: a control point fails the test.
TPolylines ContourLines(const std::string& FileName)
{
    plat::TFileStream Stream(FileName, plat::TFileMode::OpenRead);
    TPolylines Lines;
    for (const auto& Curve : ReadCurveList(Stream)) {
        for (int C = 0; C < Curve->ContourCount(); ++C) {
            TGeoContour* Contour = Curve->GetContour(C);
            std::vector<TGPPointF> Line;
            for (int I = Contour->FirstIndex(); I <= Contour->LastIndex(); ++I) {
                EXPECT_FALSE(Curve->GetCurvePt(I).Flags & CurvePtControl) << "a curved outline";
                Line.push_back(Curve->GetMappedPoint(I));
            }
            if (Contour->IsClosed() && !Line.empty())
                Line.push_back(Line.front());
            Lines.push_back(std::move(Line));
        }
    }
    return Lines;
}

TBounds2D LinesBounds(const TPolylines& Lines)
{
    TBounds2D Bounds = EmptyBounds2D;
    for (const auto& Line : Lines)
        for (const TGPPointF& P : Line)
            Bounds = Bounds2DUnion(Bounds, MakeBounds2D(P.X, P.Y, P.X, P.Y));
    return Bounds;
}

void ExpectBoundsNear(const TBounds2D& Actual, const TBounds2D& Expected, float Tolerance)
{
    EXPECT_NEAR(Actual.MinX, Expected.MinX, Tolerance);
    EXPECT_NEAR(Actual.MinY, Expected.MinY, Tolerance);
    EXPECT_NEAR(Actual.MaxX, Expected.MaxX, Tolerance);
    EXPECT_NEAR(Actual.MaxY, Expected.MaxY, Tolerance);
}

// The print run's window: no display, no progress dialog, no real time.
class TQuietPrintUi : public ISlabPrintUi {
public:
    void StartProgress(int) override { }
    void SetProgress(int) override { }
    void StopProgress() override { }
    bool Cancelled() const override { return false; }
    void ProcessEvents() override { }
    void Sleep(int) override { }
    void SetMainWindowEnabled(bool) override { }
};

// A TIFF as libtiff reads it: its size, resolution and one pixel's RGB.
struct TTiffRead {
    bool Opened = false;
    uint32_t Width = 0;
    uint32_t Height = 0;
    float XResolution = 0;
    uint32_t Rgb = 0;
};

TTiffRead ReadTiffPixel(const std::string& FileName, uint32_t X, uint32_t Y)
{
    TTiffRead Read;
    TIFF* Tif = TIFFOpen(FileName.c_str(), "r");
    if (!Tif)
        return Read;
    uint16_t Samples = 0;
    TIFFGetField(Tif, TIFFTAG_IMAGEWIDTH, &Read.Width);
    TIFFGetField(Tif, TIFFTAG_IMAGELENGTH, &Read.Height);
    TIFFGetField(Tif, TIFFTAG_XRESOLUTION, &Read.XResolution);
    TIFFGetFieldDefaulted(Tif, TIFFTAG_SAMPLESPERPIXEL, &Samples);
    std::vector<uint8_t> Row(static_cast<size_t>(TIFFScanlineSize(Tif)));
    Read.Opened = Samples >= 3 && X < Read.Width && Y < Read.Height;
    for (uint32_t Line = 0; Read.Opened && Line <= Y; ++Line)
        Read.Opened = TIFFReadScanline(Tif, Row.data(), Line, 0) == 1;
    if (Read.Opened)
        Read.Rgb = (Row[Samples * X] << 16) | (Row[Samples * X + 1] << 8) | Row[Samples * X + 2];
    TIFFClose(Tif);
    return Read;
}

} // namespace

TEST(ImportRoad, APdfLabelIsImportedBatchedPrintedAndCut)
{
    TJobRunRig Rig;
    TRecordingDialogs Dialogs;
    const std::string Folder = Rig.JobsFolder();
    QTemporaryDir Settings;
    TLabelCutJobController Controller(Folder, Settings.path().toStdString());
    Controller.LoadJobFolder();

    // The import dialog's Accept on the sample label with the cut colour it offers.
    TArtworkImport Import;
    Import.FileName = std::string(LABELCUT_TEST_DATA) + "/artwork/label.pdf";
    Import.JobsFolder = Controller.JobManager().Folder();
    Import.NextJobID = Controller.NextJobID;
    ASSERT_TRUE(Import.LoadArtwork());
    ASSERT_EQ(Import.ColorItems().at(Import.SelectedColor()).Text, TArtworkImport::DefaultCutColor);
    ASSERT_TRUE(Import.WriteJobFiles());
    TRipNode* Node = Controller.JobImported();
    ASSERT_NE(Node, nullptr);
    const TRef<TRipfileData> Job = Node->Job;

    // The job's four files.
    const TIniText JobIni = ReadIniText(Import.WrittenJobFile);
    const auto& JobKeys = JobIni.at("Job");
    EXPECT_EQ(JobKeys.at("FJobID"), std::to_string(Controller.NextJobID));
    EXPECT_EQ(JobKeys.at("JobName"), "label");
    EXPECT_EQ(JobKeys.at("RipQueID"), "0");
    for (const char* Key : { "SrcFile", "CutGeo", "Preview" })
        EXPECT_TRUE(std::filesystem::is_regular_file(Job->ResolvePath(JobKeys.at(Key)))) << Key;
    {
        plat::TFileStream Stream(Job->ResolvePath(JobKeys.at("SrcFile")), plat::TFileMode::OpenRead);
        TcmfWriter Reader;
        const TRef<TcmfFile> Document = Reader.ReadDocument(Stream);
        ASSERT_TRUE(Document) << Reader.ErrorText();
        EXPECT_EQ(Document->Root()->ChildCount(), 1);
    }
    const TPolylines Outline = ContourLines(Job->ResolvePath(JobKeys.at("CutGeo")));
    ASSERT_EQ(Outline.size(), 1u);
    ExpectBoundsNear(LinesBounds(Outline), LabelCutOutline, 0.02f);
    EXPECT_FALSE(DecodedSize(Job->ResolvePath(JobKeys.at("Preview"))).isEmpty());

    // Into the batch with a quantity, then the idle packing.
    Controller.AddSelectedToBatch();
    Controller.SetQuantity(Quantity);
    ASSERT_EQ(Controller.BatchList.size(), 1u);
    EXPECT_EQ(Controller.BatchList[0]->Quantity, Quantity);
    ASSERT_TRUE(Controller.PackIfPending());
    const TPackedRipList* Packing = Controller.Packer().Result();
    ASSERT_NE(Packing, nullptr);
    EXPECT_EQ(Controller.Packer().RepeatCount, 1);
    EXPECT_EQ(Packing->Copies().size(), size_t(Quantity));

    // "Submit": the slab file and its preview.
    const TRef<TRipPackedSlab> Slab = Controller.SubmitSlab();
    ASSERT_TRUE(Slab);
    ASSERT_EQ(Slab->Positions.size(), size_t(Quantity));
    EXPECT_EQ(Job->RipQueID, rqDone);
    EXPECT_EQ(ReadIniText(Import.WrittenJobFile).at("Job").at("RipQueID"), std::to_string(rqDone));
    {
        const TIniText SlabIni = ReadIniText(Slab->FileName);
        EXPECT_EQ(SlabIni.at("Info").at("JobID"), std::to_string(Slab->JobID));
        EXPECT_EQ(SlabIni.at("Info").at("MarkCmdStr"), Slab->MarkCmdStr);
        EXPECT_FALSE(Slab->MarkCmdStr.empty());
        ASSERT_EQ(SlabIni.at("RPA").at("Count"), std::to_string(Quantity));
        for (int I = 0; I < Quantity; ++I) {
            const TStoredPlacement Stored = DecodePlacement(SlabIni.at("RPA").at(PlacementKey(I)));
            const TRipJobPackedPos& Pos = Slab->Positions[I];
            EXPECT_EQ(Stored.JobIndex, 0) << I;
            EXPECT_EQ(Stored.Placed[0], Pos.Placed.MinX) << I;
            EXPECT_EQ(Stored.Placed[3], Pos.Placed.MaxY) << I;
            EXPECT_EQ(Stored.Placement[0], Pos.Placement.DX) << I;
            EXPECT_EQ(Stored.Placement[1], Pos.Placement.DY) << I;
            EXPECT_EQ(Stored.Placement[2], Pos.Placement.M11) << I;
            EXPECT_EQ(Stored.Placement[5], Pos.Placement.M22) << I;
        }
        EXPECT_FALSE(DecodedSize(Slab->ResolvePath(SlabIni.at("Info").at("PrevFilename"))).isEmpty());
    }

    // "Build Print" as PDF, then as TIFF.
    TQuietPrintUi PrintUi;
    TSlabPrinter Printer(PrintUi);
    std::vector<std::string> Shown;
    Printer.Shell.ShowFile = [&](const std::string& Name) { Shown.push_back("show " + Name); };
    Printer.Shell.OpenFile = [&](const std::string& Name) { Shown.push_back("open " + Name); };
    Printer.Shell.CanPrint = [] { return false; };
    Printer.Shell.PrintFile = [&](const std::string& Name) { ADD_FAILURE() << "printed " << Name; };
    const auto BuildPrint = [&](bool Tiff) {
        Printer.AskChoice = [Tiff] { return TPrintChoice { Tiff, false, false }; };
        Printer.AskFileName = [&](bool, const std::string&) { return Folder + (Tiff ? "slab.tif" : "slab.pdf"); };
        return Printer.BuildPrint(Slab.get());
    };
    const TBounds2D Full = Slab->FullBoundsMM;
    const TBounds2D Box = Slab->MarkBoundsMM;
    // The middle of the label's grey square (0.25 grey) in the first copy, in
    // millimetres of the printed page.
    const TGPPointF Grey = Affine2DTransformPoint(Slab->Positions[0].Placement, { 60, 20 });
    const float GreyX = Grey.X + Box.MinX - Full.MinX;
    const float GreyY = Grey.Y + Box.MinY - Full.MinY;

    ASSERT_TRUE(BuildPrint(false)) << Printer.ErrorText();
    const TPdfReadBack Pdf = ReadBackPdf(Folder + "slab.pdf", 25.4f);
    ASSERT_TRUE(Pdf.Opened);
    EXPECT_FALSE(Pdf.Repaired);
    EXPECT_EQ(Pdf.Pages, 1);
    EXPECT_NE(std::find(Pdf.Separations.begin(), Pdf.Separations.end(), "CutContour"), Pdf.Separations.end());
    EXPECT_NEAR(Pdf.Page.width(), Full.MaxX - Full.MinX, 1);
    EXPECT_NEAR(Pdf.Page.height(), Full.MaxY - Full.MinY, 1);
    EXPECT_NEAR(qGray(Pdf.Page.pixel(int(GreyX), int(GreyY))), 0x40, 8) << "the label is printed where it is cut";
    EXPECT_EQ(ReadIniText(Slab->FileName).at("Info").at("PrnFilename"), Folder + "slab.pdf");

    ASSERT_TRUE(BuildPrint(true)) << Printer.ErrorText();
    double Dpi = TSlabPrinter::TiffDpi;
    int32_t PixelsX = 0;
    int32_t PixelsY = 0;
    ASSERT_TRUE(FitTiffResolution(Full.MaxX - Full.MinX, Full.MaxY - Full.MinY, Dpi, PixelsX, PixelsY));
    const TTiffRead Tiff =
        ReadTiffPixel(Folder + "slab.tif", uint32_t(GreyX * Dpi / 25.4), uint32_t(GreyY * Dpi / 25.4));
    ASSERT_TRUE(Tiff.Opened);
    EXPECT_EQ(Tiff.Width, uint32_t(PixelsX));
    EXPECT_EQ(Tiff.Height, uint32_t(PixelsY));
    EXPECT_FLOAT_EQ(Tiff.XResolution, float(Dpi));
    EXPECT_NEAR(int(Tiff.Rgb & 0xFF), 0x40, 8);
    EXPECT_EQ(Slab->PrnFilename, Folder + "slab.tif");
    EXPECT_EQ(ReadIniText(Slab->FileName).at("Info").at("PrnFilename"), Folder + "slab.tif");
    EXPECT_EQ(Shown,
        (std::vector<std::string> { "show " + Folder + "slab.pdf", "open " + Folder + "slab.pdf",
            "show " + Folder + "slab.tif", "open " + Folder + "slab.tif" }));

    // The Marq job file the first print wrote, as the cutter controller reads it: the
    // start stroke, then one outline of the label's size per copy.
    const std::string MarqFile = Folder + MarqJobFileName(Slab->JobID);
    TMarqJob Marq;
    std::string Error;
    ASSERT_TRUE(ReadMarqJob(MarqFile, MarqJobReaderKeys, Marq, Error)) << Error;
    ASSERT_EQ(Marq.Contours->Count(), Quantity + 1);
    for (int I = 1; I <= Quantity; ++I) {
        const TBounds2D B = Marq.Contours->Items(I)->GetBounds();
        const float Long = std::max(B.MaxX - B.MinX, B.MaxY - B.MinY);
        const float Short = std::min(B.MaxX - B.MinX, B.MaxY - B.MinY);
        EXPECT_NEAR(Long, 90, 0.05) << I;
        EXPECT_NEAR(Short, 40, 0.05) << I;
    }

    // Cut on the simulated cutter: every copy's cut follows the imported outline as
    // the slab places it.
    const TPolylines Design = PlacedCutLines(*Slab, [&](const TRipfileData&) { return Outline; });
    const int OnMedia = LaySlabOnMedia(Rig, *Slab, Design);
    CutAndExpectEachLineOnce(Rig, OnMedia, Slab->JobID, Design);
    EXPECT_TRUE(Dialogs.Texts.empty());
}
