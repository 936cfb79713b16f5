#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Byte streams under the typed data streams: files and growable memory behind one
// interface with 64-bit positions.
namespace plat {

// A stream that cannot be opened, read or written as asked; the text names the file
// where there is one, and the reason, where given, is the system's.
class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    EStreamError(const std::string& Text, std::string Reason)
        : std::runtime_error(Text)
        , FReason(std::move(Reason))
    {
    }

    // The system's reason, or the whole text where none was given.
    std::string Reason() const { return FReason.empty() ? what() : FReason; }

private:
    std::string FReason;
};

// Why a write failed, for a message that names the file itself: the system's reason
// of a stream error, or the text of any other error.
std::string FailureReason(const std::exception& Error);

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
public:
    virtual ~TStream() = default;

    // Read and Write move up to `count` bytes at the position and advance it; they
    // return how many were moved (Read fewer at the end of the stream).
    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t count) = 0;
    // Returns the new position; a position before the start raises EStreamError.
    // Positions beyond the end are allowed: a write there fills the gap with zeros.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size();
    // Cuts or extends the stream; the position is kept, but not beyond the new end.
    virtual void SetSize(int64_t size) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::Current); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::Beginning); }

    // Read and Write that raise EStreamError unless all `count` bytes were moved.
    void ReadBuffer(void* buffer, size_t count);
    void WriteBuffer(const void* buffer, size_t count);
    // Copies `count` bytes from the source's position; 0 copies the whole source
    // from its start. Returns the bytes copied.
    int64_t CopyFrom(TStream& source, int64_t count);
};

enum class TFileMode { OpenRead, Create, OpenReadWrite };

// A buffered file stream. Create makes a new file or empties an existing one.
// Write failures raise EStreamError; the destructor writes what is still buffered.
class TFileStream : public TStream {
public:
    TFileStream(std::string fileName, TFileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t size) override;

    // Writes the buffered bytes to the file.
    void Flush();
    const std::string& FileName() const { return fileName_; }

private:
    static constexpr size_t BufferSize = 64 * 1024;

    [[noreturn]] void Fail(const char* what) const;
    void WriteAt(const char* data, size_t count, int64_t offset);
    size_t ReadAt(char* data, size_t count, int64_t offset);
    bool FillReadBuffer();

    std::string fileName_;
    int fd_ = -1;
    bool writable_ = false;
    int64_t position_ = 0;
    // Bytes of the file at readStart_, valid until the next write.
    std::vector<char> readBuffer_;
    int64_t readStart_ = 0;
    // Bytes not yet written, for the file at writeStart_.
    std::vector<char> writeBuffer_;
    int64_t writeStart_ = 0;
};

class TMemoryStream : public TStream {
public:
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t size) override;

    uint8_t* Memory() { return data_.data(); }
    const uint8_t* Memory() const { return data_.data(); }
    const std::vector<uint8_t>& Data() const { return data_; }
    void Clear();

    // Replaces the contents with the file's (position 0); EStreamError when it cannot
    // be read.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& target) const;

private:
    std::vector<uint8_t> data_;
    int64_t position_ = 0;
};

} // namespace plat
