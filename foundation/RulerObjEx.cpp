/*
 * Renders a ruler strip into a bitmap. Render turns a falling range into a rising one by negating
 * the values, then draws the background, the bottom border and the unit text. It asks ChooseStep
 * for a step that is at least a pixel wide and for the widest label, and hands a TTickPlan to
 * DrawTicks, which takes tick positions from PlaceTicks and labels only the majors. A vertical
 * ruler is drawn as a horizontal strip with mirrored positions, then turned a quarter
 * counter-clockwise by Finished. Steps and label text come from the callbacks, or from
 * DefaultRulerStep and DefaultRulerLabel when none is set.
 */
#include "RulerObjEx.h"

#include "General_Utils.h"
#include "GlobalUnits.h"
#include "NumberText.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr QRgb TickColor = qRgb(0, 0, 0);
constexpr QRgb OriginSideColor = qRgb(127, 127, 127);
// A step callback that never settles on a step of a pixel or more gives up here.
constexpr int MaxStepRequests = 64;

// The pixel limits between which numbers may stand.
struct TLabelLimits {
    // INT_MIN and INT_MAX leave a side unlimited; Render narrows only the side on which the unit
    // text stands.
    int Left = INT_MIN;
    int Right = INT_MAX;
};

// The chosen step and the major values First..Last (in steps) that cover the range.
struct TStepChoice {
    // Step is in value units. First and Last are major indices: PlaceTicks draws the subdivisions
    // of index i above i * Step, ending at the major (i + 1) * Step.
    double Step = 0;
    int32_t Subdivisions = 0;
    int32_t First = 0;
    int32_t Last = 0;
};

using TLabelOf = std::function<std::string(double Value)>;

// The values covered, from the origin, and the pixels per unit.
struct TSpan {
    // StartOff and EndOff are StartValue and EndValue minus Origin, after any flip, so 0 is the
    // origin; Length is the strip's length in pixels.
    double StartOff;
    double EndOff;
    float PixPerUnit;
    int Length;
};

// Everything the tick loop needs besides the ruler's own fields.
struct TTickPlan {
    TStepChoice Choice;
    double StartOff;
    float PixPerUnit;
    int CharW;
    int LabelW;
    TLabelLimits Limits;
    bool Flipped;
};

// The point size is clamped to at least 1; the bold form is used for the origin label.
QFont RulerFont(const TRulerObjEx& Ruler, bool Bold = false)
{
    QFont font(QString::fromStdString(Ruler.FontName));
    font.setPointSize(std::max(1, Ruler.FontSize));
    font.setBold(Bold);
    return font;
}

int TextWidth(const QFont& Font, const std::string& Text)
{
    return QFontMetrics(Font).horizontalAdvance(QString::fromStdString(Text));
}

// The box is one pixel wider than the text's advance and one line high, aligned left and top, so
// (X, Y) is the text's top-left corner.
void DrawText(QPainter& Painter, int X, int Y, const std::string& Text)
{
    const QString text = QString::fromStdString(Text);
    const QFontMetrics metrics(Painter.font());
    Painter.drawText(
        QRect(X, Y, metrics.horizontalAdvance(text) + 1, metrics.height()), Qt::AlignLeft | Qt::AlignTop, text);
}

// A tick running up from the bottom row by Height pixels.
void DrawTick(QPainter& Painter, int Bottom, int X, int Height, QRgb Color)
{
    Painter.setPen(QColor(Color));
    // Both ends are inclusive, so exactly Height pixels are drawn: Height 6 at Bottom 20 covers
    // rows 20 up to 15.
    Painter.drawLine(X, Bottom, X, Bottom - Height + 1);
}

// Round-up mode for the tick loop, restored however the loop ends.
class TRoundUpScope {
public:
    // SetRoundUp switches the mode and returns the previous one, which the destructor puts back,
    // also when an exception leaves the scope.
    TRoundUpScope()
        : FSaved(SetRoundUp())
    {
    }
    ~TRoundUpScope() { SetFpuRoundMode(FSaved); }
    TRoundUpScope(const TRoundUpScope&) = delete;
    TRoundUpScope& operator=(const TRoundUpScope&) = delete;

private:
    TFpuRoundMode FSaved;
};

// Quarter turn counter-clockwise: the pixel at (x, y) moves to (y, width - 1 - x).
QImage TurnedCounterClockwise(const QImage& Image)
{
    // Width and height swap: a 400x16 strip becomes 16x400, and source column x becomes row 399 -
    // x, so the strip's start ends up at the bottom.
    QImage turned(Image.height(), Image.width(), Image.format());
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            turned.setPixel(y, Image.width() - 1 - x, Image.pixel(x, y));
    return turned;
}

// Widens the step until one step covers at least a pixel, the labels measured on
// the way making room for the widest number (LabelW grows to its width).
std::optional<TStepChoice> ChooseStep(
    const TRulerObjEx::TGetStep& GetStep, const TLabelOf& LabelOf, const QFont& Font, const TSpan& Span, int& LabelW)
{
    // The request is in value units: 50 pixels, or the label width if wider, divided by pixels per
    // unit. At 5 pixels per unit with a 30-pixel label, the first request is max(10, 6) = 10.
    double requested = std::max(50 / Span.PixPerUnit, LabelW / Span.PixPerUnit);
    TStepChoice choice;
    for (int attempt = 0; attempt < MaxStepRequests; ++attempt) {
        GetStep(requested, choice.Step, choice.Subdivisions);
        if (!(choice.Step > 0) || choice.Subdivisions <= 0)
            return std::nullopt;
        // A tenth-of-a-step margin takes in a major lying just outside the span. With StartOff 0,
        // EndOff 100 and Step 20, First is floor(-0.1) = -1 and Last is ceil(5.1) = 6.
        choice.First = FloorSingle(static_cast<float>(Span.StartOff / choice.Step - 0.1));
        choice.Last = CeilSingle(static_cast<float>(Span.EndOff / choice.Step + 0.1));
        // Pixels per step, rounded; 0 means the steps collapse onto each other, and a wider step
        // is requested.
        const int32_t stepPix = RoundHalfDown(static_cast<float>(choice.Step * Span.PixPerUnit));
        // More majors than pixels cannot all be labelled; measuring them is skipped.
        if (static_cast<int64_t>(choice.Last) - choice.First <= 2 * static_cast<int64_t>(Span.Length) + 2) {
            // The widest label is picked by byte count and then measured once in pixels; LabelW
            // never shrinks, so the width carries into the next request and into the tick plan.
            std::string widest;
            for (int64_t i = choice.First; i <= choice.Last; ++i) {
                std::string label = LabelOf(i * choice.Step);
                if (label.size() > widest.size())
                    widest = std::move(label);
            }
            LabelW = std::max(LabelW, TextWidth(Font, widest));
        }
        if (stepPix > 0)
            return choice;
        // Each new request exceeds the step just returned by five pixels' worth, or is the label
        // width in units if that is larger.
        requested = std::max(5 / Span.PixPerUnit + choice.Step, LabelW / static_cast<double>(Span.PixPerUnit));
    }
    // A callback that never yields a step of at least a pixel makes Render return null.
    return std::nullopt;
}

// X is the pixel along the strip and stays 64-bit until DrawTicks clamps it; Height 6 marks a
// major, 5 a half step and 3 any other minor.
struct TTick {
    int64_t X;
    double Value;
    int Height;
};

// Tick positions are rounded in round-up mode; the mode is put back before any
// label is formatted, so that number text rounds as it always does.
std::vector<TTick> PlaceTicks(const TRulerObjEx& Ruler, const TTickPlan& Plan)
{
    const TRoundUpScope roundUp;
    const TStepChoice& c = Plan.Choice;
    std::vector<TTick> ticks;
    // Subdivision k of index i lies at (i + k/S) * Step, so k == S is the major (i + 1) * Step;
    // with First = -1, the first major is at 0.
    for (int64_t i = c.First; i <= c.Last; ++i) {
        for (int32_t k = 1; k <= c.Subdivisions; ++k) {
            const double v = (i + static_cast<double>(k) / c.Subdivisions) * c.Step;
            int64_t x = RoundHalfDownInUpMode(static_cast<float>((v - Plan.StartOff) * Plan.PixPerUnit));
            // Mirrored so that, after the counter-clockwise turn, a tick at offset p lands on row
            // p - 1, with values growing downward.
            if (Ruler.Vertical)
                x = Ruler.Length - x;
            // With 10 subdivisions, k = 10 gives 6, k = 5 gives 5 and the rest give 3; an odd
            // count has no half-step tick.
            const int height = k == c.Subdivisions ? 6 : 2 * k == c.Subdivisions ? 5 : 3;
            ticks.push_back({ x, v, height });
        }
    }
    return ticks;
}

void DrawTicks(const TRulerObjEx& Ruler, QImage& Image, const TTickPlan& Plan, const TLabelOf& FormatLabel)
{
    QPainter painter(&Image);
    const int bottom = Image.height() - 1;
    for (const TTick& tick : PlaceTicks(Ruler, Plan)) {
        // Clamped to two pixels beyond either end, so the int cast cannot overflow and ticks far
        // off the strip fall outside the image.
        const int tickX = static_cast<int>(std::clamp<int64_t>(tick.X, -2, Ruler.Length + 1));
        DrawTick(painter, bottom, tickX, tick.Height, TickColor);
        // Only majors carry labels and origin marks.
        if (tick.Height != 6)
            continue;
        const double shown = Plan.Flipped ? -tick.Value : tick.Value; // the sign the caller sees
        // The origin is tested on the value rather than the label, with a tolerance for the
        // rounding in (i + k/S) * Step. It gets grey side ticks and a bold label, and HideNegative
        // never hides it.
        const bool atOrigin = std::fabs(tick.Value) < 1e-9;
        if (atOrigin) {
            DrawTick(painter, bottom, tickX - 1, 6, OriginSideColor);
            DrawTick(painter, bottom, tickX + 1, 6, OriginSideColor);
        } else if (Ruler.HideNegative && shown < 0) {
            continue;
        }
        // The label starts one digit width left of its tick and must fit strictly inside the
        // limits at the width ChooseStep settled on; a label that does not fit is skipped, not
        // shortened.
        const int64_t labelX = tick.X - Plan.CharW;
        if (labelX <= Plan.Limits.Left || labelX + Plan.LabelW >= Plan.Limits.Right)
            continue;
        painter.setFont(RulerFont(Ruler, atOrigin));
        painter.setPen(QColor(TickColor));
        // FormatLabel receives the value in flipped form; Render's labelOf negates it back to the
        // caller's sign.
        DrawText(painter, static_cast<int>(labelX), 2, FormatLabel(tick.Value));
    }
}

} // namespace

// A Step of 0 makes ChooseStep give up, so a non-positive, NaN or infinite request leaves Render
// returning null.
void DefaultRulerStep(double Requested, double& Step, int32_t& Subdivisions)
{
    Subdivisions = 10;
    Step = 0;
    if (!(Requested > 0) || !std::isfinite(Requested))
        return;
    Step = OneTwoFiveStep(Requested, true);
}

std::string DefaultRulerLabel(double Value)
{
    // Rounding to 8 significant digits first keeps a product such as i * Step from printing its
    // floating-point remainder.
    return plat::Format("%.3n", { RoundToSignificant(Value, 8) });
}

TRulerObjEx::TRulerObjEx()
    : OnGetStep(DefaultRulerStep)
{
}

// The unit suffix is copied now, while the lambdas call WorkSpace() afresh on every step request
// and label.
void TRulerObjEx::FollowWorkSpace()
{
    UnitText = WorkSpace().GetUnitSuffix();
    OnGetStep = [](double Requested, double& Step, int32_t& Subdivisions) {
        WorkSpace().GetRulerStep(Requested, Step, Subdivisions);
    };
    OnFormatLabel = [](double Value) { return WorkSpace().FormatRulerValue(Value); };
}

int TRulerObjEx::TextHeight()
{
    // Zero means not yet measured. Later changes to FontName or FontSize are not re-measured, and
    // Thickness follows this cached value.
    if (FTextHeight == 0)
        FTextHeight = QFontMetrics(RulerFont(*this)).height();
    return FTextHeight;
}

std::unique_ptr<TBitmap32> TRulerObjEx::Render(double StartValue, double EndValue, double Origin)
{
    if (Length < 2)
        return nullptr;
    // An empty callback falls back to the default, so either callback may be cleared.
    const TGetStep getStep = OnGetStep ? OnGetStep : TGetStep(DefaultRulerStep);
    const TFormatLabel formatLabel = OnFormatLabel ? OnFormatLabel : TFormatLabel(DefaultRulerLabel);

    double range = EndValue - StartValue;
    // A falling range is negated into a rising one, so everything below sees a positive range;
    // only labelOf and the HideNegative test turn the sign back.
    const bool flipped = range < 0;
    if (flipped) {
        StartValue = -StartValue;
        EndValue = -EndValue;
        Origin = -Origin;
        range = -range;
    }
    // Numbers and their signs are those of the caller's direction.
    const auto labelOf = [&formatLabel, flipped](double V) { return formatLabel(flipped ? -V : V); };

    const int thickness = Thickness();
    auto image = std::make_unique<QImage>(Length, thickness, QImage::Format_ARGB32_Premultiplied);
    // The background is made opaque from BackColor's red, green and blue.
    image->fill(qRgba(qRed(BackColor), qGreen(BackColor), qBlue(BackColor), 255));
    const QFont font = RulerFont(*this);
    {
        QPainter painter(image.get());
        painter.setFont(font);
        painter.setPen(QColor(TickColor));
        painter.drawLine(0, thickness - 1, Length - 1, thickness - 1);
    }

    // A range outside MinRange..MaxRange shows a centred message in place of ticks and unit text.
    if (range > MaxRange || range < MinRange) {
        const std::string& text = range > 0 ? TooLargeText : TooSmallText;
        {
            QPainter painter(image.get());
            painter.setFont(font);
            DrawText(painter, (Length - TextWidth(font, text)) / 2, 4, text);
        }
        return Finished(std::move(image));
    }

    TLabelLimits limits;
    {
        const int unitWidth = TextWidth(font, UnitText);
        QPainter painter(image.get());
        painter.setFont(font);
        // A vertical strip puts the unit text at its start, which the turn brings to the bottom,
        // and keeps labels to its right. A horizontal strip puts it at the end and keeps labels to
        // its left. Either limit lies 2 pixels beyond the text.
        if (Vertical) {
            DrawText(painter, 9, 2, UnitText);
            limits.Left = unitWidth + 11;
        } else {
            DrawText(painter, Length - unitWidth - 9, 2, UnitText);
            limits.Right = Length - unitWidth - 11;
        }
    }

    // For example, a Length of 500 over a range of 100 gives 5 pixels per unit.
    const float pixPerUnit = SafeDivide(static_cast<float>(Length), static_cast<float>(range));
    const double startOff = StartValue - Origin;
    const double endOff = EndValue - Origin;
    const int charW = TextWidth(font, "0");

    // Labels get room for at least "1000 " before any label is measured.
    int labelW = TextWidth(font, "1000 ");
    const std::optional<TStepChoice> choice =
        ChooseStep(getStep, labelOf, font, { startOff, endOff, pixPerUnit, Length }, labelW);
    // No usable step means no image at all, rather than a strip without ticks.
    if (!choice)
        return nullptr;

    const TTickPlan plan { *choice, startOff, pixPerUnit, charW, labelW, limits, flipped };
    DrawTicks(*this, *image, plan, labelOf);
    return Finished(std::move(image));
}

std::unique_ptr<TBitmap32> TRulerObjEx::Finished(std::unique_ptr<QImage> Image) const
{
    // The strip is drawn horizontally in every case, so only here does a vertical ruler become
    // upright.
    if (Vertical)
        *Image = TurnedCounterClockwise(*Image);
    return std::make_unique<TBitmap32>(TBitmap32::FromImage(*Image));
}
