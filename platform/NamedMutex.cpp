#include "NamedMutex.h"

#include "Paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace plat {

namespace {

// Mutex names are the system's own fixed texts; anything that could leave the folder
// is replaced all the same.
std::string SafeFileName(const std::string& name)
{
    std::string safe;
    for (char c : name)
        safe += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
    if (safe.empty() || safe == "." || safe == "..")
        safe = "_" + safe;
    return safe;
}

} // namespace

std::string TNamedMutex::LockFolder()
{
    return ExcludeTrailingPathDelimiter(PrivateRuntimeFolder());
}

TNamedMutex::TNamedMutex(const std::string& name)
{
    const std::string folder = LockFolder();
    if (folder.empty())
        return;
    FPath = folder + "/" + SafeFileName(name) + ".lock";
    const int fd = ::open(FPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    FFd = fd;
}

TNamedMutex::~TNamedMutex()
{
    if (FFd >= 0)
        ::close(FFd);
}

} // namespace plat
