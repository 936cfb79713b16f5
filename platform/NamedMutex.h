#pragma once

#include <string>

namespace plat {

// A named mutex between processes of one user: a lock file in the user's runtime
// folder, held with flock for as long as the object lives. The lock goes with the
// process, so a crash never leaves it taken.
class TNamedMutex {
public:
    explicit TNamedMutex(const std::string& name);
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    // True when this object holds the mutex; false when another process does or the
    // lock file cannot be made.
    bool Acquired() const { return fd_ >= 0; }

    const std::string& LockPath() const { return path_; }

    // The folder the lock files live in: $XDG_RUNTIME_DIR, else the temporary folder.
    static std::string LockFolder();

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace plat
