/*
 * Fills a TFileStamp from a single stat of the path, copying device, inode, size, and both
 * timestamps to the nanosecond.
 */
#include "FileStamp.h"

#include <sys/stat.h>

namespace plat {

std::optional<TFileStamp> FileStampOf(const std::string& fileName)
{
    struct stat info {};
    // stat follows symbolic links; an empty name or any stat failure yields no stamp.
    if (fileName.empty() || ::stat(fileName.c_str(), &info) != 0)
        return std::nullopt;
    TFileStamp stamp;
    stamp.Device = static_cast<uint64_t>(info.st_dev);
    stamp.Inode = static_cast<uint64_t>(info.st_ino);
    stamp.Size = static_cast<int64_t>(info.st_size);
    stamp.ModifiedSeconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    stamp.ModifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
    stamp.StatusChangedSeconds = static_cast<int64_t>(info.st_ctim.tv_sec);
    stamp.StatusChangedNanoseconds = static_cast<int64_t>(info.st_ctim.tv_nsec);
    return stamp;
}

} // namespace plat
