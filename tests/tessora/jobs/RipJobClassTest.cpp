#include "JobFolderRig.h"
#include "RipJobClass.h"

#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

TRef<TRipfileData> LoadJob(const std::string& Path, bool& Loaded)
{
    TRef<TRipfileData> Job = MakeRef<TRipfileData>();
    Loaded = Job->LoadFromFile(Path);
    return Job;
}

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

} // namespace

TEST(RipJobFile, ReadsTheDefaultsOfAFileWithOnlyJobAndFullBounds)
{
    TJobFolderRig Rig;
    Rig.WriteFile("a.cmf", "x");
    const std::string Path = Rig.WriteLines("a.RipJob",
        { "[job]", "srcfile=" + Rig.Path("a.cmf"), "FJobID=12", "[FullBounds]", "MinX=1.5", "MinY=2", "MaxX=41.5",
            "MaxY=32" });
    bool Loaded = false;
    TRef<TRipfileData> Job = LoadJob(Path, Loaded);
    EXPECT_TRUE(Loaded);
    EXPECT_EQ(Job->FJobID, 12);
    EXPECT_EQ(Job->Copies, 1);
    EXPECT_EQ(Job->XCount, 1);
    EXPECT_EQ(Job->YCount, 1);
    EXPECT_EQ(Job->ClipBounds, (TBounds2D { 1.5f, 2, 41.5f, 32 }));
    EXPECT_FALSE(Job->IsClipped);
    EXPECT_EQ(Job->ScaleX, 1.0f);
    EXPECT_EQ(Job->ScaleY, 1.0f);
    EXPECT_EQ(Job->GetSize(), (TGPPointF { 40, 30 }));
    EXPECT_EQ(Job->FileName, Path);
}

TEST(RipJobFile, ScalesClipsAndSpotFlags)
{
    TJobFolderRig Rig;
    Rig.WriteFile("a.cmf", "x");
    const std::string Path = Rig.WriteLines("a.RipJob",
        { "[Job]", "SrcFile=a.cmf", "[FullBounds]", "MaxX=40", "MaxY=30", "[ClipBounds]", "MaxX=40", "MaxY=20",
            "[Size]", "ScaleX=0", "ScaleY=2", "[SpotFlags]", "SpotCount=2", "Spot1=$00000000000000FF",
            "Spot2=-5", "Spot3=abc", "[RGBCorrection]", "Gamma=1.5", "Enabled=7" });
    bool Loaded = false;
    TRef<TRipfileData> Job = LoadJob(Path, Loaded);
    EXPECT_TRUE(Loaded);
    EXPECT_TRUE(Job->IsClipped);
    EXPECT_EQ(Job->ScaleX, 1.0f);
    EXPECT_EQ(Job->ScaledClipBounds, (TBounds2D { 0, 0, 40, 40 }));
    EXPECT_EQ(Job->SpotFlags.Spot, (std::array<int64_t, 4> { 255, -5, 0, 0 }));
    EXPECT_EQ(Job->RGBCorrection.Gamma, 1.5f);
    EXPECT_TRUE(Job->RGBCorrection.Enabled);

    // SpotCount 0: no spot key is read.
    Rig.WriteLines("a.RipJob", { "[Job]", "SrcFile=a.cmf", "[FullBounds]", "MaxX=4", "MaxY=3", "[SpotFlags]",
                                  "SpotCount=0", "Spot1=$0000000000000001" });
    Job = LoadJob(Path, Loaded);
    EXPECT_EQ(Job->SpotFlags, TSpotFlags {});
}

TEST(RipJobFile, FailsForMissingFilesSourcesAndEmptyBounds)
{
    TJobFolderRig Rig;
    bool Loaded = true;
    TRef<TRipfileData> Job = LoadJob(Rig.Path("none.RipJob"), Loaded);
    EXPECT_FALSE(Loaded);
    EXPECT_EQ(Job->FileName, Rig.Path("none.RipJob"));

    // The source is gone: the keys are read all the same.
    Rig.WriteLines("a.RipJob", { "[Job]", "SrcFile=/no/such/folder/a.cmf", "FJobID=3", "[FullBounds]", "MaxX=4", "MaxY=3" });
    Job = LoadJob(Rig.Path("a.RipJob"), Loaded);
    EXPECT_FALSE(Loaded);
    EXPECT_EQ(Job->FJobID, 3);

    // A source of the same bare name beside the job file is found there.
    Rig.WriteFile("a.cmf", "x");
    Job = LoadJob(Rig.Path("a.RipJob"), Loaded);
    EXPECT_TRUE(Loaded);
    EXPECT_EQ(Job->ResolvePath(Job->SrcFile), Rig.Path("a.cmf"));
    EXPECT_EQ(Job->ResolvePath("C:\\Old Jobs\\a.cmf"), Rig.Path("a.cmf"));
    EXPECT_EQ(Job->ResolvePath(""), "");
    EXPECT_EQ(Job->ResolvePath("b.cmf"), "");

    Rig.WriteLines("a.RipJob", { "[Job]", "SrcFile=a.cmf", "[FullBounds]", "MinX=5", "MaxX=4", "MaxY=3" });
    Job = LoadJob(Rig.Path("a.RipJob"), Loaded);
    EXPECT_FALSE(Loaded);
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
    Job->JobText = "Größe ½";
    Job->SpotFlags = { 1, { -1, 0, 0, 0 } };
    Job->RGBCorrection.HueLevel[5] = -2.5f;
    Job->ContrastCrv = "0,0;255,255";
    Job->Date = 45000.5; // 15 March 2023, noon
    Rig.WriteLines("a.RipJob", { "[Job]", "Custom=kept" });
    ASSERT_TRUE(Job->SaveToFile(Rig.Path("a.RipJob")));
    EXPECT_EQ(plat::DecimalSeparator(), ',');

    const std::string Text = Rig.ReadFile("a.RipJob");
    EXPECT_EQ(SectionLines(Text, "[Size]"), (std::vector<std::string> { "ScaleX=0.100000001490116", "ScaleY=1", "JobBleed=0" }));
    EXPECT_EQ(SectionLines(Text, "[SpotFlags]"),
        (std::vector<std::string> { "SpotCount=1", "Spot1=$FFFFFFFFFFFFFFFF", "Spot2=$0000000000000000",
            "Spot3=$0000000000000000", "Spot4=$0000000000000000" }));
    const std::vector<std::string> Head = SectionLines(Text, "[Job]");
    EXPECT_EQ(Head[0], "Custom=kept");
    EXPECT_EQ(Head[1], "RipQueID=0");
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
    Job->SaveToFile(Path);
    TRef<TRipfileData> Copy = MakeRef<TRipfileData>();
    Copy->Assign(Job.get());
    EXPECT_TRUE(Copy->Changed);
    EXPECT_TRUE(Copy->FileName.empty());
    Copy->SaveToFile(Rig.Path("b.RipJob"));
    EXPECT_FALSE(Copy->Changed);
    EXPECT_EQ(Job->FileName, Path);
    for (const std::string Section : { "[Job]", "[FullBounds]", "[Size]", "[RGBCorrection]", "[ContourCut]" }) {
        std::vector<std::string> Original = SectionLines(Rig.ReadFile("a.RipJob"), Section);
        std::vector<std::string> Copied = SectionLines(Rig.ReadFile("b.RipJob"), Section);
        std::sort(Original.begin(), Original.end());
        std::sort(Copied.begin(), Copied.end());
        EXPECT_EQ(Copied, Original) << Section;
    }
}

TEST(RipJobFile, DatesReadFromTheFixedFormAndFallBackToNow)
{
    double Date = 0;
    EXPECT_TRUE(JobTextToDate("1899-12-31 06:00:00", Date));
    EXPECT_DOUBLE_EQ(Date, 1.25);
    EXPECT_EQ(JobDateToText(1.25), "1899-12-31 06:00:00");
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
    EXPECT_EQ(Preview->Pixels[0], 0xFF102030u);
    EXPECT_EQ(Preview->Pixels[5], 0x80000000u);
    EXPECT_FALSE(MakeRef<TJobPreview>(nullptr)->IsValid());

    // The job holds one preview and releases it when it takes another.
    TRef<TRipfileData> Job = MakeRef<TRipfileData>();
    Job->SetPreview(TReleaseObj::AddRef(Preview.get()));
    EXPECT_EQ(Preview->RefCount(), 1);
    Job->SetPreview(nullptr);
    EXPECT_EQ(Preview->RefCount(), 0);
}
