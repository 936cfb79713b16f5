/*
 * Checks TMarqJobFile, the CRLF text file of a cut job. FromSlab fills it from the slab's mark and
 * full bounds, the mark command, two file names and plot lines made by MarqPlotLinesOf. SaveToText
 * writes a [PARAMS] block of KEY=value lines and a [PLTDATA] block of plot commands. LoadFromText
 * checks values against a required key set and changes nothing when it refuses a file. Numbers
 * must be written with '.' whatever separator the platform uses, so TCommaDecimals switches it to
 * ',' for a test's scope. Plot coordinates are in 1/40 mm.
 */
#include "MarqJobFile.h"

#include "NumberText.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

// Every line, the last one included, ends in CRLF, so the result can be compared with a saved file
// byte for byte.
std::string JoinCrLf(const std::vector<std::string>& Lines)
{
    std::string Text;
    for (const std::string& Line : Lines)
        Text += Line + "\r\n";
    return Text;
}

const std::string MarkCmd = "< T R VESK_LABEL_EX >[ QVM_RHS=1 BCD=7 QVM_MARKVALUES=0,,100.00 ]";

TMarqJobFile SampleJob(bool DoubleMarks, std::vector<std::vector<TGPPointF>> Contours = {})
{
    // Job 7 with mark bounds of 100 x 300 mm at (10, 20) and full bounds of 130.5 x 123.4 mm.
    return TMarqJobFile::FromSlab(7, { 10, 20, 110, 320 }, { 0, 0, 130.5f, 123.4f }, DoubleMarks, MarkCmd,
        "/jobs/PackedJob_0007.jpg", "/jobs/PackedJob_0007.pdf", MarqPlotLinesOf(Contours));
}

std::vector<std::string> ExpectedLines(bool DoubleMarks, const std::vector<std::string>& Plot)
{
    // PW is the 100 mm mark width plus 3.75 mm, or plus twice that with double marks (103.75 or
    // 107.5); PH is the 300 mm height.
    std::vector<std::string> Lines = { "[PARAMS]", "JN=JOB 7", DoubleMarks ? "PW=107.5" : "PW=103.75", "PH=300",
        "JID=7", "BC=0", "OC=2", "EW=0", "EH=0", "", "MARKCMD=" + MarkCmd, "PREVFN=/jobs/PackedJob_0007.jpg",
        "PRNFN=/jobs/PackedJob_0007.pdf", "" };
    if (DoubleMarks)
        Lines.insert(Lines.end(), { "PLT_SHIFT_X=3.75", "PLT_SHIFT_Y=0" });
    // 123.4f is written as 123.400001525879, the float's value to 15 significant digits. The MK
    // line gives the page in plot units at 40 per mm: 300 mm is 12000, 103.75 mm is 4150 and 107.5
    // mm is 4300.
    Lines.insert(Lines.end(),
        { "MarkBoundsMM_MinX=10", "MarkBoundsMM_MinY=20", "MarkBoundsMM_MaxX=110", "MarkBoundsMM_MaxY=320", "",
            "FullBoundsMM_MinX=0", "FullBoundsMM_MinY=0", "FullBoundsMM_MaxX=130.5",
            "FullBoundsMM_MaxY=123.400001525879", "", "[PLTDATA]",
            DoubleMarks ? "MK0,0,12000,4300;IN;" : "MK0,0,12000,4150;IN;" });
    Lines.insert(Lines.end(), Plot.begin(), Plot.end());
    return Lines;
}

// The separator the user's locale would give, for the duration of a test.
class TCommaDecimals {
public:
    TCommaDecimals() { plat::SetDecimalSeparator(','); }
    // The destructor sets '.' back instead of the separator that was in use before.
    ~TCommaDecimals() { plat::SetDecimalSeparator('.'); }
};

} // namespace

TEST(MarqJobFile, WritesTheExactBytesWithSingleAndDoubleMarks)
{
    // Constructed first, so the separator is ',' while both files are written.
    TCommaDecimals Comma; // the file holds '.' whatever the locale
    const std::vector<std::vector<TGPPointF>> Contours = { { { 10, 20 }, { 30, 20 }, { 30, 40.0125f } } };
    // Plot points give y first, then x, in 1/40 mm. So (10, 20) is PA800,400 and (30, 20) is
    // PD800,1200, and y 40.0125 is 1600.5 units, which rounds up to 1601.
    const std::vector<std::string> Plot = { "PU;PA0,0;", "PD40,0;", "PU;PA800,400;", "PD800,1200;", "PD1601,1200;" };
    EXPECT_EQ(SampleJob(false, Contours).SaveToText(), JoinCrLf(ExpectedLines(false, Plot)));
    EXPECT_EQ(SampleJob(true, Contours).SaveToText(), JoinCrLf(ExpectedLines(true, Plot)));
    // Without any cut contour the plot section holds the mark frame line only.
    EXPECT_EQ(SampleJob(false).SaveToText(), JoinCrLf(ExpectedLines(false, {})));
}

TEST(MarqJobFile, PlotNumbersRoundHalfAwayFromZero)
{
    // Each value is mm times 40, rounded half away from zero. 0.0125 gives 0.5 and so 1, -0.0625
    // gives -2.5 and so -3, 0.0375 gives 1.5 and so 2, while 0.01 gives 0.4 and so 0.
    const std::pair<float, int32_t> Cases[] = { { 0.0125f, 1 }, { -0.0125f, -1 }, { 0.0625f, 3 }, { -0.0625f, -3 },
        { 0.0375f, 2 }, { 12.5f, 500 }, { 0.01f, 0 } };
    for (const auto& [MM, Units] : Cases)
        EXPECT_EQ(MarqPlotUnits(MM), Units) << MM;
    // NaN, and 1e9 mm (4e10 units, beyond int32_t), throw instead of returning a value.
    EXPECT_THROW(MarqPlotUnits(std::numeric_limits<float>::quiet_NaN()), std::out_of_range);
    EXPECT_THROW(MarqPlotUnits(1e9f), std::out_of_range);
    // Again y comes first, then x: -1 mm is -40 and 2.5 mm is 100.
    EXPECT_EQ(MarqPenUpLine({ 2.5f, -1 }), "PU;PA-40,100;");
}

TEST(MarqJobFile, FileNameHasFourDigitsButTheKeysDoNot)
{
    EXPECT_EQ(MarqJobFileName(7), "PackedJob_0007.MarqData");
    EXPECT_EQ(MarqJobFileName(9999), "PackedJob_9999.MarqData");
    // The JN value keeps the plain id, without the zero padding of the file name.
    EXPECT_NE(SampleJob(false).SaveToText().find("\r\nJN=JOB 7\r\n"), std::string::npos);
}

TEST(MarqJobFile, ReadsBackWhatItWrote)
{
    const TMarqJobFile Written = SampleJob(true, { { { 1, 2 }, { 3, 4 } }, { { 5, 6 }, { 7, 8 }, { 5, 6 } } });
    // The separator switches to ',' only after the job is built, so both the saving and the
    // reading below run under it.
    TCommaDecimals Comma;
    TMarqJobFile Read;
    std::string Error;
    ASSERT_TRUE(Read.LoadFromText(Written.SaveToText(), Error, MarqJobReaderKeys)) << Error;
    EXPECT_EQ(Read.SaveToText(), Written.SaveToText());
    EXPECT_EQ(Read.JobID, 7);
    EXPECT_EQ(Read.JobName, "JOB 7");
    EXPECT_FLOAT_EQ(Read.PW, 107.5f);
    EXPECT_FLOAT_EQ(Read.PH, 300);
    EXPECT_FLOAT_EQ(Read.OC, 2);
    EXPECT_TRUE(Read.DoubleMarks);
    EXPECT_FLOAT_EQ(Read.PlotShiftX, 3.75f);
    EXPECT_EQ(Read.FullBoundsMM, Written.FullBoundsMM);
    EXPECT_EQ(Read.MarkCmd, MarkCmd);
    EXPECT_EQ(Read.PlotLines, Written.PlotLines);
    // The 21 kept lines are the non-blank lines of the [PARAMS] block, without its header,
    // starting with JN, so PW is at index 1.
    ASSERT_EQ(Read.ParamLines.size(), 21u);
    EXPECT_EQ(Read.ParamLines[1], "PW=107.5");
}

TEST(MarqJobFile, TextValuesStayOnTheirLine)
{
    TMarqJobFile Job = SampleJob(false);
    // Line breaks in a text value would otherwise start new keys and a new section. The writer
    // turns each CR and LF into a space, so the reader sees one PRNFN line, PW keeps 103.75 and no
    // plot lines appear.
    Job.PrnFilename = "evil\r\nPW=1\r\n[PLTDATA]\r\nPU;PA0,0;PD99999,0;";
    TMarqJobFile Read;
    std::string Error;
    ASSERT_TRUE(Read.LoadFromText(Job.SaveToText(), Error)) << Error;
    EXPECT_FLOAT_EQ(Read.PW, 103.75f);
    EXPECT_TRUE(Read.PlotLines.empty());
    EXPECT_EQ(Read.PrnFilename, "evil  PW=1  [PLTDATA]  PU;PA0,0;PD99999,0;");
}

TEST(MarqJobFile, RefusesBadFilesAndKeepsWhatWasLoaded)
{
    const std::string Good = SampleJob(false, { { { 1, 1 }, { 2, 2 } } }).SaveToText();
    // Only the first occurrence is replaced. From must be present, since replace throws
    // std::out_of_range for a position of npos.
    auto Replace = [&Good](const std::string& From, const std::string& To) {
        std::string Text = Good;
        Text.replace(Text.find(From), From.size(), To);
        return Text;
    };
    struct TCase {
        std::string Text;
        const char* Reason;
    };
    // The [PLTDATA] cases cover a text cut before the section and one whose section holds only a
    // blank line, 13 characters after the section starts. BC=2 loads but 2.01 and -0.5 do not, so
    // BC must lie within 0 to 2. Section names are case-sensitive, and inf, nan, hex, 1e40 (beyond
    // float) and a comma decimal are all refused as numbers.
    const TCase Cases[] = {
        { "", "empty" },
        { Good.substr(0, Good.size() - 5), "truncated" },
        { Good.substr(0, Good.find("[PLTDATA]")), "[PLTDATA]" },
        { Replace("[PLTDATA]\r\n", "[PLTDATA]\r\n\r\n").substr(0, Good.find("[PLTDATA]") + 13), "[PLTDATA]" },
        { Replace("[PARAMS]", "[params]"), "upper case" },
        { Replace("[PLTDATA]", "[PltData]"), "upper case" },
        { Replace("PW=103.75", "XW=103.75"), "PW is missing" },
        { Replace("PH=300", "PH="), "PH is missing" },
        { Replace("PW=103.75", "PW=abc"), "PW is not a number" },
        { Replace("PW=103.75", "PW=inf"), "PW is not a number" },
        { Replace("PW=103.75", "PW=nan"), "PW is not a number" },
        { Replace("PW=103.75", "PW=0x10"), "PW is not a number" },
        { Replace("PW=103.75", "PW=1e40"), "PW is not a number" },
        { Replace("PW=103.75", "PW=103,75"), "PW is not a number" },
        { Replace("PH=300", "PH=-5"), "PH is out of range" },
        { Replace("PH=300", "PH=0"), "PH is out of range" },
        { Replace("PW=103.75", "PW=250000"), "PW is out of range" },
        { Replace("BC=0", "BC=1e30"), "BC is out of range" },
        { Replace("BC=0", "BC=100000"), "BC is out of range" },
        { Replace("BC=0", "BC=2.01"), "BC is out of range" },
        { Replace("BC=0", "BC=-0.5"), "BC is out of range" },
        { Replace("MarkBoundsMM_MinX=10", "MarkBoundsMM_MinX=-1e9"), "MarkBoundsMM_MinX is out of range" },
        { Replace("OC=2", "OC=two"), "OC is not a number" },
        { Replace("JID=7", "JID=7.5"), "JID is not a whole number" },
    };
    TMarqJobFile Loaded;
    std::string Error;
    // Loading another valid file first and then Good makes Good the state that each refused load
    // below must leave untouched.
    ASSERT_TRUE(Loaded.LoadFromText(Replace("BC=0", "BC=2"), Error)) << Error;
    EXPECT_EQ(Loaded.BC, 2.0f);
    ASSERT_TRUE(Loaded.LoadFromText(Good, Error));
    for (const TCase& Case : Cases) {
        Error.clear();
        EXPECT_FALSE(Loaded.LoadFromText(Case.Text, Error)) << Case.Reason;
        EXPECT_NE(Error.find(Case.Reason), std::string::npos) << Error;
        EXPECT_EQ(Loaded.SaveToText(), Good) << Case.Reason;
    }
}

TEST(MarqJobFile, TheJobReaderAlsoRequiresTheExtraMarkKeys)
{
    std::string Text = SampleJob(false, { { { 1, 1 }, { 2, 2 } } }).SaveToText();
    // "EW=0\r\n" is six characters long.
    Text.erase(Text.find("EW=0\r\n"), 6);
    TMarqJobFile Read;
    std::string Error;
    // The detection key set accepts a file without EW; the job key set refuses it and names the
    // missing key.
    EXPECT_TRUE(Read.LoadFromText(Text, Error, MarqDetectionReaderKeys)) << Error;
    EXPECT_FALSE(Read.LoadFromText(Text, Error, MarqJobReaderKeys));
    EXPECT_EQ(Error, "the key EW is missing");
    // Without mark and full bounds both default to the page.
    for (const char* Key : { "MarkBoundsMM_MinX=10\r\n", "MarkBoundsMM_MaxX=110\r\n" })
        Text.erase(Text.find(Key), std::string(Key).size());
    ASSERT_TRUE(Read.LoadFromText(Text, Error)) << Error;
    // Each missing bound falls back on its own: MinX to 0 and MaxX to PW (103.75), while MinY and
    // MaxY keep the file's 20 and 320. The default key set used here accepts the file without EW.
    EXPECT_EQ(Read.MarkBoundsMM, (TBounds2D { 0, 20, 103.75f, 320 }));
}

TEST(MarqJobFile, SavesAndLoadsFiles)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const std::string Path = Dir.filePath(QString::fromStdString(MarqJobFileName(12))).toStdString();
    const TMarqJobFile Job = SampleJob(false, { { { 1, 1 }, { 2, 2 } } });
    ASSERT_TRUE(Job.SaveToFile(Path));
    TMarqJobFile Read;
    std::string Error;
    ASSERT_TRUE(Read.LoadFromFile(Path, Error)) << Error;
    EXPECT_EQ(Read.SaveToText(), Job.SaveToText());
    EXPECT_FALSE(Read.LoadFromFile(Path + ".missing", Error));
    EXPECT_NE(Error.find("cannot be read"), std::string::npos);
    {
        std::ofstream Lf(Path, std::ios::binary | std::ios::trunc); // LF line ends read alike
        std::string Text = Job.SaveToText();
        // Erasing one character at each CRLF removes the CR and leaves the LF.
        for (size_t At; (At = Text.find("\r\n")) != std::string::npos;)
            Text.erase(At, 1);
        Lf << Text;
    }
    ASSERT_TRUE(Read.LoadFromFile(Path, Error)) << Error;
    EXPECT_EQ(Read.SaveToText(), Job.SaveToText());

    TMarqJobFile Unplottable = Job;
    // With an infinite height SaveToFile returns false, and the file written before still reads
    // back as the earlier job.
    Unplottable.PH = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(Unplottable.SaveToFile(Path));
    ASSERT_TRUE(Read.LoadFromFile(Path, Error)) << Error;
    EXPECT_EQ(Read.SaveToText(), Job.SaveToText());
}
