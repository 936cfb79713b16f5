#pragma once

#include "Affine2D_Utils.h"
#include "ReleaseObjClass.h"

#include <QBrush>
#include <QPainterPath>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QPainterPath;
class TDataStream;

// A gradient: colour stops with a type, an angle about the centre of the unit square
// and two flags. Colours are 32-bit ARGB (straight alpha).

struct TGradColor {
    uint32_t Color = 0;
    float Position = 0; // 0..1 along the gradient, used as stored

    friend bool operator==(const TGradColor&, const TGradColor&) = default;
};

enum TGradType : int32_t {
    gtLinear = 0,
    gtRadial = 1,
    gtRectangular = 2,
    gtConical = 3, // any other value draws as linear
};

// The colour with its alpha scaled for a node's transparency T (0..255, clamped):
// alpha x round((255 - T) x 65536 / 255) / 65536 in integers, the RGB part kept.
uint32_t ColorWithTransparency(uint32_t Color, int Transparency);

// The brush a gradient gives one node. Conical and rectangular gradients are drawn
// into a bitmap of their own, which the brush repeats beyond its edges, and a radial
// gradient's brush carries its last colour beyond its ellipse; in both places the
// gradient paints nothing, so fills go through FillPath, which keeps to PaintArea.
struct TGradBrush {
    QBrush Brush;
    // The device pixels the gradient paints: the bitmap, or the radial gradient's
    // ellipse; empty for a brush that paints wherever it is used.
    QPainterPath PaintArea;

    // Fills Path (device coordinates) with the brush.
    void FillPath(QPainter& Canvas, const QPainterPath& Path) const;
};

class TGradRange : public TRefObj {
public:
    static constexpr int32_t MaxStops = 9999;

    // No stops, every field zero.
    TGradRange() = default;

    // A new range with copies of the stops, the flags, angle, second value and type;
    // the name is not copied. The creator's reference is the caller's.
    TGradRange* Clone() const;
    // Flags, angle, second value, type and stops exactly equal.
    bool SameAs(const TGradRange& Other) const;
    // The colour of the first or last stop; 0 without stops.
    uint32_t FirstColor() const;
    uint32_t LastColor() const;

    // gamma, full turn (bytes), angle, second value (singles), type (i32), name
    // (string), stop count (i32), each stop's colour (u32) and position (single), 1.
    void SaveToStream(TDataStream& Stream) const;
    // Clears the stops and reads the record; true only when it is complete, the stop
    // count lies in 1..9999 and the closing value is 1. The stops read so far stay.
    bool LoadFromStream(TDataStream& Stream);

    // The brush for a node: FillFrame places the gradient in unit coordinates of
    // GradientRect (document units), FillToDevice maps those onto device pixels, and
    // ClipRect (device pixels) bounds the bitmap of a conical or rectangular
    // gradient. Transparency (0..255) applies to linear gradients only. Nothing when
    // the frame is degenerate or a bitmap gradient has no pixels inside ClipRect.
    std::optional<TGradBrush> MakeBrush(const TBounds2D& GradientRect, const TFrame2D& FillFrame, int Transparency,
        const TRect& ClipRect, const TAffine2D& FillToDevice) const;

    std::vector<TGradColor> Stops;
    bool Gamma = false;
    float Angle = 0; // radians about (0.5, 0.5)
    float SecondValue = 0; // kept and compared, not drawn
    int32_t Type = gtLinear;
    std::string Name;
    bool FullTurn = false; // conical: one pass round the circle, else mirrored halves

protected:
    ~TGradRange() override = default;
};
