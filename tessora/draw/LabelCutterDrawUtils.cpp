/*
 * Draws job previews and packed copies into 32-bit bitmaps. A TJobPreview holds its decoded
 * picture in a shared cache, reading it again from its file when none is held, and derives a small
 * thumbnail from it. Each placed copy draws a grey square, the thumbnail or the full picture,
 * chosen by how many view pixels it covers. Cut lines are drawn through one matrix built from the
 * job's clip offset, the copy's frame and the view transform. Ruler, shadow, border and lighten
 * helpers finish a view.
 */
#include "LabelCutterDrawUtils.h"

#include "GR32_Extra.h"
#include "GlobalUnits.h"
#include "JpegReader.h"
#include "LabelJobPacker.h"
#include "MatrixClass.h"
#include "RipJobClass.h"
#include "RulerObjEx.h"
#include "SysColors.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// The thumbnail's target area in pixels. It is also the area above which a placed copy draws the
// full picture instead of the thumbnail.
constexpr int ThumbnailPixels = 4096;
constexpr int MinDrawSide = 10;
constexpr int TinySide = 3;
constexpr uint32_t TinyCopyColor = 0xFF7F7F7F;
constexpr QRgb CutLineColor = 0xFF0080FF;
constexpr float CutLineFlatness = 0.25f;

bool IsJpegName(const std::string& FileName)
{
    // Judged by the suffix alone and without regard to case, so "photo.JPeg" counts as JPEG. A
    // JPEG file with any other suffix goes through Qt's readers.
    const QString suffix = QFileInfo(QString::fromStdString(FileName)).suffix().toUpper();
    return suffix == "JPG" || suffix == "JPEG";
}

// The thumbnail's pixels as an image over the preview's own memory.
QImage ThumbnailImage(const TJobPreview& Preview)
{
    // The QImage wraps Pixels without copying, so it stays usable only while Pixels is not changed
    // or freed. The stride is Width*4 bytes, one uint32 per pixel, matching how EnsureThumbnail
    // stores the rows.
    return QImage(reinterpret_cast<const uchar*>(Preview.Pixels.data()), Preview.Width, Preview.Height,
        Preview.Width * 4, QImage::Format_ARGB32_Premultiplied);
}

TRect ViewRect(const TFrame2D& Frame, const IMatrix& ViewTransform)
{
    return ViewTransform.TransformBoundsToRect(Frame2DBounds(Frame));
}

bool OutsideBitmap(const TRect& R, const TBitmap32& Bitmap)
{
    // True only when R lies wholly beyond one edge of the bitmap; a copy that is partly visible
    // still draws.
    return R.Right < 0 || R.Bottom < 0 || R.Left >= Bitmap.Width() || R.Top >= Bitmap.Height();
}

bool IsTiny(const TRect& R)
{
    // In 64 bits: a deep zoom maps a copy to a span wider than an int.
    return int64_t(R.Right) - R.Left <= TinySide && int64_t(R.Bottom) - R.Top <= TinySide;
}

// Draws an image onto the view points of a placed frame, filtered whether it is
// enlarged or reduced: an enlarged picture sampled pixel by pixel turns blocky.
void DrawOntoFrame(TBitmap32& Bitmap, const QImage& Image, const TFrame2D& Frame, const IMatrix& ViewTransform)
{
    // The painter's transform maps the image's own pixel rectangle onto the parallelogram of the
    // three view corners, so rotation and scale come from the frame alone.
    QPainter painter(&Bitmap.Image());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const TGPPointF topLeft = ViewTransform.TransformPoint(Frame.Origin);
    const TGPPointF topRight = ViewTransform.TransformPoint(Frame.XCorner);
    const TGPPointF bottomLeft = ViewTransform.TransformPoint(Frame.YCorner);
    painter.setTransform(ImageToParallelogram(Image.size(), topLeft, topRight, bottomLeft));
    painter.drawImage(QPointF(0, 0), Image);
}

void DrawPictureOntoFrame(TBitmap32& Bitmap, TJobPreview& Preview, const TFrame2D& Frame, const IMatrix& ViewTransform)
{
    // Null when the picture cannot be decoded; nothing is drawn then.
    TBitmap32* picture = Preview.LockPicture();
    if (picture == nullptr)
        return;
    DrawOntoFrame(Bitmap, picture->Image(), Frame, ViewTransform);
    Preview.UnlockPicture(picture);
}

// The ruler strip over [StartValue, EndValue] of the document, drawn into Box.
void DrawRuler(TBitmap32& Box, bool Vertical, double StartValue, double EndValue, QRgb Color)
{
    // Cleared first, so the box shows Color even when the ruler renders no strip.
    Box.Clear(Color);
    TRulerObjEx ruler;
    ruler.Vertical = Vertical;
    ruler.Length = Vertical ? Box.Height() : Box.Width();
    ruler.FollowWorkSpace();
    ruler.BackColor = Color;
    ruler.HideNegative = true;
    const std::unique_ptr<TBitmap32> strip = ruler.Render(StartValue, EndValue, 0);
    if (!strip)
        return;
    QPainter painter(&Box.Image());
    painter.drawImage(0, 0, strip->Image());
}

} // namespace

// ---- TJobPreview from a picture file ----------------------------------------------

std::unique_ptr<TBitmap32> ReadPictureFile(const std::string& FileName)
{
    std::error_code error;
    // The error-code overload turns a missing path, or one that is not a regular file such as a
    // directory, into null without throwing.
    if (FileName.empty() || !std::filesystem::is_regular_file(FileName, error))
        return nullptr;
    QImage image;
    if (IsJpegName(FileName)) {
        // A picture that cannot be read shows as none; why does not matter here.
        std::string error;
        std::optional<TJpegImage> jpeg = ReadJpegFile(FileName, error);
        if (!jpeg)
            return nullptr;
        image = std::move(jpeg->Image);
    } else {
        QImageReader reader(QString::fromStdString(FileName));
        const QSize size = reader.size();
        // The size from the header is checked before decoding, so an image with more than
        // TBitmap32::MaxPixels pixels is refused without being decoded. An invalid size goes on to
        // the read.
        if (size.isValid() && int64_t(size.width()) * size.height() > TBitmap32::MaxPixels)
            return nullptr;
        image = reader.read();
    }
    if (image.isNull())
        return nullptr;
    // Converted to premultiplied ARGB32, the format the thumbnail and the painters here draw in.
    return std::make_unique<TBitmap32>(
        TBitmap32::FromImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
}

TJobPreview* TJobPreview::CreateFromFile(const std::string& FileName)
{
    std::unique_ptr<TBitmap32> picture = ReadPictureFile(FileName);
    // An empty picture is refused, so ImageHeight is not zero in the Aspect division below.
    if (!picture || picture->Empty())
        return nullptr;
    auto* preview = new TJobPreview();
    preview->FileName = FileName;
    preview->ImageWidth = picture->Width();
    preview->ImageHeight = picture->Height();
    // For example, a picture 3000 by 2000 pixels gives Aspect 1.5.
    preview->Aspect = float(preview->ImageWidth) / float(preview->ImageHeight);
    // Kept decoded, so that paints do not read the file again.
    preview->FPicture = TRef<ISharedCachedBM32>::Adopt(new TSharedCachedBM32(std::move(picture), BM32CacheManager()));
    return preview;
}

TBitmap32* TJobPreview::LockPicture()
{
    // Read again only when no picture is held and the preview has a file; a preview without a file
    // stays without a picture.
    if (!FPicture && !FileName.empty()) {
        std::unique_ptr<TBitmap32> picture = ReadPictureFile(FileName);
        if (picture)
            FPicture = TRef<ISharedCachedBM32>::Adopt(new TSharedCachedBM32(std::move(picture), BM32CacheManager()));
    }
    // Each non-null result must be handed back through UnlockPicture.
    return FPicture ? FPicture->Lock() : nullptr;
}

void TJobPreview::UnlockPicture(TBitmap32*& Picture)
{
    // Picture is set to null in every case, so the caller's pointer cannot be used after the
    // unlock.
    if (FPicture && Picture != nullptr)
        FPicture->Unlock(Picture);
    Picture = nullptr;
}

bool TJobPreview::EnsureThumbnail()
{
    // A thumbnail already made is kept. Otherwise all three fields are reset, so a failure below
    // leaves no half-made thumbnail.
    if (Width != 0 && Height != 0 && !Pixels.empty())
        return IsValid();
    Width = 0;
    Height = 0;
    Pixels.clear();
    if (ImageWidth <= 0 || ImageHeight <= 0 || !(Aspect > 0))
        return false;
    // Makes width times height close to ThumbnailPixels at the picture's aspect. Aspect 1.5 gives
    // width sqrt(6144), about 78.4, hence 79 by ceil(78.4/1.5) = 53 pixels, 4187 in all.
    const double width = std::sqrt(double(Aspect) * ThumbnailPixels);
    const int thumbWidth = static_cast<int>(std::ceil(width));
    const int thumbHeight = static_cast<int>(std::ceil(width / Aspect));
    TBitmap32* picture = LockPicture();
    if (picture == nullptr)
        return false;
    QImage thumbnail(thumbWidth, thumbHeight, QImage::Format_ARGB32_Premultiplied);
    // White goes under the picture, so its transparent parts show as white in the thumbnail.
    thumbnail.fill(0xFFFFFFFFu);
    {
        // Scoped so that the painter has finished with the image before its rows are copied out.
        QPainter painter(&thumbnail);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(0, 0, thumbWidth, thumbHeight), picture->Image());
    }
    UnlockPicture(picture);
    Pixels.reserve(size_t(thumbWidth) * size_t(thumbHeight));
    for (int y = 0; y < thumbHeight; ++y) {
        // Rows are appended in order, giving Width times Height pixels with no row padding: the
        // layout ThumbnailImage reads back with stride Width*4.
        const auto* row = reinterpret_cast<const uint32_t*>(thumbnail.constScanLine(y));
        Pixels.insert(Pixels.end(), row, row + thumbWidth);
    }
    Width = thumbWidth;
    Height = thumbHeight;
    return IsValid();
}

void TJobPreview::DrawInRect(QPainter& Canvas, const TRect& Rect)
{
    const int rectWidth = Rect.Right - Rect.Left;
    const int rectHeight = Rect.Bottom - Rect.Top;
    // Nothing is drawn when either side of Rect is under MinDrawSide pixels, or when no thumbnail
    // can be made.
    if (rectWidth < MinDrawSide || rectHeight < MinDrawSide || !EnsureThumbnail())
        return;
    // Fits the thumbnail inside Rect, keeping its aspect, and centres it. A 79 by 53 thumbnail in
    // 200 by 100 gives g = min(2.53, 1.89) = 1.89, so it is drawn 149 by 100, starting 25.5 pixels
    // in from the left.
    const double g = std::min(double(rectWidth) / Width, double(rectHeight) / Height);
    const double w = Width * g;
    const double h = Height * g;
    const QRectF target(Rect.Left + (rectWidth - w) / 2, Rect.Top + (rectHeight - h) / 2, w, h);
    // Saved and restored, so the caller's render hints come back unchanged.
    Canvas.save();
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
    Canvas.drawImage(target, ThumbnailImage(*this));
    Canvas.restore();
}

// ---- Placed copies -----------------------------------------------------------------

TFrame2D PlacedFrame(float X, float Y, float W, float H, bool Rotated)
{
    // A rotated picture's top-left goes to the top-right corner of the H-wide box. Its top edge
    // runs down the right side and its left edge along the top. For example, X 0, Y 0, W 40, H 30
    // gives corners (30,0), (30,40) and (0,0).
    if (Rotated)
        return { { X + H, Y }, { X + H, Y + W }, { X, Y } };
    return { { X, Y }, { X + W, Y }, { X, Y + H } };
}

void DrawPlacedJobPreview(const TPackedFile* Copy, TBitmap32* Bitmap, const IMatrix* ViewTransform)
{
    if (Copy == nullptr || Bitmap == nullptr || Bitmap->Empty() || ViewTransform == nullptr || !Copy->Job)
        return;
    TJobPreview* preview = Copy->Job->GetPreview();
    if (preview == nullptr)
        return;
    const TFrame2D frame = PlacedFrame(Copy->X, Copy->Y, Copy->W, Copy->H, Copy->Rotated);
    const TRect r = ViewRect(frame, *ViewTransform);
    // A copy wholly off the bitmap, or whose preview yields no thumbnail, draws nothing, not even
    // the grey square.
    if (OutsideBitmap(r, *Bitmap) || !preview->EnsureThumbnail())
        return;
    if (IsTiny(r)) {
        QPainter painter(&Bitmap->Image());
        painter.fillRect(ToQRect(r), QColor::fromRgba(TinyCopyColor));
        return;
    }
    // An area below 4097, that is at most ThumbnailPixels, draws the thumbnail. A copy 60 by 60
    // view pixels (3600) takes the thumbnail, while one 70 by 70 (4900) takes the picture.
    if (int64_t(r.Right - r.Left) * (r.Bottom - r.Top) < ThumbnailPixels + 1) {
        DrawOntoFrame(*Bitmap, ThumbnailImage(*preview), frame, *ViewTransform);
        return;
    }
    // A preview with no file name draws nothing at this size.
    if (!preview->FileName.empty())
        DrawPictureOntoFrame(*Bitmap, *preview, frame, *ViewTransform);
}

void DrawPlacedJobCutLines(const TPackedFile* Copy, TBitmap32* Bitmap, const IMatrix* ViewTransform)
{
    if (Copy == nullptr || Bitmap == nullptr || Bitmap->Empty() || ViewTransform == nullptr || !Copy->Job)
        return;
    const TLabelJob& entry = *Copy->Job;
    TRipfileData* job = entry.GetNode() != nullptr ? entry.GetNode()->Job.get() : nullptr;
    if (job == nullptr)
        return;
    // The copy's size follows the entry's orientation; the picture keeps the job's.
    float w = Copy->W;
    float h = Copy->H;
    bool rotated = Copy->Rotated;
    // Swaps w and h, and flips the rotation, when the copy being taller than wide differs from
    // entry.Landscape. For example, W 30, H 40 with Landscape false becomes W 40, H 30 with the
    // opposite rotation.
    if ((h > w) != entry.Landscape) {
        std::swap(w, h);
        rotated = !rotated;
    }
    const TFrame2D frame = PlacedFrame(Copy->X, Copy->Y, w, h, rotated);
    const TRect r = ViewRect(frame, *ViewTransform);
    if (OutsideBitmap(r, *Bitmap) || IsTiny(r))
        return;
    const TBounds2D& clip = job->ScaledClipBounds;
    // toOrigin shifts the clip bounds' corner to 0,0, and onFrame maps the w by h box onto the
    // copy's frame. Combined with the view transform, they carry the job's curve coordinates to
    // bitmap pixels.
    const TAffine2D toOrigin = MakeAffine2D(-clip.MinX, -clip.MinY, 1, 0, 0, 1);
    const TAffine2D onFrame = Affine2DFromFrames(Bounds2DToFrame2D({ 0, 0, w, h }), frame);
    const TRef<IMatrix> placed =
        TMatrixObj::CreateFromElements(Affine2DToElements(Affine2DMultiply(toOrigin, onFrame)));
    const TRef<IMatrix> transform = TMatrixObj::CreateProduct(placed.get(), ViewTransform);
    QPainter painter(&Bitmap->Image());
    painter.setRenderHint(QPainter::Antialiasing, true);
    DrawJobCutCurves(&painter, job, transform.get());
}

void DrawJobCutCurves(QPainter* Graphics, TRipfileData* Job, const IMatrix* Transform)
{
    // LoadCutGeo is called on every draw. A job whose cut geometry cannot be loaded, or whose
    // bounds are invalid, draws nothing.
    if (Graphics == nullptr || Job == nullptr || Transform == nullptr || !Job->LoadCutGeo() || !Job->CutGeometry)
        return;
    TCompoundGeo& geometry = *Job->CutGeometry;
    if (!Bounds2DIsValid(geometry.GetBounds()))
        return;
    Graphics->save();
    QPen pen(QColor::fromRgba(CutLineColor));
    pen.setWidthF(1);
    Graphics->setPen(pen);
    Graphics->setBrush(Qt::NoBrush);
    // Each curve is flattened through Transform into its own path and stroked separately, with no
    // fill.
    for (int i = 0; i < geometry.Count(); ++i)
        Graphics->drawPath(geometry.GetCurve(i)->MakeGPPath(Transform, CutLineFlatness).ToPainterPath());
    Graphics->restore();
}

// ---- Rulers, shadow, border --------------------------------------------------------

void DrawViewRulers(TBitmap32& TopRuler, TBitmap32& LeftRuler, const IMatrix& ViewTransform, QRgb Color)
{
    // Color 0 picks the system button face.
    const QRgb back = Color == 0 ? plat::SysColor(plat::TSysColor::BtnFace).rgba() : Color;
    if (!TopRuler.Empty()) {
        // The ruler's range is the document coordinate at the strip's first and last pixel, found
        // through the inverse view transform. The top ruler takes X along y 0, and the left ruler
        // takes Y along x 0.
        const TGPPointF left = ViewTransform.InverseTransformXY(0, 0);
        const TGPPointF right = ViewTransform.InverseTransformXY(float(TopRuler.Width()), 0);
        DrawRuler(TopRuler, false, left.X, right.X, back);
    }
    if (!LeftRuler.Empty()) {
        const TGPPointF top = ViewTransform.InverseTransformXY(0, 0);
        const TGPPointF bottom = ViewTransform.InverseTransformXY(0, float(LeftRuler.Height()));
        DrawRuler(LeftRuler, true, top.Y, bottom.Y, back);
    }
}

void DrawViewShadow(TBitmap32& Bitmap)
{
    DrawInsetShadow(Bitmap);
}

void DrawSunkenBorder(TBitmap32& Bitmap)
{
    DrawSunkenFrame(Bitmap);
}

void LightenRect(TBitmap32& Bitmap, const TRect& Rect)
{
    const int left = std::max(Rect.Left, 0);
    const int top = std::max(Rect.Top, 0);
    // Corners are inclusive, so right and bottom are clipped to the last pixel index.
    const int right = std::min(Rect.Right, Bitmap.Width() - 1);
    const int bottom = std::min(Rect.Bottom, Bitmap.Height() - 1);
    // The shift moves each channel's low bit into the top bit of the channel below, which the OR
    // sets anyway. So every colour channel becomes 128 + c/2: 0 gives 128, 200 gives 228, and 255
    // stays 255. Alpha becomes 255.
    for (int y = top; y <= bottom; ++y) {
        uint32_t* row = Bitmap.ScanLine(y);
        for (int x = left; x <= right; ++x)
            row[x] = (row[x] >> 1) | 0xFF808080u;
    }
}
