#pragma once

#include "Bitmap32.h"
#include "MatrixClass.h"
#include "ReleaseObjClass.h"
#include "UniColorClass.h"
#include "Vector2D_Utils.h"

#include <QBrush>
#include <QIODevice>
#include <QPainterPath>

#include <cstdint>
#include <memory>
#include <optional>

class QPainter;
class TcmfFile;
class TcmfGeneric;
class TcmfGeo;
class TcmfGroup;
class TcmfImage;
class TGeoCurve;

namespace plat {
class TStream;
}

// The paint of one fill: a Qt brush, drawn over a background brush where the
// paint has two colours (hatches), and kept inside an area where it must not
// repeat (clamped textures and images).
class TcmfBrush : public TRefObj {
public:
    explicit TcmfBrush(QBrush Brush)
        : FBrush(std::move(Brush))
    {
    }

    // Colour bits 0-23 with alpha 255 - Transparency (Transparency clamped to 0..255).
    static TRef<TcmfBrush> CreateSolid(uint32_t Color, int Transparency);
    // An ARGB colour as it stands.
    static TRef<TcmfBrush> CreateArgb(uint32_t Argb);
    // A pattern (cross hatch or 50 percent) in Fore over Back, both ARGB; a Back
    // of alpha 0 is left out.
    static TRef<TcmfBrush> CreateHatch(Qt::BrushStyle Style, uint32_t Fore, uint32_t Back);

    const QBrush& Brush() const { return FBrush; }
    // The paint shows only inside Area (device pixels).
    void ConfineTo(QPainterPath Area) { FConfine = std::move(Area); }

    // Fills the path (device pixels) with the paint.
    void FillPath(QPainter& Painter, const QPainterPath& Path) const;

protected:
    ~TcmfBrush() override = default;

private:
    QBrush FBrush;
    QBrush FBackground;
    std::optional<QPainterPath> FConfine;
};

// Reads a byte stream for Qt's image readers without owning it: reads and seeks
// go to the stream, and the size is the stream's.
class TFixStreamAdapter : public QIODevice {
public:
    explicit TFixStreamAdapter(plat::TStream& Stream);

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 Pos) override;

protected:
    qint64 readData(char* Data, qint64 MaxSize) override;
    qint64 writeData(const char* Data, qint64 MaxSize) override;

private:
    plat::TStream& FStream;
};

// Draws a cmf document onto a painter through a transform from document
// millimetres to device pixels.
class TcmfRender : public TRefObj {
public:
    // Pictures decoded from an image's source stream are refused above this many pixels.
    static constexpr int64_t MaxSourcePixels = 36000000;

    TcmfRender();

    // Draws the root's children (not the root itself). ClipBounds are in document
    // units: nodes whose bounds miss them are skipped. Sets high quality and final
    // output, so cut-line marks are drawn as they print.
    void Render(TcmfFile* Document, QPainter& Graphics, const TBounds2D& ClipBounds, const IMatrix& DeviceTransform);
    // Draws every child of the root onto the bitmap through Matrix; the visible
    // area is the bitmap's rectangle mapped back through it. Final output stays as
    // it is, so cut-line marks show their on-screen hatches unless it was set.
    void RenderToBitmap(TcmfFile* Document, TBitmap32& Bitmap, const IMatrix& Matrix);
    // Draws one node and, for groups, its subtree; only during a rendering.
    void RenderObject(TcmfGeneric* Node);
    // The paint a node's fill gets in a rendering of Document through Transform
    // (document units onto device pixels) with DeviceClip as the visible pixels; null
    // when the fill has none.
    TRef<TcmfBrush> MakeFillBrush(
        TcmfFile* Document, TcmfGeneric& Node, const IMatrix& Transform, const TRect& DeviceClip);

    TRef<IMatrix> DeviceTransform;
    TBitmap32* TargetBitmap = nullptr;
    TBounds2D ClipBounds;
    TRect DeviceClipRect {};
    bool HighQuality = true;
    bool FinalOutput = false;
    // Draw images from their source stream rather than their bitmap.
    bool UseSourceStream = false;
    bool InsideClippingGroup = false;
    // 0 draws one-pixel lines.
    float PenWidth = 0.0f;

protected:
    ~TcmfRender() override = default;

private:
    void DrawChildren(TcmfGeneric& Node);
    void DrawGroup(TcmfGroup& Group);
    void DrawShape(TcmfGeo& Shape);
    void DrawImage(TcmfImage& Image);
    bool DrawImageFromSource(TcmfImage& Image);
    void DrawImageFromBitmap(TcmfImage& Image);

    QRectF DrawingWindow() const;

    TRef<TcmfBrush> FillBrush(TcmfGeneric& Node);
    TRef<TcmfBrush> MarkFillBrush(uint32_t SubCode) const;
    TRef<TcmfBrush> OutlineBrush(uint32_t Value);
    TRef<TcmfBrush> TextureBrush(TcmfGeneric& Node, uint32_t Index);
    TRef<TcmfBrush> GradientBrush(TcmfGeneric& Node, uint32_t Index);
    // The ARGB colour a stroke-only shape is outlined in; 0 for none.
    uint32_t PenColor(uint32_t Value) const;
    // The library entry's colour as 0x00RRGGBB; black for an index out of range.
    uint32_t LibraryColorRgb(uint32_t Index) const;
    QPainterPath DevicePath(const TGeoCurve& Curve) const;

    TcmfFile* FDocument = nullptr;
    QPainter* FGraphics = nullptr;
    TRef<TStandardColorConverter> FColorConverter;
};

// Draws the document onto the bitmap through the matrix with a renderer of its
// own; nothing without a document; drawing errors are ignored.
void RenderCmfToBitmap(TcmfFile* Document, TBitmap32& Bitmap, const IMatrix& Matrix);
