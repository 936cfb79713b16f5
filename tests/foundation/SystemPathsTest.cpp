/*
 * Checks how the program's folders are found. Path joining accepts either delimiter and checks
 * that the result exists. Program, user-data and document folders are resolved from a set of
 * roots, then a defaults file in the parent of the program folder and overrides in the settings
 * store are applied. The fixture builds a fake machine in a temporary folder and passes its paths
 * in, so resolution reads nothing outside it. The last tests turn bar-separated filter text into
 * Qt dialog filters and drive a modal save dialog from a zero-delay timer.
 */
#include "SystemPaths.h"

#include "SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// A machine in a temporary folder: system data, the user's data and documents, the
// program's folder, and the settings store.
class SystemFolderTest : public ::testing::Test {
protected:
    std::string Root() const { return FRoot.path().toStdString(); }

    // Creates the folder and any parents, then returns its full path so tests can compare resolved
    // folders against it.
    std::string Make(const std::string& relative) const
    {
        QDir().mkpath(QString::fromStdString(Root() + "/" + relative));
        return Root() + "/" + relative;
    }

    // Every source lies under the temporary root. The program folder ends in a delimiter, and
    // WriteDefaultPaths puts its file one level above it.
    TSystemFolderSources Sources() const
    {
        TSystemFolderSources sources;
        sources.ProgramFiles = { Root() + "/usr/local/share", Root() + "/usr/share" };
        sources.ProgramData = Root() + "/home/.local/share";
        sources.Documents = Root() + "/home/Documents";
        sources.ProgramFolder = Root() + "/opt/tessora/bin/";
        sources.SettingsRoot = Root() + "/config";
        return sources;
    }

    void WriteDefaultPaths(const std::string& text) const
    {
        Make("opt/tessora");
        std::ofstream(Root() + "/opt/tessora/DefaultPaths.ini") << text;
    }

    // Opens the store on the fixture's settings root at each call, so a test sees whatever
    // resolution wrote.
    plat::TSettingsStore Settings() const
    {
        return plat::TSettingsStore("Software\\NorwendCorp\\Tessora", Root() + "/config");
    }

    QTemporaryDir FRoot;
};

} // namespace

// A base with or without a trailing delimiter joins a sub-folder given with a leading backslash or
// slash, or with a trailing slash. The result is always the forward-slash path without a trailing
// delimiter. A missing result or an empty base gives empty, and an empty sub-folder gives the base
// itself.
TEST(SystemPaths, JoinExistingDirTakesEitherDelimiter)
{
    QTemporaryDir dir;
    const std::string a = dir.path().toStdString() + "/A";
    QDir().mkpath(QString::fromStdString(a + "/B"));
    for (const std::string& base : { a, a + "/" })
        for (const char* sub : { "B", "\\B", "/B", "B/" })
            EXPECT_EQ(JoinExistingDir(base, sub), a + "/B") << base << " + " << sub;
    EXPECT_EQ(JoinExistingDir(a, "C"), "");
    EXPECT_EQ(JoinExistingDir(a + "/", ""), a);
    EXPECT_EQ(JoinExistingDir("", "B"), "");
    EXPECT_EQ(ExistingDirOr("fallback", a + "/B/"), a + "/B");
    EXPECT_EQ(ExistingDirOr("fallback", a + "/none"), "fallback");
    EXPECT_FALSE(SafeFileExists(""));
    // A directory is not a file, and a path on a missing medium must come back false rather than
    // fail.
    EXPECT_FALSE(SafeFileExists(a));
    EXPECT_TRUE(SafeDirectoryExists(a));
    EXPECT_FALSE(SafeFileExists("/nonexistent-media/disc/file"));
}

TEST_F(SystemFolderTest, NothingInstalledLeavesEveryFolderEmpty)
{
    // With no folders created, every folder resolves to empty. The settings path is then built on
    // the empty data folder, and an unknown index gives an empty string.
    const TSystemFolders folders = ResolveSystemFolders(Sources());
    for (const std::string* folder :
        { &folders.PfDir, &folders.PdDir, &folders.FFDir, &folders.VCDir, &folders.AdDir, &folders.DocDir })
        EXPECT_EQ(*folder, "");
    EXPECT_EQ(GetSystemPath(SystemSettingsPathIndex, folders), "/System/Tessora.ini");
    EXPECT_EQ(GetSystemPath(44, folders), "");
}

TEST_F(SystemFolderTest, InstalledFoldersAreFoundUnderTheUsersFolders)
{
    // Only the second ProgramFiles entry holds the install, so the search must go past the first
    // entry, which lacks it.
    const std::string pf = Make("usr/share/NorwendCorp/Tessora");
    Make("usr/share/NorwendCorp/Tessora/Fonts");
    Make("usr/share/NorwendCorp/Tessora/Resources/VClips");
    const std::string pd = Make("home/.local/share/NorwendCorp/Tessora");
    Make("home/.local/share/NorwendCorp/Tessora/UserData");
    Make("home/Documents/Orbanel Files");
    const TSystemFolders folders = ResolveSystemFolders(Sources());
    EXPECT_EQ(folders.PfDir, pf);
    EXPECT_EQ(folders.PdDir, pd);
    EXPECT_EQ(folders.FFDir, pf + "/Fonts");
    EXPECT_EQ(folders.VCDir, pf + "/Resources/VClips");
    EXPECT_EQ(folders.AdDir, pd + "/UserData");
    EXPECT_EQ(folders.DocDir, Root() + "/home/Documents/Orbanel Files");
    EXPECT_EQ(GetSystemPath(SystemSettingsPathIndex, folders), pd + "/System/Tessora.ini");
}

TEST_F(SystemFolderTest, DefaultPathsFileGivesFoldersAndSeedsTheSettingsOnce)
{
    const std::string pd = Make("home/.local/share/NorwendCorp/Tessora");
    // Values from the defaults file are taken as written even though those folders do not exist,
    // while keys the file lacks keep the folders found on disk. The first run copies PfDir and
    // PdDir into the settings but not VCDir, which nothing supplied.
    WriteDefaultPaths("[Common]\r\nPfDir=/opt/tessora\r\nFFDir=/opt/tessora/fonts\r\n");
    TSystemFolders folders = ResolveSystemFolders(Sources());
    EXPECT_EQ(folders.PfDir, "/opt/tessora") << "taken as written";
    EXPECT_EQ(folders.FFDir, "/opt/tessora/fonts");
    EXPECT_EQ(folders.PdDir, pd) << "keys the file lacks keep what was found";
    EXPECT_EQ(Settings().ReadString("Paths", "PfDir", ""), "/opt/tessora");
    EXPECT_EQ(Settings().ReadString("Paths", "PdDir", ""), pd);
    EXPECT_FALSE(Settings().ValueExists("Paths", "VCDir"));

    // Later starts leave settings that hold a PfDir alone.
    Settings().WriteString("Paths", "PdDir", "kept");
    WriteDefaultPaths("[Common]\r\nPfDir=/elsewhere\r\n");
    // PfDir is already in the settings, so the new defaults file is not copied, and the PdDir
    // written by hand survives.
    folders = ResolveSystemFolders(Sources());
    EXPECT_EQ(Settings().ReadString("Paths", "PfDir", ""), "/opt/tessora");
    EXPECT_EQ(Settings().ReadString("Paths", "PdDir", ""), "kept");
}

TEST_F(SystemFolderTest, SettingsOverrideOnlyWithExistingFolders)
{
    // A settings value replaces a folder only when it names an existing folder, and its trailing
    // delimiter is dropped. The Ex keys set the font and clip folders.
    const std::string mine = Make("mine");
    const std::string fonts = Make("fonts-ex");
    plat::TSettingsStore settings = Settings();
    settings.WriteString("Paths", "PdDir", mine + "/");
    settings.WriteString("Paths", "DocDir", Root() + "/missing");
    settings.WriteString("Paths", "FFDirEx", fonts);
    settings.WriteString("Paths", "VCDirEx", Root() + "/missing");
    const TSystemFolders folders = ResolveSystemFolders(Sources());
    EXPECT_EQ(folders.PdDir, mine);
    EXPECT_EQ(folders.DocDir, "");
    EXPECT_EQ(folders.FFDir, fonts);
    EXPECT_EQ(folders.VCDir, "");
}

TEST_F(SystemFolderTest, UnreadableSettingsKeepTheFoldersFound)
{
    const std::string pd = Make("home/.local/share/NorwendCorp/Tessora");
    // A directory takes the name of a settings file under the settings root, which makes the store
    // unreadable; resolution still goes on with the folders found and the defaults file.
    Make("config/LabelCut/Software/NorwendCorp/Tessora.conf");
    WriteDefaultPaths("[Common]\r\nPfDir=/opt/tessora\r\n");
    const TSystemFolders folders = ResolveSystemFolders(Sources());
    EXPECT_EQ(folders.PdDir, pd);
    EXPECT_EQ(folders.PfDir, "/opt/tessora");
}

TEST(SystemPaths, DialogFiltersComeFromBarSeparatedText)
{
    // Each name and pattern pair becomes "name (patterns)", with the semicolons between patterns
    // turned into spaces. Empty text gives no filters.
    EXPECT_EQ(DialogNameFilters("PDF|*.pdf"), QStringList { "PDF (*.pdf)" });
    EXPECT_EQ(DialogNameFilters("Pictures|*.jpg;*.png|All files|*.*"),
        (QStringList { "Pictures (*.jpg *.png)", "All files (*.*)" }));
    EXPECT_EQ(DialogNameFilters(""), QStringList {});
}

TEST(SystemPaths, SaveDialogHandsBackTheChosenName)
{
    QTemporaryDir dir;
    const QString chosen = dir.path() + "/Job 7 (x2) \u00e9t\u00e9.pdf";
    QString title;
    QStringList filters;
    QString suffix;
    // The dialog is modal, so these checks run from a zero-delay timer once its event loop starts.
    // They read the title, filters and suffix back, pick the file and accept.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        dialog->selectFile(chosen);
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    // The chosen name has spaces, brackets and non-ASCII letters, and it must come back unchanged.
    const std::string name =
        SaveDialogToShortPath(nullptr, { "Save PDF", "PDF|*.pdf", ".pdf" }, dir.path().toStdString() + "/x.pdf");
    EXPECT_EQ(name, chosen.toStdString());
    EXPECT_EQ(title, "Save PDF");
    EXPECT_EQ(filters, QStringList { "PDF (*.pdf)" });
    // The default suffix is kept without its leading dot.
    EXPECT_EQ(suffix, "pdf");

    // Closing the dialog without accepting makes ExecuteWideFileDialog return false.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    std::string initial = "start.pdf";
    EXPECT_FALSE(ExecuteWideFileDialog(nullptr, "", "PDF|*.pdf", "", "", initial, true, false, false, true));
}
