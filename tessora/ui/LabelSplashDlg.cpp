/*
 * Makes the splash window's picture when it is shown. showEvent centres the window, grabs the
 * desktop under the image control and blends the splash file over that grab by its alpha, keeping
 * the result in FPicture. paintEvent only draws that stored picture over white.
 */
#include "LabelSplashDlg.h"

#include "ByteStream.h"
#include "NativeImageClass.h"
#include "Paths.h"
#include "TransManClass.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

QImage LoadSplashImage(const std::string& Path)
{
    if (!plat::FileExists(Path))
        return {};
    // Any std::exception while reading or converting gives a null image, the same as a missing
    // file.
    try {
        plat::TFileStream stream(Path, plat::TFileMode::OpenRead);
        TRef<TNativeImageData> image = MakeRef<TNativeImageData>();
        if (!image->LoadFromStream(stream))
            return {};
        image->DecompressRows();
        image->UnpackRows();
        const std::unique_ptr<TBitmap32> bitmap = NativeImageToBitmap32(*image);
        // copy() gives the result its own pixels, so they outlive bitmap.
        return bitmap ? bitmap->Image().copy() : QImage();
    } catch (const std::exception&) {
        return {};
    }
}

QImage BlendOver(const QImage& Background, const QImage& Image)
{
    // The painter draws into this premultiplied copy; Background itself is left unchanged.
    QImage result = Background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, Image);
    return result;
}

TLabelSplashFrm::TLabelSplashFrm(QWidget* Parent)
    : QWidget(Parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("TLabelSplashFrm");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(ClientWidth, ClientHeight);
    TransMan().TranslateForm(this);
}

QImage TLabelSplashFrm::CaptureBackground() const
{
    QImage background(ImageRect.size(), QImage::Format_ARGB32_Premultiplied);
    background.fill(Qt::white);
    QScreen* screen = this->screen();
    if (!screen)
        return background;
    // ImageRect starts 158 pixels left of the window, so the grabbed area does too.
    const QPoint origin = pos() + ImageRect.topLeft();
    const QPixmap desktop = screen->grabWindow(0, origin.x(), origin.y(), ImageRect.width(), ImageRect.height());
    if (desktop.isNull())
        return background;
    QPainter painter(&background);
    painter.drawPixmap(0, 0, desktop);
    return background;
}

void TLabelSplashFrm::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // The window is moved before the grab, so the captured area is the one the window really
    // covers.
    if (QScreen* screen = this->screen())
        move(screen->geometry().center() - rect().center());
    raise();
    FPicture = CaptureBackground();
    const QImage image = LoadSplashImage(FImageFile);
    if (!image.isNull())
        FPicture = BlendOver(FPicture, image);
    update();
}

void TLabelSplashFrm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!FPicture.isNull())
        painter.drawImage(ImageRect.topLeft(), FPicture);
}
