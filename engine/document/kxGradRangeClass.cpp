#include "kxGradRangeClass.h"

#include "Bitmap32.h"
#include "General_Utils.h"
#include "StreamLoader.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// A gradient with gamma on mixes red, green and blue in linear light of this gamma.
constexpr double GradientGamma = 2.2;
// Qt mixes neighbouring stops linearly, so a gamma-corrected span is handed to it
// in steps: this many per span, and about MaxGammaStops in all.
constexpr int GammaStepsPerSpan = 32;
constexpr int MaxGammaStops = 1024;
// Bitmap gradients look their colours up in a table of this many entries.
constexpr int RampSize = 1024;
// The linear brush runs over 0..LinearSquare, the radial path over -100 r..100 r
// with 0..RadialSquare as the frame.
constexpr double LinearSquare = 10000.0;
constexpr double RadialSquare = 100.0;
// An end of the linear span this close to 0 or 1 is taken as that end.
constexpr double LinearEndSnap = 0.001;

struct TPointD {
    double X = 0.0;
    double Y = 0.0;
};

struct TRampStop {
    double Position = 0.0;
    uint32_t Color = 0;
};

// Colour stops ordered by position, equal positions in their given order.
using TRamp = std::vector<TRampStop>;

// Where the unit square of the fill lands in device pixels: origin and the two axes.
struct TDeviceFrame {
    TPointD Origin;
    TPointD XAxis;
    TPointD YAxis;

    double Det() const { return XAxis.X * YAxis.Y - XAxis.Y * YAxis.X; }

    bool IsUsable() const
    {
        const double det = Det();
        return std::isfinite(Origin.X) && std::isfinite(Origin.Y) && std::isfinite(det) && std::abs(det) > 1e-12;
    }

    // Device point P in unit coordinates of the frame.
    TPointD ToUnit(const TPointD& P) const
    {
        const double dx = P.X - Origin.X, dy = P.Y - Origin.Y, det = Det();
        return { (dx * YAxis.Y - dy * YAxis.X) / det, (XAxis.X * dy - XAxis.Y * dx) / det };
    }

    // The map of the square 0..Size onto the frame.
    QTransform SquareMap(double Size) const
    {
        return QTransform(XAxis.X / Size, XAxis.Y / Size, YAxis.X / Size, YAxis.Y / Size, Origin.X, Origin.Y);
    }
};

TPointD MapPoint(const TAffine2D& A, double X, double Y)
{
    return { X * A.M11 + Y * A.M21 + A.DX, X * A.M12 + Y * A.M22 + A.DY };
}

// The fill frame turned by Angle about the middle of the unit square, placed in the
// gradient rectangle and mapped onto the device.
TDeviceFrame DeviceFrameOf(
    const TBounds2D& GradientRect, TFrame2D FillFrame, float Angle, const TAffine2D& FillToDevice)
{
    if (!IsAlmostZero(Angle))
        FillFrame = Frame2DRotate(FillFrame, { 0.5f, 0.5f }, Angle);
    const double width = double(GradientRect.MaxX) - GradientRect.MinX;
    const double height = double(GradientRect.MaxY) - GradientRect.MinY;
    auto place = [&](const TGPPointF& P) {
        return MapPoint(FillToDevice, GradientRect.MinX + P.X * width, GradientRect.MinY + P.Y * height);
    };
    const TPointD origin = place(FillFrame.Origin), x = place(FillFrame.XCorner), y = place(FillFrame.YCorner);
    return { origin, { x.X - origin.X, x.Y - origin.Y }, { y.X - origin.X, y.Y - origin.Y } };
}

// The corners of the gradient rectangle in device pixels.
std::array<TPointD, 4> DeviceCorners(const TBounds2D& R, const TAffine2D& FillToDevice)
{
    return { MapPoint(FillToDevice, R.MinX, R.MinY), MapPoint(FillToDevice, R.MaxX, R.MinY),
        MapPoint(FillToDevice, R.MaxX, R.MaxY), MapPoint(FillToDevice, R.MinX, R.MaxY) };
}

uint32_t MixChannel(uint32_t A, uint32_t B, double T, bool Gamma)
{
    double value = A + (double(B) - A) * T;
    if (Gamma) {
        const double a = std::pow(A / 255.0, GradientGamma), b = std::pow(B / 255.0, GradientGamma);
        value = 255.0 * std::pow(a + (b - a) * T, 1.0 / GradientGamma);
    }
    return uint32_t(std::clamp(std::lround(value), 0L, 255L));
}

// Alpha always mixes linearly; with Gamma the colour channels mix in linear light.
uint32_t MixColors(uint32_t A, uint32_t B, double T, bool Gamma)
{
    uint32_t mixed = MixChannel(A >> 24, B >> 24, T, false) << 24;
    for (int shift : { 16, 8, 0 })
        mixed |= MixChannel((A >> shift) & 0xFF, (B >> shift) & 0xFF, T, Gamma) << shift;
    return mixed;
}

// Stops are used as stored, in any order and beyond 0..1; only positions that are no
// number at all are left out, as they have no place on the ramp.
TRamp OrderedRamp(TRamp Ramp)
{
    std::erase_if(Ramp, [](const TRampStop& Stop) { return !std::isfinite(Stop.Position); });
    std::stable_sort(
        Ramp.begin(), Ramp.end(), [](const TRampStop& A, const TRampStop& B) { return A.Position < B.Position; });
    return Ramp;
}

// The first colour before the first stop, the last after the last, mixed between;
// transparent black for a ramp without stops.
uint32_t RampColorAt(const TRamp& Ramp, double T, bool Gamma)
{
    if (Ramp.empty())
        return 0;
    const auto next = std::upper_bound(
        Ramp.begin(), Ramp.end(), T, [](double Value, const TRampStop& Stop) { return Value < Stop.Position; });
    if (next == Ramp.begin())
        return Ramp.front().Color;
    if (next == Ramp.end())
        return Ramp.back().Color;
    const TRampStop& previous = *(next - 1);
    return MixColors(
        previous.Color, next->Color, (T - previous.Position) / (next->Position - previous.Position), Gamma);
}

// Qt's stops for the ramp on 0..1. Qt keeps one colour per position, so a stop at
// the position of the one before moves up by the least step to keep a sharp change.
QGradientStops QtStops(const TRamp& Ramp, bool Gamma)
{
    TRamp points { { 0.0, RampColorAt(Ramp, 0.0, Gamma) } };
    for (const TRampStop& stop : Ramp)
        if (stop.Position > 0.0 && stop.Position < 1.0)
            points.push_back(stop);
    points.push_back({ 1.0, RampColorAt(Ramp, 1.0, Gamma) });

    const int steps = Gamma ? std::clamp(MaxGammaStops / int(points.size()), 1, GammaStepsPerSpan) : 1;
    QGradientStops stops;
    auto add = [&](double Position, uint32_t Color) {
        if (!stops.isEmpty() && Position <= stops.last().first)
            Position = std::nextafter(stops.last().first, 2.0);
        if (Position <= 1.0)
            stops.append({ Position, QColor::fromRgba(Color) });
    };
    add(points.front().Position, points.front().Color);
    for (size_t i = 1; i < points.size(); ++i) {
        const TRampStop& from = points[i - 1];
        const TRampStop& to = points[i];
        for (int step = 1; step < steps && to.Position > from.Position; ++step) {
            const double t = double(step) / steps;
            add(from.Position + (to.Position - from.Position) * t, MixColors(from.Color, to.Color, t, Gamma));
        }
        add(to.Position, to.Color);
    }
    return stops;
}

// Premultiplied colours of the ramp at First, First + Step, ...
std::vector<uint32_t> RampTable(const TRamp& Ramp, bool Gamma, double First, double Step)
{
    std::vector<uint32_t> table(RampSize);
    for (int i = 0; i < RampSize; ++i)
        table[size_t(i)] = qPremultiply(RampColorAt(Ramp, First + Step * i, Gamma));
    return table;
}

double SnapLinearEnd(double T)
{
    if (std::abs(T) < LinearEndSnap)
        return 0.0;
    if (std::abs(T - 1.0) < LinearEndSnap)
        return 1.0;
    return T;
}

// The frame is widened along its x axis until it spans the whole gradient rectangle;
// the stops keep their place in it and the end colours fill the widening.
std::optional<TGradBrush> LinearBrush(
    const TGradRange& Range, const TDeviceFrame& Frame, const std::array<TPointD, 4>& UnitCorners, int Transparency)
{
    double smallest = 0.0, largest = 1.0;
    for (const TPointD& corner : UnitCorners) {
        smallest = std::min(smallest, corner.X);
        largest = std::max(largest, corner.X);
    }
    const double t0 = SnapLinearEnd(smallest), t1 = SnapLinearEnd(largest), span = t1 - t0;
    if (!std::isfinite(span))
        return std::nullopt;
    const bool widened = t0 < 0.0 || t1 > 1.0;

    TRamp ramp;
    if (widened)
        ramp.push_back({ 0.0, Range.FirstColor() });
    for (const TGradColor& stop : Range.Stops)
        ramp.push_back({ widened ? (stop.Position - t0) / span : stop.Position, stop.Color });
    if (widened)
        ramp.push_back({ 1.0, Range.LastColor() });
    for (TRampStop& stop : ramp)
        stop.Color = ColorWithTransparency(stop.Color, Transparency);

    const TDeviceFrame wide { { Frame.Origin.X + Frame.XAxis.X * t0, Frame.Origin.Y + Frame.XAxis.Y * t0 },
        { Frame.XAxis.X * span, Frame.XAxis.Y * span }, { Frame.YAxis.X * span, Frame.YAxis.Y * span } };
    QLinearGradient gradient(0.0, 0.0, LinearSquare, 0.0);
    gradient.setSpread(QGradient::ReflectSpread);
    gradient.setStops(QtStops(OrderedRamp(ramp), Range.Gamma));
    QBrush brush(gradient);
    brush.setTransform(wide.SquareMap(LinearSquare));
    return TGradBrush { brush, QPainterPath() };
}

// The half size of the path (in unit coordinates of the frame) that holds the whole
// gradient rectangle: a square, or for the ellipse one of twice that size.
double PathRadius(const std::array<TPointD, 4>& UnitCorners, bool Ellipse)
{
    double radius = 1.0;
    for (const TPointD& corner : UnitCorners)
        radius = std::max({ radius, std::abs(corner.X), std::abs(corner.Y) });
    return Ellipse ? 2.0 * radius : radius;
}

// The stops by distance from the frame's origin, as a share of Radius; the last
// colour reaches out to the path's edge.
TRamp DistanceRamp(const TGradRange& Range, double Radius)
{
    TRamp ramp;
    for (const TGradColor& stop : Range.Stops)
        ramp.push_back({ stop.Position / Radius, stop.Color });
    ramp.push_back({ 1.0, Range.LastColor() });
    return OrderedRamp(ramp);
}

// Rings about the frame's origin out to the edge of the ellipse, and nothing beyond.
TGradBrush RadialBrush(const TGradRange& Range, const TDeviceFrame& Frame, double Radius)
{
    QRadialGradient gradient(QPointF(0.0, 0.0), RadialSquare * Radius);
    gradient.setSpread(QGradient::PadSpread);
    gradient.setStops(QtStops(DistanceRamp(Range, Radius), Range.Gamma));
    QBrush brush(gradient);
    brush.setTransform(Frame.SquareMap(RadialSquare));
    QPainterPath ellipse;
    ellipse.addEllipse(QPointF(0.0, 0.0), RadialSquare * Radius, RadialSquare * Radius);
    return { brush, Frame.SquareMap(RadialSquare).map(ellipse) };
}

// The device pixels a bitmap gradient covers: the mapped gradient rectangle inside
// the clip rectangle.
std::optional<TBounds2D> BitmapArea(const std::array<TPointD, 4>& DeviceCorners, const TRect& ClipRect)
{
    TBounds2D mapped = EmptyBounds2D;
    for (const TPointD& corner : DeviceCorners)
        Bounds2DIncludePoint(mapped, { float(corner.X), float(corner.Y) });
    const TBounds2D area = Bounds2DIntersect(mapped, RectToBounds2D(ClipRect));
    if (!Bounds2DIsValid(area))
        return std::nullopt;
    return area;
}

// A bitmap over Area whose pixel (x, y) is Paint(MinX + x, MinY + y), as a brush.
template <typename TPaint> std::optional<TGradBrush> BitmapBrush(const TBounds2D& Area, TPaint Paint)
{
    TBitmap32 bitmap;
    if (!bitmap.SetSize(CeilSingle(Bounds2DWidth(Area)), CeilSingle(Bounds2DHeight(Area))))
        return std::nullopt;
    for (int y = 0; y < bitmap.Height(); ++y) {
        uint32_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x)
            row[x] = Paint(double(Area.MinX) + x, double(Area.MinY) + y);
    }
    QBrush brush(bitmap.Image());
    brush.setTransform(QTransform::fromTranslate(Area.MinX, Area.MinY));
    QPainterPath covered;
    covered.addRect(Area.MinX, Area.MinY, bitmap.Width(), bitmap.Height());
    return TGradBrush { brush, covered };
}

// Concentric rectangles about the frame's origin, sampled at pixel centres; nothing
// beyond the path's edge.
std::optional<TGradBrush> RectangularBrush(
    const TGradRange& Range, const TDeviceFrame& Frame, double Radius, const TBounds2D& Area)
{
    const std::vector<uint32_t> table = RampTable(DistanceRamp(Range, Radius), Range.Gamma, 0.0, 1.0 / (RampSize - 1));
    return BitmapBrush(Area, [&](double X, double Y) -> uint32_t {
        const TPointD unit = Frame.ToUnit({ X + 0.5, Y + 0.5 });
        const double share = std::max(std::abs(unit.X), std::abs(unit.Y)) / Radius;
        if (!(share <= 1.0))
            return 0;
        return table[size_t(std::nearbyint(share * (RampSize - 1)))];
    });
}

// The stops round the frame's origin: once round the full circle from the negative
// x axis, or out to the negative x axis and back on both sides.
std::optional<TGradBrush> ConicalBrush(const TGradRange& Range, const TDeviceFrame& Frame, const TBounds2D& Area)
{
    TRamp ramp;
    for (const TGradColor& stop : Range.Stops)
        ramp.push_back({ stop.Position, stop.Color });
    const std::vector<uint32_t> table = RampTable(OrderedRamp(ramp), Range.Gamma, 0.5 / RampSize, 1.0 / RampSize);
    const bool fullTurn = Range.FullTurn;
    return BitmapBrush(Area, [&](double X, double Y) -> uint32_t {
        const TPointD unit = Frame.ToUnit({ X, Y });
        const double angle = std::atan2(unit.Y, unit.X);
        const double index = fullTurn ? (angle + std::numbers::pi) * (RampSize - 1) / (2.0 * std::numbers::pi)
                                      : std::abs(angle) * (RampSize - 1) / std::numbers::pi;
        return table[size_t(int64_t(std::nearbyint(index)) & (RampSize - 1))];
    });
}

} // namespace

void TGradBrush::FillPath(QPainter& Canvas, const QPainterPath& Path) const
{
    Canvas.save();
    Canvas.resetTransform();
    if (!PaintArea.isEmpty())
        Canvas.setClipPath(PaintArea, Qt::IntersectClip);
    Canvas.fillPath(Path, Brush);
    Canvas.restore();
}

uint32_t ColorWithTransparency(uint32_t Color, int Transparency)
{
    if (Transparency <= 0)
        return Color;
    Transparency = std::min(Transparency, 255);
    // round((255 - T) x 65536 / 255), with halves rounded up as the factor is never negative.
    const int64_t factor = (int64_t(255 - Transparency) * 65536 * 2 + 255) / (2 * 255);
    const uint32_t alpha = uint32_t((int64_t(Color >> 24) * factor) >> 16);
    return (alpha & 0xFF) << 24 | (Color & 0x00FFFFFF);
}

std::optional<TGradBrush> TGradRange::MakeBrush(const TBounds2D& GradientRect, const TFrame2D& FillFrame,
    int Transparency, const TRect& ClipRect, const TAffine2D& FillToDevice) const
{
    const TDeviceFrame frame = DeviceFrameOf(GradientRect, FillFrame, Angle, FillToDevice);
    if (!frame.IsUsable())
        return std::nullopt;
    const std::array<TPointD, 4> corners = DeviceCorners(GradientRect, FillToDevice);
    std::array<TPointD, 4> unitCorners;
    std::transform(
        corners.begin(), corners.end(), unitCorners.begin(), [&](const TPointD& P) { return frame.ToUnit(P); });

    switch (Type) {
    case gtRadial:
        return RadialBrush(*this, frame, PathRadius(unitCorners, true));
    case gtRectangular:
    case gtConical: {
        const std::optional<TBounds2D> area = BitmapArea(corners, ClipRect);
        if (!area)
            return std::nullopt;
        if (Type == gtConical)
            return ConicalBrush(*this, frame, *area);
        return RectangularBrush(*this, frame, PathRadius(unitCorners, false), *area);
    }
    default:
        return LinearBrush(*this, frame, unitCorners, Transparency);
    }
}

TGradRange* TGradRange::Clone() const
{
    auto* clone = new TGradRange;
    clone->Stops = Stops;
    clone->Gamma = Gamma;
    clone->FullTurn = FullTurn;
    clone->Angle = Angle;
    clone->SecondValue = SecondValue;
    clone->Type = Type;
    return clone;
}

bool TGradRange::SameAs(const TGradRange& Other) const
{
    return Gamma == Other.Gamma && FullTurn == Other.FullTurn && Angle == Other.Angle
        && SecondValue == Other.SecondValue && Type == Other.Type && Stops == Other.Stops;
}

uint32_t TGradRange::FirstColor() const
{
    return Stops.empty() ? 0 : Stops.front().Color;
}

uint32_t TGradRange::LastColor() const
{
    return Stops.empty() ? 0 : Stops.back().Color;
}

void TGradRange::SaveToStream(TDataStream& Stream) const
{
    Stream.WriteByte(Gamma ? 1 : 0);
    Stream.WriteByte(FullTurn ? 1 : 0);
    Stream.WriteSingle(Angle);
    Stream.WriteSingle(SecondValue);
    Stream.WriteInt(Type);
    Stream.WriteString(Name);
    Stream.WriteInt(int32_t(Stops.size()));
    for (const TGradColor& stop : Stops) {
        Stream.WriteDWord(stop.Color);
        Stream.WriteSingle(stop.Position);
    }
    Stream.WriteInt(1);
}

bool TGradRange::LoadFromStream(TDataStream& Stream)
{
    Stops.clear();
    uint8_t gamma = 0, fullTurn = 0;
    int32_t count = 0, closing = 0;
    if (!Stream.TryReadByte(gamma) || !Stream.TryReadByte(fullTurn) || !Stream.TryReadSingle(Angle)
        || !Stream.TryReadSingle(SecondValue) || !Stream.TryReadInt(Type) || !Stream.TryReadString(Name)
        || !Stream.TryReadInt(count))
        return false;
    Gamma = gamma != 0;
    FullTurn = fullTurn != 0;
    if (count < 1 || count > MaxStops)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        TGradColor stop;
        if (!Stream.TryReadDWord(stop.Color) || !Stream.TryReadSingle(stop.Position))
            return false;
        Stops.push_back(stop);
    }
    return Stream.TryReadInt(closing) && closing == 1;
}
