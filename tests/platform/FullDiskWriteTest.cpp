#include "FileText.h"
#include "SaveFileStream.h"

#include "ChildProcess.h"
#include "ShortDisk.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <optional>
#include <string>

namespace {

const std::string OldBytes = "[Old]\r\nKept=every byte of the file that was there\r\n";
// More than the file-size limit below, and less than the writers' buffer, so that the
// disk refuses the bytes only when the buffer goes out.
const std::string NewBytes(2000, 'n');
constexpr rlim_t FileSizeLimit = 1000;

// The two writers every file of the programs goes through; true when the file was
// replaced.
struct TWriter {
    const char* Name;
    std::function<bool(const std::string& File, const std::string& Bytes)> Write;
};

const TWriter Writers[] = {
    { "WriteFileAtomically",
        [](const std::string& File, const std::string& Bytes) { return plat::WriteFileAtomically(File, Bytes); } },
    { "TSaveFileStream",
        [](const std::string& File, const std::string& Bytes) {
            try {
                plat::TSaveFileStream Stream(File);
                Stream.WriteBuffer(Bytes.data(), Bytes.size());
                return Stream.Commit();
            } catch (const plat::EStreamError&) {
                return false;
            }
        } },
};

// A disk that runs short of room for Folder, set up inside the child process that
// writes; false when this process may not have one. The old file is written first.
struct TShortDisk {
    const char* Name;
    std::function<bool(const std::string& Folder, const std::string& OldFile)> Make;
    // The folder's files after a refused write: the old file, and what filled the disk.
    const char* Files;
};

const TShortDisk Disks[] = {
    { "past a file-size limit",
        [](const std::string&, const std::string& OldFile) {
            return plat::WriteFileAtomically(OldFile, OldBytes) && LimitFileSize(FileSizeLimit);
        },
        "target.ini" },
    { "on a full small disk",
        [](const std::string& Folder, const std::string& OldFile) {
            return MountSmallDisk(Folder, 64) && plat::WriteFileAtomically(OldFile, OldBytes) && FillDisk(Folder);
        },
        "filler,target.ini" },
};

// What a write on the short disk left, as the child saw it: "no disk" when it could
// not have one, else the writer's answer, the file's bytes and the folder's other files.
std::optional<std::string> WriteOnShortDisk(const TShortDisk& Disk, const TWriter& Writer, const std::string& Folder)
{
    const std::string File = Folder + "/target.ini";
    return RunInChild([] { return true; },
        [&] {
            if (!Disk.Make(Folder, File))
                return std::string("no disk");
            const bool Replaced = Writer.Write(File, NewBytes);
            std::string Bytes;
            plat::ReadWholeFile(File, Bytes);
            const QStringList Others =
                QDir(QString::fromStdString(Folder)).entryList({}, QDir::Files | QDir::Hidden, QDir::Name);
            return std::string(Replaced ? "replaced" : "refused") + "|" + Bytes + "|" + Others.join(",").toStdString();
        });
}

} // namespace

// On a disk that takes only part of the bytes, or none, both writers say so and the old
// file stays byte for byte, with no temporary file left beside it.
TEST(FullDiskWrite, AShortDiskKeepsTheOldFileWholeAndIsReported)
{
    for (const TShortDisk& Disk : Disks) {
        for (const TWriter& Writer : Writers) {
            SCOPED_TRACE(std::string(Writer.Name) + " " + Disk.Name);
            QTemporaryDir Dir;
            ASSERT_TRUE(Dir.isValid());
            const std::optional<std::string> Seen = WriteOnShortDisk(Disk, Writer, Dir.path().toStdString());
            ASSERT_TRUE(Seen);
            if (*Seen == "no disk") {
                std::cout << "[ SKIPPED  ] " << Writer.Name << " " << Disk.Name
                          << ": this process may not mount a small disk (root only)\n";
                continue;
            }
            EXPECT_EQ(*Seen, "refused|" + OldBytes + "|" + Disk.Files);
        }
    }
}

// The same limit lets a file that fits through, so the refusal above is the disk's.
TEST(FullDiskWrite, AFileThatFitsIsWrittenWhole)
{
    for (const TWriter& Writer : Writers) {
        SCOPED_TRACE(Writer.Name);
        QTemporaryDir Dir;
        ASSERT_TRUE(Dir.isValid());
        const std::string File = Dir.path().toStdString() + "/target.ini";
        const std::string Fits(FileSizeLimit, 'f');
        const std::optional<std::string> Seen = RunInChild([] { return LimitFileSize(FileSizeLimit); },
            [&] {
                const bool Replaced = Writer.Write(File, Fits);
                std::string Bytes;
                plat::ReadWholeFile(File, Bytes);
                return std::string(Replaced ? "replaced" : "refused") + "|" + Bytes;
            });
        EXPECT_EQ(Seen, "replaced|" + Fits);
    }
}
