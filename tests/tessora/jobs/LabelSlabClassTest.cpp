/*
 * Tests the packed slab file: the 200-hex-digit form of one placement record, TRipJobPackedPos,
 * and TRipPackedSlab's loading, saving and resolving of stored names. WorkedHex and WorkedPos
 * describe the same record and are checked against each other in both directions. The slab tests
 * write .PackedSlab files with TJobFolderRig and read them through LoadSlab, which hands back the
 * slab whether or not loading worked.
 */
#include "LabelSlabClass.h"
#include "JobFolderRig.h"
#include "Paths.h"

#include <gtest/gtest.h>

namespace {

// JobIndex 1; Placed 1, 2, 3, 4; Frame 0.5, -1, 0, 0, 0, 0; Rotated; Placement
// DX 10, DY 0.5, M11 0, M12 1, M21 -1, M22 0; Zone 3. Singles little-endian:
// 1 = 0000803F, 2 = 00000040, 3 = 00004040, 4 = 00008040, 0.5 = 0000003F,
// -1 = 000080BF, 10 = 00002041.
const std::string WorkedHex = std::string("01000000") + "0000803F" + "00000040" + "00004040" + "00008040"
    + std::string(32, '0') + "0000003F" + "000080BF" + std::string(32, '0') + "01" + "00002041" + "0000003F"
    + "00000000" + "0000803F" + "000080BF" + "00000000" + "000000" + "03000000" + std::string(16, '0');

TRipJobPackedPos WorkedPos()
{
    TRipJobPackedPos Pos;
    Pos.JobIndex = 1;
    Pos.Placed = { 1, 2, 3, 4 };
    Pos.Frame = { { 0.5f, -1 }, { 0, 0 }, { 0, 0 } };
    Pos.Rotated = true;
    Pos.Placement = { 10, 0.5f, 0, 1, -1, 0 };
    Pos.Zone = 3;
    return Pos;
}

// The slab comes back even when LoadFromFile fails, so a test can look at what was read.
TRef<TRipPackedSlab> LoadSlab(const std::string& Path, bool& Loaded)
{
    TRef<TRipPackedSlab> Slab = MakeRef<TRipPackedSlab>();
    Loaded = Slab->LoadFromFile(Path);
    return Slab;
}

} // namespace

TEST(PackedPos, MatchesTheWorkedBytes)
{
    // 200 hex digits, which is 100 bytes per record.
    ASSERT_EQ(WorkedHex.size(), 200u);
    EXPECT_EQ(PackedPosToHex(WorkedPos()), WorkedHex);
    TRipJobPackedPos Read;
    ASSERT_TRUE(PackedPosFromHex(WorkedHex, Read));
    EXPECT_EQ(Read, WorkedPos());

    // Hex digits are read in either letter case.
    std::string Lower = WorkedHex;
    for (char& C : Lower)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    ASSERT_TRUE(PackedPosFromHex(Lower, Read));
    EXPECT_EQ(Read, WorkedPos());
    // An odd length of 199 digits, or a non-hex first digit, is refused.
    EXPECT_FALSE(PackedPosFromHex(WorkedHex.substr(1), Read));
    EXPECT_FALSE(PackedPosFromHex("G" + WorkedHex.substr(1), Read));
    EXPECT_EQ(PackedSlabFileName(7), "PackedJob_0007.PackedSlab");
}

TEST(PackedSlabFile, KeepsSlotsOfJobsThatDoNotLoadAndMarksBadRecords)
{
    TJobFolderRig Rig;
    const std::string Job = Rig.WriteJob("job", 5);
    Rig.WriteFile("PackedJob_0003.jpg", "jpg");
    // Job000 names a job file that is gone; Job001 is a Windows path whose bare name is found in
    // the jobs folder; Pos000 is cut short and Pos002 ends in non-hex digits; [ZPA] claims two
    // entries but holds one.
    const std::string Path = Rig.WriteLines("PackedJob_0003.PackedSlab",
        { "[Info]", "Zorder=4", "JobID=3", "RepeatCount=2", "PrevFilename=\\PackedJob_0003.jpg", "DoubleMarks=1",
            "[MarkBoundsMM]", "MinX=1", "MaxX=101.5", "MaxY=200", "[Jobs]", "JobCount=3", "Job000=/gone/missing.RipJob",
            "Job001=C:\\Old Folder\\job.RipJob", "[RPA]", "Count=3", "Pos000=" + WorkedHex.substr(1),
            "Pos001=" + WorkedHex, "Pos002=" + std::string(198, '0') + "ZZ", "[ZPA]", "Count=2", "ZonePos000=12.5" });
    bool Loaded = false;
    TRef<TRipPackedSlab> Slab = LoadSlab(Path, Loaded);
    EXPECT_TRUE(Loaded);
    EXPECT_EQ(Slab->Zorder, 4);
    EXPECT_EQ(Slab->JobID, 3);
    EXPECT_EQ(Slab->RepeatCount, 2);
    EXPECT_TRUE(Slab->DoubleMarks);
    // MinY is missing from the section and reads 0.
    EXPECT_EQ(Slab->MarkBoundsMM, (TBounds2D { 1, 0, 101.5f, 200 }));
    // A stored name starting with a backslash is resolved beside the slab file.
    EXPECT_EQ(Slab->PrevFilename, Rig.Path("PackedJob_0003.jpg"));
    // Slot 0 stays empty so that the job at slot 1 keeps its index.
    ASSERT_EQ(Slab->JobCount(), 3);
    EXPECT_EQ(Slab->GetJob(0), nullptr);
    ASSERT_NE(Slab->GetJob(1), nullptr);
    EXPECT_EQ(Slab->GetJob(1)->FileName, Job);
    EXPECT_EQ(Slab->GetJob(2), nullptr);
    ASSERT_EQ(Slab->Positions.size(), 3u);
    // Records that cannot be read keep their slot, marked by JobIndex -1.
    EXPECT_EQ(Slab->Positions[0].JobIndex, -1);
    EXPECT_EQ(Slab->Positions[1], WorkedPos());
    EXPECT_EQ(Slab->Positions[2].JobIndex, -1);
    // The missing ZonePos001 reads -1.
    EXPECT_EQ(Slab->MarkPositions, (std::vector<float> { 12.5f, -1.0f }));
}

TEST(PackedSlabFile, CountsOutOfRangeLoadNothing)
{
    TJobFolderRig Rig;
    const std::string Job = Rig.WriteJob("job", 5);
    struct TCase {
        std::string JobCount;
        std::string PosCount;
        bool Loads;
    };
    // 999 jobs load, but 1000 or -1 jobs fail, and so do 10000 or 0 positions.
    const TCase Cases[] = { { "1000", "1", false }, { "999", "1", true }, { "-1", "1", false }, { "1", "10000", false },
        { "1", "0", false } };
    for (const TCase& Case : Cases) {
        const std::string Path = Rig.WriteLines("s.PackedSlab",
            { "[Jobs]", "JobCount=" + Case.JobCount, "Job000=" + Job, "[RPA]", "Count=" + Case.PosCount,
                "Pos000=" + WorkedHex });
        bool Loaded = !Case.Loads;
        LoadSlab(Path, Loaded);
        EXPECT_EQ(Loaded, Case.Loads) << Case.JobCount << " " << Case.PosCount;
    }
    bool Loaded = true;
    LoadSlab(Rig.Path("none.PackedSlab"), Loaded);
    EXPECT_FALSE(Loaded);
}

TEST(PackedSlabFile, WritesEveryKeyAndLeavesOlderListEntries)
{
    TJobFolderRig Rig;
    // Under a comma decimal locale the numbers are still written with a point, as the expected
    // text shows.
    TCommaLocale Comma;
    const std::string JobPath = Rig.WriteJob("job", 5);
    TRef<TRipfileData> Job = MakeRef<TRipfileData>();
    ASSERT_TRUE(Job->LoadFromFile(JobPath));
    // An older file with Job005 and Job006 keys; saving keeps them at the head of [Jobs], above
    // the keys it writes.
    Rig.WriteLines("PackedJob_0009.PackedSlab", { "[Jobs]", "Job005=old", "Job006=old" });

    TRef<TRipPackedSlab> Slab = MakeRef<TRipPackedSlab>();
    Slab->JobID = 9;
    Slab->RepeatCount = 3;
    Slab->FullBoundsMM = { 0, 0, 120.5f, 0.1f };
    Slab->AddJob(Job.get());
    // A null job is saved as an empty Job001 value.
    Slab->AddJob(nullptr);
    Slab->Positions = { WorkedPos() };
    Slab->MarkPositions = { 0.5f };
    ASSERT_TRUE(Slab->SaveToFile(Rig.Path("PackedJob_0009.PackedSlab")));

    // 0.1f is written with the digits of its double value, 0.100000001490116.
    const std::string Expected = "[Jobs]\r\nJob005=old\r\nJob006=old\r\nJobCount=2\r\nJob000=" + JobPath
        + "\r\nJob001=\r\n\r\n[Info]\r\nZorder=0\r\nJobID=9\r\nRepeatCount=3\r\nPrnFilename=\r\nMarkCmdStr=\r\n"
          "PrevFilename=\r\nDoubleMarks=0\r\n\r\n[MarkBoundsMM]\r\nMinX=0\r\nMinY=0\r\nMaxX=0\r\nMaxY=0\r\n\r\n"
          "[FullBoundsMM]\r\nMinX=0\r\nMinY=0\r\nMaxX=120.5\r\nMaxY=0.100000001490116\r\n\r\n[RPA]\r\nCount=1\r\n"
          "Pos000="
        + WorkedHex + "\r\n\r\n[ZPA]\r\nCount=1\r\nZonePos000=0.5\r\n\r\n";
    EXPECT_EQ(Rig.ReadFile("PackedJob_0009.PackedSlab"), Expected);

    bool Loaded = false;
    TRef<TRipPackedSlab> Read = LoadSlab(Rig.Path("PackedJob_0009.PackedSlab"), Loaded);
    EXPECT_TRUE(Loaded);
    EXPECT_EQ(Read->JobCount(), 2);
    EXPECT_EQ(Read->FullBoundsMM, Slab->FullBoundsMM);
    EXPECT_EQ(Read->Positions, Slab->Positions);
    EXPECT_EQ(Read->MarkPositions, Slab->MarkPositions);
}

TEST(PackedSlabFile, ResolvesStoredNamesBesideTheSlab)
{
    TJobFolderRig Rig;
    TRef<TRipPackedSlab> Slab = MakeRef<TRipPackedSlab>();
    Slab->FileName = Rig.WriteFile("PackedJob_0001.PackedSlab", "");
    EXPECT_EQ(Slab->ResolvePath("\\sub\\p.jpg"), Rig.Path("sub/p.jpg"));
    EXPECT_EQ(Slab->ResolvePath("\\..\\p.jpg"),
        plat::ExtractFilePath(Rig.Folder().substr(0, Rig.Folder().size() - 1)) + "p.jpg");
    // A foreign absolute path keeps only its bare name, resolved beside the slab file.
    EXPECT_EQ(Slab->ResolvePath("D:\\Jobs\\a.RipJob"), Rig.Path("a.RipJob"));
    EXPECT_EQ(Slab->ResolvePath(""), "");
}
