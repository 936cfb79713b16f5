/*
 * Works out where the program's standard folders are and offers small file-system and file-dialog
 * helpers. ResolveSystemFolders runs three steps in a fixed order, each over the same
 * TSystemFolders. First the folders are looked for under the sources. Then the optional
 * default-paths file replaces them. Last, the settings replace any of them that name an existing
 * directory. SystemFolders caches one resolution for the whole process, and GetSystemPath builds
 * its one known path from that cache. The dialog helpers turn the "description|pattern" filter
 * text into Qt name filters and pass the chosen file name back through a reference.
 */
#include "SystemPaths.h"

#include "IniFile.h"
#include "Paths.h"
#include "SettingsStore.h"

#include <QFileDialog>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace {

// Appended to each program-files base and to the program-data folder when the installed folders
// are searched for.
constexpr std::string_view MakerFolder = "/NorwendCorp/Tessora";
// Key of the settings store; PathsSection is the group inside it that holds the folder values.
constexpr std::string_view SettingsKey = "Software\\NorwendCorp\\Tessora";
constexpr std::string_view PathsSection = "Paths";
// Looked for in the folder above the program's folder, and read from its DefaultPathsSection
// group.
constexpr std::string_view DefaultPathsFile = "DefaultPaths.ini";
constexpr std::string_view DefaultPathsSection = "Common";
constexpr std::string_view SystemSettingsFile = "Tessora.ini";

QString ToQString(std::string_view Text)
{
    return QString::fromUtf8(Text.data(), qsizetype(Text.size()));
}

// Strips every trailing '/' or '\' but keeps a lone first character, so "a//" becomes "a" while
// "/" stays the root.
std::string WithoutTrailingDelimiter(std::string Path)
{
    while (Path.size() > 1 && (Path.back() == '/' || Path.back() == '\\'))
        Path.pop_back();
    return Path;
}

// The folders by name, in the order the settings and the default-paths file use.
struct TNamedFolder {
    std::string_view Name;
    // A pointer to member, so one loop can read or write each of the six strings by its name.
    std::string TSystemFolders::*Folder;
};
constexpr TNamedFolder NamedFolders[] = {
    { "PfDir", &TSystemFolders::PfDir },
    { "PdDir", &TSystemFolders::PdDir },
    { "FFDir", &TSystemFolders::FFDir },
    { "VCDir", &TSystemFolders::VCDir },
    { "AdDir", &TSystemFolders::AdDir },
    { "DocDir", &TSystemFolders::DocDir },
};

void FindInstalledFolders(const TSystemFolderSources& Sources, TSystemFolders& Folders)
{
    // The first base that holds the maker folder wins. When none does, PfDir stays empty, and so
    // do FFDir and VCDir, because JoinExistingDir gives empty for an empty base.
    for (const std::string& base : Sources.ProgramFiles) {
        Folders.PfDir = JoinExistingDir(base, MakerFolder);
        if (!Folders.PfDir.empty())
            break;
    }
    Folders.PdDir = JoinExistingDir(Sources.ProgramData, MakerFolder);
    Folders.FFDir = JoinExistingDir(Folders.PfDir, "/Fonts");
    Folders.VCDir = JoinExistingDir(Folders.PfDir, "/Resources/VClips");
    Folders.AdDir = JoinExistingDir(Folders.PdDir, "/UserData");
    Folders.DocDir = JoinExistingDir(Sources.Documents, "/Orbanel Files");
}

// The default-paths file beside the program's folder gives each folder; on the first
// start after installation its folders also go into the settings.
void ApplyDefaultPathsFile(const TSystemFolderSources& Sources, TSystemFolders& Folders)
{
    // The trailing delimiter is removed so that extracting the file path yields the folder above
    // the program's folder, not the folder itself.
    const std::string program = WithoutTrailingDelimiter(Sources.ProgramFolder);
    if (program.empty())
        return;
    const std::string fileName = plat::ExtractFilePath(program) + std::string(DefaultPathsFile);
    if (!SafeFileExists(fileName))
        return;
    plat::TMemIniFile ini(fileName);
    for (const TNamedFolder& named : NamedFolders)
        Folders.*named.Folder = ini.ReadString(DefaultPathsSection, named.Name, Folders.*named.Folder);
    plat::TSettingsStore settings(SettingsKey, Sources.SettingsRoot);
    // Settings are seeded only when they hold no PfDir yet and the file does give one. Otherwise
    // an existing user choice stays untouched.
    if (!settings.ReadString(PathsSection, "PfDir", "").empty()
        || ini.ReadString(DefaultPathsSection, "PfDir", "").empty())
        return;
    for (const TNamedFolder& named : NamedFolders)
        if (!(Folders.*named.Folder).empty())
            settings.WriteString(PathsSection, named.Name, Folders.*named.Folder);
}

void ApplySettings(const TSystemFolderSources& Sources, TSystemFolders& Folders)
{
    plat::TSettingsStore settings(SettingsKey, Sources.SettingsRoot);
    for (const TNamedFolder& named : NamedFolders)
        Folders.*named.Folder = ExistingDirOr(Folders.*named.Folder, settings.ReadString(PathsSection, named.Name, ""));
    // The "Ex" entries are read after the plain ones, so when both name existing directories the
    // "Ex" entry wins.
    Folders.FFDir = ExistingDirOr(Folders.FFDir, settings.ReadString(PathsSection, "FFDirEx", ""));
    Folders.VCDir = ExistingDirOr(Folders.VCDir, settings.ReadString(PathsSection, "VCDirEx", ""));
}

// Runs a step whose failures leave the folders found so far.
template <typename Step> void Tolerant(Step&& Run)
{
    // Only exceptions derived from std::exception are swallowed here, leaving the folders as the
    // step had updated them before the throw.
    try {
        Run();
    } catch (const std::exception&) {
    }
}

} // namespace

bool SafeFileExists(std::string_view Name)
{
    return plat::FileExists(Name);
}

bool SafeDirectoryExists(std::string_view Name)
{
    return plat::DirectoryExists(Name);
}

std::string WideToShortAnsiPath(std::string_view Path)
{
    return std::string(Path);
}

std::string JoinExistingDir(std::string_view Base, std::string_view Sub)
{
    // Empty Base short-circuits, so a folder that was not found makes every folder under it empty
    // too.
    if (Base.empty())
        return {};
    std::string sub(Sub);
    // Example: Base "/usr/share/" with Sub "\Fonts" becomes "/usr/share" + "/Fonts". Sub "Fonts"
    // gets a '/' inserted first.
    std::replace(sub.begin(), sub.end(), '\\', '/');
    std::string joined(Base);
    if (!sub.empty()) {
        joined = WithoutTrailingDelimiter(joined);
        if (sub.front() != '/')
            joined += '/';
        joined += sub;
    }
    // Also trims Base alone when Sub is empty, so the result never ends in a delimiter unless it
    // is the root.
    joined = WithoutTrailingDelimiter(joined);
    return SafeDirectoryExists(joined) ? joined : std::string();
}

std::string ExistingDirOr(std::string_view Default, std::string_view Path)
{
    // Trimmed only when taken; Default is returned exactly as passed.
    return SafeDirectoryExists(Path) ? WithoutTrailingDelimiter(std::string(Path)) : std::string(Default);
}

TSystemFolderSources DefaultSystemFolderSources()
{
    TSystemFolderSources sources;
    // The first location is taken out of the list, so ProgramFiles holds only the remaining system
    // locations, in Qt's order.
    QStringList data = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // The first location is the user's own ($XDG_DATA_HOME); the rest are the system's.
    if (!data.isEmpty())
        sources.ProgramData = data.takeFirst().toStdString();
    for (const QString& folder : data)
        sources.ProgramFiles.push_back(folder.toStdString());
    sources.Documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    // SettingsRoot is left empty, which selects the user's own settings store.
    sources.ProgramFolder = plat::ProgramFolder();
    return sources;
}

TSystemFolders ResolveSystemFolders(const TSystemFolderSources& Sources)
{
    TSystemFolders folders;
    FindInstalledFolders(Sources, folders);
    Tolerant([&] { ApplyDefaultPathsFile(Sources, folders); });
    Tolerant([&] { ApplySettings(Sources, folders); });
    return folders;
}

const TSystemFolders& SystemFolders()
{
    // A function-local static, so resolution runs once, on the first call, with the language's
    // thread-safe initialisation. Later changes to the folders or settings are not seen.
    static const TSystemFolders folders = ResolveSystemFolders(DefaultSystemFolderSources());
    return folders;
}

std::string GetSystemPath(int Index, const TSystemFolders& Folders)
{
    // Every index but SystemSettingsPathIndex gives an empty string.
    if (Index != SystemSettingsPathIndex)
        return {};
    return Folders.PdDir + "/System/" + std::string(SystemSettingsFile);
}

std::string GetSystemPath(int Index)
{
    return GetSystemPath(Index, SystemFolders());
}

QStringList DialogNameFilters(std::string_view Filter)
{
    // Example: "Images|*.png;*.jpg|All|*" gives "Images (*.png *.jpg)" and "All (*)". An unpaired
    // last part is dropped by the i + 1 bound.
    const QStringList parts = ToQString(Filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        filters << parts[i] + " (" + patterns.simplified() + ")";
    }
    return filters;
}

bool ExecuteWideFileDialog(QWidget* Form, std::string_view DefaultExt, std::string_view Filter,
    std::string_view InitialDir, std::string_view Title, std::string& FileName, bool MustExist, bool OverwritePrompt,
    bool NoChangeDir, bool Open)
{
    // The dialogs never change the process's current folder.
    (void)NoChangeDir;
    try {
        QFileDialog dialog(Form);
        dialog.setAcceptMode(Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        // MustExist only matters for the open dialog; a save dialog always accepts any name.
        dialog.setFileMode(Open && MustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        // The option is the inverse of the flag: OverwritePrompt true leaves Qt's overwrite
        // confirmation on.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt);
        dialog.setNameFilters(DialogNameFilters(Filter));
        if (!Title.empty())
            dialog.setWindowTitle(ToQString(Title));
        if (!InitialDir.empty())
            dialog.setDirectory(ToQString(InitialDir));
        if (!DefaultExt.empty())
            dialog.setDefaultSuffix(ToQString(DefaultExt).remove(0, DefaultExt.front() == '.' ? 1 : 0));
        if (!FileName.empty())
            dialog.selectFile(ToQString(FileName));
        // A cancelled dialog leaves FileName as it came in; only the catch path clears it.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        FileName = dialog.selectedFiles().first().toStdString();
        return true;
    } catch (const std::exception&) {
        FileName.clear();
        return false;
    }
}

std::string SaveDialogToShortPath(QWidget* Form, const TFileDialogSettings& Dialog, std::string_view FileName)
{
    std::string chosen(FileName);
    if (!ExecuteWideFileDialog(
            Form, Dialog.DefaultExt, Dialog.Filter, {}, Dialog.Title, chosen, false, true, true, false))
        return {};
    return chosen;
}
