/*
 * Paints the cutter box by composing an offscreen bitmap in layers: first the base picture, then
 * the dialog's filled rectangles, then the head picture, all through one frame matrix. The
 * finished bitmap is then copied onto the widget.
 */
#include "CutterPictureBox.h"

#include "Bitmap32.h"
#include "MatrixClass.h"
#include "cmfRender.h"

#include <QPainter>

namespace {

// Takes the design points (0, 0), (200, 0) and (0, 500) to the box points (300, 0),
// (300, 100) and (0, 0).
TRef<IMatrix> PictureFrame()
{
    // The scale is 0.6 along the 500 mm side, giving the 300-pixel box width, and 0.5 across the
    // 200 mm side, giving 100 pixels.
    return TMatrixObj::CreateFromElements(TGPMatrix { 0.0f, 0.5f, -0.6f, 0.0f, 300.0f, 0.0f });
}

} // namespace

TCutterPictureBox::TCutterPictureBox(TCutterPictures Pictures, QWidget* Parent)
    : QWidget(Parent)
    , FPictures(std::move(Pictures))
{
    setObjectName("pb");
    setFixedSize(BoxWidth, BoxHeight);
}

void TCutterPictureBox::SetFills(std::vector<TPictureFill> Fills)
{
    FFills = std::move(Fills);
    update();
}

void TCutterPictureBox::paintEvent(QPaintEvent*)
{
    if (!FPictures.Bottom || !FPictures.Top)
        return;
    TBitmap32 Bitmap(width(), height());
    // The background takes the window colour from the palette, so areas no picture covers match
    // the dialog around the box.
    Bitmap.Clear(palette().window().color().rgba());
    // Drawing errors leave the box as far as it got.
    const TRef<IMatrix> Frame = PictureFrame();
    RenderCmfToBitmap(FPictures.Bottom.get(), Bitmap, *Frame);
    {
        // The painter lives in its own scope, so it has finished with the image before the top
        // picture is rendered into it and the image is copied.
        QPainter Painter(&Bitmap.Image());
        for (const TPictureFill& Fill : FFills)
            Painter.fillRect(Fill.Rect, Fill.Colour);
    }
    RenderCmfToBitmap(FPictures.Top.get(), Bitmap, *Frame);
    QPainter(this).drawImage(0, 0, Bitmap.Image());
}
