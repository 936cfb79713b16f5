/*
 * Tests TRipfileData, the job that is read from and written to a .RipJob file, together with how
 * stored file names resolve, the fixed date form, TJobPreview and the job's artwork, contour and
 * print-mark parts. Most tests write job files with TJobFolderRig, load them through LoadJob and
 * check the fields; others save a job and check its text section by section with SectionLines. The
 * parts tests use WriteJobWithParts, whose job names its files under /gone/, so loading them
 * depends on the bare names being found beside the job file.
 */
#include "RipJobClass.h"
#include "JobFolderRig.h"

#include "ByteStream.h"
#include "cmf_utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The job comes back even when loading fails, holding whatever keys were read.
TRef<TRipfileData> LoadJob(const std::string& Path, bool& Loaded)
{
    TRef<TRipfileData> Job = MakeRef<TRipfileData>();
    Loaded = Job->LoadFromFile(Path);
    return Job;
}

// Collects the non-empty lines under Header up to the next line starting with [; the header must
// match exactly, letter case included.
std::vector<std::string> SectionLines(const std::string& Text, const std::string& Header)
{
    std::vector<std::string> Lines = plat::SplitLines(Text);
    std::vector<std::string> Section;
    bool Inside = false;
    for (const std::string& Line : Lines) {
        if (Line.starts_with('['))
            Inside = Line == Header;
        else if (Inside && !Line.empty())
            Section.push_back(Line);
    }
    return Section;
}

// A small artwork document and a contour file of two rectangles beside a job "a",
// and the job file naming them.
std::string WriteJobWithParts(const TJobFolderRig& Rig, const std::string& Src = "a.cmf")
{
    TRef<TcmfFile> Document = MakeRef<TcmfFile>();
    Document->Name = "art";
    Document->Root()->AddChild(MakeRef<TcmfGeneric>());
    {
        // Each block ends the stream's life before the next file is written or the job is loaded.
        plat::TFileStream Stream(Rig.Path("a.cmf"), plat::TFileMode::Create);
        EXPECT_TRUE(TcmfWriter().WriteDocument(Document.get(), Stream));
    }
    TGeoCurve Small, Large;
    for (auto [Curve, Box] : { std::pair { &Small, TBounds2D { 0, 0, 10, 5 } }, { &Large, { 20, 10, 40, 30 } } }) {
        Curve->BeginPath(0.1f);
        Curve->AddRectangle(Box);
        Curve->EndPath();
    }
    const TGeoCurve* Curves[] = { &Small, &Large };
    {
        plat::TFileStream Stream(Rig.Path("a.kxgeo"), plat::TFileMode::Create);
        WriteCurveList(Stream, Curves);
    }
    // SrcFile and CutGeo name a folder that does not exist, so both are found only by their bare
    // names beside the job file.
    return Rig.WriteLines("a.RipJob",
        { "[Job]", "SrcFile=/gone/" + Src, "CutGeo=/gone/a.kxgeo", "JobName=Job A", "[FullBounds]", "MaxX=40",
            "MaxY=30" });
}

} // namespace

TEST(RipJobFile, ReadsTheDefaultsOfAFileWithOnlyJobAndFullBounds)
{
    TJobFolderRig Rig;
    Rig.WriteFile("a.cmf", "x");
    // Section and key names are matched without regard to letter case, so [job] and srcfile are
    // read.
    const std::string Path = Rig.WriteLines("a.RipJob",
        { "[job]", "srcfile=" + Rig.Path("a.cmf"), "FJobID=12", "[FullBounds]", "MinX=1.5", "MinY=2", "MaxX=41.5",
            "MaxY=32" });
    bool Loaded = false;
    TRef<TRipfileData> Job = LoadJob(Path, Loaded);
    EXPECT_TRUE(Loaded);
    EXPECT_EQ(Job->FJobID, 12);
    // Copies, XCount and YCount default to 1 when they are absent.
    EXPECT_EQ(Job->Copies, 1);
    EXPECT_EQ(Job->XCount, 1);
    EXPECT_EQ(Job->YCount, 1);
    // Without [ClipBounds] the clip bounds are the full bounds, and IsClipped is false.
    EXPECT_EQ(Job->ClipBounds, (TBounds2D { 1.5f, 2, 41.5f, 32 }));
    EXPECT_FALSE(Job->IsClipped);
    EXPECT_EQ(Job->ScaleX, 1.0f);
    EXPECT_EQ(Job->ScaleY, 1.0f);
    // The size is the extent of the bounds: 41.5 - 1.5 = 40 wide and 32 - 2 = 30 high.
    EXPECT_EQ(Job->GetSize(), (TGPPointF { 40, 30 }));
    EXPECT_EQ(Job->FileName, Path);
}

TEST(RipJobFile, ScalesClipsAndSpotFlags)
{
    TJobFolderRig Rig;
    Rig.WriteFile("a.cmf", "x");
    const std::string Path = Rig.WriteLines("a.RipJob",
        { "[Job]", "SrcFile=a.cmf", "[FullBounds]", "MaxX=40", "MaxY=30", "[ClipBounds]", "MaxX=40", "MaxY=20",
            "[Size]", "ScaleX=0", "ScaleY=2", "[SpotFlags]", "SpotCount=2", "Spot1=$00000000000000FF", "Spot2=-5",
            "Spot3=abc", "[RGBCorrection]", "Gamma=1.5", "Enabled=7" });
    bool Loaded = false;
    TRef<TRipfileData> Job = LoadJob(Path, Loaded);
    EXPECT_TRUE(Loaded);
    EXPECT_TRUE(Job->IsClipped);
    // A scale of 0 reads as 1; ScaleY 2 doubles the clip's height from 20 to 40.
    EXPECT_EQ(Job->ScaleX, 1.0f);
    EXPECT_EQ(Job->ScaledClipBounds, (TBounds2D { 0, 0, 40, 40 }));
    // With SpotCount 2 only Spot1 and Spot2 count, one in $ hex (255) and one in decimal (-5); the
    // rest stay 0.
    EXPECT_EQ(Job->SpotFlags.Spot, (std::array<int64_t, 4> { 255, -5, 0, 0 }));
    EXPECT_EQ(Job->RGBCorrection.Gamma, 1.5f);
    // Any non-zero Enabled value, here 7, reads as true.
    EXPECT_TRUE(Job->RGBCorrection.Enabled);

    // SpotCount 0: no spot key is read.
    Rig.WriteLines("a.RipJob",
        { "[Job]", "SrcFile=a.cmf", "[FullBounds]", "MaxX=4", "MaxY=3", "[SpotFlags]", "SpotCount=0",
            "Spot1=$0000000000000001" });
    Job = LoadJob(Path, Loaded);
    EXPECT_EQ(Job->SpotFlags, TSpotFlags {});
}

TEST(RipJobFile, FailsForMissingFilesSourcesAndEmptyBounds)
{
    TJobFolderRig Rig;
    bool Loaded = true;
    TRef<TRipfileData> Job = LoadJob(Rig.Path("none.RipJob"), Loaded);
    EXPECT_FALSE(Loaded);
    // FileName is set even when the file is missing.
    EXPECT_EQ(Job->FileName, Rig.Path("none.RipJob"));

    // The source is gone: the keys are read all the same.
    Rig.WriteLines(
        "a.RipJob", { "[Job]", "SrcFile=/no/such/folder/a.cmf", "FJobID=3", "[FullBounds]", "MaxX=4", "MaxY=3" });
    Job = LoadJob(Rig.Path("a.RipJob"), Loaded);
    // Loading fails while the source is missing, but the keys are read all the same.
    EXPECT_FALSE(Loaded);
    EXPECT_EQ(Job->FJobID, 3);

    // A source of the same bare name beside the job file is found there.
    Rig.WriteFile("a.cmf", "x");
    Job = LoadJob(Rig.Path("a.RipJob"), Loaded);
    EXPECT_TRUE(Loaded);
    EXPECT_EQ(Job->ResolvePath(Job->SrcFile), Rig.Path("a.cmf"));
    EXPECT_EQ(Job->ResolvePath("C:\\Old Jobs\\a.cmf"), Rig.Path("a.cmf"));
    EXPECT_EQ(Job->ResolvePath(""), "");
    // A bare relative name with no such file beside the job resolves to empty.
    EXPECT_EQ(Job->ResolvePath("b.cmf"), "");

    Rig.WriteLines("a.RipJob", { "[Job]", "SrcFile=a.cmf", "[FullBounds]", "MinX=5", "MaxX=4", "MaxY=3" });
    Job = LoadJob(Rig.Path("a.RipJob"), Loaded);
    // MinX 5 above MaxX 4 gives empty bounds, and the load fails.
    EXPECT_FALSE(Loaded);
}

TEST(StoredFileNames, JobsLookForTheBareNameBesideThemSlabsKeepTheirSubfolders)
{
    TJobFolderRig Rig;
    ASSERT_TRUE(QDir(QString::fromStdString(Rig.Folder())).mkdir("sub"));
    const std::string Beside = Rig.WriteFile("A.cmf", "x");
    const std::string InSub = Rig.WriteFile("sub/A.cmf", "x");
    const std::string OnlyInSub = Rig.WriteFile("sub/B.cmf", "x");

    // A job whose source names a folder the jobs folder does not have finds it beside.
    Rig.WriteLines("a.RipJob", { "[Job]", "SrcFile=\\gone\\A.cmf", "[FullBounds]", "MaxX=4", "MaxY=3" });
    bool Loaded = false;
    TRef<TRipfileData> Job = LoadJob(Rig.Path("a.RipJob"), Loaded);
    EXPECT_TRUE(Loaded);
    TRef<TRipPackedSlab> Slab = MakeRef<TRipPackedSlab>();
    Slab->FileName = Rig.WriteFile("PackedJob_0001.PackedSlab", "");

    struct Case {
        std::string Stored;
        std::string Job; // empty: the job finds no file
        std::string Slab; // the slab's name need not exist
    };
    // A job looks only for the bare name beside its file, so sub\B.cmf is not found; a slab keeps
    // the folders of a backslash-led name under its own folder, whether or not the file exists; a
    // foreign absolute path gives the bare name beside both; an existing full path is kept as it
    // is.
    const Case Cases[] = {
        { "", "", "" },
        { "\\A.cmf", Beside, Beside },
        { "\\sub\\A.cmf", Beside, InSub },
        { "\\sub\\B.cmf", "", OnlyInSub },
        { "\\gone\\A.cmf", Beside, Rig.Path("gone/A.cmf") },
        { "\\C.cmf", "", Rig.Path("C.cmf") },
        { "C:\\Old Jobs\\sub\\A.cmf", Beside, Beside },
        { "/no/such/folder/A.cmf", Beside, Beside },
        { InSub, InSub, InSub },
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(Job->ResolvePath(C.Stored), C.Job) << C.Stored;
        EXPECT_EQ(Slab->ResolvePath(C.Stored), C.Slab) << C.Stored;
    }
}

TEST(RipJobFile, WritesNeutralNumbersUnderACommaLocaleAndReadsThemBack)
{
    TJobFolderRig Rig;
    TCommaLocale Comma;
    TRef<TRipfileData> Job = MakeRef<TRipfileData>();
    Job->SrcFile = Rig.WriteFile("a.cmf", "x");
    Job->FJobID = 7;
    Job->Copies = 25;
    Job->ScaleX = 0.1f;
    Job->FullBounds = { 0, 0, 100, 50.25f };
    Job->ClipBounds = Job->FullBounds;
    // Non-ASCII text must come back unchanged after a save and a load.
    Job->JobText = "Größe ½";
    // SpotCount 1 still writes all four Spot keys, each as $ and 16 hex digits, with -1 written as
    // all F.
    Job->SpotFlags = { 1, { -1, 0, 0, 0 } };
    Job->RGBCorrection.HueLevel[5] = -2.5f;
    Job->ContrastCrv = "0,0;255,255";
    Job->Date = 45000.5; // 15 March 2023, noon
    // A key already in the file is kept, first in [Job], ahead of the keys SaveToFile writes.
    Rig.WriteLines("a.RipJob", { "[Job]", "Custom=kept" });
    ASSERT_TRUE(Job->SaveToFile(Rig.Path("a.RipJob")));
    // The comma locale was in force during the save, yet the numbers below are written with a
    // point.
    EXPECT_EQ(plat::DecimalSeparator(), ',');

    const std::string Text = Rig.ReadFile("a.RipJob");
    EXPECT_EQ(SectionLines(Text, "[Size]"),
        (std::vector<std::string> { "ScaleX=0.100000001490116", "ScaleY=1", "JobBleed=0" }));
    EXPECT_EQ(SectionLines(Text, "[SpotFlags]"),
        (std::vector<std::string> { "SpotCount=1", "Spot1=$FFFFFFFFFFFFFFFF", "Spot2=$0000000000000000",
            "Spot3=$0000000000000000", "Spot4=$0000000000000000" }));
    const std::vector<std::string> Head = SectionLines(Text, "[Job]");
    EXPECT_EQ(Head[0], "Custom=kept");
    EXPECT_EQ(Head[1], "RipQueID=0");
    // The date is written in the fixed form yyyy-mm-dd hh:mm:ss, not in the locale's form.
    EXPECT_EQ(Head[6], "Date=2023-03-15 12:00:00");
    EXPECT_EQ(SectionLines(Text, "[FullBounds]")[3], "MaxY=50.25");
    EXPECT_EQ(SectionLines(Text, "[RGBCorrection]").back(), "ContrastCrv=0,0;255,255");
    EXPECT_EQ(SectionLines(Text, "[RGBCorrection]")[17], "HueLevel5=-2.5");

    bool Loaded = false;
    TRef<TRipfileData> Read = LoadJob(Rig.Path("a.RipJob"), Loaded);
    EXPECT_TRUE(Loaded);
    EXPECT_EQ(Read->ScaleX, 0.1f);
    EXPECT_EQ(Read->FullBounds, Job->FullBounds);
    EXPECT_EQ(Read->JobText, Job->JobText);
    EXPECT_EQ(Read->SpotFlags, Job->SpotFlags);
    EXPECT_EQ(Read->RGBCorrection, Job->RGBCorrection);
    EXPECT_EQ(Read->Date, Job->Date);
    EXPECT_EQ(Read->Copies, 25);
}

TEST(RipJobFile, ACopySavedElsewhereHoldsTheSameKeys)
{
    TJobFolderRig Rig;
    const std::string Path = Rig.WriteJob("a", 9, 2);
    bool Loaded = false;
    TRef<TRipfileData> Job = LoadJob(Path, Loaded);
    ASSERT_TRUE(Loaded);
    // Saved once, so that a.RipJob holds the keys as SaveToFile writes them for the comparison
    // below.
    Job->SaveToFile(Path);
    TRef<TRipfileData> Copy = MakeRef<TRipfileData>();
    Copy->Assign(Job.get());
    // Assign marks the copy changed and leaves it without a file name; saving clears Changed and
    // leaves the original's FileName alone.
    EXPECT_TRUE(Copy->Changed);
    EXPECT_TRUE(Copy->FileName.empty());
    Copy->SaveToFile(Rig.Path("b.RipJob"));
    EXPECT_FALSE(Copy->Changed);
    EXPECT_EQ(Job->FileName, Path);
    for (const std::string Section : { "[Job]", "[FullBounds]", "[Size]", "[RGBCorrection]", "[ContourCut]" }) {
        std::vector<std::string> Original = SectionLines(Rig.ReadFile("a.RipJob"), Section);
        std::vector<std::string> Copied = SectionLines(Rig.ReadFile("b.RipJob"), Section);
        // Key order may differ between the two files, so the lines are compared sorted.
        std::sort(Original.begin(), Original.end());
        std::sort(Copied.begin(), Copied.end());
        EXPECT_EQ(Copied, Original) << Section;
    }
}

TEST(RipJobFile, DatesReadFromTheFixedFormAndFallBackToNow)
{
    double Date = 0;
    // Day 1.0 is 1899-12-31 at midnight, and the quarter day adds six hours.
    EXPECT_TRUE(JobTextToDate("1899-12-31 06:00:00", Date));
    EXPECT_DOUBLE_EQ(Date, 1.25);
    EXPECT_EQ(JobDateToText(1.25), "1899-12-31 06:00:00");
    // Text in any other form fails and leaves Date as it was.
    EXPECT_FALSE(JobTextToDate("not a date", Date));
    EXPECT_DOUBLE_EQ(Date, 1.25);
}

TEST(JobPreview, CopiesAnImageOrStaysEmpty)
{
    QImage Image(3, 2, QImage::Format_ARGB32_Premultiplied);
    Image.fill(0xFF102030);
    Image.setPixel(2, 1, 0x80000000);
    TRef<TJobPreview> Preview = MakeRef<TJobPreview>(&Image);
    EXPECT_TRUE(Preview->IsValid());
    ASSERT_EQ(Preview->Pixels.size(), 6u);
    // Pixels are copied row by row, so pixel (2, 1) of the 3 x 2 image is index 5.
    EXPECT_EQ(Preview->Pixels[0], 0xFF102030u);
    EXPECT_EQ(Preview->Pixels[5], 0x80000000u);
    EXPECT_FALSE(MakeRef<TJobPreview>(nullptr)->IsValid());

    // The job holds one preview and releases it when it takes another.
    TRef<TRipfileData> Job = MakeRef<TRipfileData>();
    // The job takes over the count AddRef added and gives it back when cleared.
    Job->SetPreview(TReleaseObj::AddRef(Preview.get()));
    EXPECT_EQ(Preview->RefCount(), 1);
    Job->SetPreview(nullptr);
    EXPECT_EQ(Preview->RefCount(), 0);
}

TEST(RipJobParts, LoadsArtworkAndContoursOnceAndSharesThemWithCopies)
{
    TJobFolderRig Rig;
    bool Loaded = false;
    TRef<TRipfileData> Job = LoadJob(WriteJobWithParts(Rig), Loaded);
    ASSERT_TRUE(Loaded);
    // Loading the job file reads neither the artwork nor the contours; they wait for LoadSrcDoc
    // and LoadCutGeo.
    EXPECT_FALSE(Job->SrcDoc);
    EXPECT_FALSE(Job->CutGeometry);

    ASSERT_TRUE(Job->LoadSrcDoc());
    EXPECT_EQ(Job->SrcDoc->Name, "art");
    EXPECT_EQ(Job->SrcDoc->Root()->ChildCount(), 1);
    // SourceFileSize is the size of a.cmf in bytes.
    EXPECT_EQ(Job->SrcDoc->SourceFileSize, static_cast<int64_t>(Rig.ReadFile("a.cmf").size()));
    ASSERT_TRUE(Job->LoadCutGeo());
    ASSERT_EQ(Job->CutGeometry->Count(), 2);
    EXPECT_EQ(Job->CutGeometry->GetCurve(1)->GetBounds(), (TBounds2D { 20, 10, 40, 30 }));
    // The geometry's bounds join both rectangles: (0, 0, 10, 5) and (20, 10, 40, 30) give (0, 0,
    // 40, 30).
    EXPECT_EQ(Job->CutGeometry->GetBounds(), (TBounds2D { 0, 0, 40, 30 }));
    EXPECT_TRUE(Job->LoadError().empty());

    // Loaded once: a second call keeps the same objects.
    TcmfFile* Document = Job->SrcDoc.get();
    ASSERT_TRUE(Job->LoadSrcDoc());
    EXPECT_EQ(Job->SrcDoc.get(), Document);

    TRef<TRipfileData> Copy = MakeRef<TRipfileData>();
    // Assign shares the loaded parts with the copy and loads nothing again; unloading from the job
    // leaves the copy's document in place.
    Copy->Assign(Job.get());
    EXPECT_EQ(Copy->SrcDoc.get(), Document);
    EXPECT_EQ(Copy->CutGeometry, Job->CutGeometry);
    EXPECT_EQ(Copy->PrintMarks, Job->PrintMarks);
    Job->UnloadSrcDoc();
    EXPECT_FALSE(Job->SrcDoc);
    EXPECT_EQ(Copy->SrcDoc->Name, "art");

    // Setting takes over the caller's reference and releases the one held.
    TRef<TCompoundGeo> Kept = Copy->CutGeometry;
    // A bare pointer, which SetCutGeo takes over.
    TCompoundGeo* Other = new TCompoundGeo;
    Copy->SetCutGeo(Other);
    Job->SetCutGeo(nullptr);
    EXPECT_EQ(Copy->CutGeometry.get(), Other);
    // Neither job holds the old geometry any longer.
    EXPECT_EQ(Kept->RefCount(), 0);
}

TEST(RipJobParts, FilesThatCannotBeLoadedGiveAReason)
{
    using TSpoil = std::function<void(const TJobFolderRig&)>;
    struct TCase {
        const char* Name;
        const char* Src;
        TSpoil Spoil;
    };
    // Each case spoils both part files after the job file has loaded, so only LoadSrcDoc and
    // LoadCutGeo meet the damage.
    const TCase Cases[] = {
        { "both files gone", "a.cmf",
            [](const TJobFolderRig& Rig) {
                QFile::remove(QString::fromStdString(Rig.Path("a.cmf")));
                QFile::remove(QString::fromStdString(Rig.Path("a.kxgeo")));
            } },
        { "neither file of its kind", "a.cmf",
            [](const TJobFolderRig& Rig) {
                Rig.WriteFile("a.cmf", "not a document");
                Rig.WriteFile("a.kxgeo", "not contours");
            } },
        { "both cut short", "a.cmf",
            [](const TJobFolderRig& Rig) {
                Rig.WriteFile("a.cmf", Rig.ReadFile("a.cmf").substr(0, 200));
                Rig.WriteFile("a.kxgeo", Rig.ReadFile("a.kxgeo").substr(0, 20));
            } },
        { "artwork not named .cmf, contours a folder", "a.pdf",
            [](const TJobFolderRig& Rig) {
                // The artwork keeps its bytes under a .pdf name and still fails to load, so its
                // name counts as well as its content.
                Rig.WriteFile("a.pdf", Rig.ReadFile("a.cmf"));
                QFile::remove(QString::fromStdString(Rig.Path("a.kxgeo")));
                QDir(QString::fromStdString(Rig.Folder())).mkdir("a.kxgeo");
            } },
    };
    for (const TCase& Case : Cases) {
        TJobFolderRig Rig;
        bool Loaded = false;
        TRef<TRipfileData> Job = LoadJob(WriteJobWithParts(Rig, Case.Src), Loaded);
        Case.Spoil(Rig);
        EXPECT_FALSE(Job->LoadSrcDoc()) << Case.Name;
        EXPECT_FALSE(Job->SrcDoc) << Case.Name;
        // Each failure leaves a reason in LoadError.
        EXPECT_FALSE(Job->LoadError().empty()) << Case.Name;
        EXPECT_FALSE(Job->LoadCutGeo()) << Case.Name;
        EXPECT_FALSE(Job->CutGeometry) << Case.Name;
        EXPECT_FALSE(Job->LoadError().empty()) << Case.Name;
    }
}

TEST(RipJobParts, PrintMarksWidenTheJobsBounds)
{
    TJobFolderRig Rig;
    const TBounds2D Clip { 0, 0, 40, 30 };
    const std::string Path = WriteJobWithParts(Rig);
    bool Loaded = false;

    // No marks asked for: the bounds are the clip bounds.
    TRef<TRipfileData> Job = LoadJob(Path, Loaded);
    ASSERT_TRUE(Loaded);
    // PrintMarks exists after loading, even when it holds no marks.
    ASSERT_TRUE(Job->PrintMarks);
    EXPECT_EQ(Job->PrintMarks->Count(), 0);
    EXPECT_EQ(Job->GetBounds(), Clip);

    // Crop marks sit on the clip bounds shrunk by the bleed.
    Rig.WriteLines("a.RipJob",
        { "[Job]", "SrcFile=a.cmf", "UseCropMarks=1", "[FullBounds]", "MaxX=40", "MaxY=30", "[Size]", "JobBleed=2" });
    Job = LoadJob(Path, Loaded);
    TRef<TPrintMarks> Crop = MakeRef<TPrintMarks>();
    // Bleed 2 on the clip (0, 0, 40, 30) puts the crop marks on (2, 2, 38, 28).
    Crop->AddCropMarks({ 2, 2, 38, 28 });
    EXPECT_EQ(Job->GetBounds(), Bounds2DUnion(Clip, Crop->GetBounds()));

    // The tile text goes above, the job text (name and date when no text is given)
    // below.
    Rig.WriteLines("a.RipJob",
        { "[Job]", "SrcFile=a.cmf", "JobName=Job A", "Date=2023-03-15 12:00:00", "UseJobText=1", "[FullBounds]",
            "MaxX=40", "MaxY=30", "[Tiles]", "IsTiled=1", "UseTileNums=1", "TileNo=3", "TileColNo=2", "TileRowNo=4" });
    Job = LoadJob(Path, Loaded);
    // The stamp uses the system locale's short date and long time, so the expected text matches on
    // any machine.
    const QLocale User = QLocale::system();
    const QDateTime When(QDate(2023, 3, 15), QTime(12, 0));
    const std::string Stamp =
        (User.toString(When.date(), QLocale::ShortFormat) + ' ' + User.toString(When.time(), QLocale::LongFormat))
            .toStdString();
    TRef<TPrintMarks> Texts = MakeRef<TPrintMarks>();
    Texts->AddTextMark(Clip, "Tile: 3. [2 x 4]", true);
    Texts->AddTextMark(Clip, "Job A, " + Stamp, false);
    // Only the marks' bounds are compared, one by one in order.
    ASSERT_EQ(Job->PrintMarks->Count(), Texts->Count());
    for (int I = 0; I < Texts->Count(); ++I)
        EXPECT_EQ(Job->PrintMarks->GetMark(I)->GetBounds(), Texts->GetMark(I)->GetBounds()) << I;
    const TBounds2D Bounds = Job->GetBounds();
    // The texts stretch the bounds past the clip at both top and bottom.
    EXPECT_LT(Bounds.MinY, Clip.MinY);
    EXPECT_GT(Bounds.MaxY, Clip.MaxY);

    // Built once: a change of the settings shows after the next load.
    Job->UseCropMarks = true;
    Job->BuildPrintMarks();
    EXPECT_EQ(Job->PrintMarks->Count(), Texts->Count());
}
