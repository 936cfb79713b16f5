/*
 * Draws the job window's preview of the loaded job. ComputePreviewLayout turns the paint box's
 * size and the job's bounds into pixel rectangles and two affine transforms, and TMarqJobPreview
 * rebuilds that layout in JobChanged at construction, on a job change and on every resize. Each
 * paint renders a fresh bitmap through Draw (background, cutter pictures, media, ruler, title,
 * then the job in one of three show modes, or with its marks coloured by state while the runner is
 * processing). It then overlays the status dots and just-cut contours gathered since the last
 * Refresh. Contours, marks, dots and cuts all reach pixels through Layout_.Job.
 */
#include "JobPreviewClass.h"

#include "ByteStream.h"
#include "GR32_Extra.h"
#include "GlobalUnits.h"
#include "MarqJobRunnerClass.h"
#include "MatrixClass.h"
#include "NumberText.h"
#include "Paths.h"
#include "TransManClass.h"
#include "cmfRender.h"
#include "cmf_utils.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

namespace {

// Also handed to the ruler as its back colour, so the ruler strip matches the paint box.
const QColor Background(0xF0, 0xF0, 0xF0);
const QColor ContourColour(0x00, 0x80, 0xFF);
// A contour just cut, until the next full redraw.
const QColor FreshCutColour(0x00, 0x00, 0xFF);
const QColor Silver(192, 192, 192);
// White at alpha 0xC0 (192 of 255): laid over the picture under the contours, or over the unread
// media while processing.
const QColor Veil(255, 255, 255, 0xC0);
// Mark fills by state: found, attempted but not found, and not yet attempted; the locator outline
// uses the last colour when drawn by state.
const QColor FoundColour(0x00, 0xC0, 0x00);
const QColor FailedColour(0xC0, 0x00, 0x00);
const QColor UnreadColour(0x7F, 0x7F, 0x7F);
const QColor LocatorColour(0x00, 0x7F, 0x00);

// The affine transform taking three points to three others.
QTransform ThreePointTransform(QPointF A0, QPointF A1, QPointF A2, QPointF B0, QPointF B1, QPointF B2)
{
    // Source carries the unit points (0,0), (1,0), (0,1) to A0, A1, A2, and Target carries them to
    // B0, B1, B2. In Qt's product the left factor applies first, so a point goes back through
    // Source's inverse into unit coordinates and on through Target. Example: A = (0,0), (10,0),
    // (0,5) and B = (100,0), (100,20), (50,0) send (10,0) to unit (1,0) and on to (100,20).
    // Collinear A points leave Source singular, and the identity is returned.
    QTransform Source(A1.x() - A0.x(), A1.y() - A0.y(), A2.x() - A0.x(), A2.y() - A0.y(), A0.x(), A0.y());
    QTransform Target(B1.x() - B0.x(), B1.y() - B0.y(), B2.x() - B0.x(), B2.y() - B0.y(), B0.x(), B0.y());
    bool Invertible = false;
    const QTransform Inverse = Source.inverted(&Invertible);
    return Invertible ? Inverse * Target : QTransform();
}

QPolygonF ContourPolygon(const TSimpleContour& C)
{
    // The points in contour order; an empty contour gives an empty polygon.
    QPolygonF Points;
    for (int I = 0; I < C.Count(); ++I)
        Points << QPointF(C.PointAt(I)->X, C.PointAt(I)->Y);
    return Points;
}

} // namespace

TPreviewLayout ComputePreviewLayout(int Width, int Height, float FullMaxX, float FullMaxY, float MarkMinX,
    float MarkMinY, float PageWidth, float PageHeight)
{
    TPreviewLayout L;
    L.PictureStrip = QRectF(0, 0, 200, 500);
    L.Media = QRectF(QPointF(100, 100), QPointF(110, 400));
    // An empty job (both bounds zero) takes 200 by 10, which the floors below raise to 200 by 50.
    if (FullMaxX == 0 && FullMaxY == 0) {
        FullMaxX = 200;
        FullMaxY = 10;
    }
    // The floors keep both drawing sizes positive, so the scale below never divides by zero.
    FullMaxX = std::max(FullMaxX, 10.0f);
    FullMaxY = std::max(FullMaxY, 50.0f);
    L.FullMaxX = FullMaxX;
    L.FullMaxY = FullMaxY;

    // The drawing: the picture strip and the media side by side.
    const double DrawW = 2.0 / 3.0 * FullMaxX + FullMaxY;
    // The media takes the middle half of the drawing's height, so it is FullMaxX tall; the width
    // adds the strip (a third of the height) to FullMaxY for the media, so one scale fits both
    // axes. Example: 200 by 50 gives a 183.3 by 400 drawing, with a 133.3 wide strip and a media
    // 50 wide and 200 tall.
    const double DrawH = 2.0 * FullMaxX;
    // Leaves 60 pixels spare on each axis and never goes below zero on a tiny paint box. Example:
    // 460 by 460 against 183.3 by 400 gives min(2.18, 1) = 1.
    const double Scale = std::max(0.0, std::min((Width - 60) / DrawW, (Height - 60) / DrawH));
    const double W = DrawW * Scale;
    const double H = DrawH * Scale;
    // Centred, then shifted 10 right and down: at full scale that leaves 40 pixels left and top
    // and 20 right and bottom.
    const QRectF Drawing((Width - W) / 2 + 10, (Height - H) / 2 + 10, W, H);
    L.Media = QRectF(
        QPointF(Drawing.left() + H / 3, Drawing.top() + H / 4), QPointF(Drawing.right(), Drawing.bottom() - H / 4));
    L.PictureStrip = QRectF(Drawing.left(), Drawing.top(), H / 3, H);

    // The feed runs right to left, the width top to bottom.
    L.Ruler = ThreePointTransform(
        { 0, 0 }, { FullMaxX, 0 }, { 0, FullMaxY }, L.Media.topRight(), L.Media.bottomRight(), L.Media.topLeft());
    // The page's corner lands where the mark bounds' minimum sits in the full-bounds frame, so job
    // millimetres are shifted by MarkMinX, MarkMinY and then mapped like the ruler. In the empty
    // layout PageWidth and PageHeight are zero, the source points are collinear, and Job is the
    // identity.
    L.Job = ThreePointTransform({ 0, 0 }, { PageWidth, 0 }, { 0, PageHeight }, L.Ruler.map(QPointF(MarkMinX, MarkMinY)),
        L.Ruler.map(QPointF(MarkMinX + PageWidth, MarkMinY)), L.Ruler.map(QPointF(MarkMinX, MarkMinY + PageHeight)));
    return L;
}

TRef<TcmfFile> LoadCmfPicture(const std::string& Path)
{
    // An empty path or missing file gives null without reading; any std::exception raised while
    // reading also gives null.
    if (Path.empty() || !plat::FileExists(Path))
        return {};
    try {
        plat::TMemoryStream Stream;
        Stream.LoadFromFile(Path);
        return TcmfWriter().ReadDocument(Stream);
    } catch (const std::exception&) {
        return {};
    }
}

TMarqJobPreview::TMarqJobPreview(const TMarqJobRunner& Runner, QWidget* Parent)
    : QWidget(Parent)
    , Runner_(Runner)
{
    // Lays out at once, so paints and the dot and cut mappings have a layout before the first
    // resize.
    setMinimumSize(400, 250);
    JobChanged();
}

TMarqJobPreview::~TMarqJobPreview() = default;

void TMarqJobPreview::SetCutterPictures(TRef<TcmfFile> Bottom, TRef<TcmfFile> Top)
{
    // Only a repaint is scheduled; the layout does not depend on the pictures.
    FBottom = std::move(Bottom);
    FTop = std::move(Top);
    update();
}

void TMarqJobPreview::JobChanged()
{
    // The layout follows the bounds the job reader has set, whether or not the job's
    // number is known yet: zero bounds give the empty layout.
    const TMarqDetector* D = Runner_.Detector();
    const TBounds2D& Full = Runner_.FullBounds();
    const TBounds2D& Mark = Runner_.MarkBounds();
    // A detector is needed as well, because the page size comes from it.
    const bool HasBounds = D && (Full.MaxX != 0 || Full.MaxY != 0);
    Layout_ = HasBounds ? ComputePreviewLayout(
                  width(), height(), Full.MaxX, Full.MaxY, Mark.MinX, Mark.MinY, D->PageWidth(), D->PageHeight())
                        : ComputePreviewLayout(width(), height(), 0, 0, 0, 0, 0, 0);
    Picture_ = QImage();
    // The picture is kept only when the file decodes to a non-empty image; otherwise Picture_
    // stays null and DrawPicture draws nothing.
    if (HasBounds && !Runner_.PreviewFileName().empty()) {
        QImage Read(QString::fromStdString(Runner_.PreviewFileName()));
        if (Read.width() > 0 && Read.height() > 0)
            Picture_ = Read;
    }
    // Dots and cuts were mapped through the old layout, so they are dropped along with it.
    Refresh();
}

void TMarqJobPreview::Refresh()
{
    Dots_.clear();
    FreshCuts_.clear();
    // update schedules a paint through the event loop, while the two drawing methods below call
    // repaint, which paints before returning.
    update();
}

void TMarqJobPreview::DrawCutContour(const TSimpleContour& Contour)
{
    // Mapped now, through the layout in force; the next JobChanged clears it rather than remapping
    // it.
    FreshCuts_.push_back(Layout_.Job.map(ContourPolygon(Contour)));
    repaint();
}

void TMarqJobPreview::DrawMarkDot(uint32_t Colour, float X, float Y)
{
    // Colour is an ARGB value, read back with QColor::fromRgba when painted.
    Dots_.push_back({ Colour, Layout_.Job.map(QPointF(X, Y)) });
    repaint();
}

void TMarqJobPreview::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // A resize lays out again, which also reloads the picture and clears the dots and fresh cuts.
    JobChanged();
}

void TMarqJobPreview::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    // Every paint builds a whole new bitmap; the dots and fresh cuts are painted directly over it,
    // which is why Draw leaves them out.
    Painter.drawImage(0, 0, Draw().Image());
    Painter.setPen(QPen(FreshCutColour, 1));
    for (const QPolygonF& Cut : FreshCuts_)
        Painter.drawPolyline(Cut);
    // Only the dots are antialiased; the fresh cuts are drawn before the hint is set.
    Painter.setRenderHint(QPainter::Antialiasing);
    for (const TDot& Dot : Dots_) {
        Painter.setPen(Qt::NoPen);
        Painter.setBrush(QColor::fromRgba(Dot.Colour));
        Painter.drawEllipse(Dot.At, 6, 6);
    }
}

TBitmap32 TMarqJobPreview::Draw() const
{
    // At least 1 by 1, so a widget with no size still gives a usable bitmap.
    TBitmap32 Bitmap(std::max(width(), 1), std::max(height(), 1));
    Bitmap.Clear(Background.rgba());
    DrawInsetShadow(Bitmap);
    DrawCutter(Bitmap);
    {
        QPainter Painter(&Bitmap.Image());
        DrawRuler(Painter);
    }
    // The inset shadow is drawn a second time over the cutter and ruler; the title, job and frame
    // come after it.
    DrawInsetShadow(Bitmap);
    {
        // Each QPainter lives in its own block so that it has ended before the next bitmap routine
        // works on the image; Qt lets only one painter be active on a device at a time.
        QPainter Painter(&Bitmap.Image());
        DrawTitle(Painter);
        DrawJob(Painter);
    }
    DrawSunkenFrame(Bitmap);
    return Bitmap;
}

// The cutter's bottom part, the media lying on it with its soft shadow, the cutter's
// head over the media, and the dotted line where the media's edge runs.
void TMarqJobPreview::DrawCutter(TBitmap32& Bitmap) const
{
    // The pictures are drawn only when both are set.
    const bool Pictures = FBottom && FTop;
    const QRectF& Strip = Layout_.PictureStrip;
    // Maps the 200 by 500 picture frame onto the strip. Example: a 133.3 by 400 strip scales by
    // 0.667 across and 0.8 down.
    const TRef<IMatrix> Frame = TMatrixObj::CreateScaleOffset(float(Strip.width() / CutterPictureWidth),
        float(Strip.height() / CutterPictureHeight), float(Strip.left()), float(Strip.top()));
    if (Pictures)
        RenderCmfToBitmap(FBottom.get(), Bitmap, *Frame);
    // Widened 5 pixels to the left, so the dotted edge line drawn 2 pixels left of the media falls
    // on white.
    const QRect Media = Layout_.Media.adjusted(-5, 0, 0, 0).toRect();
    {
        QPainter Painter(&Bitmap.Image());
        Painter.fillRect(Media, Qt::white);
    }
    // QRect's right() and bottom() are the last pixel inside, so 1 is added to each for the
    // exclusive edges TRect takes.
    DrawSoftShadow(TRect { Media.left(), Media.top(), Media.right() + 1, Media.bottom() + 1 }, Bitmap, false);
    // The top picture goes after the media and its shadow, so it covers them.
    if (Pictures)
        RenderCmfToBitmap(FTop.get(), Bitmap, *Frame);
    QPainter Painter(&Bitmap.Image());
    Painter.setPen(QPen(Silver, 1, Qt::DotLine));
    Painter.drawLine(Layout_.Media.topLeft() - QPointF(2, 0), Layout_.Media.bottomLeft() - QPointF(2, 0));
}

std::optional<TPreviewRuler> TMarqJobPreview::Ruler() const
{
    const QRectF& Media = Layout_.Media;
    bool Invertible = false;
    // A media with zero width or height (scale 0) makes the ruler transform singular, and no ruler
    // is given.
    const QTransform Back = Layout_.Ruler.inverted(&Invertible);
    if (!Invertible)
        return std::nullopt;
    TPreviewRuler R;
    R.Ruler.Length = int(Media.width());
    R.Ruler.BackColor = Background.rgb();
    R.Ruler.FollowWorkSpace();
    // Mapped back into design millimetres: with the feed running right to left, the media's left
    // edge gives FullMaxY and its right edge 0. Example: the empty layout gives Start 50 and End
    // 0.
    R.Start = Back.map(Media.topLeft()).y();
    R.End = Back.map(Media.topRight()).y();
    return R;
}

// The feed in the workspace's unit along the top, right to left as the media runs.
void TMarqJobPreview::DrawRuler(QPainter& Painter) const
{
    std::optional<TPreviewRuler> R = Ruler();
    if (!R)
        return;
    const std::unique_ptr<TBitmap32> Strip = R->Ruler.Render(R->Start, R->End, 0);
    // Render may give no strip; when it does, the strip is drawn from the media's left, 2 pixels
    // below the top.
    if (Strip)
        Painter.drawImage(QPointF(Layout_.Media.left(), 2), Strip->Image());
}

void TMarqJobPreview::DrawJob(QPainter& Painter) const
{
    const bool Loaded = Runner_.Detector() && Runner_.JobLoaded();
    // While processing: the picture, a veil over only the unread media, the contours already cut,
    // and the marks coloured by state. Otherwise Show chooses: PrintOnly draws the picture alone,
    // CutOnly the contours and marks, and Both veils the picture under them. Nothing is drawn
    // without a loaded job.
    if (Loaded && Runner_.Processing()) {
        DrawPicture(Painter);
        Painter.fillRect(UnreadMedia(), Veil);
        DrawKeptCuts(Painter);
        DrawMarks(Painter, true);
    } else if (Loaded) {
        if (Show != TShow::CutOnly)
            DrawPicture(Painter);
        if (Show == TShow::Both)
            Painter.fillRect(Layout_.Media, Veil);
        if (Show != TShow::PrintOnly) {
            DrawContours(Painter);
            DrawMarks(Painter, false);
        }
    }
}

// Above the media, ending 10 pixels over it: centred, or left-aligned 40 pixels right of
// the picture strip when the media starts at the strip; a narrow media lends the title
// the room up to 40 pixels from the right edge, so that it is not cut off.
TPreviewTitle PreviewTitlePlace(const TPreviewLayout& Layout, int BitmapWidth)
{
    const QRectF& Media = Layout.Media;
    const QRectF& Strip = Layout.PictureStrip;
    // Media.left() is the strip's left plus a third of the drawing's height, so AtStrip holds only
    // when that third is under 10 pixels.
    const bool AtStrip = Media.left() - Strip.left() < 10;
    const double Left = AtStrip ? Strip.left() + 40 : Media.left();
    // Example: a media 50 pixels wide is under 200, so the area reaches to 40 pixels from the
    // bitmap's right edge.
    const double Right = Media.width() < 200 ? BitmapWidth - 40 : Media.right();
    // Both sizes are clamped at zero, so a media too close to the top gives an empty area instead
    // of a negative one.
    const QRectF Area(Left, Strip.top(), std::max(0.0, Right - Left), std::max(0.0, Media.top() - Strip.top() - 10));
    return { Area, (AtStrip ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignBottom };
}

void TMarqJobPreview::DrawTitle(QPainter& Painter) const
{
    const bool Loaded = Runner_.Detector() && Runner_.JobLoaded();
    QString Title = QString::fromStdString(TranslateMsg("(__No Job Loaded__)"));
    QColor Colour(100, 100, 100);
    if (Loaded) {
        const TMarqDetector& D = *Runner_.Detector();
        // The job name, two spaces, then the page size rounded to whole millimetres. Example: a
        // 500 by 600 page appends "500 x 600 mm".
        Title = QString::fromStdString(
            Runner_.JobName() + "  " + plat::Format("%.0f x %.0f mm", { D.PageWidth(), D.PageHeight() }));
        Colour = QColor(0, 64, 128);
    }
    QFont Font = font();
    Font.setPointSize(12);
    Painter.setFont(Font);
    Painter.setPen(Colour);
    const TPreviewTitle Place = PreviewTitlePlace(Layout_, width());
    Painter.drawText(Place.Area, Place.Align, Title);
}

void TMarqJobPreview::DrawPicture(QPainter& Painter) const
{
    // Null when no job is loaded or its preview file could not be decoded.
    if (Picture_.isNull())
        return;
    // The picture turns a quarter: its top-left at the media's top-right, its top-right
    // at the bottom-right, its bottom-left at the top-left.
    const QTransform Turn = ThreePointTransform({ 0, 0 }, { static_cast<double>(Picture_.width()), 0 },
        { 0, static_cast<double>(Picture_.height()) }, Layout_.Media.topRight(), Layout_.Media.bottomRight(),
        Layout_.Media.topLeft());
    Painter.save();
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Combined with the painter's transform, and undone by the restore below. The image is
    // stretched to fill the media whatever its proportions.
    Painter.setTransform(Turn, true);
    Painter.drawImage(QPointF(0, 0), Picture_);
    Painter.restore();
}

void TMarqJobPreview::DrawContours(QPainter& Painter) const
{
    // Callers reach this only after DrawJob has checked that the detector exists.
    TSimpleContourList& Job = Runner_.Detector()->Job();
    Painter.setPen(QPen(ContourColour, 1));
    for (int I = 0; I < Job.Count(); ++I)
        Painter.drawPolyline(Layout_.Job.map(ContourPolygon(*Job.Items(I))));
}

void TMarqJobPreview::DrawKeptCuts(QPainter& Painter) const
{
    Painter.setPen(QPen(ContourColour, 1));
    // The contours the runner has kept as cut so far, drawn in the normal contour colour under the
    // veil-free cut area.
    for (const auto& C : Runner_.KeptCutContours())
        Painter.drawPolyline(Layout_.Job.map(ContourPolygon(*C)));
}

// The feed positions of the marks of a row: the first mark at 0, then one per section.
std::vector<float> TMarqJobPreview::MarkFeeds() const
{
    // Example: sections at 100 and 200 give feeds 0, 100 and 200.
    std::vector<float> Feeds = { 0 };
    for (float P : Runner_.Detector()->SectionPositions())
        Feeds.push_back(P);
    return Feeds;
}

// The media from the last mark of the page-width row already read to the end of the
// page; all of it before the first read.
QRectF TMarqJobPreview::UnreadMedia() const
{
    const TMarkRow& Row = Runner_.Detector()->FarRow();
    const std::vector<float> Feeds = MarkFeeds();
    const QRectF& Media = Layout_.Media;
    // Walks back from the last index present in both the row and the feeds, so it stops at the
    // last attempted mark. Example: feeds 0, 100, 200 with the first two attempted put the veil's
    // right edge at the pixel of feed 100.
    for (size_t I = std::min(Row.size(), Feeds.size()); I-- > 0;) {
        if (!Row[I]->Attempted)
            continue;
        // The feed runs right to left.
        const double At = std::clamp(Layout_.Job.map(QPointF(0, Feeds[I])).x(), Media.left(), Media.right());
        return QRectF(QPointF(Media.left(), Media.top()), QPointF(At, Media.bottom()));
    }
    return Media;
}

// The far row sits at X = PageWidth and, with double marks, the near row at X = 0. Rows shorter
// than the feeds give a null mark, which is drawn without a fill. Without ByState every mark is
// only outlined.
void TMarqJobPreview::DrawMarks(QPainter& Painter, bool ByState) const
{
    TMarqDetector& D = *Runner_.Detector();
    const float PW = D.PageWidth();
    auto MarkRect = [&](float X, float Y, float W, float H) {
        return Layout_.Job.map(QPolygonF(QRectF(X - W / 2, Y - H / 2, W, H)));
    };
    auto Fill = [&](const TMarkObj* Mark) {
        if (!ByState || !Mark)
            return QBrush(Qt::NoBrush);
        if (Mark->Found)
            return QBrush(FoundColour);
        return QBrush(Mark->Attempted ? FailedColour : UnreadColour);
    };
    // Section lines: blue behind a mark found, red behind one that failed.
    auto SectionLine = [&](const TMarkObj* Mark) {
        if (!ByState || !Mark || !Mark->Attempted)
            return Silver;
        return Mark->Found ? QColor(Qt::blue) : FailedColour;
    };
    const std::vector<float> Feeds = MarkFeeds();
    for (size_t I = 0; I < Feeds.size(); ++I) {
        const TMarkObj* Far = I < D.FarRow().size() ? D.FarRow()[I].get() : nullptr;
        Painter.setBrush(Fill(Far));
        Painter.setPen(QPen(Qt::black, 1));
        Painter.drawPolygon(MarkRect(PW, Feeds[I], TMarkObj::StandardWidth, TMarkObj::StandardHeight));
        if (Runner_.DoubleMarks()) {
            const TMarkObj* Near = I < D.NearRow().size() ? D.NearRow()[I].get() : nullptr;
            Painter.setBrush(Fill(Near));
            Painter.drawPolygon(MarkRect(0, Feeds[I], TMarkObj::StandardWidth, TMarkObj::StandardHeight));
        }
        // A dotted section line follows every feed after the first, from X 0 to 5 short of the
        // page width, coloured by the far mark at that feed.
        if (I > 0) {
            Painter.setPen(QPen(SectionLine(Far), 1, Qt::DotLine));
            Painter.drawLine(Layout_.Job.map(QLineF(0, Feeds[I], PW - 5, Feeds[I])));
        }
    }
    // With single marks a locator outline sits just before feed 0, spanning Y from -ShortHeight to
    // 0 and one mark width from X = 0.
    if (!Runner_.DoubleMarks()) {
        Painter.setBrush(Qt::NoBrush);
        Painter.setPen(QPen(ByState ? LocatorColour : QColor(Qt::black), 1));
        Painter.drawPolygon(Layout_.Job.map(
            QPolygonF(QRectF(0, -TMarkObj::ShortHeight, TMarkObj::StandardWidth, TMarkObj::ShortHeight))));
    }
    // Leaves the painter without a brush for whatever draws next.
    Painter.setBrush(Qt::NoBrush);
}
