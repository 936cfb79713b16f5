/*
 * Tests the slab printer's TIFF and PDF output and its print dialog flow, run against a fake
 * window and recorded shell actions. TSlabPrintRig builds a small slab in a temporary folder,
 * writes its jobs' artwork files and replaces the printer's Marq, refresh and shell callbacks with
 * ones that append to Calls. TFakeUi logs the progress and window calls; its OnPump hook runs
 * inside the event pump, so a test can cancel a print or try another one while it is running. The
 * output is read back, TIFFs through ReadTiff and PDFs through ReadBackPdf, and single pixels are
 * checked at known slab millimetres. Other tests cover resolution fitting, failure and
 * cancellation, which must leave the old print file and the slab's record as they were, and the
 * naming of jobs that do not load.
 */
#include "SlabPrinter.h"

#include "SlabDocuments.h"

#include "../jobs/JobFolderRig.h"

#include "ByteStream.h"
#include "PdfReadBack.h"
#include "cmf_class.h"
#include "cmf_utils.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The window around a print run, on no display and no real time.
class TFakeUi : public ISlabPrintUi {
public:
    // Each run clears the cancel flag, so a cancel from an earlier run cannot stop the next one.
    void StartProgress(int Maximum) override
    {
        Log.push_back("start " + std::to_string(Maximum));
        FCancelled = false;
    }
    void SetProgress(int Position) override { LastProgress = Position; }
    void StopProgress() override { Log.push_back("stop"); }
    bool Cancelled() const override { return FCancelled; }
    // The count is passed on, so a hook can act at a chosen turn of the pump, as the cancelled
    // TIFF case does at the second.
    void ProcessEvents() override
    {
        ++Pumps;
        if (OnPump)
            OnPump(Pumps);
    }
    // No real waiting: the time asked for is only logged.
    void Sleep(int Ms) override { Log.push_back("sleep " + std::to_string(Ms)); }
    void SetMainWindowEnabled(bool Enabled) override { Log.push_back(Enabled ? "enable" : "disable"); }

    // Takes effect the next time the printer asks Cancelled.
    void Cancel() { FCancelled = true; }

    std::vector<std::string> Log;
    int LastProgress = -1;
    int Pumps = 0;
    std::function<void(int)> OnPump;

private:
    bool FCancelled = false;
};

// A 100 x 50 mm slab with its mark box 5 mm inside, a black 5 mm mark at the box's
// corner, a red job at (15, 15) - (35, 25) and a blue one at (45, 25) - (65, 35) in slab
// millimetres, and a record whose job index is out of range.
struct TSlabPrintRig {
    // Members are built in the order they are declared, so Dir and Ui exist before Printer takes
    // Ui and before the body's Path calls use Dir.
    TSlabPrintRig()
        : Slab(MakeRef<TRipPackedSlab>())
        , Printer(Ui)
    {
        Slab->FullBoundsMM = MakeBounds2D(0, 0, 100, 50);
        Slab->MarkBoundsMM = MakeBounds2D(5, 5, 95, 45);
        Slab->MarkCmdStr = "FB 5 5 RE";
        Slab->JobID = 12;
        Slab->RepeatCount = 3;
        Slab->FileName = Path("PackedJob_0012.PackedSlab");
        // A previous print name, so that the failure tests can show a failed print leaves it
        // untouched.
        Slab->PrnFilename = "previous.tif";
        for (uint32_t Rgb : { 0xFF0000u, 0x0000FFu }) {
            auto Job = MakeRef<TRipfileData>();
            Job->ClipBounds = MakeBounds2D(0, 0, 20, 10);
            Job->ScaledClipBounds = Job->ClipBounds;
            // The artwork file is named by the colour in decimal, e.g. job16711680.cmf for red;
            // only SrcFile is set, so the printer has to load the document itself.
            Job->SrcFile = Path("job" + std::to_string(Rgb) + ".cmf");
            plat::TFileStream File(Job->SrcFile, plat::TFileMode::Create);
            EXPECT_TRUE(TcmfWriter().WriteDocument(FilledDocument(Rgb).get(), File));
            Slab->AddJob(Job.get());
        }
        // With the mark box 5 mm in, the placement at (10, 10) puts the red job at (15, 15) in
        // slab millimetres.
        Slab->Positions = { Placed(0, 10, 10), Placed(1, 40, 20), Placed(7, 0, 0) };
        // An empty string is taken as no error, since BuildPrint succeeds with this callback.
        Printer.WriteMarqJobFile = [this](TRipPackedSlab&, bool) {
            Calls.push_back("marq");
            return std::string();
        };
        Printer.RefreshSlabPanel = [this] { Calls.push_back("refresh"); };
        Printer.Shell.ShowFile = [this](const std::string& Name) { Calls.push_back("show " + Name); };
        Printer.Shell.OpenFile = [this](const std::string& Name) { Calls.push_back("open " + Name); };
        Printer.Shell.CanPrint = [] { return true; };
        Printer.Shell.PrintFile = [this](const std::string& Name) { Calls.push_back("print " + Name); };
        Printer.Shell.ReportNotPrinted = [this](const std::string& Name) { Calls.push_back("not printed " + Name); };
    }

    // Builds paths inside the temporary folder, which is removed with the rig.
    std::string Path(const std::string& Name) const { return Dir.filePath(QString::fromStdString(Name)).toStdString(); }

    // Build Print with the choice and the name the dialogs answer.
    bool BuildPrint(const TPrintChoice& Choice, const std::string& Name)
    {
        Printer.AskChoice = [Choice] { return Choice; };
        // Logs which dialog was asked and the name it suggested, then answers with the name given.
        Printer.AskFileName = [this, Name](bool Tiff, const std::string& Suggested) {
            Calls.push_back(std::string(Tiff ? "tiff " : "pdf ") + Suggested);
            return Name;
        };
        return Printer.BuildPrint(Slab.get());
    }

    QTemporaryDir Dir;
    TRef<TRipPackedSlab> Slab;
    TFakeUi Ui;
    TSlabPrinter Printer;
    std::vector<std::string> Calls;
};

struct TTiffImage {
    uint32_t Width = 0;
    uint32_t Height = 0;
    float XResolution = 0;
    std::vector<uint32_t> Pixels; // 0xRRGGBB
    // Pixels are stored row by row.
    uint32_t At(uint32_t X, uint32_t Y) const { return Pixels[Y * Width + X]; }
};

// Reads strip Y as row Y and four bytes per pixel, so it relies on one row per strip in RGBA; a
// file that will not open gives an empty image.
TTiffImage ReadTiff(const std::string& Name)
{
    TTiffImage Image;
    TIFF* Tif = TIFFOpen(Name.c_str(), "r");
    if (!Tif)
        return Image;
    TIFFGetField(Tif, TIFFTAG_IMAGEWIDTH, &Image.Width);
    TIFFGetField(Tif, TIFFTAG_IMAGELENGTH, &Image.Height);
    TIFFGetField(Tif, TIFFTAG_XRESOLUTION, &Image.XResolution);
    std::vector<uint8_t> Row(size_t(4) * Image.Width);
    for (uint32_t Y = 0; Y < Image.Height; ++Y) {
        TIFFReadEncodedStrip(Tif, Y, Row.data(), static_cast<tmsize_t>(Row.size()));
        for (uint32_t X = 0; X < Image.Width; ++X)
            Image.Pixels.push_back((Row[4 * X] << 16) | (Row[4 * X + 1] << 8) | Row[4 * X + 2]);
    }
    TIFFClose(Tif);
    return Image;
}

std::vector<int> RgbAt(const QImage& Image, int X, int Y)
{
    const QColor C = Image.pixelColor(X, Y);
    return { C.red(), C.green(), C.blue() };
}

} // namespace

TEST(SlabPrinter, TiffIsWrittenInBandsWithTheSlabsArtworkAndMarks)
{
    struct TCase {
        bool Turn;
        uint32_t Mark[2], Red[2], Blue[2];
    };
    for (const TCase& Case :
        { TCase { false, { 7, 7 }, { 25, 20 }, { 55, 30 } }, TCase { true, { 92, 42 }, { 75, 30 }, { 45, 20 } } }) {
        TSlabPrintRig Rig;
        const std::string Whole = Rig.Path("whole.tif");
        const std::string Banded = Rig.Path("banded.tif");
        // One pixel a millimetre: a single band, then bands of 7 rows.
        ASSERT_TRUE(Rig.Printer.SaveSlabAsTiff(*Rig.Slab, Whole, 25.4, Case.Turn)) << Rig.Printer.ErrorText();
        // 700 pixels of a 100 pixel row make bands of 7 rows, so 50 rows need 8 bands, the last
        // one short.
        Rig.Printer.BandPixels = 700;
        ASSERT_TRUE(Rig.Printer.SaveSlabAsTiff(*Rig.Slab, Banded, 25.4, Case.Turn));

        const TTiffImage Image = ReadTiff(Banded);
        ASSERT_EQ(Image.Width, 100u);
        ASSERT_EQ(Image.Height, 50u);
        EXPECT_FLOAT_EQ(Image.XResolution, 25.4f);
        EXPECT_EQ(Image.At(Case.Mark[0], Case.Mark[1]), 0x000000u) << Case.Turn;
        EXPECT_EQ(Image.At(Case.Red[0], Case.Red[1]), 0xFF0000u) << Case.Turn;
        EXPECT_EQ(Image.At(Case.Blue[0], Case.Blue[1]), 0x0000FFu) << Case.Turn;
        EXPECT_EQ(Image.At(50, 10), 0xFFFFFFu) << Case.Turn;
        EXPECT_EQ(Image.Pixels, ReadTiff(Whole).Pixels) << "bands join seamlessly";
        EXPECT_FALSE(Rig.Slab->GetJob(0)->SrcDoc) << "documents are unloaded after the print";
        // Each save starts progress at the 50 rows, disables the main window, then enables it and
        // stops, once for each of the two files.
        EXPECT_EQ(Rig.Ui.Log,
            std::vector<std::string>(
                { "start 50", "disable", "enable", "stop", "start 50", "disable", "enable", "stop" }));
    }
}

TEST(SlabPrinter, DebugOutputDrawsTheCutLinesIntoTheTiff)
{
    for (bool On : { false, true }) {
        TSlabPrintRig Rig;
        // The red job's outline 2.5 mm inside it: its top edge on the pixel row 17.
        SetCutOutline(*Rig.Slab->GetJob(0), MakeBounds2D(2.5f, 2.5f, 17.5f, 7.5f));
        Rig.Printer.DebugCutLines = On;
        const std::string Name = Rig.Path("lines.tif");
        ASSERT_TRUE(Rig.Printer.SaveSlabAsTiff(*Rig.Slab, Name, 25.4, false)) << Rig.Printer.ErrorText();
        const TTiffImage Image = ReadTiff(Name);
        // The cut line is drawn over the artwork in its own colour only when debug output is on;
        // inside the outline the job stays red.
        EXPECT_EQ(Image.At(25, 17), On ? 0x0080FFu : 0xFF0000u) << On;
        EXPECT_EQ(Image.At(25, 20), 0xFF0000u) << On;
    }
}

TEST(SlabPrinter, TiffResolutionIsLoweredUntilTheSidesFit)
{
    struct TCase {
        double Width, Height, Dpi;
        bool Fits;
        double FittedDpi;
        int32_t X, Y;
    };
    // Worked: 100 mm at 300 dpi is 1181.1, rounded up to 1182 pixels; 6000 mm at 300 dpi would be
    // 70866, but at 270 dpi it is 63779.5, so 63780; 60000 mm needs 20 dpi, 47244.1 giving 47245;
    // 2000000 mm does not fit.
    for (const TCase& Case : {
             TCase { 100, 50, 300, true, 300, 1182, 591 },
             TCase { 6000, 100, 300, true, 270, 63780, 1063 },
             TCase { 100, 6000, 300, true, 270, 1063, 63780 },
             TCase { 60000, 10, 40, true, 20, 47245, 8 },
             TCase { 2000000, 10, 300, false, 0, 0, 0 },
         }) {
        double Dpi = Case.Dpi;
        int32_t X = 0, Y = 0;
        ASSERT_EQ(FitTiffResolution(Case.Width, Case.Height, Dpi, X, Y), Case.Fits) << Case.Width;
        if (!Case.Fits)
            continue;
        EXPECT_DOUBLE_EQ(Dpi, Case.FittedDpi) << Case.Width;
        EXPECT_EQ(X, Case.X) << Case.Width;
        EXPECT_EQ(Y, Case.Y) << Case.Width;
    }
}

TEST(SlabPrinter, BuildPrintWritesAPdfRecordsItAndPrintsIt)
{
    TSlabPrintRig Rig;
    // A name ending in ".PDF" chosen in the TIFF dialog writes a PDF.
    const std::string Name = Rig.Path("slab.PDF");
    ASSERT_TRUE(Rig.BuildPrint({ true, true, false }, Name)) << Rig.Printer.ErrorText();
    EXPECT_EQ(Rig.Slab->PrnFilename, Name);
    QFile SlabFile(QString::fromStdString(Rig.Slab->FileName));
    ASSERT_TRUE(SlabFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(SlabFile.readAll().contains(QByteArray::fromStdString("PrnFilename=" + Name)));
    EXPECT_EQ(Rig.Calls,
        std::vector<std::string>({ "tiff Job 12 (x3)", "marq", "refresh", "show " + Name, "print " + Name }));

    // Read back at 25.4 dpi, one pixel per millimetre, so the page points match the slab points
    // used for the TIFF.
    const TPdfReadBack Read = ReadBackPdf(Name, 25.4f);
    ASSERT_TRUE(Read.Opened);
    EXPECT_FALSE(Read.Repaired);
    // The PDF carries exactly one separation, the CutContour colour.
    EXPECT_EQ(Read.Separations, std::vector<std::string>({ "CutContour" }));
    ASSERT_EQ(Read.Page.width(), 100);
    EXPECT_EQ(RgbAt(Read.Page, 7, 7), std::vector<int>({ 0, 0, 0 }));
    EXPECT_EQ(RgbAt(Read.Page, 25, 20), std::vector<int>({ 255, 0, 0 }));
    EXPECT_EQ(RgbAt(Read.Page, 55, 30), std::vector<int>({ 0, 0, 255 }));
    EXPECT_EQ(RgbAt(Read.Page, 50, 10), std::vector<int>({ 255, 255, 255 }));

    // Without printing the file is opened; without a print command it is opened and the
    // user told that nothing was printed.
    Rig.Calls.clear();
    // The same name is written again; only the shell calls at the end are checked.
    ASSERT_TRUE(Rig.BuildPrint({ false, false, true }, Name));
    EXPECT_EQ(Rig.Calls.back(), "open " + Name);
    Rig.Calls.clear();
    Rig.Printer.Shell.CanPrint = [] { return false; };
    ASSERT_TRUE(Rig.BuildPrint({ false, true, true }, Name));
    EXPECT_EQ(std::vector<std::string>(Rig.Calls.end() - 2, Rig.Calls.end()),
        std::vector<std::string>({ "open " + Name, "not printed " + Name }));
}

TEST(SlabPrinter, ASlabWithoutPlacementsStillWritesItsMarks)
{
    TSlabPrintRig Rig;
    Rig.Slab->Positions.clear();
    const std::string Name = Rig.Path("empty.pdf");
    ASSERT_TRUE(Rig.Printer.SaveSlabAsPdf(*Rig.Slab, Name, false));
    const TPdfReadBack Read = ReadBackPdf(Name, 25.4f);
    ASSERT_TRUE(Read.Opened);
    EXPECT_EQ(RgbAt(Read.Page, 7, 7), std::vector<int>({ 0, 0, 0 }));
    // The red job's place stays white, since there is no placement.
    EXPECT_EQ(RgbAt(Read.Page, 25, 20), std::vector<int>({ 255, 255, 255 }));
}

TEST(SlabPrinter, FailedOrCancelledPrintsLeaveTheSlabAndTheOldFile)
{
    struct TCase {
        const char* Name;
        std::string File;
        std::function<void(TSlabPrintRig&)> Arrange;
        bool Reported;
    };
    const std::vector<TCase> Cases = {
        { "artwork missing", "out.tif", [](TSlabPrintRig& R) { R.Slab->GetJob(1)->SrcFile = R.Path("gone.cmf"); },
            true },
        { "cancelled TIFF", "out.tif",
            [](TSlabPrintRig& R) {
                R.Ui.OnPump = [&R](int Pumps) {
                    // The second turn of the pump, so the TIFF is cancelled after its writing has
                    // begun.
                    if (Pumps == 2)
                        R.Ui.Cancel();
                };
            },
            false },
        { "cancelled PDF", "out.pdf", [](TSlabPrintRig& R) { R.Ui.OnPump = [&R](int) { R.Ui.Cancel(); }; }, false },
        { "slab too large", "out.tif", [](TSlabPrintRig& R) { R.Slab->FullBoundsMM.MaxY = 2e6f; }, true },
        { "no size", "out.pdf", [](TSlabPrintRig& R) { R.Slab->FullBoundsMM.MaxY = 0.5f; }, true },
    };
    for (const TCase& Case : Cases) {
        TSlabPrintRig Rig;
        const std::string Name = Rig.Path(Case.File);
        {
            QFile Old(QString::fromStdString(Name));
            ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
            // An earlier print at the target path, which must survive the failure unchanged.
            Old.write("old print");
        }
        Case.Arrange(Rig);
        // At 300 dpi the TIFF has 591 rows, so that the event pump turns three times.
        EXPECT_FALSE(Rig.BuildPrint({ false, true, true }, Name)) << Case.Name;
        EXPECT_EQ(!Rig.Printer.ErrorText().empty(), Case.Reported) << Case.Name << ": " << Rig.Printer.ErrorText();
        EXPECT_EQ(Rig.Slab->PrnFilename, "previous.tif") << Case.Name;
        // The slab file is never written when the print fails, so the old print name is not
        // recorded.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(Rig.Slab->FileName))) << Case.Name;
        QFile Old(QString::fromStdString(Name));
        ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
        EXPECT_EQ(Old.readAll(), "old print") << Case.Name;
        // The Marq job file is only written after a successful print.
        EXPECT_EQ(std::count(Rig.Calls.begin(), Rig.Calls.end(), "marq"), 0) << Case.Name;
        // When progress was started, the last window call must be stop, so a failed run does not
        // leave progress showing.
        EXPECT_EQ(Rig.Ui.Log.empty() ? "" : Rig.Ui.Log.back(), Rig.Ui.Log.empty() ? "" : "stop") << Case.Name;
    }
}

TEST(SlabPrinter, NoOtherPrintStartsWhileTheEventPumpTurns)
{
    TSlabPrintRig Rig;
    const std::string Name = Rig.Path("slab.pdf");
    bool Refused = false;
    Rig.Ui.OnPump = [&](int) {
        // The three calls are joined with &&, so a later one is tried only if the earlier ones
        // were refused; Refused is true only when all three are refused.
        Refused = !Rig.Printer.BuildPrint(Rig.Slab.get())
            && !Rig.Printer.SaveSlabAsPdf(*Rig.Slab, Rig.Path("other.pdf"), false)
            && !Rig.Printer.SaveSlabAsTiff(*Rig.Slab, Rig.Path("other.tif"), 25.4, false);
    };
    Rig.Printer.AskChoice = [] { return TPrintChoice { false, false, false }; };
    Rig.Printer.AskFileName = [&](bool, const std::string&) { return Name; };
    ASSERT_TRUE(Rig.Printer.BuildPrint(Rig.Slab.get())) << Rig.Printer.ErrorText();
    EXPECT_TRUE(Refused);
    // Refusing a print while another runs sets no error text.
    EXPECT_TRUE(Rig.Printer.ErrorText().empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Rig.Path("other.pdf"))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Rig.Path("other.tif"))));
    // After the run the printer is no longer busy, so later prints can start.
    EXPECT_FALSE(Rig.Printer.Busy());
}

TEST(SlabPrinter, TheMarqJobFileIsWrittenBesideTheSlabOrItsFailureReported)
{
    for (const bool ContoursMissing : { false, true }) {
        TSlabPrintRig Rig;
        // The Marq callback of a freshly built printer, in place of the rig's recorder, so the
        // real file is written.
        Rig.Printer.WriteMarqJobFile = TSlabPrinter(Rig.Ui).WriteMarqJobFile;
        if (ContoursMissing)
            Rig.Slab->GetJob(0)->CutGeo = Rig.Path("gone.kxgeo");
        const std::string Name = Rig.Path("slab.pdf");
        EXPECT_EQ(Rig.BuildPrint({ false, false, true }, Name), !ContoursMissing);
        EXPECT_EQ(Rig.Printer.ErrorText().find("cut contours") != std::string::npos, ContoursMissing)
            << Rig.Printer.ErrorText();
        // The print is kept and recorded even when the Marq file fails.
        EXPECT_EQ(Rig.Slab->PrnFilename, Name) << "the print itself is done and recorded";
        // The Marq file takes the slab's name, PackedJob_0012, with the .MarqData extension.
        EXPECT_EQ(QFile::exists(QString::fromStdString(Rig.Path("PackedJob_0012.MarqData"))), !ContoursMissing);
        EXPECT_EQ(Rig.Calls.back(), "open " + Name);
    }
}

// A job of the slab that cannot be loaded is named as the user knows it, by its Job No
// and name (or, with its job file gone, by that file), not by its place in the slab;
// a file of the job that is missing is named too.
TEST(SlabPrinter, AJobThatDoesNotLoadIsNamedByItsJobNo)
{
    struct TCase {
        const char* Name;
        std::function<void(TJobFolderRig&)> Spoil;
        std::function<std::string(const TJobFolderRig&)> Named;
    };
    const std::vector<TCase> Cases = {
        { "no bounds",
            [](TJobFolderRig& R) {
                // A job file holding only its number and name, without bounds, so the job does not
                // load.
                R.WriteLines("B.RipJob", { "[Job]", "FJobID=5", "JobName=B" });
            },
            [](const TJobFolderRig&) { return std::string("Job No 5 (B)"); } },
        { "file gone", [](TJobFolderRig& R) { QFile::remove(QString::fromStdString(R.Path("B.RipJob"))); },
            [](const TJobFolderRig& R) { return R.Path("B.RipJob"); } },
        { "artwork gone", [](TJobFolderRig& R) { QFile::remove(QString::fromStdString(R.Path("B.cmf"))); },
            [](const TJobFolderRig& R) {
                return "Job No 5 (B) of the slab cannot be loaded (The artwork file \"" + R.Path("B.cmf")
                    + "\" of the job cannot be found.)";
            } },
    };
    for (const TCase& Case : Cases) {
        TJobFolderRig Folder;
        const std::string A = Folder.WriteJob("A", 4);
        {
            plat::TFileStream File(Folder.Path("A.cmf"), plat::TFileMode::Create);
            ASSERT_TRUE(TcmfWriter().WriteDocument(FilledDocument(0xFF0000).get(), File));
        }
        const std::string B = Folder.WriteJob("B", 5);
        Case.Spoil(Folder);
        // The slab file names the two job files and their placements in hex; job 1 is the one each
        // case spoils.
        const std::string SlabFile = Folder.WriteLines("PackedJob_0003.PackedSlab",
            { "[Info]", "JobID=3", "[FullBoundsMM]", "MaxX=100", "MaxY=50", "[Jobs]", "JobCount=2", "Job000=" + A,
                "Job001=" + B, "[RPA]", "Count=2", "Pos000=" + PackedPosToHex(Placed(0, 10, 10)),
                "Pos001=" + PackedPosToHex(Placed(1, 40, 10)) });
        const TRef<TRipPackedSlab> Slab = MakeRef<TRipPackedSlab>();
        ASSERT_TRUE(Slab->LoadFromFile(SlabFile)) << Case.Name;
        // The slab still loads, with the spoilt job left empty.
        ASSERT_EQ(Slab->GetJob(1), nullptr) << Case.Name;

        TFakeUi Ui;
        TSlabPrinter Printer(Ui);
        Printer.AskChoice = [] { return TPrintChoice { false, false, false }; };
        Printer.AskFileName = [&](bool, const std::string&) { return Folder.Path("out.pdf"); };
        EXPECT_FALSE(Printer.BuildPrint(Slab.get())) << Case.Name;
        // The error only has to contain the job's name; the rest of the text is not checked.
        EXPECT_NE(Printer.ErrorText().find(Case.Named(Folder)), std::string::npos)
            << Case.Name << ": " << Printer.ErrorText();
        // No PDF is left behind when a job does not load.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(Folder.Path("out.pdf")))) << Case.Name;
    }
}
