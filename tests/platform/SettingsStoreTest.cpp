/*
 * Tests a settings store that keeps each backslash-separated key in a .conf file under a root
 * folder. Each test gets a fresh temporary root, and Open builds a new store on the same key and
 * root, so a second Open shows what reached the file rather than what one object holds. The tests
 * cover how keys map to file paths and which typed values read back. They also cover which reads
 * return the default and which throw, and whether values survive other writers, racing threads,
 * junk lines and blanks at the ends of names.
 */
#include "SettingsStore.h"
#include "FileText.h"
#include "NumberText.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using namespace plat;

namespace {

constexpr const char* Key = "Software\\NorwendCorp\\QVMarqController";

// The temporary directory is removed when each test ends, so no test sees another's files.
class SettingsStore : public ::testing::Test {
protected:
    std::string Root() const { return dir_.path().toStdString(); }
    // A new store on each call, so a test that reopens reads only what was written to the file.
    TSettingsStore Open() const { return TSettingsStore(Key, Root()); }

private:
    QTemporaryDir dir_;
};

// The raw bytes of a double in the machine's own order, to compare with what WriteFloat stores.
std::vector<uint8_t> BytesOfDouble(double value)
{
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

} // namespace

TEST_F(SettingsStore, KeyPathsMapToSafeFilesOfOurFolder)
{
    // A leading separator is dropped, "." and ".." segments are removed instead of climbing above
    // the LabelCut folder, and doubled slashes collapse. Each character outside the allowed set
    // becomes "_", one per byte, so the two escaped bytes give "__".
    const std::pair<const char*, const char*> cases[] = {
        { "Software\\NorwendCorp\\QVMarqController", "/LabelCut/Software/NorwendCorp/QVMarqController.conf" },
        { "\\Software\\NorwendCorp\\Tessora", "/LabelCut/Software/NorwendCorp/Tessora.conf" },
        { "..\\..\\etc\\passwd", "/LabelCut/etc/passwd.conf" },
        { "a/./../b//c", "/LabelCut/a/b/c.conf" },
        { "we*ird:na\xC3\xA9me", "/LabelCut/we_ird_na__me.conf" },
    };
    for (const auto& [key, file] : cases)
        EXPECT_EQ(SettingsFileForKey(key, "/root/.config/"), std::string("/root/.config") + file) << key;
    // A key that is empty once its separators and ".." are removed throws instead of naming the
    // LabelCut folder itself.
    EXPECT_THROW(SettingsFileForKey("\\..\\", "/x"), ESettingsError);
    EXPECT_EQ(Open().FileName(), Root() + "/LabelCut/Software/NorwendCorp/QVMarqController.conf");
}

TEST_F(SettingsStore, TypedValuesReadBackAndRefuseOtherTypes)
{
    TSettingsStore store = Open();
    store.WriteFloat("MarqParams", "JXMM", 20.5);
    store.WriteInteger("MarqParams", "SV", 9);
    store.WriteString("MarqParams", "Note", "a=b\\c\r\nline two \xC3\xA9");
    store.WriteBool("MarqParams", "DOBC", true);
    store.WriteBinary("MarqParams", "Odd", { 1, 2, 3 });

    TSettingsStore reopened = Open();
    // Section and value names match without regard to case, and a float is typed Binary.
    EXPECT_EQ(reopened.GetDataType("marqparams", "jxmm"), TSettingsType::Binary);
    EXPECT_EQ(reopened.GetDataType("MarqParams", "SV"), TSettingsType::Integer);
    // A bool is stored and typed as text.
    EXPECT_EQ(reopened.GetDataType("MarqParams", "DOBC"), TSettingsType::Text);
    EXPECT_EQ(reopened.GetDataType("MarqParams", "Missing"), TSettingsType::None);
    EXPECT_EQ(reopened.ReadFloat("MarqParams", "JXMM", 0), 20.5);
    EXPECT_EQ(reopened.ReadInteger("MarqParams", "SV", 0), 9);
    EXPECT_EQ(reopened.ReadString("MarqParams", "Note", ""), "a=b\\c\r\nline two \xC3\xA9");
    EXPECT_TRUE(reopened.ReadBool("MarqParams", "DOBC", false));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(reopened.ReadBinary("MarqParams", "Odd", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t> { 1, 2, 3 }));
    EXPECT_FALSE(reopened.ReadBinary("MarqParams", "Missing", bytes));
    // Names come back in write order and in their written case, though the section is asked for in
    // upper case.
    EXPECT_EQ(reopened.ReadSection("MARQPARAMS"), (std::vector<std::string> { "JXMM", "SV", "Note", "DOBC", "Odd" }));

    // Missing values give the default; every other mismatch is an error.
    EXPECT_EQ(reopened.ReadFloat("MarqParams", "BC", 0.31), 0.31);
    // A missing section gives the default, as a missing value does.
    EXPECT_EQ(reopened.ReadInteger("Nowhere", "SV", 7), 7);
    EXPECT_THROW(reopened.ReadFloat("MarqParams", "SV", 0), ESettingsTypeError);
    // Three bytes of binary are not a float; the float test below shows a float is eight bytes.
    EXPECT_THROW(reopened.ReadFloat("MarqParams", "Odd", 0), ESettingsTypeError);
    EXPECT_THROW(reopened.ReadFloat("MarqParams", "Note", 0), ESettingsTypeError);
    EXPECT_THROW(reopened.ReadInteger("MarqParams", "JXMM", 0), ESettingsTypeError);
    EXPECT_THROW(reopened.ReadInteger("MarqParams", "Note", 0), ESettingsTypeError);
    EXPECT_THROW(reopened.ReadString("MarqParams", "SV", ""), ESettingsTypeError);
    EXPECT_THROW(reopened.ReadBinary("MarqParams", "SV", bytes), ESettingsTypeError);
    EXPECT_THROW(reopened.ReadBool("MarqParams", "JXMM", false), ESettingsTypeError);
}

TEST_F(SettingsStore, NumbersStoredAsTextStayText)
{
    TSettingsStore store = Open();
    // Numbers written as strings can still be read as numbers by parsing the text.
    store.WriteString("LabelCutterParams", "MW", "250.5");
    store.WriteString("MarqParams", "SV", "12");
    EXPECT_EQ(store.ReadFloat("LabelCutterParams", "MW", 0), 250.5);
    EXPECT_EQ(store.ReadInteger("MarqParams", "SV", 0), 12);

    // Writing an integer over a text value keeps the value text, so it reads back as the string
    // "14".
    store.WriteInteger("MarqParams", "SV", 14);
    EXPECT_EQ(store.GetDataType("MarqParams", "SV"), TSettingsType::Text);
    EXPECT_EQ(store.ReadString("MarqParams", "SV", ""), "14");

    // Parsing text as a float follows the global decimal separator, so "250.5" fails under ','.
    // The separator is restored because it is shared by every later test.
    SetDecimalSeparator(',');
    EXPECT_THROW(store.ReadFloat("LabelCutterParams", "MW", 0), ESettingsTypeError);
    SetDecimalSeparator('.');
}

TEST_F(SettingsStore, DeleteValueRemovesOnlyThatValue)
{
    TSettingsStore store = Open();
    store.WriteInteger("LabelCutterState", "NJID", 120);
    store.WriteInteger("LabelCutterState", "Other", 1);
    // A case-insensitive name finds the value; a second delete, or one in a missing section,
    // returns false.
    EXPECT_TRUE(store.DeleteValue("labelcutterstate", "njid"));
    EXPECT_FALSE(store.DeleteValue("LabelCutterState", "NJID"));
    EXPECT_FALSE(store.DeleteValue("Nowhere", "NJID"));
    EXPECT_FALSE(store.ValueExists("LabelCutterState", "NJID"));
    EXPECT_TRUE(store.ValueExists("LabelCutterState", "Other"));
}

TEST_F(SettingsStore, TwoProgramsWritingOneKeyKeepEachOthersValues)
{
    // Two stores on one key stand for two programs sharing the file; each one's later read sees
    // the other's writes.
    TSettingsStore tessora = Open();
    TSettingsStore dravik = Open();
    tessora.WriteFloat("LabelCutterParams", "MW", 250);
    dravik.WriteFloat("MarqParams", "BC", 0.31);
    tessora.WriteInteger("LabelCutterState", "NJID", 121);
    EXPECT_EQ(dravik.ReadFloat("LabelCutterParams", "MW", 0), 250);
    EXPECT_EQ(tessora.ReadFloat("MarqParams", "BC", 0), 0.31);

    // Writers racing on the same file: the lock and the fresh read keep every value.
    auto writer = [this](const char* section) {
        TSettingsStore store = Open();
        for (int i = 0; i < 40; ++i)
            store.WriteInteger(section, Format("V%.3d", { i }), i);
    };
    // Each thread writes 40 values to its own section through its own store; all 80, and the
    // earlier NJID, must be there afterwards.
    std::thread first(writer, "First");
    std::thread second(writer, "Second");
    first.join();
    second.join();
    for (const char* section : { "First", "Second" })
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(tessora.ReadInteger(section, Format("V%.3d", { i }), -1), i) << section << i;
    EXPECT_EQ(tessora.ReadInteger("LabelCutterState", "NJID", 0), 121);
}

TEST_F(SettingsStore, JunkLinesAreSkipped)
{
    TSettingsStore store = Open();
    store.WriteInteger("S", "Keep", 1);
    {
        // Binary mode keeps the "\r\n" endings as written, and appending bypasses the store's
        // writer.
        std::ofstream file(store.FileName(), std::ios::app | std::ios::binary);
        file << "garbage without equals\n"
             << "Bad=integer:12x\n"
             << "BadHex=binary:ABC\n"
             << "BadEscape=text:\\q\n"
             << "NoType=5\n"
             << "Unknown=float:1.5\n"
             << std::string("\0\xFF\x01=text:x\n", 11) << "[Other\n"
             << "Good=binary:"
             << "000000000000F03F"
             << "\n"
             << "[T]\r\n"
             << "Text=text:with\\x0Aline\r\n";
    }
    EXPECT_EQ(store.ReadInteger("S", "Keep", 0), 1);
    EXPECT_EQ(store.ReadFloat("S", "Good", 0), 1.0);
    // A header ending in "\r\n" still opens section T, and the \x0A escape reads back as a
    // newline.
    EXPECT_EQ(store.ReadString("T", "Text", ""), "with\nline");
    for (const char* name : { "Bad", "BadHex", "BadEscape", "NoType", "Unknown" })
        EXPECT_FALSE(store.ValueExists("S", name)) << name;

    // Rewriting the file after the junk keeps every value that parsed, as the reopened store
    // checks.
    store.WriteInteger("S", "Keep", 2);
    TSettingsStore reopened = Open();
    EXPECT_EQ(reopened.ReadInteger("S", "Keep", 0), 2);
    EXPECT_EQ(reopened.ReadFloat("S", "Good", 0), 1.0);
    EXPECT_EQ(reopened.ReadString("T", "Text", ""), "with\nline");
}

TEST_F(SettingsStore, KeyFileThatCannotBeReadIsNeverReplaced)
{
    TSettingsStore store = Open();
    // A directory at the file's path makes the file unreadable. Reads fall back to the default,
    // and the write throws instead of replacing it.
    QDir().mkpath(QString::fromStdString(store.FileName()));
    EXPECT_EQ(store.ReadInteger("S", "Keep", 7), 7);
    EXPECT_THROW(store.WriteInteger("S", "Keep", 1), ESettingsError);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(store.FileName())).isDir());
}

TEST_F(SettingsStore, BlanksAtTheEndsOfNamesAndTextsSurvive)
{
    const char* texts[] = { " ", "  both ends  ", "trailing ", " leading", "in between" };
    for (const char* text : texts) {
        // Blanks at either end of the section name, value name and text must survive the round
        // trip through the file.
        Open().WriteString(" Section ", text, text);
        EXPECT_EQ(Open().ReadString(" Section ", text, "default"), text) << '"' << text << '"';
    }
    EXPECT_EQ(Open().ReadSection(" Section "), (std::vector<std::string>(std::begin(texts), std::end(texts))));
}

// A value line must never read as a section header, or the next write drops it.
TEST_F(SettingsStore, ValueThatLooksLikeASectionHeaderSurvives)
{
    TSettingsStore store = Open();
    // A value name beginning with "[" is written escaped as \x5B, so the line is not parsed as a
    // header.
    store.WriteString("Jobs", "[Last", "Job 7]");
    store.WriteString("Jobs", "Next", "8");
    EXPECT_EQ(store.ReadString("Jobs", "[Last", "lost"), "Job 7]");
    EXPECT_EQ(store.ReadSection("Jobs"), (std::vector<std::string> { "[Last", "Next" }));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(store.FileName(), text));
    // The expected file has a header, name=type:value lines, and a blank line after the section.
    EXPECT_EQ(text, "[Jobs]\n\\x5BLast=text:Job 7]\nNext=text:8\n\n");
}

TEST_F(SettingsStore, FloatsAreEightByteDoubles)
{
    TSettingsStore store = Open();
    // A float that started as a float type is still stored as the eight bytes of a double.
    store.WriteFloat("LabelCutterParams", "SH", static_cast<double>(0.1f));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(store.ReadBinary("LabelCutterParams", "SH", bytes));
    EXPECT_EQ(bytes, BytesOfDouble(static_cast<double>(0.1f)));
}
