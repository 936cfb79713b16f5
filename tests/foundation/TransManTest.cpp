/*
 * Tests the translation manager: how language-file values are escaped and decoded, how message
 * lines become a word list, how marked messages are translated and filled with arguments, and how
 * a manager loads its language and visibility files. The message tests load pairs into the
 * program-wide dictionary through TransMan(), so what one loads stays loaded for the next. The
 * fixture tests instead work on a fresh TTransMan inside a temporary folder.
 */
#include "TransManClass.h"

#include "IniFile.h"
#include "Paths.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// One case for both tables: name is printed on failure, and plain is the expected output when
// decoding.
struct EscapeCase {
    const char* name;
    std::string plain;
    std::string escaped;
};

TEST(LngEscaping, EscapesAndRoundTrips)
{
    // CR LF and LF CR each collapse to one \n. Other control characters become a backslash and
    // their decimal code in two digits, so 0x07 gives \07 and 0x1f gives \31.
    const EscapeCase cases[] = {
        { "tab", "a\tb", "a\\tb" },
        { "line feed", "a\nb", "a\\nb" },
        { "CR LF is one break", "a\r\nb", "a\\nb" },
        { "LF CR is one break", "a\n\rb", "a\\nb" },
        { "two CRs are two breaks", "a\r\rb", "a\\n\\nb" },
        { "backslash", "c:\\x", "c:\\\\x" },
        { "other control character", std::string("a\x07z"), "a\\07z" },
        { "character 31", std::string("\x1f"), "\\31" },
        { "UTF-8 kept", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9" },
    };
    for (const EscapeCase& c : cases)
        EXPECT_EQ(EscapeLngValue(c.plain), c.escaped) << c.name;
    // A decoded escape gives the line break as CR LF.
    EXPECT_EQ(DecodeLngValue(EscapeLngValue("x\ny\\z\t\x07")), "x\r\ny\\z\t\x07");
}

TEST(LngEscaping, DecodesValues)
{
    // A backslash with two digits decodes to that character code, so \65 gives A; with one digit
    // it stays as written. A backslash pair is consumed first, so \\07 gives \07. Bytes that are
    // not valid UTF-8 are read as 8-bit characters and returned in UTF-8.
    const EscapeCase cases[] = {
        { "line break and backslash", "Line\r\nTwo\\x", "Line\\nTwo\\\\x" },
        { "two digits", "A", "\\65" },
        { "one digit only is kept", "\\6", "\\6" },
        { "unknown escape kept", "\\q", "\\q" },
        { "trailing backslash kept", "x\\", "x\\" },
        { "backslash pair before digits", "\\07", "\\\\07" },
        { "8-bit text when not UTF-8", "\xC3\xA9t\xC3\xA9", "\xE9t\xE9" },
    };
    for (const EscapeCase& c : cases)
        EXPECT_EQ(DecodeLngValue(c.escaped), c.plain) << c.name;
}

TEST(MessageLines, FirstTranslationOfTheFirstSourceWins)
{
    // An R= line sets the pending source, and the next L= line uses it up. A line with another
    // letter keeps it, while a line without '=' or whose letter is not the first character clears
    // it.
    const TTransWordList words = ParseMessageLines({
        "R=One",
        "L=Eins",
        "L=Uno", // a second translation has no pending source
        "R=One",
        "L=Later", // a repeated source is ignored
        "R=Two",
        "X=comment-like", // another letter keeps the pending source
        "L=Zwei",
        "R=Three",
        "no equals here", // clears the pending source
        "L=Drei",
        "R=Four",
        "L=", // an empty translation adds nothing
        "L=Vier",
        ";R=Five",
        "R",
        "R=Six",
        "L=Sechs",
    });
    // The three entries are One, Two and Six.
    EXPECT_EQ(words.Count(), 3u);
    EXPECT_EQ(words.Find("One")->Translation, "Eins");
    EXPECT_EQ(words.Find("Two")->Translation, "Zwei");
    // "no equals here" cleared the pending source, so "Drei" had none.
    EXPECT_EQ(words.Find("Three"), nullptr);
    // The empty translation still used up the pending source, so "Vier" was ignored as well.
    EXPECT_EQ(words.Find("Four"), nullptr);
    EXPECT_EQ(words.Find("Six")->Translation, "Sechs");
    EXPECT_EQ(words.Find("six"), nullptr); // exact text, no case folding
}

// The message tests share the one program-wide dictionary: each uses keys of its own.
TEST(TranslateMsg, WithoutTranslationTheKeyIsShown)
{
    // Without an entry, only the first marked key loses its markers, and \n in it decodes to CR
    // LF.
    EXPECT_EQ(TranslateMsg("(__Warning__)"), "Warning");
    EXPECT_EQ(TranslateMsg("(__A__) (__B__)"), "A (__B__)");
    EXPECT_EQ(TranslateMsg("plain text"), "plain text");
    EXPECT_EQ(TranslateMsg("(__First line\\nsecond__)"), "First line\r\nsecond");
}

TEST(TranslateMsg, UsesTheLoadedDictionary)
{
    // The source "A (__B__)" is the text the message shows untranslated, so it is the key that
    // "(__A__) (__B__)" looks up.
    const std::vector<std::string> lines = { "R=Cut jobs", "L=Aufträge schneiden", "R=A (__B__)", "L=AB",
        "R=Two\\nlines", "L=Zwei\\nZeilen" };
    TransMan().LoadMessages(&lines);
    ASSERT_NE(MessageWordList(), nullptr);
    EXPECT_EQ(TranslateMsg("(__Cut jobs__)"), "Aufträge schneiden");
    EXPECT_EQ(TranslateMsg("(__A__) (__B__)"), "AB");
    // TranslateText takes unmarked text and still decodes the escaped translation.
    EXPECT_EQ(TranslateText("Two\\nlines"), "Zwei\r\nZeilen");

    const std::vector<std::string> empty = { "; nothing" };
    TransMan().LoadMessages(&empty); // keeps the current dictionary
    EXPECT_EQ(TranslateMsg("(__Cut jobs__)"), "Aufträge schneiden");
}

TEST(TranslateMsgFmt, FillsPlaceholdersWhereTheTranslationPutsThem)
{
    const std::vector<std::string> lines = { "R=Slab [n] of [m] done", "L=[m] / [n] fertig", "R=Job [name] lost",
        "L=[name] [ghost] weg [count]" };
    TransMan().LoadMessages(&lines);
    // Placeholders are numbered by their order in the source: [n] takes "3" and [m] takes "7",
    // wherever the translation puts them.
    EXPECT_EQ(TranslateMsgFmt("(__Slab [n] of [m] done__)", { "3", "7" }), "7 / 3 fertig");
    // Names missing from the source and positions beyond the arguments are dropped.
    EXPECT_EQ(TranslateMsgFmt("(__Job [name] lost__)", { "A1" }), "A1  weg ");
    // Without a translation the source's own placeholders are filled in order.
    EXPECT_EQ(TranslateMsgFmt("(__Row [i] of [n]__)", { "2", "9" }), "Row 2 of 9");
    EXPECT_EQ(TranslateMsgFmt("(__Row [i] of [n]__)", { "2" }), "Row 2 of ");
    // An unclosed bracket is kept as text.
    EXPECT_EQ(TranslateMsgFmt("No placeholders [", { "x" }), "No placeholders [");
}

// Each test gets a new manager and an empty temporary folder; Path names a file in that folder.
struct LanguageFileFixture : ::testing::Test {
    QTemporaryDir dir;
    TRef<TTransMan> man = MakeRef<TTransMan>();

    std::string Path(const char* name) const { return (dir.path() + "/" + name).toStdString(); }
};

TEST_F(LanguageFileFixture, DefaultsLieBesideTheProgram)
{
    // The program's own name is read through /proc/self/exe.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    EXPECT_EQ(man->LanguageFile, plat::ProgramFolder() + program + ".zqLng");
    EXPECT_EQ(man->ExportFile, plat::ProgramFolder() + program + ".SrcLng");
    EXPECT_EQ(man->VersionChars, "L");
    EXPECT_TRUE(man->RebuildIcons);
    EXPECT_FALSE(man->Translate || man->ExportMode || man->Debug || man->AppendExport);
}

TEST_F(LanguageFileFixture, MissingFileIsCreatedOnlyWhenAsked)
{
    // Without the create flag the path is still stored, but no file or ini is made.
    man->LoadLanguageFile(Path("none.zqLng"), false);
    EXPECT_EQ(man->LanguageIni(), nullptr);
    EXPECT_EQ(man->LanguageFile, Path("none.zqLng"));
    EXPECT_FALSE(plat::FileExists(Path("none.zqLng")));

    man->LoadLanguageFile(Path("new.zqLng"), true);
    EXPECT_NE(man->LanguageIni(), nullptr);
    EXPECT_TRUE(plat::FileExists(Path("new.zqLng")));
}

TEST_F(LanguageFileFixture, MessagesSectionIsTakenOutOfTheLoadedFile)
{
    plat::TMemIniFile file(Path("lang.zqLng"));
    file.SetStrings({ "[Form]", "Lbl.VC=Etikett", "[Messages]", "R=Fixture message", "L=Nachricht der Vorlage" });
    ASSERT_TRUE(file.UpdateFile());

    man->LoadLanguageFile(Path("lang.zqLng"), false);
    ASSERT_NE(man->LanguageIni(), nullptr);
    // Loading moves the Messages pairs into the program-wide dictionary and removes the section
    // from the ini.
    EXPECT_FALSE(man->LanguageIni()->SectionExists("Messages"));
    EXPECT_EQ(man->LanguageIni()->ReadString("Form", "Lbl.VC", ""), "Etikett");
    EXPECT_EQ(TranslateMsg("(__Fixture message__)"), "Nachricht der Vorlage");
}

TEST_F(LanguageFileFixture, VisibilityMapTakesTheVariantCharacter)
{
    plat::TMemIniFile map(Path("lang.tabmap"));
    map.SetStrings({ "[_General]", "VerChar=PQ" });
    ASSERT_TRUE(map.UpdateFile());
    // Only the first character of VerChar is taken.
    man->LoadVisibilityMap("L", Path("lang.tabmap"));
    EXPECT_EQ(man->VersionChars, "P");
    EXPECT_NE(man->VisibilityIni(), nullptr);

    // A missing map resets VersionChars to the given default and drops the ini.
    man->LoadVisibilityMap("L", Path("missing.tabmap"));
    EXPECT_EQ(man->VersionChars, "L");
    EXPECT_EQ(man->VisibilityIni(), nullptr);
}

} // namespace
