/*
 * Tests for two nine-knot tables, one mapping an area ratio to a conic weight and the other
 * mapping back. Each must hit its knot values exactly, clamp to the end values outside its range,
 * and rise steadily from knot to knot.
 */
#include "FunctionApproximator.h"

#include <gtest/gtest.h>

TEST(FunctionApproximator, MeetsTheKnotsAndClampsOutside)
{
    for (const TFunctionTable* table : { &AreaRatioToWeightTable, &WeightToAreaRatioTable }) {
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(FunctionTableValue(*table, table->X[i]), table->Y[i], 1e-6f) << i;
        // -1 lies below the first knot and 100 lies beyond the last, so the end values come back
        // unchanged.
        EXPECT_EQ(FunctionTableValue(*table, -1.0f), table->Y[0]);
        EXPECT_EQ(FunctionTableValue(*table, 100.0f), table->Y[8]);
    }
}

TEST(FunctionApproximator, ParabolaValues)
{
    // A parabola's segment covers two thirds of its control triangle, and so does
    // the cubic that raises its degree.
    EXPECT_NEAR(FunctionTableValue(WeightToAreaRatioTable, 1.0f), 0.6667f, 1e-4f);
    EXPECT_NEAR(FunctionTableValue(AreaRatioToWeightTable, 2.0f / 3.0f), 1.0f, 2e-3f);
}

TEST(FunctionApproximator, IncreasesBetweenTheKnots)
{
    for (const TFunctionTable* table : { &AreaRatioToWeightTable, &WeightToAreaRatioTable }) {
        float previous = FunctionTableValue(*table, table->X[0]);
        for (int i = 1; i <= 2000; ++i) {
            // 2000 steps from just above zero up to the last knot; each value must be strictly
            // greater than the one before.
            const float value = FunctionTableValue(*table, table->X[8] * i / 2000.0f);
            EXPECT_GT(value, previous) << i;
            previous = value;
        }
    }
}
