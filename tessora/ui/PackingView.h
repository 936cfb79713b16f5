#pragma once

#include "Vector2D_Utils.h"

#include <QWidget>

#include <functional>
#include <optional>

class TLabelCutJobController;

// The view of the current packing: millimetres shown at (x·Zoom + PanX, y·Zoom + PanY)
// pixels, panned by dragging and zoomed about the view's centre or to fit.

struct TViewTransform {
    static constexpr float DefaultZoom = 1.0f / 3.0f;
    float Zoom = DefaultZoom; // pixels per millimetre
    float PanX = 0.0f;
    float PanY = 0.0f;
};

// The zoom in use: a zoom of exactly 0 counts as the default.
float EffectiveZoom(const TViewTransform& View);
QPointF MapToView(const TViewTransform& View, QPointF PointMM);
QPointF MapFromView(const TViewTransform& View, QPointF Pixel);

// Fits Bounds (its minimum corner as the origin, at least 160 mm wide and 1 mm high)
// into a Width x Height view with 20 pixels to spare on each side; without bounds
// the view is reset. A view too small for the spare room still gets a positive zoom.
void ZoomAll(TViewTransform& View, const std::optional<TBounds2D>& Bounds, int Width, int Height);
// Scale about the view's centre: in by (W + 280) / W, out by W / (W + 160).
void ZoomIn(TViewTransform& View, int Width, int Height);
void ZoomOut(TViewTransform& View, int Width, int Height);

// The message an empty view shows.
constexpr const char* EmptyPackingText = "Current Packing List is empty, select jobs and drag into this window..";

class TPackingView : public QWidget {
    Q_OBJECT
public:
    TPackingView(TLabelCutJobController& Controller, QWidget* Parent = nullptr);

    TViewTransform View;
    // The slab page draws its own content; true when it drew something.
    std::function<bool(QPainter& Painter)> OnPaintSlab;
    std::function<bool()> IsSlabPage;
    // The slab's full bounds on the current page, for Zoom All.
    std::optional<TBounds2D> FullBounds() const;

    void ZoomAllClick();
    void ZoomInClick();
    void ZoomOutClick();

    bool WireFrame = false;
    bool CutLines = false;
    bool Margins = false;
    std::function<std::optional<TBounds2D>()> SlabPageBounds;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    bool PaintPacking(QPainter& Painter);

    TLabelCutJobController& FController;
    QPointF FPressAt;
};
