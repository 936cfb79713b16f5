#include "Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr std::string_view Delimiters = "\\/";

std::string programFolderOverride;

size_t NameStart(std::string_view path)
{
    size_t last = path.find_last_of(Delimiters);
    return last == std::string_view::npos ? 0 : last + 1;
}

// The index of the bare name's extension dot, or npos.
size_t ExtensionStart(std::string_view path)
{
    size_t dot = path.rfind('.');
    return dot == std::string_view::npos || dot < NameStart(path) ? std::string_view::npos : dot;
}

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string RealProgramFile()
{
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.string();
}

// The folder when it is there, even when it cannot be written: what it holds stays in
// sight, and writes into it fail with a message. A missing folder is made, and used
// when it can be written to. Else empty.
std::string UsableFolder(const std::string& folder)
{
    if (DirectoryExists(folder))
        return IncludeTrailingPathDelimiter(folder);
    if (!QDir().mkpath(ToQString(folder)) || !FolderIsWritable(folder))
        return {};
    return IncludeTrailingPathDelimiter(folder);
}

// A real folder (not a link) of this user that no one else may enter.
bool IsPrivateFolder(const std::string& folder)
{
    struct stat status { };
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid()
        && (status.st_mode & 077) == 0;
}

} // namespace

std::string ExtractFileName(std::string_view path)
{
    return std::string(path.substr(NameStart(path)));
}

std::string ExtractFilePath(std::string_view path)
{
    return std::string(path.substr(0, NameStart(path)));
}

std::string ExtractFileExt(std::string_view path)
{
    size_t dot = ExtensionStart(path);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext)
{
    return std::string(path.substr(0, std::min(ExtensionStart(path), path.size()))) + std::string(ext);
}

std::string IncludeTrailingPathDelimiter(std::string_view path)
{
    std::string result(path);
    if (result.empty() || result.back() != '/')
        result += '/';
    return result;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path)
{
    if (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

bool FileExists(std::string_view path)
{
    return !path.empty() && QFileInfo(ToQString(path)).isFile();
}

bool DirectoryExists(std::string_view path)
{
    return !path.empty() && QFileInfo(ToQString(path)).isDir();
}

bool FolderIsWritable(std::string_view folder)
{
    const std::string path(folder);
    // The effective user's rights: those the process writes with.
    return DirectoryExists(path) && ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string ProgramFolder()
{
    if (!programFolderOverride.empty())
        return programFolderOverride;
    return ExtractFilePath(RealProgramFile());
}

std::string ProgramFile()
{
    const std::string real = RealProgramFile();
    return real.empty() ? std::string() : ProgramFolder() + ExtractFileName(real);
}

void OverrideProgramFolder(std::string folder)
{
    programFolderOverride = folder.empty() ? std::string() : IncludeTrailingPathDelimiter(folder);
}

std::string ResolveStoredFileName(std::string_view stored, std::string_view referringFile)
{
    if (stored.empty() || FileExists(stored))
        return std::string(stored);
    std::string folder = ExtractFilePath(referringFile);
    // "\\server\share\..." is a network path, not a name relative to the folder.
    bool relative = stored.front() == '\\' && !stored.starts_with("\\\\");
    if (!relative)
        return folder + ExtractFileName(stored);
    std::string name(stored.substr(1));
    std::replace(name.begin(), name.end(), '\\', '/');
    return folder + name;
}

std::string FolderBesideProgram(std::string_view name)
{
    std::string program = ProgramFolder();
    std::string beside = program.empty() ? std::string() : UsableFolder(program + std::string(name));
    if (!beside.empty())
        return beside;
    std::string data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    if (data.empty())
        return {};
    return UsableFolder(IncludeTrailingPathDelimiter(data) + std::string(name));
}

std::string PrivateRuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
        return IncludeTrailingPathDelimiter(runtime);
    const std::string folder = QDir::tempPath().toStdString() + "/labelcut-" + std::to_string(::getuid());
    // mkdir refuses a name that exists, so a folder someone else made first is checked below.
    ::mkdir(folder.c_str(), 0700);
    return IsPrivateFolder(folder) ? IncludeTrailingPathDelimiter(folder) : std::string();
}

} // namespace plat
