/*
 * Checks the path helpers in plat: splitting names on either slash or backslash, resolving names
 * stored in job files against the referring file, telling files from folders, the program folder
 * and its override, the folder beside the program with its data-folder fallback, and the private
 * runtime folder. The override and the environment variables are shared by all tests in the
 * process, so each test that sets them undoes them before it ends.
 */
#include "Paths.h"
#include "WithoutRootRights.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace plat;

TEST(Paths, NameHelpersSplitOnBothDelimiters)
{
    // One path and what each helper should give for it; changed is the path after ChangeFileExt
    // with ".cmf".
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
        const char* ext;
        const char* changed;
    };
    // A dot counts as an extension only in the name part: "dir.d/noext" has none, while
    // "trailing." has "." and so becomes "trailing.cmf".
    const Case cases[] = {
        { "C:\\Jobs\\Label 1.RipJob", "Label 1.RipJob", "C:\\Jobs\\", ".RipJob", "C:\\Jobs\\Label 1.cmf" },
        { "/home/u/LabelJobs/a.b.PackedSlab", "a.b.PackedSlab", "/home/u/LabelJobs/", ".PackedSlab",
            "/home/u/LabelJobs/a.b.cmf" },
        { "mixed\\dir/x", "x", "mixed\\dir/", "", "mixed\\dir/x.cmf" },
        { "dir.d/noext", "noext", "dir.d/", "", "dir.d/noext.cmf" },
        { "dir.d\\noext", "noext", "dir.d\\", "", "dir.d\\noext.cmf" },
        { "trailing.", "trailing.", "", ".", "trailing.cmf" },
        { "folder/", "", "folder/", "", "folder/.cmf" },
        { "", "", "", "", ".cmf" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
        EXPECT_EQ(ChangeFileExt(c.path, ".cmf"), c.changed) << c.path;
    }
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
    // The root keeps its only delimiter instead of becoming empty.
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
}

TEST(Paths, StoredNamesResolveBesideTheReferringFile)
{
    QTemporaryDir dir;
    std::string folder = dir.path().toStdString() + "/";
    std::string existing = folder + "there.cmf";
    // A real file is needed because names whose stored folder is foreign resolve to this file
    // beside the referring one.
    std::ofstream(existing) << "x";
    std::string slab = folder + "PackedJob_0001.PackedSlab";

    struct Case {
        std::string stored;
        std::string resolved;
    };
    // A leading backslash is taken from the slab's folder, with backslashes turned into slashes;
    // Windows, network and missing absolute paths all fall back to the bare name in the slab's
    // folder, and an existing absolute path is kept as is.
    const Case cases[] = {
        { "", "" },
        { existing, existing },
        { "\\PackedJob_0001.jpg", folder + "PackedJob_0001.jpg" },
        { "\\sub\\x.cmf", folder + "sub/x.cmf" },
        { "C:\\Program Files\\Tool\\LabelJobs\\Job 7.RipJob", folder + "Job 7.RipJob" },
        { "\\\\server\\share\\there.cmf", existing },
        { "/gone/elsewhere/there.cmf", existing },
        { "bare.cmf", folder + "bare.cmf" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveStoredFileName(c.stored, slab), c.resolved) << c.stored;
}

TEST(Paths, ExistenceTellsFilesFromFolders)
{
    QTemporaryDir dir;
    std::string file = dir.filePath("f").toStdString();
    std::ofstream(file) << "x";
    EXPECT_TRUE(FileExists(file));
    // A folder is not a file, and the empty path is neither.
    EXPECT_FALSE(FileExists(dir.path().toStdString()));
    EXPECT_FALSE(FileExists(file + "-missing"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(DirectoryExists(dir.path().toStdString()));
    EXPECT_FALSE(DirectoryExists(file));
}

TEST(Paths, ProgramFolderIsTheExecutablesUnlessOverridden)
{
    std::string real = ProgramFolder();
    // Relies on the test binary being named platform_tests and built into a tests folder.
    EXPECT_TRUE(real.ends_with("/tests/")) << real;
    EXPECT_TRUE(FileExists(real + "platform_tests"));
    EXPECT_EQ(ProgramFile(), real + "platform_tests");
    OverrideProgramFolder("/opt/x");
    EXPECT_EQ(ProgramFolder(), "/opt/x/");
    EXPECT_EQ(ProgramFile(), "/opt/x/platform_tests");
    // An empty override clears it, so the executable's own folder comes back.
    OverrideProgramFolder("");
    EXPECT_EQ(ProgramFolder(), real);
}

TEST(Paths, FolderBesideProgramFallsBackToTheDataFolder)
{
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    std::string data = root + "/data";
    // Saved so the variable can be restored, or unset if it was unset, at the end.
    const char* oldData = std::getenv("XDG_DATA_HOME");
    std::string savedData = oldData ? oldData : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);

    OverrideProgramFolder(root + "/bin");
    EXPECT_EQ(FolderBesideProgram("LabelJobs"), root + "/bin/LabelJobs/");
    EXPECT_TRUE(DirectoryExists(root + "/bin/LabelJobs"));

    // A file where the program's folder should be: nothing can be made beside it.
    std::ofstream(root + "/blocked") << "x";
    // Here blocked/LabelJobs cannot be made because blocked is a file, so the folder is made under
    // XDG_DATA_HOME instead.
    OverrideProgramFolder(root + "/blocked");
    EXPECT_EQ(FolderBesideProgram("LabelJobs"), data + "/LabelJobs/");
    EXPECT_TRUE(DirectoryExists(data + "/LabelJobs"));

    OverrideProgramFolder("");
    if (oldData)
        setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

namespace {

// Sets an environment variable for the life of the object.
class TEnvironmentValue {
public:
    // Records whether the variable existed, so the destructor can unset it instead of leaving it
    // set to an empty value. The name is kept only as a pointer and must outlive the object; the
    // tests pass literals.
    TEnvironmentValue(const char* name, const std::string& value)
        : FName(name)
    {
        const char* old = std::getenv(name);
        FHadValue = old != nullptr;
        FOldValue = old ? old : "";
        setenv(name, value.c_str(), 1);
    }
    ~TEnvironmentValue()
    {
        if (FHadValue)
            setenv(FName, FOldValue.c_str(), 1);
        else
            unsetenv(FName);
    }

private:
    const char* FName;
    bool FHadValue = false;
    std::string FOldValue;
};

} // namespace

// The jobs folder is made 0555 and seen by a user without root's rights. FolderIsWritable reports
// read-only, yet FolderBesideProgram still returns that folder and not the data folder.
TEST(Paths, AnExistingFolderBesideTheProgramIsUsedEvenWhenItCannotBeWritten)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string jobs = root + "/bin/LabelJobs";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(jobs)));
    ::chmod(root.c_str(), 0755);
    ::chmod(jobs.c_str(), 0555);
    TEnvironmentValue data("XDG_DATA_HOME", root + "/data");
    OverrideProgramFolder(root + "/bin");
    // A user without root's rights in every id, as the program runs for its users.
    const std::optional<std::string> seen = RunAsNobody(
        [&] { return (FolderIsWritable(jobs) ? "writable " : "read-only ") + FolderBesideProgram("LabelJobs"); });
    // No value means rights could not be given up, so nothing was checked.
    ASSERT_TRUE(seen.has_value()) << "root's rights could not be given up";
    EXPECT_EQ(*seen, "read-only " + jobs + "/");
    OverrideProgramFolder("");
    ::chmod(jobs.c_str(), 0755);
}

// XDG_RUNTIME_DIR is used only while its mode is 0700. Otherwise a fallback TMPDIR/labelcut-<uid>
// is made with mode 0700, and an empty string is returned when that fallback is open to others or
// is a link.
TEST(Paths, PrivateRuntimeFolderIsNeverSharedWithOthers)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string runtime = root + "/run";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    TEnvironmentValue xdg("XDG_RUNTIME_DIR", runtime);
    // TMPDIR points into the temporary folder so the fallback is made, and removed, there.
    TEnvironmentValue tmp("TMPDIR", root);
    EXPECT_EQ(PrivateRuntimeFolder(), runtime + "/");

    // A runtime folder others may enter is passed over for our own, made private.
    ::chmod(runtime.c_str(), 0755);
    // For uid 1000, for example, the fallback is root + "/labelcut-1000".
    const std::string fallback = root + "/labelcut-" + std::to_string(::getuid());
    EXPECT_EQ(PrivateRuntimeFolder(), fallback + "/");
    struct stat status { };
    ASSERT_EQ(::stat(fallback.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // A fallback that someone opened to others, or a link put in its place, is refused.
    ::chmod(fallback.c_str(), 0777);
    EXPECT_EQ(PrivateRuntimeFolder(), "");
    ::rmdir(fallback.c_str());
    ::chmod(runtime.c_str(), 0700);
    ASSERT_EQ(::symlink(runtime.c_str(), fallback.c_str()), 0);
    ::chmod(runtime.c_str(), 0755);
    // The fallback is now a symbolic link and is refused, even though its target exists.
    EXPECT_EQ(PrivateRuntimeFolder(), "");
}
