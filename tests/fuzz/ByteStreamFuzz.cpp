/*
 * Each input is played as a script: one byte picks one of five actions, and the following bytes
 * give its sizes, origin and offset, read through TOps. Every action is applied to a file stream
 * and a memory stream alike, and after each one their sizes and positions are compared. All runs
 * of the process share one scratch path, made on first use and removed at exit. At the end the
 * file is flushed and read back whole through a separate stream.
 */
#include "FuzzSupport.h"

#include "ByteStream.h"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// A file stream and a memory stream driven through the same reads, writes, seeks and
// size changes, which the input spells out, must agree at every step: the file
// stream's buffering never shows.
namespace {

const std::string& ScratchFile()
{
    // Built once per process, so every run opens this same path again.
    static const std::string name = [] {
        std::string pattern = "/tmp/labelcut-fuzz-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        fuzz::Check(fd >= 0, "a scratch file can be made");
        ::close(fd);
        // Inside the handler, ScratchFile() returns the name already made, so nothing is made
        // twice.
        std::atexit([] { ::unlink(ScratchFile().c_str()); });
        return pattern;
    }();
    return name;
}

class TOps {
public:
    TOps(const uint8_t* data, size_t size)
        : FData(data)
        , FSize(size)
    {
    }

    bool More() const { return FNext < FSize; }
    // Past the end it gives 0, so a script cut short still finishes its last action.
    uint8_t Byte() { return More() ? FData[FNext++] : 0; }
    // Sizes up to a little over the file stream's 64 KiB buffer.
    size_t Count()
    {
        const size_t small = Byte();
        // A first byte below 250 is the count itself; otherwise the next two bytes give (b1 << 9)
        // | b2, e.g. 1 and 2 give 514, and at most 130815.
        return small < 250 ? small : (size_t(Byte()) << 9) | Byte();
    }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FNext = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    plat::TFileStream file(ScratchFile(), plat::TFileMode::Create);
    plat::TMemoryStream memory;
    TOps ops(data, size);
    uint8_t fill = 0;
    while (ops.More()) {
        switch (ops.Byte() % 5) {
        case 0: {
            std::vector<uint8_t> bytes(ops.Count());
            for (uint8_t& b : bytes)
                b = ++fill;
            fuzz::Check(
                file.Write(bytes.data(), bytes.size()) == memory.Write(bytes.data(), bytes.size()), "writes agree");
            break;
        }
        case 1: {
            const size_t count = ops.Count();
            std::vector<uint8_t> fromFile(count), fromMemory(count);
            fuzz::Check(file.Read(fromFile.data(), count) == memory.Read(fromMemory.data(), count), "reads agree");
            fuzz::Check(fromFile == fromMemory, "read bytes agree");
            break;
        }
        case 2: {
            const auto origin = static_cast<plat::TSeekOrigin>(ops.Byte() % 3);
            // Offsets start at -300 (a count of 0), so seeks before the start are reached from
            // every origin.
            const int64_t offset = int64_t(ops.Count()) - 300;
            bool fileFailed = false, memoryFailed = false;
            int64_t filePos = 0, memoryPos = 0;
            try {
                filePos = file.Seek(offset, origin);
            } catch (const plat::EStreamError&) {
                fileFailed = true;
            }
            try {
                memoryPos = memory.Seek(offset, origin);
            } catch (const plat::EStreamError&) {
                memoryFailed = true;
            }
            // Both seeks must throw, or both must succeed and land on the same position.
            fuzz::Check(fileFailed == memoryFailed && filePos == memoryPos, "seeks agree");
            break;
        }
        case 3: {
            const auto newSize = int64_t(ops.Count());
            file.SetSize(newSize);
            memory.SetSize(newSize);
            break;
        }
        default:
            // The fifth action only flushes; the check below requires that this moves neither size
            // nor position.
            file.Flush();
            break;
        }
        fuzz::Check(file.Size() == memory.Size() && file.Position() == memory.Position(), "size and position agree");
    }
    // Buffered bytes must reach the file before it is read through another stream.
    file.Flush();
    plat::TMemoryStream reloaded;
    reloaded.LoadFromFile(ScratchFile());
    fuzz::Check(reloaded.Data() == memory.Data(), "the file holds what the memory stream holds");
    return 0;
}
