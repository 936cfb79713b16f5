#pragma once

#include "ByteStream.h"

#include <memory>
#include <string>

class QSaveFile;

namespace plat {

// A file stream whose bytes go to a temporary file beside the target, which replaces
// the target only when Commit succeeds. A stream destroyed without Commit leaves the
// target as it was and removes the temporary file, so an output broken off by an error
// or a full disk never looks complete. Write failures raise EStreamError; the stream
// is written only, so Read raises it too.
class TSaveFileStream : public TStream {
public:
    // Raises EStreamError when the temporary file cannot be created.
    explicit TSaveFileStream(std::string fileName);
    ~TSaveFileStream() override;
    TSaveFileStream(const TSaveFileStream&) = delete;
    TSaveFileStream& operator=(const TSaveFileStream&) = delete;

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t size) override;

    // Writes out what is buffered, has the system put every byte on the disk, then
    // renames the temporary file to the target; false when any step fails (the target
    // is then unchanged). The stream is closed either way.
    bool Commit();
    // Commit, raising EStreamError with the file's name and the system's reason when it
    // fails, as a failed write does.
    void CommitOrFail();
    const std::string& FileName() const { return FFileName; }

private:
    [[noreturn]] void Fail(const char* what) const;
    [[noreturn]] void Fail(const char* what, const std::string& why) const;
    // Why the last write to the file failed, given the system's error of that write.
    std::string WriteError(int Errno) const;

    std::string FFileName;
    std::unique_ptr<QSaveFile> FFile;
    // Why the last Commit failed.
    std::string FCommitError;
};

} // namespace plat
