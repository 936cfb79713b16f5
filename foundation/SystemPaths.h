#pragma once

#include <QStringList>

#include <string>
#include <string_view>
#include <vector>
class QWidget;

// File-system helpers and the maker's standard folders.
//
// The folders map to the user's XDG folders: program files to the system data
// folders ($XDG_DATA_DIRS), program data to $XDG_DATA_HOME, documents to the
// user's documents folder. Each is a path without trailing '/', empty when not
// found. Nothing here shows a dialog on its own or raises to its caller, except
// the file dialogs, which are dialogs.

// False for an empty name; otherwise whether the file (or the directory) exists.
bool SafeFileExists(std::string_view Name);
bool SafeDirectoryExists(std::string_view Name);

// Names are UTF-8 text here, which any file name survives, so the short form of a
// path is the path itself.
std::string WideToShortAnsiPath(std::string_view Path);

// Base joined with Sub ('\' in Sub counts as '/'), without trailing '/', when that
// names an existing directory; else empty. Empty for an empty Base; Base alone for
// an empty Sub.
std::string JoinExistingDir(std::string_view Base, std::string_view Sub);
// Path without trailing '/' when it names an existing directory, else Default.
std::string ExistingDirOr(std::string_view Default, std::string_view Path);

struct TSystemFolders {
    std::string PfDir; // program files
    std::string PdDir; // program data
    std::string FFDir; // fonts
    std::string VCDir; // clip art
    std::string AdDir; // user data
    std::string DocDir; // documents
};

// Where the folders are looked for.
struct TSystemFolderSources {
    std::vector<std::string> ProgramFiles; // tried in order
    std::string ProgramData;
    std::string Documents;
    std::string ProgramFolder; // DefaultPaths.ini lies in the folder above it
    std::string SettingsRoot; // of the settings store; empty for the user's
};

// The user's folders and this program's folder.
TSystemFolderSources DefaultSystemFolderSources();
// Finds the folders under the sources, takes the optional default-paths file, and
// lets the settings' "Paths" override each with a directory that exists. Read
// errors leave the values found so far.
TSystemFolders ResolveSystemFolders(const TSystemFolderSources& Sources);
// The program's folders, resolved at the first call.
const TSystemFolders& SystemFolders();

// The settings file's index among the numbered system paths, the only one used: its
// folder, "System" in the program-data folder, holds the splash image and the
// cutter's wizard texts and pictures.
constexpr int SystemSettingsPathIndex = 45;
// A numbered path under the folders; empty for an index this system has no use for.
std::string GetSystemPath(int Index, const TSystemFolders& Folders);
std::string GetSystemPath(int Index);

// Name filters of a file dialog from "description|pattern|description|pattern"
// text; patterns separated by ';' become Qt's space-separated ones.
QStringList DialogNameFilters(std::string_view Filter);

struct TFileDialogSettings {
    std::string Title;
    std::string Filter;
    std::string DefaultExt;
};

// The open (Open true) or save dialog owned by Form. FileName is the initial name
// and receives the chosen one; an empty InitialDir, Title or DefaultExt is not
// passed. True when the user chose a file; an error while the dialog runs gives
// false and an empty FileName.
bool ExecuteWideFileDialog(QWidget* Form, std::string_view DefaultExt, std::string_view Filter,
    std::string_view InitialDir, std::string_view Title, std::string& FileName, bool MustExist, bool OverwritePrompt,
    bool NoChangeDir, bool Open);
// The save dialog with the settings' title, filter and default extension, starting
// at FileName; the chosen name, or empty when cancelled.
std::string SaveDialogToShortPath(QWidget* Form, const TFileDialogSettings& Dialog, std::string_view FileName);
