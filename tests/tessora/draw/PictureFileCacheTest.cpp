#include "PictureFileCache.h"

#include "SolidPicture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A missing file gives no picture and is not decoded; a file that is no picture is
// tried once until it changes; a picture written over it is decoded.
TEST(PictureFileCache, MissingAndUnreadableFilesAreNotReadAgainUntilTheyChange)
{
    const QTemporaryDir dir;
    const std::string name = dir.filePath("preview.png").toStdString();
    TPictureFileCache cache;
    EXPECT_EQ(cache.Picture(name), nullptr);
    EXPECT_EQ(cache.Decodes(), 0);

    QFile file(QString::fromStdString(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no picture");
    file.close();
    EXPECT_EQ(cache.Picture(name), nullptr);
    EXPECT_EQ(cache.Picture(name), nullptr);
    EXPECT_EQ(cache.Decodes(), 1);

    SolidPicture(dir, "preview.png", 3, 2, 0xFF123456);
    const TBitmap32* picture = cache.Picture(name);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Pixel(2, 1), 0xFF123456u);
    EXPECT_EQ(cache.Picture(name), picture);
    EXPECT_EQ(cache.Decodes(), 2);
}
