#pragma once

#include <string>
#include <string_view>

// File names and folders. Names are UTF-8; stored names from files written on
// Windows use '\', so the name helpers split on both '\' and '/'. Folders returned
// here end with '/'.
namespace plat {

// The bare name after the last '\' or '/'.
std::string ExtractFileName(std::string_view path);
// Everything up to and including the last '\' or '/'.
std::string ExtractFilePath(std::string_view path);
// The extension of the bare name with its '.', or empty.
std::string ExtractFileExt(std::string_view path);
// The path with the bare name's extension replaced by (or extended with) ext.
std::string ChangeFileExt(std::string_view path, std::string_view ext);
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);

// True for an existing file (not a folder), and for an existing folder.
bool FileExists(std::string_view path);
bool DirectoryExists(std::string_view path);
// True for an existing folder in which this process may make files.
bool FolderIsWritable(std::string_view folder);

// The folder of the running program file.
std::string ProgramFolder();
// The running program file, by its bare name in ProgramFolder (so that an overridden
// folder moves it too); empty when the program file cannot be found.
std::string ProgramFile();
// Makes ProgramFolder return the given folder; an empty one goes back to the real.
void OverrideProgramFolder(std::string folder);

// The file that a name stored in a file stands for: the name as stored when that
// file exists; a name beginning with one '\' taken relative to the referring file's
// folder; otherwise the bare name beside the referring file, so that a folder of
// files can be moved or copied. The result need not exist; empty stays empty.
std::string ResolveStoredFileName(std::string_view stored, std::string_view referringFile);

// The folder `name` beside the program, created when missing; an existing one is
// used even when it cannot be written. When it is missing and cannot be created (or
// written), the same name in the user's data folder. Empty when neither can be made.
// Both programs find their shared jobs folder through this.
std::string FolderBesideProgram(std::string_view name);

// The user's private folder for sockets and lock files: $XDG_RUNTIME_DIR when it is a
// folder of this user that nobody else may enter, else the folder "labelcut-<uid>" in
// the temporary folder, made with mode 0700 and checked the same way (a folder of
// another user, open to others, or a link is refused). Empty when neither will do.
std::string PrivateRuntimeFolder();

} // namespace plat
