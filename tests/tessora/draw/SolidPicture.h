#pragma once

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

// A picture file of one colour in Dir, its format by the name's extension.
inline std::string SolidPicture(const QTemporaryDir& Dir, const char* Name, int Width, int Height, QRgb Color)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Color);
    const QString path = Dir.filePath(Name);
    EXPECT_TRUE(image.save(path));
    return path.toStdString();
}
