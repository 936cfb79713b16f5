#include "FileStamp.h"
#include "FileRewrite.h"
#include "FileText.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

using namespace plat;

// A file written again through a temporary file is another file, even with the same
// size and the same time of modification; a file left alone keeps its stamp.
TEST(FileStamp, TellsAFileWrittenAgainFromTheOneRead)
{
    const QTemporaryDir dir;
    const std::string name = dir.filePath("PackedJob_0012.MarqData").toStdString();
    EXPECT_FALSE(FileStampOf(name));
    EXPECT_FALSE(FileStampOf(""));

    ASSERT_TRUE(WriteFileAtomically(name, "[PARAMS]\r\nPW=200\r\n"));
    const std::optional<TFileStamp> first = FileStampOf(name);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Size, 18);
    EXPECT_EQ(FileStampOf(name), first);

    // The same number of bytes, stamped with the same time.
    ASSERT_TRUE(WriteFileAtomically(name, "[PARAMS]\r\nPW=210\r\n"));
    const timespec times[2] = { { first->ModifiedSeconds, first->ModifiedNanoseconds },
        { first->ModifiedSeconds, first->ModifiedNanoseconds } };
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    const std::optional<TFileStamp> second = FileStampOf(name);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Size, first->Size);
    EXPECT_EQ(second->ModifiedNanoseconds, first->ModifiedNanoseconds);
    EXPECT_NE(second, first);
}

// The same file, written over in place with as many bytes, its modification time set
// back to the old one: only the time of its status change tells.
TEST(FileStamp, TellsAFileRewrittenInPlaceWithItsOldTimeRestored)
{
    const QTemporaryDir dir;
    const std::string name = dir.filePath("PackedJob_0012.MarqData").toStdString();
    ASSERT_TRUE(WriteFileAtomically(name, "[PARAMS]\r\nPW=200\r\n"));
    const std::optional<TFileStamp> first = FileStampOf(name);
    ASSERT_TRUE(first);

    ASSERT_TRUE(RewriteInPlaceKeepingModifiedTime(name, "[PARAMS]\r\nPW=210\r\n"));
    const std::optional<TFileStamp> second = FileStampOf(name);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Inode, first->Inode);
    EXPECT_EQ(second->Size, first->Size);
    EXPECT_EQ(second->ModifiedSeconds, first->ModifiedSeconds);
    EXPECT_EQ(second->ModifiedNanoseconds, first->ModifiedNanoseconds);
    EXPECT_NE(second, first);

    struct stat info {};
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    EXPECT_EQ(second->StatusChangedSeconds, info.st_ctim.tv_sec);
    EXPECT_EQ(second->StatusChangedNanoseconds, info.st_ctim.tv_nsec);
}
