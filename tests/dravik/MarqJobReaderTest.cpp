/*
 * Checks that ReadMarqJob turns a Marq job text into a TMarqJob holding its page values and
 * contours. The text is a [PARAMS] block of KEY=value lines followed by a [PLTDATA] block of plot
 * commands. Each test writes a file into a temporary folder and reads it with either the detection
 * key set or the job-window key set, which asks for keys the detection set does not. On failure
 * the reader must fill the error text and leave the job as it was. The last test checks that the
 * job runner logs that error.
 */
#include "JobRunRig.h"

#include "FileText.h"
#include "MarqJobReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Reading a Marq job file into contours, as both cutter windows do.

namespace {

const std::string Size = "PW=210\r\nPH=297\r\n";
// Pen up at the origin, then two cuts: one contour of three points.
const std::string Plot = "PU;PA0,0;\r\nPD400,400;\r\nPD800,400;\r\n";

std::string MarqText(const std::string& Params, const std::string& PlotLines)
{
    // Every line ends in CRLF. An empty PlotLines leaves the [PLTDATA] block with no plot lines at
    // all.
    return "[PARAMS]\r\n" + Params + "[PLTDATA]\r\n" + PlotLines;
}

// Files live in a QTemporaryDir, which removes the folder and its files when the TJobFolder is
// destroyed, so each test starts with none.
class TJobFolder {
public:
    std::string Write(const std::string& Name, const std::string& Text) const
    {
        const std::string Path = this->Path(Name);
        // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that
        // returns a value; a failed write is still reported and the path still returned.
        EXPECT_TRUE(plat::WriteFileAtomically(Path, Text));
        return Path;
    }
    std::string Path(const std::string& Name) const
    {
        return Dir_.filePath(QString::fromStdString(Name)).toStdString();
    }

private:
    QTemporaryDir Dir_;
};

} // namespace

TEST(MarqJobReader, ContoursAreMovedByThePlotShift)
{
    TJobFolder Folder;
    TMarqJob Plain;
    TMarqJob Shifted;
    std::string Error;
    ASSERT_TRUE(
        ReadMarqJob(Folder.Write("plain.MarqData", MarqText(Size, Plot)), MarqDetectionReaderKeys, Plain, Error));
    // PH is checked too, showing the shift keys do not disturb the page values read beside them.
    ASSERT_TRUE(
        ReadMarqJob(Folder.Write("shifted.MarqData", MarqText(Size + "PLT_SHIFT_X=3.75\r\nPLT_SHIFT_Y=-1\r\n", Plot)),
            MarqDetectionReaderKeys, Shifted, Error));
    ASSERT_EQ(Plain.Contours->Count(), 1);
    ASSERT_EQ(Shifted.Contours->Count(), 1);
    EXPECT_FLOAT_EQ(Shifted.File.PH, 297);
    const TSimpleContour& P = *Plain.Contours->Items(0);
    const TSimpleContour& S = *Shifted.Contours->Items(0);
    ASSERT_EQ(S.Count(), P.Count());
    // Each point moves by exactly the shift: 3.75 in X and -1 in Y.
    for (int I = 0; I < P.Count(); ++I) {
        EXPECT_FLOAT_EQ(S.PointAt(I)->X, P.PointAt(I)->X + 3.75f);
        EXPECT_FLOAT_EQ(S.PointAt(I)->Y, P.PointAt(I)->Y - 1);
    }
}

TEST(MarqJobReader, AFileThatCannotBeUsedGivesItsReasonAndLeavesTheJob)
{
    TJobFolder Folder;
    struct TCase {
        const char* Name;
        std::string Text;
        bool WithJobKeys;
    };
    const TCase Cases[] = {
        { "missing file", "", false },
        { "no page height", MarqText("PW=210\r\n", Plot), false },
        { "no extra mark size for the job window", MarqText(Size, Plot), true },
        { "no plot lines", MarqText(Size, ""), false },
        { "only a pen-up move", MarqText(Size, "PU;PA0,0;\r\n"), false },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Path =
            C.Text.empty() ? Folder.Path("missing.MarqData") : Folder.Write("job.MarqData", C.Text);
        TMarqJob Job;
        // A marker value: if it is still -1 afterwards, the failed read wrote nothing into File.
        Job.File.PW = -1;
        std::string Error;
        const bool Read = C.WithJobKeys ? ReadMarqJob(Path, MarqJobReaderKeys, Job, Error)
                                        : ReadMarqJob(Path, MarqDetectionReaderKeys, Job, Error);
        EXPECT_FALSE(Read);
        EXPECT_FALSE(Error.empty());
        EXPECT_FALSE(Job.Contours);
        EXPECT_FLOAT_EQ(Job.File.PW, -1);
    }
}

// A damaged file may hold any number of contours; more than any job has is refused
// before the cutter windows work on them.
TEST(MarqJobReader, MoreContoursThanAnyJobAreRefused)
{
    TJobFolder Folder;
    std::string Lines;
    for (int I = 0; I <= MarqMaxJobContours; ++I)
        Lines += "PU;PA0,0;\r\nPD4,4;\r\n";
    TMarqJob Job;
    std::string Error;
    EXPECT_FALSE(
        ReadMarqJob(Folder.Write("many.MarqData", MarqText(Size, Lines)), MarqDetectionReaderKeys, Job, Error));
    EXPECT_NE(Error.find("more contours"), std::string::npos) << Error;
    EXPECT_FALSE(Job.Contours);
}

TEST(MarqJobReader, TheJobRunLogsWhyAJobFileWasRefused)
{
    TJobRunRig Rig;
    const std::string Path = Rig.JobsFolder() + MarqJobFileName(13);
    // The text carries the job-window keys EW and EH but no plot lines, which the reader refuses,
    // as in the no plot lines case.
    ASSERT_TRUE(plat::WriteFileAtomically(Path, MarqText(Size + "EW=0\r\nEH=0\r\n", "")));
    EXPECT_FALSE(Rig.Runner->LoadJobById(13));
    const auto& Lines = Rig.Runner->JobLog().Lines();
    ASSERT_FALSE(Lines.empty());
    // rfind with position 0 matches only at the start, so this checks that the last log line
    // begins with the reason prefix and the path.
    EXPECT_EQ(Lines.back().rfind("Unable to read " + Path + ": ", 0), 0u) << Lines.back();
}
