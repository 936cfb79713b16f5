/*
 * Tests the splash screen: the built splash file must decode to the same pixels as its source
 * picture, and non-pictures and missing files must decode to a null image. BlendOver must mix a
 * picture over a background by the picture's alpha, and the splash window must hold the decoded
 * picture and show part of it.
 */
#include "LabelSplashDlg.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

TEST(LabelSplash, TheBuiltSplashFileReadsBackAsItsPicture)
{
    // The source is converted to ARGB32 so that pixel() on both images gives values of one format,
    // which can then be compared exactly.
    const QImage image = LoadSplashImage(TESSORA_SPLASH_FILE);
    const QImage source = QImage(TESSORA_SPLASH_SOURCE).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), source.size());
    for (const QPoint at : { QPoint(5, 5), QPoint(400, 60), QPoint(300, 290), QPoint(700, 420) })
        EXPECT_EQ(image.pixel(at), source.pixel(at)) << at.x() << "," << at.y();
    // Transparent outside the panel, nearly opaque on it.
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
    EXPECT_GT(qAlpha(image.pixel(400, 60)), 200);
}

TEST(LabelSplash, FilesThatAreNoPictureGiveNone)
{
    QTemporaryDir dir;
    const std::string junk = dir.path().toStdString() + "/junk.fp";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // LoadSplashImage reads the file.
    std::ofstream(junk) << "not a picture at all";
    EXPECT_TRUE(LoadSplashImage(junk).isNull());
    EXPECT_TRUE(LoadSplashImage(dir.path().toStdString() + "/missing.fp").isNull());
}

TEST(LabelSplash, BlendsThePictureOverTheBackgroundByItsAlpha)
{
    QImage background(2, 1, QImage::Format_ARGB32);
    background.fill(qRgb(200, 100, 0));
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(0, 0, 255, 0));
    picture.setPixel(1, 0, qRgba(0, 0, 200, 128));
    const QImage blended = BlendOver(background, picture).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(blended.pixel(0, 0), qRgb(200, 100, 0));
    // 200·128/255 + 0·127/255 etc., within rounding.
    const QRgb half = blended.pixel(1, 0);
    // Red is 0·128/255 + 200·127/255 ≈ 99.6, green 0·128/255 + 100·127/255 ≈ 49.8 and blue
    // 200·128/255 ≈ 100.4, so each channel lies within 1 of 100, 50 and 100.
    EXPECT_NEAR(qRed(half), 100, 1);
    EXPECT_NEAR(qGreen(half), 50, 1);
    EXPECT_NEAR(qBlue(half), 100, 1);
}

TEST(LabelSplash, ShowsThePictureInItsImageControl)
{
    TLabelSplashFrm splash;
    splash.SetImageFile(TESSORA_SPLASH_FILE);
    splash.show();
    // Events are handled so the shown window is laid out and painted before its size is checked
    // and it is grabbed.
    QApplication::processEvents();
    EXPECT_EQ(splash.size(), QSize(651, 476));
    const QImage& shown = splash.Picture();
    ASSERT_EQ(shown.size(), QSize(800, 466));
    const QRgb panel = QImage(TESSORA_SPLASH_SOURCE).convertToFormat(QImage::Format_ARGB32).pixel(400, 60);
    // The panel, nearly opaque, shows its own colour over whatever lies behind it;
    // the window shows the image control's right part.
    const QImage window = splash.grab().toImage();
    // Window x 242 is image x 400, since the window starts at column 158 of the picture.
    for (const QRgb seen : { shown.pixel(400, 60), window.pixel(400 - 158, 60) }) {
        EXPECT_NEAR(qRed(seen), qRed(panel), 20);
        EXPECT_NEAR(qGreen(seen), qGreen(panel), 20);
        EXPECT_NEAR(qBlue(seen), qBlue(panel), 20);
    }
}
