/*
 * Tests the byte streams: TMemoryStream reads, writes, seeks, zero fill past the end, shrinking
 * and clearing; TFileStream checked against a memory stream under a repeatable random mix of
 * seeks, reads and writes; file open modes and the messages of failed opens; and memory streams
 * saved, loaded and copied. Failed seeks, short ReadBuffer calls and writes to a read-only file
 * throw EStreamError and leave the position where it was.
 */
#include "ByteStream.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>

using namespace plat;

namespace {

class ByteStream : public ::testing::Test {
protected:
    // Paths inside the fixture's temporary folder, which is removed with the fixture.
    std::string PathOf(const char* name) const { return dir_.filePath(name).toStdString(); }

    // The whole file as raw bytes, read after the stream that wrote it has closed.
    static std::string FileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    QTemporaryDir dir_;
};

// Keeps only the bytes Read reports, so a read at the end gives a shorter or empty string.
std::string ReadText(TStream& stream, size_t count)
{
    std::string text(count, '\0');
    text.resize(stream.Read(text.data(), count));
    return text;
}

// A fixed pseudo-random sequence, so that a failing run can be repeated.
struct TSequence {
    uint32_t state = 12345;
    uint32_t Next(uint32_t limit)
    {
        // A linear congruential step whose low 8 bits are dropped before the modulo; the result
        // lies in [0, limit), and limit must not be 0.
        state = state * 134775813u + 1;
        return (state >> 8) % limit;
    }
};

} // namespace

TEST_F(ByteStream, MemoryStreamReadsWritesAndSeeks)
{
    TMemoryStream stream;
    stream.WriteBuffer("abcdef", 6);
    EXPECT_EQ(stream.Position(), 6);
    // From the end of the 6 bytes, -4 lands at 2.
    EXPECT_EQ(stream.Seek(-4, TSeekOrigin::End), 2);
    EXPECT_EQ(ReadText(stream, 2), "cd");
    EXPECT_EQ(stream.Seek(1, TSeekOrigin::Current), 5);
    EXPECT_EQ(ReadText(stream, 10), "f");
    EXPECT_EQ(ReadText(stream, 10), "");

    stream.SetPosition(8);
    // Writing at 8 while the size is 6 fills bytes 6 and 7 with zeros.
    stream.WriteBuffer("xy", 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), 10), std::string("abcdef\0\0xy", 10));

    // Shrinking below the position pulls the position back to the new size.
    stream.SetSize(3);
    EXPECT_EQ(stream.Position(), 3);
    EXPECT_EQ(stream.Size(), 3);
    // 3 - 4 would be negative, so the seek throws and the position stays at 3.
    EXPECT_THROW(stream.Seek(-4, TSeekOrigin::Current), EStreamError);
    EXPECT_EQ(stream.Position(), 3);
    // An offset taken from a damaged file must not wrap the position round.
    EXPECT_THROW(stream.Seek(std::numeric_limits<int64_t>::max(), TSeekOrigin::Current), EStreamError);
    EXPECT_THROW(stream.Seek(std::numeric_limits<int64_t>::max(), TSeekOrigin::End), EStreamError);
    EXPECT_EQ(stream.Position(), 3);

    char buffer[4];
    stream.SetPosition(1);
    // From position 1 only 2 of the 4 bytes remain, so ReadBuffer throws where Read would return
    // 2.
    EXPECT_THROW(stream.ReadBuffer(buffer, 4), EStreamError);
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Position(), 0);
}

TEST_F(ByteStream, FileStreamMatchesAMemoryStreamUnderMixedWork)
{
    std::string path = PathOf("mixed.bin");
    TMemoryStream model;
    TSequence random;
    {
        TFileStream file(path, TFileMode::Create);
        std::vector<char> data(200000);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i * 7 + 3);
        for (int step = 0; step < 400; ++step) {
            // Small and buffer-sized transfers, with seeks inside and beyond the end.
            size_t count = random.Next(4) == 0 ? random.Next(150000) : random.Next(300);
            int64_t target = random.Next(static_cast<uint32_t>(model.Size() + 1000));
            switch (random.Next(3)) {
            case 0:
                ASSERT_EQ(file.Seek(target, TSeekOrigin::Beginning), model.Seek(target, TSeekOrigin::Beginning));
                break;
            case 1: {
                // count is below 150000, so the slice taken from data never runs past its 200000
                // bytes.
                size_t from = random.Next(static_cast<uint32_t>(data.size() - count));
                ASSERT_EQ(file.Write(data.data() + from, count), model.Write(data.data() + from, count));
                break;
            }
            default: {
                std::vector<char> a(count), b(count);
                size_t got = file.Read(a.data(), count);
                ASSERT_EQ(got, model.Read(b.data(), count)) << "step " << step;
                a.resize(got);
                b.resize(got);
                ASSERT_EQ(a, b) << "step " << step;
            }
            }
            ASSERT_EQ(file.Size(), model.Size());
            ASSERT_EQ(file.Position(), model.Position());
        }
    }
    // The file stream closed at the end of the block above, so its bytes are all on disk when read
    // back.
    const std::vector<uint8_t>& expected = model.Data();
    EXPECT_EQ(FileBytes(path), std::string(expected.begin(), expected.end()));
}

TEST_F(ByteStream, FileModesAndOpenFailures)
{
    std::string path = PathOf("modes.bin");
    {
        TFileStream created(path, TFileMode::Create);
        created.WriteBuffer("0123456789", 10);
    }
    {
        TFileStream update(path, TFileMode::OpenReadWrite);
        update.Seek(-3, TSeekOrigin::End);
        update.WriteBuffer("XY", 2);
        // The write at 7 made "0123456XY9" with the position at 9; cutting to 8 gives "0123456X"
        // and pulls the position back to 8.
        update.SetSize(8);
        EXPECT_EQ(update.Position(), 8);
    }
    EXPECT_EQ(FileBytes(path), "0123456X");
    {
        TFileStream reader(path, TFileMode::OpenRead);
        EXPECT_EQ(reader.Size(), 8);
        EXPECT_EQ(ReadText(reader, 3), "012");
        EXPECT_THROW(reader.Write("z", 1), EStreamError);
        // An overflowing seek also throws on a file and leaves the position at 3.
        EXPECT_THROW(reader.Seek(std::numeric_limits<int64_t>::max(), TSeekOrigin::Current), EStreamError);
        EXPECT_EQ(reader.Position(), 3);
    }
    // Create empties the existing 8-byte file.
    TFileStream again(path, TFileMode::Create);
    EXPECT_EQ(again.Size(), 0);

    const std::pair<std::string, TFileMode> failures[] = {
        { PathOf("missing.bin"), TFileMode::OpenRead },
        { PathOf("missing.bin"), TFileMode::OpenReadWrite },
        { PathOf("no/folder.bin"), TFileMode::Create },
        { PathOf(""), TFileMode::OpenRead },
        { PathOf(""), TFileMode::Create },
    };
    for (const auto& [name, mode] : failures) {
        try {
            TFileStream stream(name, mode);
            ADD_FAILURE() << name << " opened";
        } catch (const EStreamError& e) {
            // Each failed open must throw EStreamError whose message names the path.
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
}

TEST_F(ByteStream, MemoryStreamFilesAndCopies)
{
    std::string path = PathOf("memory.bin");
    TMemoryStream source;
    source.WriteBuffer("hello world", 11);
    source.SaveToFile(path);
    EXPECT_EQ(FileBytes(path), "hello world");

    TMemoryStream loaded;
    loaded.WriteBuffer("old", 3);
    // Loading replaces the old 3 bytes and rewinds to 0.
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.Position(), 0);
    EXPECT_EQ(ReadText(loaded, 20), "hello world");
    // A failed load throws and keeps the 11 bytes already loaded.
    EXPECT_THROW(loaded.LoadFromFile(PathOf("missing.bin")), EStreamError);
    EXPECT_EQ(loaded.Size(), 11);

    TMemoryStream copy;
    source.SetPosition(6);
    // A count copies from the source's position: the 5 bytes "world".
    EXPECT_EQ(copy.CopyFrom(source, 5), 5);
    // A count of 0 copies the whole source from its start and returns its size, 11, so the copy
    // holds "world" followed by "hello world".
    EXPECT_EQ(copy.CopyFrom(source, 0), 11);
    copy.SetPosition(0);
    EXPECT_EQ(ReadText(copy, 20), "worldhello world");
    source.SetPosition(8);
    // From position 8 only 3 bytes remain, so asking for 5 throws.
    EXPECT_THROW(copy.CopyFrom(source, 5), EStreamError);
}
