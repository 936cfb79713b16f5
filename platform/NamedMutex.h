#pragma once

#include <string>

namespace plat {

// A named mutex between processes of one user: a lock file in the user's private
// runtime folder, held with flock for as long as the object lives. The lock goes with the
// process, so a crash never leaves it taken.
class TNamedMutex {
public:
    explicit TNamedMutex(const std::string& name);
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    // True when this object holds the mutex; false when another process does or the
    // lock file cannot be made.
    bool Acquired() const { return FFd >= 0; }

    const std::string& LockPath() const { return FPath; }

    // The folder the lock files live in (PrivateRuntimeFolder); empty when the user
    // has none, and then no mutex is ever acquired.
    static std::string LockFolder();

private:
    std::string FPath;
    int FFd = -1;
};

} // namespace plat
