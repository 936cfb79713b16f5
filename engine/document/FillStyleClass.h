#pragma once

#include "ParamClass.h"
#include "UniColorClass.h"

#include <QBrush>
#include <QPen>

#include <bit>
#include <cstdint>
#include <optional>

// A fill and outline as one parameter set of 13 values: 0 the fill value, 1 the value
// 1, 2 zero, 3-8 the fill transform (a TAffine2D as six singles), 9 zero, 10 the
// outline value, 11 the outline width (single, millimetres), 12 zero. It keeps the
// drawing objects built from them until a change makes them stale.
class TFillStyle : public TParamObj {
public:
    static constexpr int32_t FillStyleSetID = 1;
    static constexpr int32_t ValueCount = 13;
    static constexpr int FillValueIndex = 0;
    static constexpr int FillTransformIndex = 3;
    static constexpr int OutlineValueIndex = 10;
    static constexpr int OutlineWidthIndex = 11;

    // A set holding the defaults.
    TFillStyle();

    // The kind of paint a fill value stands for.
    static TFillKind GetFillKind(uint32_t Value) { return ::GetFillKind(Value); }

    // Fill 0x10FF8040 (direct colour 0xFF8040), the identity fill transform, outline
    // 0x1000FF80 (direct colour 0x00FF80) half a point wide.
    void GetDefaults(TParamStream& Values) const override;
    // Applies the change and drops the drawing objects built from the values it may
    // have changed: the fill's from indices 0 to 8, the outline's from 9 to 12, all
    // of them when the whole array is replaced.
    void ApplyChanges(const TParamChanges* Changes, bool UseSecond) override;

    // A solid brush of a direct fill colour, in the fill transform; no brush for any
    // other kind, which needs a document's libraries.
    const QBrush& FillBrush();
    // A solid brush of a direct outline colour; no brush for any other kind.
    const QBrush& OutlineBrush();
    // The outline brush at the outline width (millimetres).
    const QPen& OutlinePen();

private:
    // A change of the whole array may leave fewer values: missing ones read as 0.
    int32_t ValueAt(int Index) const;
    float SingleAt(int Index) const { return std::bit_cast<float>(ValueAt(Index)); }

    std::optional<QBrush> FFillBrush;
    std::optional<QBrush> FOutlineBrush;
    std::optional<QPen> FOutlinePen;
};
