#pragma once

#include <QImage>
#include <QWidget>

#include <string>

// The start-up picture: a borderless white window that shows the splash image
// floating, with its transparency, over the desktop it was opened on.

// The splash image file as a straight-alpha picture; a null image when the file is
// missing or is not a native raster image.
QImage LoadSplashImage(const std::string& Path);

// Background with Image blended over it by Image's alpha, at the top left.
QImage BlendOver(const QImage& Background, const QImage& Image);

class TLabelSplashFrm : public QWidget {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 651;
    static constexpr int ClientHeight = 476;
    // The image control: wider than the window and shifted left, so that the
    // picture's right part shows.
    static constexpr QRect ImageRect { -158, 0, 800, 466 };

    explicit TLabelSplashFrm(QWidget* Parent = nullptr);

    void SetImageFile(std::string Path) { FImageFile = std::move(Path); }
    const std::string& ImageFile() const { return FImageFile; }
    // What the image control shows once the window was shown.
    const QImage& Picture() const { return FPicture; }

protected:
    void showEvent(QShowEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    QImage CaptureBackground() const;

    std::string FImageFile;
    QImage FPicture;
};
