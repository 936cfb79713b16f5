/*
 * Tests TFillStyle: its default parameter stream with the pen and brush built from it, and that
 * ApplyChanges replaces cached pens and brushes the changed values affect. Change builds one
 * change record for the fill style's parameter set, and Bits stores floats as their raw bit
 * patterns.
 */
#include "FillStyleClass.h"

#include <gtest/gtest.h>

namespace {

// FirstMask bits pick the parameter indexes that FirstValues fill, in order.
std::unique_ptr<TParamChanges> Change(uint32_t Mask, TParamStream Values)
{
    auto changes = std::make_unique<TParamChanges>();
    changes->SetID = TFillStyle::FillStyleSetID;
    changes->FirstMask = Mask;
    changes->FirstValues = std::move(Values);
    return changes;
}

// Parameters are 32-bit integers, so a float travels as its bits: 2.0f is 0x40000000.
int32_t Bits(float Value)
{
    return std::bit_cast<int32_t>(Value);
}

} // namespace

TEST(FillStyle, DefaultsAreTheStatedValues)
{
    TFillStyle style;
    const TParamStream expected = { 0x10FF8040, 1, 0, 0, 0, 0x3F800000, 0, 0, 0x3F800000, 0, 0x1000FF80, 0x3E349F4A,
        0 }; // 1.0 and 0.17638889 as singles
    EXPECT_EQ(style.Values(), expected);
    EXPECT_EQ(style.OutlinePen().color(), QColor(0x00, 0xFF, 0x80));
    EXPECT_FLOAT_EQ(style.OutlinePen().widthF(), 0.17638889f);
    EXPECT_EQ(style.FillBrush().color(), QColor(0xFF, 0x80, 0x40));
    EXPECT_EQ(TFillStyle::GetFillKind(0x4000002A), fkGradient);
}

TEST(FillStyle, ChangesDropTheDrawingObjectsTheyMakeStale)
{
    TFillStyle style;
    // Builds the brush and pen first, so the checks below show they are rebuilt after each change.
    style.FillBrush();
    style.OutlinePen();

    std::unique_ptr<TParamChanges> width = Change(1u << TFillStyle::OutlineWidthIndex, { Bits(2.0f) });
    style.ApplyChanges(width.get(), false);
    EXPECT_FLOAT_EQ(style.OutlinePen().widthF(), 2.0f);

    std::unique_ptr<TParamChanges> outline = Change(1u << TFillStyle::OutlineValueIndex, { 0x10000000 });
    style.ApplyChanges(outline.get(), false);
    EXPECT_EQ(style.OutlinePen().color(), QColor(Qt::black));

    std::unique_ptr<TParamChanges> fill = Change(1u << TFillStyle::FillValueIndex, { 0x40000001 });
    style.ApplyChanges(fill.get(), false);
    EXPECT_EQ(style.FillBrush().style(), Qt::NoBrush) << "a gradient needs a document";

    // A whole-array change to fewer values leaves the rest reading as 0.
    std::unique_ptr<TParamChanges> shortened = Change(0x80000001u, { 0x100000FF });
    style.ApplyChanges(shortened.get(), false);
    EXPECT_EQ(style.FillBrush().color(), QColor(0, 0, 0xFF));
    EXPECT_EQ(style.OutlineBrush().style(), Qt::NoBrush);
    EXPECT_EQ(style.OutlinePen().widthF(), 0.0);
}
