#include "RawCutGeo.h"

#include "General_Utils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace {

// Plot coordinates are in 1/40 mm.
constexpr double PlotUnitsPerMM = 40.0;
// Squared distance under which the ends of a contour meet.
constexpr float ClosedDistanceSq = 0.001f;
// Overcut: a remaining length this close to a segment's length ends on its vertex.
// Compared with the exact difference of the two singles, as all lengths are.
constexpr double OvercutSnap = 0.1;
// Corners turning less than this keep a single offset point.
constexpr float BladeArcThreshold = 0.5235988f;
// Caps the points of one arc, so that a tiny step angle cannot exhaust memory.
constexpr double MaxArcSteps = 3600.0;

bool IsSeparator(char C)
{
    return C == '\r' || C == '\n' || C == ' ' || C == ';';
}

// Strict signed 32-bit decimal: an optional sign and at least one digit, nothing else.
std::optional<int32_t> ParsePlotInt(std::string_view Text)
{
    bool negative = false;
    if (!Text.empty() && (Text.front() == '-' || Text.front() == '+')) {
        negative = Text.front() == '-';
        Text.remove_prefix(1);
    }
    if (Text.empty())
        return std::nullopt;
    int64_t value = 0;
    for (char c : Text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > int64_t { 1 } << 31)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// The one coordinate pair "a,b" of a move; a second pair rejects the token.
std::optional<TGPPointF> ParsePlotPair(std::string_view Params)
{
    const size_t comma = Params.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    std::string_view second = Params.substr(comma + 1);
    const size_t secondComma = second.find(',');
    if (secondComma != std::string_view::npos) {
        if (secondComma + 1 < second.size())
            return std::nullopt;
        second = second.substr(0, secondComma);
    }
    const std::optional<int32_t> a = ParsePlotInt(Params.substr(0, comma));
    const std::optional<int32_t> b = ParsePlotInt(second);
    if (!a || !b)
        return std::nullopt;
    // The first number runs along the feed.
    return TGPPointF { static_cast<float>(*b / PlotUnitsPerMM), static_cast<float>(*a / PlotUnitsPerMM) };
}

// Turns plot tokens into contours appended to a list.
class TPlotTextReader {
public:
    explicit TPlotTextReader(TSimpleContourList& List)
        : FList(List)
    {
    }

    // Acts on every token that a separator ends; with EndIsSeparator the end of
    // the text counts as one, else the text after its last separator is dropped.
    void Read(std::string_view Text, bool EndIsSeparator)
    {
        size_t start = 0;
        for (size_t i = 0; i < Text.size(); ++i) {
            if (!IsSeparator(Text[i]))
                continue;
            ActOnToken(Text.substr(start, i - start));
            start = i + 1;
        }
        if (EndIsSeparator)
            ActOnToken(Text.substr(start));
    }

private:
    void ActOnToken(std::string_view Token)
    {
        if (Token.starts_with("PA"))
            return Move(Token.substr(2), false);
        if (Token.starts_with("U"))
            return Move(Token.substr(1), false);
        if (Token.starts_with("PD"))
            return Move(Token.substr(2), true);
        if (Token.starts_with("D"))
            return Move(Token.substr(1), true);
    }

    void Move(std::string_view Params, bool PenDown)
    {
        const std::optional<TGPPointF> point = ParsePlotPair(Params);
        if (!point)
            return;
        if (PenDown)
            EnsureCurrent();
        else
            StartContour();
        FCurrent->AddPoint(point->X, point->Y);
    }

    // A pen-up move starts a new contour, unless the current one has not been cut
    // yet: then its lone point is replaced.
    void StartContour()
    {
        if (FCurrent != nullptr && FCurrent->Count() < 2) {
            FCurrent->Clear();
            return;
        }
        AppendContour();
    }

    // Pen-down moves continue the current contour, even one already completed.
    void EnsureCurrent()
    {
        if (FCurrent == nullptr)
            AppendContour();
    }

    void AppendContour() { FCurrent = FList.Items(FList.Add(std::make_unique<TSimpleContour>())); }

    TSimpleContourList& FList;
    TSimpleContour* FCurrent = nullptr;
};

} // namespace

void TSimpleContour::AddPoint(float X, float Y)
{
    FPoints.emplace_back(X, Y);
    FBoundsValid = false;
}

void TSimpleContour::Clear()
{
    FPoints.clear();
    FBoundsValid = false;
}

TSimplePt* TSimpleContour::PointAt(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    // The interface hands out points to be moved; the contour's own bounds cache
    // is the only state a const contour keeps from change.
    return const_cast<TSimplePt*>(&FPoints[Index]);
}

std::unique_ptr<TSimpleContour> TSimpleContour::Copy() const
{
    if (FPoints.empty())
        return nullptr;
    auto copy = std::make_unique<TSimpleContour>();
    copy->FPoints = FPoints;
    copy->Section = Section;
    copy->Flags = Flags;
    copy->FBounds = FBounds;
    copy->FBoundsValid = FBoundsValid;
    return copy;
}

TBounds2D TSimpleContour::GetBounds() const
{
    if (!FBoundsValid) {
        FBounds = EmptyBounds2D;
        for (const TSimplePt& point : FPoints)
            Bounds2DIncludePoint(FBounds, point.AsPointF());
        FBoundsValid = true;
    }
    return FBounds;
}

bool TSimpleContour::IsClosed() const
{
    return Count() >= 2 && PointFDistanceSq(PointF(0), PointF(Count() - 1)) < ClosedDistanceSq;
}

TGPPointF TSimpleContour::StartDirection() const
{
    if (Count() < 2)
        return { 0, 0 };
    return UnitDirection2D(PointF(0), PointF(1));
}

void TSimpleContour::Shift(float DX, float DY)
{
    for (TSimplePt& point : FPoints) {
        point.X = static_cast<float>(static_cast<double>(point.X) + DX);
        point.Y = static_cast<float>(static_cast<double>(point.Y) + DY);
    }
    FBoundsValid = false;
}

std::unique_ptr<TSimpleContour> TSimpleContour::OvercutCopy(float Length) const
{
    std::unique_ptr<TSimpleContour> result = Copy();
    if (!result || !IsClosed() || IsAlmostZero(Length))
        return result;
    float remaining = Length;
    for (int a = 1; a < Count(); ++a) {
        const TGPPointF from = PointF(a - 1);
        const TGPPointF to = PointF(a);
        const float length = static_cast<float>(std::sqrt(static_cast<double>(PointFDistanceSq(from, to))));
        if (std::fabs(static_cast<double>(length) - remaining) < OvercutSnap) {
            result->AddPoint(to);
            break;
        }
        if (length >= remaining) {
            result->AddPoint(PointFLerp(from, to, SafeDivide(remaining, length)));
            break;
        }
        result->AddPoint(to);
        remaining -= length;
    }
    return result;
}

std::unique_ptr<TSimpleContour> TSimpleContour::BladeOffsetCopy(
    const TGPPointF& ExitDirection, float Offset, float StepAngle) const
{
    if (FPoints.empty())
        return nullptr;
    // A single point has no direction to trail along.
    if (IsAlmostZero(Offset) || Count() < 2)
        return Copy();

    float threshold = 2.0f * std::numbers::pi_v<float>;
    float stepsPerRadian = 0.0f;
    if (Offset > 0.0f) {
        threshold = BladeArcThreshold;
        // A step that is not a positive angle gives arcs of one step.
        if (StepAngle > 0.0f && std::isfinite(StepAngle))
            stepsPerRadian = static_cast<float>(
                std::min(1.0 / (StepAngle * std::numbers::pi / 180.0), double { std::numeric_limits<float>::max() }));
    }

    auto result = std::make_unique<TSimpleContour>();
    result->Section = Section;
    result->Flags = Flags;
    const int last = Count() - 1;
    const TGPPointF first = PointF(0);
    const TGPPointF behindStart = PointFAdd(first, PointFDelta(PointF(1), first));
    result->AddBladeCorner(behindStart, first, PointF(1), Offset, threshold, stepsPerRadian);
    for (int i = 1; i < last; ++i)
        result->AddBladeCorner(PointF(i - 1), PointF(i), PointF(i + 1), Offset, threshold, stepsPerRadian);
    const TGPPointF end = PointF(last);
    result->AddBladeCorner(PointF(last - 1), end, PointFAdd(end, ExitDirection), Offset, threshold, stepsPerRadian);
    return result;
}

void TSimpleContour::AddBladeCorner(
    const TGPPointF& A, const TGPPointF& B, const TGPPointF& C, float Offset, float Threshold, float StepsPerRadian)
{
    const TGPPointF in = PointFDelta(A, B);
    const TGPPointF out = PointFDelta(B, C);
    const float turn = VectorTurnAngle(in.X, in.Y, out.X, out.Y);
    const TGPPointF v = PointFSetLength(in, Offset);
    // A turn that is no number (from a point that is none) gets no arc either.
    if (!(std::fabs(turn) >= Threshold)) {
        AddPoint(PointFAdd(B, v));
        return;
    }
    // The step count multiplies the turn and the steps per radian, both singles, in
    // double. With 45-degree steps a turn of an exact multiple lands just below the
    // whole number (90 degrees: 1.5707964f * 1.2732395f = 1.99999997), so it is
    // cut in exactly that many steps.
    const double wholeSteps = std::trunc(std::fabs(static_cast<double>(turn)) * StepsPerRadian);
    const int steps = static_cast<int>(std::min(wholeSteps, MaxArcSteps)) + 1;
    for (int e = 0; e <= steps; ++e)
        AddPoint(PointFAdd(B, PointFRotate(v, static_cast<float>(static_cast<double>(turn) * e / steps))));
}

int TSimpleContourList::Add(std::unique_ptr<TSimpleContour> Contour)
{
    FItems.push_back(std::move(Contour));
    return Count() - 1;
}

void TSimpleContourList::Clear()
{
    FItems.clear();
}

TSimpleContour* TSimpleContourList::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FItems[Index].get();
}

bool TSimpleContourList::LoadFromPlotLines(const std::vector<std::string>& Lines)
{
    TPlotTextReader reader(*this);
    for (const std::string& line : Lines)
        reader.Read(line, true);
    RemoveShortContours();
    return !FItems.empty();
}

bool TSimpleContourList::LoadFromPlotText(std::string_view Text)
{
    TPlotTextReader reader(*this);
    reader.Read(Text, false);
    RemoveShortContours();
    return !FItems.empty();
}

void TSimpleContourList::Shift(float DX, float DY)
{
    if (IsAlmostZero(DX) && IsAlmostZero(DY))
        return;
    for (auto& contour : FItems)
        contour->Shift(DX, DY);
}

void TSimpleContourList::SetFlags(uint32_t Value)
{
    for (auto& contour : FItems)
        contour->Flags = Value;
}

void TSimpleContourList::RemoveShortContours()
{
    std::erase_if(FItems, [](const auto& contour) { return contour->Count() < 2; });
}
