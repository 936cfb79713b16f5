/*
 * Tests TArtworkImport: loading PDF and picture artwork, the contour colours offered per fill
 * type, the size rules and the machine's limit, the four job files Accept writes, and failures
 * that leave no job behind. The fixture gives each test its own jobs folder and a pictures folder,
 * while TRecordingDialogs collects every message shown so tests can compare them exactly. The
 * window tests drive TQVContourFrm from a zero-delay timer that runs inside its exec loop,
 * clicking its buttons as a user would.
 */
#include "ArtworkImport.h"
#include "JpegReader.h"
#include "QVContourDlg.h"
#include "RecordingDialogs.h"
#include "RipJobClass.h"
#include "ShortDisk.h"
#include "StaticBtn.h"
#include "TransDialogs.h"
#include "UserWindowInput.h"
#include "WithoutRootRights.h"
#include "cmf_class.h"
#include "cmf_utils.h"

#include "mmNumEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Resolves a name inside the artwork folder of the test data.
std::string ArtworkFile(const std::string& Name)
{
    return std::string(LABELCUT_TEST_DATA) + "/artwork/" + Name;
}

// An import with a jobs folder of its own, its messages recorded.
class ArtworkImport : public ::testing::Test {
protected:
    // With NextJobID at 41, the job written is expected to carry FJobID 42.
    ArtworkImport()
    {
        Import.JobsFolder = Jobs.path().toStdString();
        Import.NextJobID = 41;
        // Matches the 400 x 300 bitmap the view is drawn into below.
        Import.SetViewSize(400, 300);
    }

    bool Load(const std::string& Name)
    {
        Import.FileName = ArtworkFile(Name);
        return Import.LoadArtwork();
    }

    // Sorted so that comparisons with expected lists do not depend on the directory's order.
    std::vector<std::string> JobFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Jobs.path().toStdString()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Artwork files that cannot be loaded, each with the reason given: a document
    // without pages, one locked by a password, an empty file, a TIFF of a few bytes
    // that claims 16384 x 16384 pixels (in a folder whose name holds ".PDF", where
    // pictures are opened), and the same TIFF in its own folder, where only PDF
    // documents are.
    std::vector<std::pair<std::string, std::string>> UnloadableArtwork()
    {
        // Removed first because QFile::copy does not overwrite an existing file, and this runs
        // once per test that calls it.
        const std::string tiff = Pictures.filePath("huge.tif").toStdString();
        QFile::remove(QString::fromStdString(tiff));
        EXPECT_TRUE(
            QFile::copy(QString::fromStdString(ArtworkFile("huge-lzw-strip.tif")), QString::fromStdString(tiff)));
        // Empty bytes give a file of zero length.
        const std::string empty = PictureFile("empty.pdf", {});
        return { { ArtworkFile("nopages.pdf"), "The PDF document " + ArtworkFile("nopages.pdf") + " has no pages" },
            { ArtworkFile("locked.pdf"),
                "The PDF document " + ArtworkFile("locked.pdf") + " is protected by a password" },
            { empty, "The file " + empty + " is empty" },
            { tiff, "The TIFF image " + tiff + " holds too few bytes for the pixels it claims" },
            { ArtworkFile("huge-lzw-strip.tif"), "Only PDF documents are loaded as artwork" } };
    }

    // A file of the pictures' folder holding Bytes.
    std::string PictureFile(const QString& Name, const QByteArray& Bytes)
    {
        QFile file(Pictures.filePath(Name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(Bytes), Bytes.size());
        return file.fileName().toStdString();
    }

    std::vector<std::string> ColorTexts() const
    {
        std::vector<std::string> texts;
        for (const TImportColorItem& item : Import.ColorItems())
            texts.push_back(item.Text);
        return texts;
    }

    TRecordingDialogs Dialogs;
    QTemporaryDir Jobs;
    // The template keeps ".PDF" in the folder's name while the XXXXXX part makes it unique.
    QTemporaryDir Pictures { QDir::tempPath() + "/art.PDF-XXXXXX" };
    TArtworkImport Import;
};

// The default tolerance is 0.02 mm.
void ExpectBounds(const TBounds2D& B, float MinX, float MinY, float MaxX, float MaxY, float Tolerance = 0.02f)
{
    EXPECT_NEAR(B.MinX, MinX, Tolerance);
    EXPECT_NEAR(B.MinY, MinY, Tolerance);
    EXPECT_NEAR(B.MaxX, MaxX, Tolerance);
    EXPECT_NEAR(B.MaxY, MaxY, Tolerance);
}

std::vector<std::unique_ptr<TGeoCurve>> ReadCurves(const std::string& FileName)
{
    plat::TFileStream stream(FileName, plat::TFileMode::OpenRead);
    return ReadCurveList(stream);
}

// Starts from EmptyBounds2D, so a file without curves gives EmptyBounds2D back.
TBounds2D CurvesBounds(const std::string& FileName)
{
    TBounds2D bounds = EmptyBounds2D;
    for (const auto& curve : ReadCurves(FileName))
        bounds = Bounds2DUnion(bounds, curve->GetBounds());
    return bounds;
}

// The exact message text the recorded dialogs are compared with.
const char* const TooLargeForMachine = "Requested artwork size is too large for the machine!";

} // namespace

TEST_F(ArtworkImport, ListsColoursPerFillTypeAndChoosesTheCutColour)
{
    // label.pdf offers "No Contours" and its spot colour, and the spot colour is chosen at once,
    // so Accept is enabled without a message.
    ASSERT_TRUE(Load("label.pdf"));
    EXPECT_EQ(Import.JobName, "label");
    EXPECT_EQ(Import.Scale(), 1.0f);
    EXPECT_EQ(ColorTexts(), (std::vector<std::string> { "No Contours", "Spot Color:  0 , 100 , 0 , 0" }));
    EXPECT_EQ(Import.SelectedColor(), 1);
    EXPECT_TRUE(Import.AcceptEnabled());
    EXPECT_TRUE(Dialogs.Texts.empty());

    // Switching to fills rebuilds the list and selects "No Contours" again, which disables Accept
    // until a colour is chosen.
    Import.SelectFillType(ftFills);
    EXPECT_EQ(ColorTexts().size(), 5u);
    EXPECT_EQ(ColorTexts().front(), "No Contours");
    EXPECT_EQ(Import.SelectedColor(), 0);
    EXPECT_FALSE(Import.AcceptEnabled());
    Import.SelectColor(1);
    EXPECT_TRUE(Import.AcceptEnabled());

    // Clipping paths never give a contour colour.
    Import.SelectFillType(ftClips);
    // Clips still list two entries, but choosing the second one leaves Accept disabled.
    ASSERT_EQ(ColorTexts().size(), 2u);
    Import.SelectColor(1);
    EXPECT_FALSE(Import.AcceptEnabled());
}

TEST_F(ArtworkImport, ContourColourIsLeftOutOfThePrintUnlessAsked)
{
    ASSERT_TRUE(Load("label.pdf"));
    // The grey fill chosen as the contour colour leaves the view's background.
    Import.SelectFillType(ftFills);
    const auto& items = Import.ColorItems();
    // The grey fill is found by its text, so its position in the list does not matter.
    const auto grey = std::find_if(
        items.begin(), items.end(), [](const TImportColorItem& Item) { return Item.Text.starts_with("GrayScale"); });
    ASSERT_NE(grey, items.end());
    Import.SelectColor(int32_t(grey - items.begin()));
    // Draws the print view and reads the low byte of the pixel at job point (61, 21), mapped
    // through the view's transform into the bitmap.
    const auto greyPixel = [&] {
        TBitmap32 view(400, 300);
        Import.DrawView(view, ivPrint);
        const TGPPointF p = Import.ViewTransform()->TransformXY(61, 21);
        return view.Pixel(int(p.X), int(p.Y)) & 0xFFu;
    };
    // Without the print option the contour colour is left out, so the sample is near white.
    EXPECT_GE(greyPixel(), 0xE0u);
    Import.SetPrintContourColor(true);
    // With it the 0.25 grey prints as about 0x40.
    EXPECT_NEAR(int(greyPixel()), 0x40, 2);
}

TEST_F(ArtworkImport, SizeRules)
{
    // One case per load: the file, the size field typed into (none keeps the size as opened), the
    // entry, and the scale, size and message expected.
    const struct {
        const char* File;
        std::optional<TSizeField> Field; // none: as opened
        double Entry;
        float Scale;
        float Width;
        float Height;
        bool TooLarge;
    } cases[] = {
        { "a4.pdf", {}, 0, 1, 210, 297, false },
        { "poster.pdf", {}, 0, 0.625f, 250, 312.5f, true },
        { "a4.pdf", TSizeField::Width, 0.5, 1, 210, 297, false },
        { "a4.pdf", TSizeField::Height, 0.9, 1, 210, 297, false },
        { "a4.pdf", TSizeField::Width, 105, 0.5f, 105, 148.5f, false },
        { "a4.pdf", TSizeField::Height, 148.5, 0.5f, 105, 148.5f, false },
        { "tall.pdf", TSizeField::Width, 300, 2.5f, 250, 1000, true },
        { "label.pdf", TSizeField::Height, 600, 5, 500, 250, true },
    };
    // For example A4 with 105 mm typed as width gives scale 0.5 and 105 x 148.5 mm, while entries
    // of 0.5 or 0.9 mm leave scale 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " " + std::to_string(c.Entry));
        // Cleared per case so only this case's message is compared.
        Dialogs.Texts.clear();
        ASSERT_TRUE(Load(c.File));
        if (c.Field)
            Import.ApplySize(*c.Field, c.Entry);
        EXPECT_NEAR(Import.Scale(), c.Scale, 1e-5);
        EXPECT_NEAR(Import.JobWidth(), c.Width, 1e-3);
        EXPECT_NEAR(Import.JobHeight(), c.Height, 1e-3);
        EXPECT_EQ(
            Dialogs.Texts, c.TooLarge ? std::vector<std::string> { TooLargeForMachine } : std::vector<std::string> {});
    }
}

TEST_F(ArtworkImport, AcceptWritesTheFourFilesTheJobReadsBack)
{
    ASSERT_TRUE(Load("label.pdf"));
    Import.JobName = "Shop label";
    ASSERT_TRUE(Import.WriteJobFiles());
    // Drops ".RipJob", 7 characters, to get the path shared by the four files.
    const std::string base = Import.WrittenJobFile.substr(0, Import.WrittenJobFile.size() - 7);
    // The job's file name is a 16-character stamp, not the job name.
    EXPECT_EQ(fs::path(base).filename().string().size(), 16u);
    EXPECT_EQ(JobFiles().size(), 4u);

    const TRef<TRipfileData> job = MakeRef<TRipfileData>();
    ASSERT_TRUE(job->LoadFromFile(Import.WrittenJobFile));
    EXPECT_EQ(job->JobName, "Shop label");
    EXPECT_EQ(job->FJobID, 42);
    EXPECT_EQ(job->RipQueID, rqCurrent);
    EXPECT_EQ(job->Copies, 1);
    EXPECT_EQ(job->QtyDone, 0);
    EXPECT_EQ(job->SrcFile, base + ".cmf");
    EXPECT_EQ(job->Preview, base + ".jpg");
    EXPECT_EQ(job->CutGeo, base + ".kxgeo");
    EXPECT_EQ(job->FullPrev, "");
    EXPECT_EQ(job->ScaleX, 1.0f);
    EXPECT_FALSE(job->IsTiled);
    // 100 x 50 mm at 600 dpi: 2363 x 1182 pixels, whose frame is a little larger.
    const float w = 2363 * 25.4f / 600;
    const float h = 1182 * 25.4f / 600;
    ExpectBounds(job->ClipBounds, 0, 0, w, h, 1e-3f);
    ExpectBounds(job->FullBounds, 0, 0, w, h, 1e-3f);

    plat::TFileStream cmf(job->SrcFile, plat::TFileMode::OpenRead);
    TcmfWriter reader;
    const TRef<TcmfFile> document = reader.ReadDocument(cmf);
    ASSERT_TRUE(document) << reader.ErrorText();
    EXPECT_EQ(document->Name, "Shop label");
    ASSERT_EQ(document->Root()->ChildCount(), 1);
    auto* image = dynamic_cast<TcmfImage*>(document->Root()->GetChild(0));
    ASSERT_NE(image, nullptr);
    ExpectBounds(image->GetBounds(), 0, 0, w, h, 1e-3f);
    ASSERT_NE(image->ClipCurve(), nullptr);
    ExpectBounds(image->ClipCurve()->GetBounds(), 0, 0, w, h, 1e-3f);
    {
        TcmfImageLock lock(*image);
        ASSERT_NE(lock.Bitmap(), nullptr);
        EXPECT_EQ(lock.Bitmap()->Width(), 2363);
        EXPECT_EQ(lock.Bitmap()->Height(), 1182);
        // Maps job millimetres to pixels at 600 dpi: (60, 20) becomes pixel (1417, 472).
        const auto at = [&](float X, float Y) {
            return lock.Bitmap()->Pixel(int(X * 600 / 25.4f), int(Y * 600 / 25.4f));
        };
        EXPECT_EQ(at(5, 25) & 0xFFFFFFu, 0xFFFFFFu) << "the cut colour is not printed";
        EXPECT_NEAR(int(at(60, 20) & 0xFFu), 0x40, 2) << "the grey artwork is";
    }

    // The cut outline, 5 mm inside the page, in job millimetres.
    const auto curves = ReadCurves(job->CutGeo);
    ASSERT_EQ(curves.size(), 1u);
    ExpectBounds(curves[0]->GetBounds(), 5, 5, 95, 45);

    std::string error;
    const auto preview = ReadJpegFile(job->Preview, error);
    ASSERT_TRUE(preview) << error;
    EXPECT_EQ(preview->Image.size(), QSize(725, 363));
}

TEST_F(ArtworkImport, CutCurvesFollowTheScaleAndThePageOrigin)
{
    // The page is a crop box 20 mm right and 10 mm down in its media box; the
    // outline lies 5 mm inside the crop box, 50 x 20 mm.
    ASSERT_TRUE(Load("cropped.pdf"));
    // The page size is the crop box's 60 x 30 mm, not the media box's.
    EXPECT_NEAR(Import.Renderer()->PageWidth(), 60, 0.01);
    EXPECT_NEAR(Import.Renderer()->PageHeight(), 30, 0.01);
    // Width 30 mm halves the page, so the outline 5 mm inside at 50 x 20 mm becomes 2.5 mm inside
    // at 25 x 10 mm, and the media box offset does not appear.
    Import.ApplySize(TSizeField::Width, 30);
    Import.HighQuality = false;
    ASSERT_TRUE(Import.WriteJobFiles());
    const std::string base = Import.WrittenJobFile.substr(0, Import.WrittenJobFile.size() - 7);
    ExpectBounds(CurvesBounds(base + ".kxgeo"), 2.5f, 2.5f, 27.5f, 12.5f);
}

TEST_F(ArtworkImport, JobsThatCannotBeWrittenWriteNothing)
{
    ASSERT_TRUE(Load("label.pdf"));
    // A folder that does not exist.
    Import.JobsFolder = Jobs.filePath("missing").toStdString();
    EXPECT_FALSE(Import.WriteJobFiles());
    ASSERT_EQ(Dialogs.Texts.size(), 1u);
    EXPECT_NE(Dialogs.Texts[0].find("jobs folder"), std::string::npos);
    // Restored for the cases that follow.
    Import.JobsFolder = Jobs.path().toStdString();

    // 250 x 312.5 mm after the machine's limit: over 310 mm, until a smaller size.
    Dialogs.Texts.clear();
    ASSERT_TRUE(Load("poster.pdf"));
    // Cleared again because loading the poster already records the too-large message.
    Dialogs.Texts.clear();
    EXPECT_FALSE(Import.WriteJobFiles());
    ASSERT_EQ(Dialogs.Texts.size(), 1u);
    EXPECT_NE(Dialogs.Texts[0].find("too large"), std::string::npos);
    EXPECT_TRUE(Import.WrittenJobFile.empty());

    // No curves of the chosen kind: nothing, silently.
    ASSERT_TRUE(Load("nostroke.pdf"));
    Dialogs.Texts.clear();
    // nostroke.pdf offers no colour beyond "No Contours", so Accept stays disabled.
    EXPECT_EQ(ColorTexts(), std::vector<std::string> { "No Contours" });
    EXPECT_FALSE(Import.AcceptEnabled());
    EXPECT_FALSE(Import.WriteJobFiles());
    EXPECT_TRUE(Dialogs.Texts.empty());
    EXPECT_TRUE(JobFiles().empty());
}

TEST_F(ArtworkImport, AJobsFolderThatCannotBeWrittenSaysSo)
{
    ASSERT_TRUE(Load("label.pdf"));
    Import.HighQuality = false;
    ::chmod(Import.JobsFolder.c_str(), 0555);
    {
        TWithoutRootRights nobody;
        ASSERT_TRUE(nobody.Holds());
        EXPECT_FALSE(Import.WriteJobFiles());
    }
    ::chmod(Import.JobsFolder.c_str(), 0700);
    EXPECT_EQ(Dialogs.Texts,
        std::vector<std::string> {
            "The jobs folder cannot be written to, so the job cannot be written:\r" + Import.JobsFolder });
    EXPECT_TRUE(JobFiles().empty());
    EXPECT_TRUE(Import.WrittenJobFile.empty());
}

TEST_F(ArtworkImport, AWriteErrorRemovesThePartialJob)
{
    ASSERT_TRUE(Load("label.pdf"));
    Import.HighQuality = false;
    // A fixed clock fixes the stamp, so the preview's name is known before the write.
    Import.Clock = [] { return 46000.5; };
    // A folder where the preview should go makes its write fail after the
    // document and the contours were written.
    const std::string stamp = JobNameStamp(46000.5);
    // A folder under the preview's name blocks the preview file.
    ASSERT_TRUE(QDir(Jobs.path()).mkdir(QString::fromStdString(stamp + ".jpg")));
    EXPECT_FALSE(Import.WriteJobFiles());
    // Only the blocking folder is left: the document and the contours already written were
    // removed.
    EXPECT_EQ(JobFiles(), std::vector<std::string> { stamp + ".jpg" });
    ASSERT_EQ(Dialogs.Texts.size(), 1u);
    EXPECT_NE(Dialogs.Texts[0].find("removed"), std::string::npos);
    EXPECT_TRUE(Import.WrittenJobFile.empty());
}

// "Accept" on a disk that runs short, full or past the file-size limit, in a write of
// the artwork file or only at its end: the message says which file could not be written
// and why, the window stays open, and no file of the job is left behind.
TEST_F(ArtworkImport, AcceptOnAShortDiskSaysWhichFileCouldNotBeWrittenAndWhy)
{
    ASSERT_TRUE(Load("label.pdf"));
    Import.HighQuality = false;
    Import.Clock = [] { return 46000.5; };
    // The artwork file's size, from an import on a disk with room.
    ASSERT_TRUE(Import.WriteJobFiles());
    // Measured on a disk with room, so the cases below can set the limit just under it.
    const std::string artwork = (fs::path(Import.JobsFolder) / (JobNameStamp(46000.5) + ".cmf")).string();
    const auto artworkBytes = fs::file_size(artwork);
    for (const std::string& name : JobFiles())
        fs::remove(fs::path(Import.JobsFolder) / name);

    const TFileSizeLimitScope limit;
    std::optional<TSmallDisk> disk;
    struct TCase {
        const char* Name;
        std::function<bool()> Shorten;
        const char* Why;
    };
    const TCase cases[] = {
        { "past the file-size limit in a write", [&] { return limit.Lower(4096); }, "File too large" },
        { "past the file-size limit at the end", [&] { return limit.Lower(artworkBytes - 1); }, "File too large" },
        { "on a full disk",
            [&] {
                // A small disk is mounted over the jobs folder and filled; when it cannot be
                // mounted Shorten returns false and the case is skipped.
                disk.emplace(Import.JobsFolder, 1024);
                return disk->Mounted() && FillDisk(Import.JobsFolder);
            },
            "No space left on device" },
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        if (!test.Shorten()) {
            std::cout << "[ SKIPPED  ] " << test.Name << ": this process may not mount a small disk (root only)\n";
            continue;
        }
        Dialogs.Texts.clear();
        TQVContourFrm form;
        form.Import.FileName = ArtworkFile("label.pdf");
        form.Import.JobsFolder = Import.JobsFolder;
        form.Import.Clock = [] { return 46000.5; };
        form.cHighQuality->setChecked(false);
        // Runs once exec's loop starts; processEvents first lets the window open the artwork.
        QTimer::singleShot(0, &form, [&] {
            QApplication::processEvents();
            // UserClickOn returns the widget hit, so equality means the click landed on Accept.
            EXPECT_EQ(UserClickOn(form.bAccept), form.bAccept);
            // The failed write keeps the window open, and Cancel then ends exec.
            EXPECT_TRUE(form.isVisible());
            UserClickOn(form.bCancel);
        });
        EXPECT_EQ(form.exec(), TQVContourFrm::ResultCancelled);
        // The file-size limit is lifted before the folder is listed and before the next case.
        limit.Lower(RLIM_INFINITY);
        // On the full disk its filler file stays; otherwise the folder must be empty.
        EXPECT_EQ(JobFiles(), disk ? std::vector<std::string> { "filler" } : std::vector<std::string> {});
        EXPECT_EQ(Dialogs.Texts,
            std::vector<std::string> { "Unable to write the job, the files written were removed:\rcannot write \""
                + artwork + "\": " + test.Why });
        EXPECT_TRUE(form.Import.WrittenJobFile.empty());
    }
}

TEST_F(ArtworkImport, TwoImportsInOneClockTickGetTwoNames)
{
    // The clock counts days, so one millisecond is 1 / 86400000.
    double now = 46000.25;
    int waits = 0;
    Import.Clock = [&] { return now; };
    // Each wait moves the clock forward by one millisecond.
    Import.WaitOneMillisecond = [&] {
        ++waits;
        now += 1.0 / 86400000;
    };
    Import.HighQuality = false;
    ASSERT_TRUE(Load("label.pdf"));
    ASSERT_TRUE(Import.WriteJobFiles());
    const std::string first = Import.WrittenJobFile;
    // The second write in the same tick would reuse the name, so the import waits once and takes
    // the next stamp.
    ASSERT_TRUE(Import.WriteJobFiles());
    EXPECT_NE(Import.WrittenJobFile, first);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(fs::path(first).filename().string(), JobNameStamp(46000.25) + ".RipJob");
    // A fixed clock value always gives the same stamp text.
    EXPECT_EQ(JobNameStamp(46000.25), "40E6760800000000");
}

TEST_F(ArtworkImport, ArtworkThatCannotBeLoaded)
{
    // No pages; pages that draw blank without the document's password. The reason
    // follows the file's name on a line of its own.
    for (const auto& [name, reason] : UnloadableArtwork()) {
        // Each file gives one message: the title, the file's name and the reason, each on its own
        // line.
        Dialogs.Texts.clear();
        Import.FileName = name;
        EXPECT_FALSE(Import.LoadArtwork());
        EXPECT_EQ(Dialogs.Texts, std::vector<std::string> { "Unable to load artwork\r" + name + "\r" + reason });
        EXPECT_FALSE(Import.WriteJobFiles());
    }

    // A picture in a folder whose name holds ".PDF" opens as a picture, without colours.
    ASSERT_TRUE(QDir(Jobs.path()).mkdir("art.PDF"));
    const QString png = Jobs.filePath("art.PDF/label.png");
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(png));
    Dialogs.Texts.clear();
    Import.FileName = png.toStdString();
    ASSERT_TRUE(Import.LoadArtwork());
    // A picture has no PDF renderer, so only "No Contours" is offered and Write fails without a
    // message.
    EXPECT_EQ(Import.PdfRenderer(), nullptr);
    EXPECT_EQ(ColorTexts(), std::vector<std::string> { "No Contours" });
    EXPECT_FALSE(Import.WriteJobFiles());
    EXPECT_TRUE(Dialogs.Texts.empty());
}

TEST_F(ArtworkImport, TheWindowOpensTheArtworkAndAcceptWritesTheJob)
{
    TQVContourFrm form;
    form.Import.FileName = ArtworkFile("label.pdf");
    form.Import.JobsFolder = Jobs.path().toStdString();
    form.Import.NextJobID = 7;
    form.cHighQuality->setChecked(false);
    int result = -1;
    // Runs inside exec once its loop starts, after the window has shown.
    QTimer::singleShot(0, &form, [&] {
        // The artwork opens once the window shows.
        QApplication::processEvents();
        EXPECT_EQ(form.cbColor->count(), 2);
        EXPECT_EQ(form.cbColor->currentText(), "Spot Color:  0 , 100 , 0 , 0");
        EXPECT_NEAR(form.eWidth->Value(), 100, 1e-3);
        EXPECT_EQ(form.eJobName->text(), "label");
        // The zoom tool buttons zoom the view when clicked where they lie in the window.
        const float fitted = form.Import.Zoom();
        EXPECT_EQ(UserClickOn(form.bZoomIn), form.bZoomIn);
        EXPECT_GT(form.Import.Zoom(), fitted);
        UserClickOn(form.bZoomAll);
        EXPECT_FLOAT_EQ(form.Import.Zoom(), fitted);
        ASSERT_TRUE(form.bAccept->isEnabled());
        // Press and release at the button's centre are sent straight to the button rather than
        // through UserClickOn.
        const QPointF at = QRectF(form.bAccept->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, form.bAccept->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
            Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, form.bAccept->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
            Qt::NoModifier);
        QApplication::sendEvent(form.bAccept, &press);
        QApplication::sendEvent(form.bAccept, &release);
    });
    result = form.exec();
    EXPECT_EQ(result, TQVContourFrm::ResultWritten);
    EXPECT_TRUE(Dialogs.Texts.empty());
    const TRef<TRipfileData> job = MakeRef<TRipfileData>();
    ASSERT_TRUE(job->LoadFromFile(form.Import.WrittenJobFile));
    // One past NextJobID 7, as 42 follows 41 in the fixture.
    EXPECT_EQ(job->FJobID, 8);
    EXPECT_EQ(JobFiles().size(), 4u);
}

// A document cut short loses what lay past the cut (here the definition of a spot
// colour's ink): the library rebuilds it to read the page, and the window says that
// the file is damaged, while the job can still be written.
TEST_F(ArtworkImport, TheWindowWarnsOfADamagedFileItRepairedAndStillWritesTheJob)
{
    QFile whole(QString::fromStdString(ArtworkFile("label.pdf")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // The first 900 bytes of label.pdf, enough for the repair to find the page.
    const std::string cut = PictureFile("cut.pdf", whole.read(900));
    TQVContourFrm form;
    form.Import.FileName = cut;
    form.Import.JobsFolder = Jobs.path().toStdString();
    QTimer::singleShot(0, &form, [&] {
        QApplication::processEvents();
        EXPECT_EQ(Dialogs.Texts,
            std::vector<std::string> { "The artwork file is damaged and was repaired to be opened, so parts of the "
                                       "artwork may be missing or wrong: check it before you accept the job\r"
                + cut });
        EXPECT_EQ(form.cbColor->currentText(), "Spot Color:  0 , 100 , 0 , 0");
        ASSERT_TRUE(form.bAccept->isEnabled());
        EXPECT_EQ(UserClickOn(form.bAccept), form.bAccept);
    });
    // Rejects after 10 seconds, so a flow that never writes ends as cancelled instead of hanging.
    QTimer::singleShot(10000, &form, &QDialog::reject);
    EXPECT_EQ(form.exec(), TQVContourFrm::ResultWritten);
    // Only the damage warning was shown; the write added no message.
    EXPECT_EQ(Dialogs.Texts.size(), 1u);
    EXPECT_EQ(JobFiles().size(), 4u);
}

TEST_F(ArtworkImport, TheWindowClosesCancelledOnArtworkItCannotLoad)
{
    for (const auto& [name, reason] : UnloadableArtwork()) {
        Dialogs.Texts.clear();
        TQVContourFrm form;
        form.Import.FileName = name;
        form.Import.JobsFolder = Jobs.path().toStdString();
        // Artwork that opened by mistake would keep the window open: it is closed then.
        QTimer::singleShot(10000, &form, &QDialog::reject);
        // Each unloadable file ends the window as cancelled, with only the load message and no job
        // written.
        EXPECT_EQ(form.exec(), TQVContourFrm::ResultCancelled) << name;
        EXPECT_EQ(Dialogs.Texts, std::vector<std::string> { "Unable to load artwork\r" + name + "\r" + reason });
        EXPECT_TRUE(form.Import.WrittenJobFile.empty());
        EXPECT_TRUE(JobFiles().empty());
    }
}
