#include "FileStamp.h"

#include <sys/stat.h>

namespace plat {

std::optional<TFileStamp> FileStampOf(const std::string& fileName)
{
    struct stat info {};
    if (fileName.empty() || ::stat(fileName.c_str(), &info) != 0)
        return std::nullopt;
    return TFileStamp { static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
        static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
        static_cast<int64_t>(info.st_mtim.tv_nsec) };
}

} // namespace plat
