#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plat {

// What tells one version of a file from another without reading it: the file itself
// (device and inode), its size, its time of modification and its time of status
// change (each to the nanosecond). A file written again through a temporary file and
// a rename is another file even when its size and times come out the same. Any
// program may set the modification time back (touch -r, cp -p); the status change
// time is the system's own and moves with every write, so a file rewritten in place
// with its old modification time restored still shows.
struct TFileStamp {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedSeconds = 0;
    int64_t ModifiedNanoseconds = 0;
    int64_t StatusChangedSeconds = 0;
    int64_t StatusChangedNanoseconds = 0;
    bool operator==(const TFileStamp&) const = default;
};

// The stamp of the file the path names (links followed); nothing when there is no
// such file or it cannot be examined.
std::optional<TFileStamp> FileStampOf(const std::string& fileName);

} // namespace plat
