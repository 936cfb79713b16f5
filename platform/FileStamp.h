#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plat {

// What tells one version of a file from another without reading it: its size, its
// time of change (to the nanosecond) and the file itself (device and inode). A file
// written again through a temporary file and a rename is another file even when its
// size and time come out the same.
struct TFileStamp {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t ChangedSeconds = 0;
    int64_t ChangedNanoseconds = 0;
    bool operator==(const TFileStamp&) const = default;
};

// The stamp of the file the path names (links followed); nothing when there is no
// such file or it cannot be examined.
std::optional<TFileStamp> FileStampOf(const std::string& fileName);

} // namespace plat
