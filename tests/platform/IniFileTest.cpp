/*
 * Tests an in-memory INI object. It loads a file's lines, looks up sections and keys without
 * regard to case, reads typed values that fall back to a default, and edits lines in place.
 * UpdateFile writes the whole file back with CRLF line ends and a blank line after each section.
 * The fixture gives each test its own temporary folder, along with helpers that write and read raw
 * bytes there.
 */
#include "IniFile.h"
#include "FileText.h"
#include "NumberText.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

using plat::TMemIniFile;

namespace {

// The QTemporaryDir member is removed together with its files when each test's fixture is
// destroyed.
class IniFile : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const
    {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }

    std::string WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::string path = PathOf(name);
        // Binary mode keeps \r and \n exactly as given. The temporary stream is flushed and closed
        // at the end of this statement, so the file is complete before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static std::string FileBytes(const std::string& path)
    {
        std::string bytes;
        // EXPECT rather than ASSERT: a failed read marks the test failed, but still returns
        // whatever was read so the caller's comparison runs.
        EXPECT_TRUE(plat::ReadWholeFile(path, bytes));
        return bytes;
    }

private:
    QTemporaryDir dir_;
};

using Lines = std::vector<std::string>;

} // namespace

TEST_F(IniFile, ReadsLfAndCrLfFilesWithTheRuntimesRules)
{
    // The line ends are mixed: CRLF, LF, and a bare CR after "a plain line". The test expects each
    // of them to split lines, since [Other] is found as a section. The line before the first
    // header belongs to no section.
    std::string path = WriteFile("job.RipJob",
        "\xEF\xBB\xBForphan=dropped\r\n"
        "[Main]\r\n"
        "  Name = Label 1  \r\n"
        "; a comment\n"
        "\n"
        "Width=12.5\n"
        "name=second\n"
        "a plain line\r"
        "[Other]\n"
        "Key=\n"
        "[MAIN]\n"
        "Extra=1");
    TMemIniFile ini(path);

    EXPECT_EQ(ini.FileName(), path);
    // The later [MAIN] is merged into Main, which keeps its first spelling. Section names are
    // therefore listed only once.
    EXPECT_EQ(ini.ReadSections(), (Lines { "Main", "Other" }));
    // Spaces around both key and value are trimmed, so "  Name = Label 1  " reads as "Label 1".
    EXPECT_EQ(ini.ReadString("main", "NAME", "?"), "Label 1");
    EXPECT_EQ(ini.ReadString("Main", "Missing", "?"), "?");
    EXPECT_EQ(ini.ReadString("Nowhere", "Name", "?"), "?");
    EXPECT_EQ(ini.ReadString("Other", "Key", "?"), "");
    // Keys differing only in case are all listed. Comment and blank lines are dropped. The line
    // without '=' has no key, yet it still shows in ReadSectionValues.
    EXPECT_EQ(ini.ReadSection("Main"), (Lines { "Name", "Width", "name", "Extra" }));
    EXPECT_EQ(ini.ReadSectionValues("Main"),
        (Lines { "Name=Label 1", "Width=12.5", "name=second", "a plain line", "Extra=1" }));
    EXPECT_TRUE(ini.ValueExists("MAIN", "width"));
    EXPECT_FALSE(ini.ValueExists("Main", "a plain line"));
    EXPECT_FALSE(ini.ValueExists("Main", "orphan"));
}

TEST_F(IniFile, MissingOrUnreadableFileReadsAsEmpty)
{
    std::string bytes;
    EXPECT_EQ(plat::ReadFileIfPresent(PathOf("none.ini"), bytes), plat::TFileRead::Missing);
    EXPECT_EQ(plat::ReadFileIfPresent("", bytes), plat::TFileRead::Missing);
    // An empty path counts as missing. The folder itself exists but cannot be read as a file, so
    // it counts as unreadable.
    EXPECT_EQ(plat::ReadFileIfPresent(PathOf(""), bytes), plat::TFileRead::Unreadable);

    TMemIniFile missing(PathOf("none.ini"));
    EXPECT_TRUE(missing.GetStrings().empty());
    missing.WriteString("A", "k", "v");
    // A missing file is created by UpdateFile.
    EXPECT_TRUE(missing.UpdateFile());

    // What could not be read is never replaced by what little the object holds.
    TMemIniFile unreadable(PathOf(""));
    EXPECT_TRUE(unreadable.GetStrings().empty());
    unreadable.WriteString("A", "k", "v");
    // A file that could not be read is refused, so its content is not replaced by the single
    // written key.
    EXPECT_FALSE(unreadable.UpdateFile());
}

TEST_F(IniFile, RewritesTheWholeFileKeepingOrderAndUnknownKeys)
{
    std::string path = WriteFile("slab.PackedSlab", "[Jobs]\nJobCount=1\nUnknown=kept\nJob000=a\n[RPA]\nCount=0\n");
    TMemIniFile ini(path);
    ini.WriteInteger("jobs", "JOBCOUNT", 2);
    ini.WriteString("Jobs", "Job001", "b");
    ini.WriteString("New", "K", "v");
    ASSERT_TRUE(ini.UpdateFile());

    // Trace: the key takes the spelling it was written with (JOBCOUNT). Job001 is added at the end
    // of its section and [New] after the last section. Unknown keys stay where they were.
    EXPECT_EQ(FileBytes(path),
        "[Jobs]\r\nJOBCOUNT=2\r\nUnknown=kept\r\nJob000=a\r\nJob001=b\r\n\r\n"
        "[RPA]\r\nCount=0\r\n\r\n"
        "[New]\r\nK=v\r\n\r\n");
    TMemIniFile again(path);
    // Reading the written file back gives the same lines the object holds after UpdateFile.
    EXPECT_EQ(again.GetStrings(), ini.GetStrings());
}

TEST_F(IniFile, TypedValuesFallBackToTheDefault)
{
    TMemIniFile ini(PathOf("typed.ini"));
    // ReadInteger accepts "$FF" and "0x10" as hex. "Big" is one past the int32 maximum, so it
    // falls back to the default. FHuge fits a double but not a single, and BBad is no number.
    ini.SetStrings({ "[S]", "I=-42", "Hex=$FF", "Hex2=0x10", "Bad=12a", "Big=2147483648", "F=1.5", "FBad=1.5x", "B2=2",
        "B0=0", "BBad=yes", "FHuge=1e115" });
    EXPECT_EQ(ini.ReadInteger("S", "I", 7), -42);
    EXPECT_EQ(ini.ReadInteger("S", "Hex", 7), 255);
    EXPECT_EQ(ini.ReadInteger("S", "Hex2", 7), 16);
    EXPECT_EQ(ini.ReadInteger("S", "Bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("S", "Big", 7), 7);
    EXPECT_EQ(ini.ReadInteger("S", "Missing", 7), 7);
    EXPECT_EQ(ini.ReadFloat("S", "F", 9), 1.5);
    EXPECT_EQ(ini.ReadFloat("S", "FBad", 9), 9);
    EXPECT_EQ(ini.ReadFloat("S", "I", 9), -42);
    EXPECT_EQ(ini.ReadFloat("S", "FHuge", 9), 1e115);
    EXPECT_EQ(ini.ReadSingle("S", "FHuge", 9), 9) << "a single cannot hold it";
    EXPECT_EQ(ini.ReadSingle("S", "F", 9), 1.5f);
    EXPECT_TRUE(ini.ReadBool("S", "B2", false));
    EXPECT_FALSE(ini.ReadBool("S", "B0", true));
    EXPECT_TRUE(ini.ReadBool("S", "BBad", true));
    EXPECT_FALSE(ini.ReadBool("S", "BBad", false));

    ini.WriteFloat("S", "Single", static_cast<double>(0.1f));
    ini.WriteBool("S", "On", true);
    // WriteFloat writes fifteen significant digits, so the single's binary error shows.
    EXPECT_EQ(ini.ReadString("S", "Single", ""), "0.100000001490116");
    EXPECT_EQ(ini.ReadString("S", "On", ""), "1");
}

TEST_F(IniFile, FloatsFollowTheCurrentDecimalSeparator)
{
    TMemIniFile ini(PathOf("f.ini"));
    ini.SetStrings({ "[S]", "Point=1.5", "Comma=1,5" });
    plat::SetDecimalSeparator(',');
    ini.WriteFloat("S", "W", 2.25);
    double point = ini.ReadFloat("S", "Point", -1);
    double comma = ini.ReadFloat("S", "Comma", -1);
    // The separator is shared by the whole process. It is put back before the checks, so a failing
    // EXPECT cannot leave ',' behind for later tests.
    plat::SetDecimalSeparator('.');
    EXPECT_EQ(point, -1);
    EXPECT_EQ(comma, 1.5);
    EXPECT_EQ(ini.ReadString("S", "W", ""), "2,25");
}

TEST_F(IniFile, EditingSectionsAndKeys)
{
    TMemIniFile ini(PathOf("e.ini"));
    ini.SetStrings({ "[Messages]", "R=a", "L=b", "R=c", "[Empty]", "[Keep]", "X=1" });
    EXPECT_TRUE(ini.SectionExists("messages"));
    // A header with no keys under it counts as no section for SectionExists, though ReadSections
    // still lists it.
    EXPECT_FALSE(ini.SectionExists("Empty"));
    EXPECT_FALSE(ini.SectionExists("Missing"));

    // Only the first matching key is removed, matched without regard to case. The later R=c stays.
    ini.DeleteKey("Messages", "r");
    EXPECT_EQ(ini.ReadSectionValues("Messages"), (Lines { "L=b", "R=c" }));
    ini.DeleteKey("Nowhere", "R");
    ini.EraseSection("MESSAGES");
    EXPECT_EQ(ini.ReadSections(), (Lines { "Empty", "Keep" }));
    // The lines come back rebuilt, with a blank line after each section, even though SetStrings
    // was given none.
    EXPECT_EQ(ini.GetStrings(), (Lines { "[Empty]", "", "[Keep]", "X=1", "" }));
    ini.Clear();
    EXPECT_TRUE(ini.ReadSections().empty());
}

TEST_F(IniFile, KeyLookupStaysRightAfterEdits)
{
    TMemIniFile ini(PathOf("k.ini"));
    ini.SetStrings({ "[S]", "A=1", "plain", "b=2", "a=3", "C=4" });
    EXPECT_EQ(ini.ReadString("s", "a", "?"), "1") << "the first duplicate wins";

    // Deleting moves the later entries up: the second "a" becomes the first, and
    // writes after the deleted entry still land on their own lines.
    ini.DeleteKey("S", "A");
    EXPECT_EQ(ini.ReadString("S", "A", "?"), "3");
    ini.WriteString("S", "c", "5");
    ini.WriteString("S", "B", "6");
    ini.WriteString("S", "D", "7");
    // Trace after the delete: plain, b=2, a=3, C=4. Each write replaces the found line in place
    // with the caller's spelling (b to B, C to c). D is new and is appended.
    EXPECT_EQ(ini.ReadSectionValues("S"), (Lines { "plain", "B=6", "a=3", "c=5", "D=7" }));
    ini.DeleteKey("S", "a");
    EXPECT_FALSE(ini.ValueExists("S", "A"));
    EXPECT_EQ(ini.ReadString("S", "d", "?"), "7");

    // A key written with '=' in it is stored under the text before the '='.
    ini.WriteString("S", "x=y", "8");
    // The stored line is "x=y=8". Lookup splits it at the first '=', which gives key x and value
    // "y=8".
    EXPECT_EQ(ini.ReadString("S", "x", "?"), "y=8");
    EXPECT_FALSE(ini.ValueExists("S", "x=y"));
}

TEST_F(IniFile, FailedWriteReportsFalse)
{
    TMemIniFile nowhere(PathOf("no/such/folder/x.ini"));
    nowhere.WriteString("S", "K", "V");
    EXPECT_FALSE(nowhere.UpdateFile());

    std::string path = WriteFile("old.ini", "[S]\r\nK=old\r\n");
    TMemIniFile ini(path);
    ini.WriteString("S", "K", "new");
    // A write that fails beneath a file leaves the existing file untouched.
    EXPECT_FALSE(plat::WriteFileAtomically(path + "/under-a-file", "x"));
    EXPECT_EQ(FileBytes(path), "[S]\r\nK=old\r\n");
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(FileBytes(path), "[S]\r\nK=new\r\n\r\n");
}
