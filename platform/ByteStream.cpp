/*
 * Implements byte streams over a POSIX file descriptor and over a byte vector. TStream's shared
 * helpers work only through the virtual Read, Write and Seek. TFileStream keeps its own position,
 * uses pread and pwrite at explicit offsets, and holds one read buffer and one write buffer. Read
 * flushes pending writes first and Write drops the read buffer, so neither ever holds stale bytes.
 * Both streams resolve seeks through SeekTarget.
 */
#include "ByteStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace plat {

namespace {

std::string ErrorText(int error)
{
    return std::system_category().message(error);
}

// The position `offset` from `origin`; positions before the start, and offsets read
// from a damaged file that would run past the largest position, are refused.
int64_t SeekTarget(int64_t offset, TSeekOrigin origin, int64_t position, int64_t size)
{
    int64_t base = origin == TSeekOrigin::Beginning ? 0 : origin == TSeekOrigin::Current ? position : size;
    // Comparing offset with -base, rather than adding first, keeps the sum from overflowing; for
    // example, Current at position 10 with offset -11 is refused, and offset -10 gives 0.
    if (offset < -base)
        throw EStreamError("Seek before the start of the stream");
    if (offset > std::numeric_limits<int64_t>::max() - base)
        throw EStreamError("Seek beyond the largest stream position");
    return base + offset;
}

} // namespace

std::string FailureReason(const std::exception& Error)
{
    if (const auto* streamError = dynamic_cast<const EStreamError*>(&Error))
        return streamError->Reason();
    return Error.what();
}

// ---- TStream -------------------------------------------------------------------

int64_t TStream::Size()
{
    // Seeking to the end to learn the size moves the position, so the position is saved and
    // restored.
    int64_t position = Position();
    int64_t size = Seek(0, TSeekOrigin::End);
    SetPosition(position);
    return size;
}

void TStream::ReadBuffer(void* buffer, size_t count)
{
    if (Read(buffer, count) != count)
        throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, size_t count)
{
    if (Write(buffer, count) != count)
        throw EStreamError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    if (count < 0)
        throw EStreamError("Stream copy of a negative size");
    // Zero means the whole source: it is rewound and its size taken, so an empty source copies
    // nothing and returns 0.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // The buffer is at most 64 KiB and never larger than count; for example, count 100000 copies
    // as 65536 bytes, then 34464.
    std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(count, 64 * 1024)));
    for (int64_t left = count; left > 0;) {
        size_t chunk = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
        source.ReadBuffer(buffer.data(), chunk);
        WriteBuffer(buffer.data(), chunk);
        left -= static_cast<int64_t>(chunk);
    }
    return count;
}

// ---- TFileStream ---------------------------------------------------------------

TFileStream::TFileStream(std::string fileName, TFileMode mode)
    : fileName_(std::move(fileName))
    , writable_(mode != TFileMode::OpenRead)
{
    // OpenReadWrite opens without O_CREAT, so a missing file fails; only Create makes or truncates
    // one. O_CLOEXEC keeps the descriptor out of child processes.
    int flags = O_CLOEXEC | (mode == TFileMode::OpenRead ? O_RDONLY : O_RDWR);
    if (mode == TFileMode::Create)
        flags |= O_CREAT | O_TRUNC;
    fd_ = ::open(fileName_.c_str(), flags, 0666);
    int error = errno;
    struct stat status { };
    // Opening a directory read-only succeeds, so the directory is closed again and reported as
    // EISDIR.
    if (fd_ >= 0 && ::fstat(fd_, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        error = EISDIR;
    }
    if (fd_ < 0) {
        const char* action = mode == TFileMode::Create ? "Cannot create file \"" : "Cannot open file \"";
        throw EStreamError(action + fileName_ + "\". " + ErrorText(error));
    }
}

TFileStream::~TFileStream()
{
    try {
        Flush();
    } catch (const EStreamError&) {
        // A destructor cannot report it; callers that care call Flush first.
    }
    ::close(fd_);
}

void TFileStream::Fail(const char* what) const
{
    throw EStreamError(std::string(what) + " \"" + fileName_ + "\". " + ErrorText(errno));
}

size_t TFileStream::ReadAt(char* data, size_t count, int64_t offset)
{
    size_t done = 0;
    while (done < count) {
        // pread and pwrite leave the descriptor's offset alone; after a short transfer or an
        // interruption, the loop resumes at offset + done.
        ssize_t n = ::pread(fd_, data + done, count - done, offset + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail("Stream read error");
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void TFileStream::WriteAt(const char* data, size_t count, int64_t offset)
{
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(fd_, data + done, count - done, offset + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, so the loop cannot spin without progress.
        if (n <= 0)
            Fail("Stream write error");
        done += static_cast<size_t>(n);
    }
}

bool TFileStream::FillReadBuffer()
{
    // Sized to the whole buffer for pread, then cut to the bytes actually read; empty means the
    // position is at or past the end of the file.
    readBuffer_.resize(BufferSize);
    readStart_ = position_;
    readBuffer_.resize(ReadAt(readBuffer_.data(), BufferSize, position_));
    return !readBuffer_.empty();
}

size_t TFileStream::Read(void* buffer, size_t count)
{
    Flush();
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        int64_t offset = position_ - readStart_;
        // A read takes one of three paths. Bytes already in the read buffer are copied. A
        // remainder of at least BufferSize is read straight into the caller's memory and the loop
        // ends. Otherwise the buffer is refilled at the position, and an empty refill means end of
        // file.
        if (offset >= 0 && offset < static_cast<int64_t>(readBuffer_.size())) {
            size_t n = std::min(count - done, readBuffer_.size() - static_cast<size_t>(offset));
            std::memcpy(out + done, readBuffer_.data() + offset, n);
            done += n;
            position_ += static_cast<int64_t>(n);
        } else if (count - done >= BufferSize) {
            size_t n = ReadAt(out + done, count - done, position_);
            done += n;
            position_ += static_cast<int64_t>(n);
            break;
        } else if (!FillReadBuffer()) {
            break;
        }
    }
    return done;
}

size_t TFileStream::Write(const void* buffer, size_t count)
{
    if (count == 0)
        return 0;
    if (!writable_)
        throw EStreamError("Stream write error \"" + fileName_ + "\". The file is open for reading only");
    // Cleared because this write may change file bytes that the read buffer holds.
    readBuffer_.clear();
    // The write buffer holds one contiguous run, so a write that does not continue it, or would
    // overflow it, flushes it first; for example, 60000 buffered bytes plus a 10000-byte write
    // exceed 65536.
    bool continues = position_ == writeStart_ + static_cast<int64_t>(writeBuffer_.size());
    if (!continues || writeBuffer_.size() + count > BufferSize)
        Flush();
    const char* data = static_cast<const char*>(buffer);
    // At this point the buffer has just been flushed, so a large write going straight to the file
    // keeps its order on disk.
    if (count >= BufferSize) {
        WriteAt(data, count, position_);
    } else {
        if (writeBuffer_.empty())
            writeStart_ = position_;
        writeBuffer_.insert(writeBuffer_.end(), data, data + count);
    }
    position_ += static_cast<int64_t>(count);
    return count;
}

void TFileStream::Flush()
{
    if (writeBuffer_.empty())
        return;
    // Taken out first, so that a failed write is not tried again by the destructor.
    std::vector<char> pending;
    pending.swap(writeBuffer_);
    WriteAt(pending.data(), pending.size(), writeStart_);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    position_ = SeekTarget(offset, origin, position_, origin == TSeekOrigin::End ? Size() : 0);
    return position_;
}

int64_t TFileStream::Size()
{
    struct stat status { };
    if (::fstat(fd_, &status) != 0)
        Fail("Stream read error");
    // Buffered bytes not yet written may reach past the file's end, so the size is the larger of
    // the two.
    int64_t pendingEnd = writeBuffer_.empty() ? 0 : writeStart_ + static_cast<int64_t>(writeBuffer_.size());
    return std::max<int64_t>(status.st_size, pendingEnd);
}

void TFileStream::SetSize(int64_t size)
{
    if (size < 0)
        throw EStreamError("Stream size below zero");
    // Pending bytes are written before truncating so they are cut too, and the read buffer is
    // dropped because it may hold removed bytes.
    Flush();
    readBuffer_.clear();
    if (::ftruncate(fd_, size) != 0)
        Fail("Cannot change the size of");
    position_ = std::min(position_, size);
}

// ---- TMemoryStream -------------------------------------------------------------

size_t TMemoryStream::Read(void* buffer, size_t count)
{
    if (position_ >= Size() || count == 0)
        return 0;
    size_t n = std::min(count, data_.size() - static_cast<size_t>(position_));
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += static_cast<int64_t>(n);
    return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count)
{
    if (count == 0)
        return 0;
    size_t end = static_cast<size_t>(position_) + count;
    // Writing past the end grows the vector; resize fills a gap left by a seek beyond the end with
    // zeros.
    if (end > data_.size())
        data_.resize(end);
    std::memcpy(data_.data() + position_, buffer, count);
    position_ = static_cast<int64_t>(end);
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    position_ = SeekTarget(offset, origin, position_, Size());
    return position_;
}

void TMemoryStream::SetSize(int64_t size)
{
    if (size < 0)
        throw EStreamError("Stream size below zero");
    data_.resize(static_cast<size_t>(size));
    position_ = std::min(position_, size);
}

void TMemoryStream::Clear()
{
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName)
{
    TFileStream file(fileName, TFileMode::OpenRead);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& fileName) const
{
    TFileStream file(fileName, TFileMode::Create);
    SaveToStream(file);
    // Flushed here so that a write failure raises instead of being swallowed by the destructor.
    file.Flush();
}

void TMemoryStream::LoadFromStream(TStream& source)
{
    // Reads from the start whatever the source's position is; the data is swapped in only after a
    // complete read, so a failed read leaves the contents unchanged.
    source.SetPosition(0);
    std::vector<uint8_t> data(static_cast<size_t>(source.Size()));
    source.ReadBuffer(data.data(), data.size());
    data_.swap(data);
    position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& target) const
{
    target.WriteBuffer(data_.data(), data_.size());
}

} // namespace plat
