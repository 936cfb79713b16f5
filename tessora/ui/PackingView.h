#pragma once

#include "Affine2D_Utils.h"
#include "Bitmap32.h"
#include "MatrixClass.h"
#include "Vector2D_Utils.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class TLabelCutJobController;
class TPackingView;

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
// The view matrix: millimetres to view pixels.
TRef<IMatrix> ViewMatrixOf(const TViewTransform& View);

// Fits Bounds (its minimum corner as the origin, at least 160 mm wide and 1 mm high)
// into a Width x Height view with 20 pixels to spare on each side; without bounds
// the view is reset. A view too small for the spare room still gets a positive zoom.
void ZoomAll(TViewTransform& View, const std::optional<TBounds2D>& Bounds, int Width, int Height);
// Scale about the view's centre: in by (W + 280) / W, out by W / (W + 160).
void ZoomIn(TViewTransform& View, int Width, int Height);
void ZoomOut(TViewTransform& View, int Width, int Height);

// The messages an empty view shows.
constexpr const char* EmptyPackingText = "Current Packing List is empty, select jobs and drag into this window..";
constexpr const char* NoSlabSelectedText = "No Packed Files selected.";
// Shown over a slab drawn from its jobs' artwork when one of them cannot be loaded;
// [REASON] says which.
constexpr const char* SlabNotDrawnText = "(__[REASON]; the slab cannot be drawn.__)";
constexpr uint32_t ViewBackground = 0xFFE8E8E8;
constexpr int RulerThickness = 19;

// Whether a picture of Size has at least screen resolution on the parallelogram of
// Frame (view pixels): its width squared at least the squared length of the top
// edge, its height squared at least that of the left edge.
bool PreviewHasScreenResolution(QSize Size, const TFrame2D& Frame);

// R with each edge held within 32 pixels of Picture: what shows of it, its frame and
// its shadow stay the same, and its width and height fit an int at any zoom.
TRect ClampToPicture(const TRect& R, const TBitmap32& Picture);

// The top bar's seven grey bands on a bitmap 2 pixels taller than the bar, cleared
// to Background first.
void PaintTopBarBands(TBitmap32& Bitmap, uint32_t Background);

// A ruler strip along one edge of the view, drawn from the view's matrix; the
// pointer's position shows as a blue line across it.
class TViewRuler : public QWidget {
public:
    TViewRuler(const TPackingView& View, Qt::Orientation Orientation, QWidget* Parent = nullptr);

    // Redraws the ruler without a pointer line.
    void Redraw();
    // Redraws the ruler with the pointer line at that view pixel (x on the top
    // ruler, y on the left one).
    void ShowMouseAt(int Pixel);
    const TBitmap32& Picture() const { return FPicture; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    const TPackingView& FView;
    Qt::Orientation FOrientation;
    TBitmap32 FPicture;
};

// The decorative bar above the view: grey bands and a shadow line at its foot.
class TGradientBar : public QWidget {
public:
    explicit TGradientBar(QWidget* Parent = nullptr);

protected:
    void paintEvent(QPaintEvent* Event) override;
};

class TPackingView : public QWidget {
    Q_OBJECT
public:
    TPackingView(TLabelCutJobController& Controller, QWidget* Parent = nullptr);

    TViewTransform View;
    TRef<IMatrix> ViewMatrix() const { return ViewMatrixOf(View); }

    // The slab page draws its own content; returns whether a slab is selected.
    std::function<bool(TBitmap32& Bitmap, const IMatrix& Matrix)> OnPaintSlab;
    std::function<bool()> IsSlabPage;
    // The slab's full bounds on the slab page, for Zoom All.
    std::function<std::optional<TBounds2D>()> SlabPageBounds;
    // Jobs of the job tree dropped onto the view.
    std::function<void()> OnDropJobs;
    // Whether a resize may redraw (not before the window's first paint is done).
    std::function<bool()> CanRedrawOnResize;

    // The rulers and the position label the view keeps up to date; set by the window.
    TViewRuler* TopRuler = nullptr;
    TViewRuler* LeftRuler = nullptr;
    QLabel* MousePosLabel = nullptr;

    // The full bounds on the current page, for Zoom All.
    std::optional<TBounds2D> FullBounds() const;

    // Draws the view for the active page into the picture and shows it.
    void RedrawView();
    // The last drawn picture; a caller may draw into it and show it with ShowPicture.
    TBitmap32& Picture() { return FPicture; }
    void ShowPicture();
    // The copies of the current packing through Matrix.
    void DrawPacking(TBitmap32& Bitmap, const IMatrix& Matrix) const;
    // Packing millimetres to pixels as the job page draws them: the copies sit in the
    // slab's content box, Matrix mapping the slab's millimetres. Null without a
    // packing that makes a slab.
    TRef<IMatrix> PackingMatrix(const IMatrix& Matrix) const;
    // The current slab rendered from its jobs' documents through Matrix; nothing
    // without a slab of at least 1 x 1 mm, and only the message saying which when a
    // job's document does not load.
    void DrawSlabContent(TBitmap32& Bitmap, const IMatrix& Matrix);
    // The pointer's place on the rulers and in the label; a null pixel clears them.
    void ShowMousePos(std::optional<QPoint> Pixel);
    // The message the last drawing wrote over the view; empty when none.
    const std::string& Message() const { return FMessage; }
    // The number a preview slab shows: one above the largest number of the loaded slabs.
    int32_t PreviewSlabNo() const;

    void ZoomAllClick();
    void ZoomInClick();
    void ZoomOutClick();

    bool WireFrame = false;
    bool CutLines = false;
    bool Margins = false;
    // The debug page's "Debug Output": the slab's copies get their cut lines.
    bool DebugCutLines = false;
    // The debug page's "Debug WF": the slab's copies without their artwork.
    bool DebugWireFrame = false;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    bool DrawJobPage(const IMatrix& Matrix);
    // The view's message, black in the box along its top.
    void DrawMessage(TBitmap32& Bitmap, const std::string& Text);
    void RedrawRulers();

    TLabelCutJobController& FController;
    TBitmap32 FPicture;
    std::string FMessage;
    QPointF FPressAt;
};
