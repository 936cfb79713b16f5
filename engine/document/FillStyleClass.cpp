/*
 * Keeps a fill-and-outline parameter set and builds Qt drawing objects from its values only when
 * first asked, caching each in an optional. FillBrush, OutlineBrush and OutlinePen fill their
 * cache on first call. ApplyChanges empties the caches whose source indices the change touched, so
 * the next call rebuilds them from the new values. OutlinePen is built from OutlineBrush, which is
 * why an outline change drops both.
 */
#include "FillStyleClass.h"

#include "Affine2D_Utils.h"

#include <QTransform>

namespace {

constexpr uint32_t DefaultFillValue = 0x10FF8040;
constexpr uint32_t DefaultOutlineValue = 0x1000FF80;
// Half a point in millimetres.
constexpr float DefaultOutlineWidth = 0.17638889f;

constexpr uint32_t WholeArrayFlag = 0x80000000u;
constexpr uint32_t FillMask = 0x000001FFu; // indices 0 to 8
constexpr uint32_t OutlineMask = 0x00001E00u; // indices 9 to 12

// Keeps the float's bits unchanged so a single can sit in the integer value stream; SingleAt
// reverses it.
int32_t SingleBits(float Value)
{
    return std::bit_cast<int32_t>(Value);
}

QBrush DirectColorBrush(uint32_t Value)
{
    if (GetFillKind(Value) != fkDirectColor)
        return QBrush();
    // Only the low 24 bits become the colour; the high byte is dropped and alpha is forced to
    // full.
    return QBrush(QColor::fromRgba(0xFF000000u | (Value & 0x00FFFFFFu)));
}

} // namespace

TFillStyle::TFillStyle()
    : TParamObj(FillStyleSetID, ValueCount)
{
    GetDefaults(Values());
}

void TFillStyle::GetDefaults(TParamStream& Values) const
{
    const TAffine2D& identity = IdentityAffine2D;
    Values = { int32_t(DefaultFillValue), 1, 0, SingleBits(identity.DX), SingleBits(identity.DY),
        SingleBits(identity.M11), SingleBits(identity.M12), SingleBits(identity.M21), SingleBits(identity.M22), 0,
        int32_t(DefaultOutlineValue), SingleBits(DefaultOutlineWidth), 0 };
}

void TFillStyle::ApplyChanges(const TParamChanges* Changes, bool UseSecond)
{
    // The base applies the values first; the caches are dropped only afterwards.
    TParamObj::ApplyChanges(Changes, UseSecond);
    if (Changes == nullptr)
        return;
    // Bit i of the mask stands for value index i, as the masks above are laid out: a change to
    // index 10 sets 0x400, inside OutlineMask, so both outline caches drop and the fill brush
    // stays.
    const uint32_t mask = ChangeMask();
    const bool whole = (mask & WholeArrayFlag) != 0;
    if (whole || (mask & FillMask) != 0)
        FFillBrush.reset();
    if (whole || (mask & OutlineMask) != 0) {
        FOutlineBrush.reset();
        FOutlinePen.reset();
    }
}

int32_t TFillStyle::ValueAt(int Index) const
{
    // The unsigned cast also turns a negative index into an out-of-range one, which reads as 0.
    return size_t(Index) < Values().size() ? Values()[size_t(Index)] : 0;
}

const QBrush& TFillStyle::FillBrush()
{
    if (!FFillBrush) {
        FFillBrush = DirectColorBrush(uint32_t(ValueAt(FillValueIndex)));
        // Six singles from index 3, in the order GetDefaults writes them: DX, DY, M11, M12, M21,
        // M22.
        const TAffine2D transform { SingleAt(FillTransformIndex), SingleAt(FillTransformIndex + 1),
            SingleAt(FillTransformIndex + 2), SingleAt(FillTransformIndex + 3), SingleAt(FillTransformIndex + 4),
            SingleAt(FillTransformIndex + 5) };
        // QTransform takes m11, m12, m21, m22, dx, dy, so the translation moves to the end here.
        FFillBrush->setTransform(
            QTransform(transform.M11, transform.M12, transform.M21, transform.M22, transform.DX, transform.DY));
    }
    return *FFillBrush;
}

const QBrush& TFillStyle::OutlineBrush()
{
    if (!FOutlineBrush)
        FOutlineBrush = DirectColorBrush(uint32_t(ValueAt(OutlineValueIndex)));
    return *FOutlineBrush;
}

const QPen& TFillStyle::OutlinePen()
{
    if (!FOutlinePen)
        FOutlinePen = QPen(OutlineBrush(), SingleAt(OutlineWidthIndex));
    return *FOutlinePen;
}
