#pragma once

#include "Bitmap32.h"
#include "RulerObjEx.h"
#include "Vector2D_Utils.h"
#include "cmf_class.h"

#include <QImage>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TMarqJobRunner;
class TSimpleContour;

// A cutter picture: the cmf document in the file, or null when it is missing or
// cannot be read.
TRef<TcmfFile> LoadCmfPicture(const std::string& Path);
// The frame, in millimetres, that the cutter pictures are drawn in.
constexpr float CutterPictureWidth = 200;
constexpr float CutterPictureHeight = 500;

// Where the job window draws the loaded job: the media runs right to left with the
// feed and the width from top to bottom, beside a strip for the cutter pictures.
struct TPreviewLayout {
    // The cutter-picture strip and the media, in pixels.
    QRectF PictureStrip;
    QRectF Media;
    // Full-bounds design millimetres to pixels, and job millimetres to pixels.
    QTransform Ruler;
    QTransform Job;
    // The full bounds the layout was made for, after the empty job's defaults.
    float FullMaxX = 0;
    float FullMaxY = 0;
};

// The layout for a paint box of Width x Height pixels; zeros lay out an empty preview.
TPreviewLayout ComputePreviewLayout(int Width, int Height, float FullMaxX, float FullMaxY, float MarkMinX,
    float MarkMinY, float PageWidth, float PageHeight);

// Where the preview's title is drawn, and how it is aligned there.
struct TPreviewTitle {
    QRectF Area;
    Qt::Alignment Align;
};
TPreviewTitle PreviewTitlePlace(const TPreviewLayout& Layout, int BitmapWidth);

// The ruler strip along the top of the media: the ruler bound to the workspace, and
// the design feed at the media's left (Start) and right (End) edges.
struct TPreviewRuler {
    TRulerObjEx Ruler;
    double Start = 0;
    double End = 0;
};

// The job preview of the job window.
class TMarqJobPreview : public QWidget {
    Q_OBJECT
public:
    enum class TShow { PrintOnly, CutOnly, Both };

    explicit TMarqJobPreview(const TMarqJobRunner& Runner, QWidget* Parent = nullptr);
    ~TMarqJobPreview() override;

    TShow Show = TShow::PrintOnly;

    // Lays out the loaded job (or none) and loads its preview picture.
    void JobChanged();
    // Everything drawn again; the status dots go.
    void Refresh();
    // A status dot at a design point, shown at once.
    void DrawMarkDot(uint32_t Colour, float X, float Y);
    // A contour just cut, shown at once in its own colour until the next full redraw.
    void DrawCutContour(const TSimpleContour& Contour);
    const TPreviewLayout& Layout() const { return Layout_; }
    // The ruler drawn over the media; none while the media has no size.
    std::optional<TPreviewRuler> Ruler() const;
    // The bottom part of the cutter behind the media and its head over it; drawn only
    // when both are there.
    void SetCutterPictures(TRef<TcmfFile> Bottom, TRef<TcmfFile> Top);
    // The whole preview as the paint box shows it, without the status dots and the
    // contours just cut.
    TBitmap32 Draw() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    struct TDot {
        uint32_t Colour;
        QPointF At;
    };
    void DrawCutter(TBitmap32& Bitmap) const;
    void DrawRuler(QPainter& Painter) const;
    void DrawJob(QPainter& Painter) const;
    void DrawTitle(QPainter& Painter) const;
    void DrawPicture(QPainter& Painter) const;
    void DrawContours(QPainter& Painter) const;
    void DrawKeptCuts(QPainter& Painter) const;
    void DrawMarks(QPainter& Painter, bool ByState) const;
    std::vector<float> MarkFeeds() const;
    QRectF UnreadMedia() const;

    const TMarqJobRunner& Runner_;
    TPreviewLayout Layout_;
    QImage Picture_;
    TRef<TcmfFile> FBottom;
    TRef<TcmfFile> FTop;
    std::vector<TDot> Dots_;
    std::vector<QPolygonF> FreshCuts_;
};
