/*
 * Evaluates functions tabulated at nine knots, each interval carrying its own cubic. The two
 * tables relate conic weights and area fractions in opposite directions. A lookup clamps X outside
 * the knot range, finds its interval by bisection, and then evaluates that interval's cubic at the
 * normalized position u in [0, 1].
 */
#include "FunctionApproximator.h"

const TFunctionTable AreaRatioToWeightTable {
    { 0.0f, 0.364158511f, 0.580182016f, 0.718210101f, 0.810475647f, 0.876724005f, 0.922567666f, 0.95556426f,
        0.979591846f },
    { 0.0f, 0.33f, 0.73f, 1.22f, 1.82f, 2.59f, 3.52f, 4.65f, 6.0f },
    { 0.0534730703f, 0.0479207747f, 0.0498215854f, 0.0530508496f, 0.0656234026f, 0.0685239881f, 0.0745541677f,
        0.0787963122f, 0.0f },
    { 0.0422615334f, 0.0624474511f, 0.0776074082f, 0.0951328203f, 0.122467041f, 0.146151304f, 0.175208852f, 0.20508647f,
        0.0f },
};

const TFunctionTable WeightToAreaRatioTable {
    { 0.0f, 0.23f, 0.47f, 0.79f, 1.21f, 1.82f, 2.69f, 3.98f, 6.0f },
    { 0.0f, 0.278203547f, 0.45562461f, 0.602037966f, 0.715946138f, 0.80816263f, 0.875998795f, 0.924093604f,
        0.956769645f },
    { 0.0166810211f, 0.008479774f, 0.00856524892f, 0.00766984886f, 0.00832922757f, 0.00751015777f, 0.00665755477f,
        0.00587430689f, 0.0f },
    { -0.0980513468f, -0.0530437082f, -0.0496946871f, -0.042266205f, -0.0413657501f, -0.0347740091f, -0.0286399387f,
        -0.0232632104f, 0.0f },
};

float FunctionTableValue(const TFunctionTable& Table, float X)
{
    if (X <= Table.X[0])
        return Table.Y[0];
    if (X >= Table.X[8])
        return Table.Y[8];
    // Bisection for the interval i with X[i] < X <= X[i + 1].
    int low = 0;
    int high = 8;
    // Starting from the span 0..8, three halvings (8, 4, 2, 1) leave one interval, so the loop
    // runs exactly three times.
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        if (X <= Table.X[middle])
            high = middle;
        else
            low = middle;
    }
    const int i = low;
    // u is 0 at X[i] and 1 at X[i + 1]. It is computed in double to keep precision on narrow
    // intervals.
    const double u = (static_cast<double>(X) - Table.X[i]) / (static_cast<double>(Table.X[i + 1]) - Table.X[i]);
    const double d = Table.D[i];
    const double e = Table.E[i];
    // The linear coefficient makes the cubic end exactly on the next knot. At u = 1 the value is
    // Y[i] + d + e + linear, which equals Y[i + 1]. At u = 0 the value is Y[i].
    const double linear = static_cast<double>(Table.Y[i + 1]) - Table.Y[i] - d - e;
    // The cubic d·u³ + e·u² + linear·u + Y[i] is written in Horner form.
    return static_cast<float>(Table.Y[i] + u * (u * (u * d + e) + linear));
}
