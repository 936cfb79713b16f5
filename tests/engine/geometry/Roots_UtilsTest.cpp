#include "Roots_Utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<double> Found(const TQuadRoots& Roots)
{
    std::vector<double> found;
    if (Roots.Count >= 1)
        found.push_back(Roots.R1);
    if (Roots.Count == 2)
        found.push_back(Roots.R2);
    return found;
}

// Where C2 t^2 + C1 t + C0 changes sign on a grid over [Low, High].
std::vector<double> SampledSignChanges(double C0, double C1, double C2, double Low, double High)
{
    constexpr int steps = 20000;
    const auto value = [&](double T) { return (C2 * T + C1) * T + C0; };
    std::vector<double> changes;
    double previous = value(Low);
    for (int i = 1; i <= steps; ++i) {
        const double t = Low + (High - Low) * i / steps;
        const double current = value(t);
        if ((previous < 0.0) != (current < 0.0))
            changes.push_back(t - (High - Low) / steps / 2.0);
        previous = current;
    }
    return changes;
}

} // namespace

TEST(Roots_Utils, WorkedCases)
{
    // t^2 - 2t + 1: the double root falls below the discriminant threshold of the
    // plain solver; the robust one reports it twice.
    EXPECT_EQ(SolveQuadratic(1, -2, 1).Count, 0);
    const TQuadRoots robust = RobustQuadraticRoots(1, -2, 1);
    EXPECT_EQ(robust.Count, 2);
    EXPECT_EQ(robust.R1, 1);
    EXPECT_EQ(robust.R2, 1);

    const TQuadRoots plain = SolveQuadratic(-3, -2, 1); // (t - 3)(t + 1)
    EXPECT_EQ(plain.Count, 2);
    EXPECT_EQ(plain.R1, -1);
    EXPECT_EQ(plain.R2, 3);
    const TQuadRoots flipped = SolveQuadratic(3, 2, -1); // the same roots, the other order
    EXPECT_EQ(flipped.R1, 3);
    EXPECT_EQ(flipped.R2, -1);

    // Linear cases and no equation at all.
    EXPECT_EQ(SolveQuadratic(-1, 4, 1e-11).R1, 0.25);
    EXPECT_EQ(SolveQuadratic(-1, 1e-11, 0).Count, 0);
    EXPECT_EQ(RobustQuadraticRoots(-1, 4, 1e-31).R1, 0.25);
    EXPECT_EQ(RobustQuadraticRoots(1, 1e-31, 0).Count, 0);
    EXPECT_EQ(RobustQuadraticRoots(1, 0, 1).Count, 0); // t^2 + 1
    EXPECT_EQ(SolveQuadraticInRange(0, 4, -1, 0.01f).R1, 0.25);
    EXPECT_EQ(SolveQuadraticInRange(0, 0, -1, 0.01f).Count, 0);
}

TEST(Roots_Utils, RangesAndMargins)
{
    // 4 (t - 0.25)(t - 0.75) = 4t^2 - 4t + 0.75
    const TQuadRoots both = RootsInRange(0.75, -4, 4, 0.0);
    EXPECT_EQ(both.Count, 2);
    EXPECT_DOUBLE_EQ(both.R1, 0.25);
    EXPECT_DOUBLE_EQ(both.R2, 0.75);
    const TQuadRoots inner = RootsInRange(0.75, -4, 4, 0.25); // the margin is inclusive
    EXPECT_EQ(inner.Count, 2);
    const TQuadRoots none = RootsInRange(0.75, -4, 4, 0.3);
    EXPECT_EQ(none.Count, 0);
    EXPECT_EQ(none.R1, -1);
    EXPECT_EQ(none.R2, -1);
    // (t + 1)(t - 0.5): one root left, the missing one reads -1.
    const TQuadRoots one = RootsInRange(-0.5, 0.5, 1, 0.0);
    EXPECT_EQ(one.Count, 1);
    EXPECT_DOUBLE_EQ(one.R1, 0.5);
    EXPECT_EQ(one.R2, -1);

    const TQuadRoots single = SolveQuadraticInRange(4, -4, 0.75f, 0.0001f);
    EXPECT_EQ(single.Count, 2);
    EXPECT_NEAR(single.R1, 0.25, 1e-7);
    EXPECT_NEAR(single.R2, 0.75, 1e-7);
    // A root at 0 (C = 0) is not above the margin.
    const TQuadRoots atZero = SolveQuadraticInRange(1, -0.5f, 0, 0.0001f);
    EXPECT_EQ(atZero.Count, 1);
    EXPECT_NEAR(atZero.R1, 0.5, 1e-7);
    EXPECT_EQ(SolveQuadraticInRange(1, 0, 1, 0).Count, 0); // negative discriminant
}

// The roots in [0, 1] match where the polynomial changes sign on a fine grid.
TEST(Roots_Utils, RootsMatchSampledSignChanges)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coefficient(-10.0, 10.0);
    int compared = 0;
    for (int i = 0; i < 400; ++i) {
        const double c0 = coefficient(random), c1 = coefficient(random), c2 = coefficient(random);
        // Skip polynomials whose roots sit too close to each other or to the grid
        // ends for a sampled sign change to be reliable.
        const double disc = c1 * c1 - 4 * c2 * c0;
        if (std::fabs(disc) < 1e-2 || std::fabs(c0) < 1e-2 || std::fabs(c0 + c1 + c2) < 1e-2)
            continue;
        const std::vector<double> changes = SampledSignChanges(c0, c1, c2, 0.0, 1.0);
        const std::vector<double> robust = Found(RootsInRange(c0, c1, c2, 0.0));
        const std::vector<double> single =
            Found(SolveQuadraticInRange(static_cast<float>(c2), static_cast<float>(c1), static_cast<float>(c0), 0.0f));
        ASSERT_EQ(robust.size(), changes.size()) << c0 << " " << c1 << " " << c2;
        ASSERT_EQ(single.size(), changes.size()) << c0 << " " << c1 << " " << c2;
        for (size_t k = 0; k < changes.size(); ++k) {
            EXPECT_NEAR(robust[k], changes[k], 1e-4);
            EXPECT_NEAR(single[k], changes[k], 1e-4);
        }
        std::vector<double> plain;
        for (const double root : Found(SolveQuadratic(c0, c1, c2))) {
            if (root >= 0.0 && root <= 1.0)
                plain.push_back(root);
        }
        std::sort(plain.begin(), plain.end());
        ASSERT_EQ(plain.size(), changes.size());
        for (size_t k = 0; k < changes.size(); ++k)
            EXPECT_NEAR(plain[k], changes[k], 1e-4);
        compared += static_cast<int>(changes.size());
    }
    EXPECT_GT(compared, 50); // the sample reached enough roots to mean something
}

TEST(Roots_Utils, RobustSolverKeepsPrecisionWhereTheTextbookFormulaCancels)
{
    // t^2 - 1e8 t + 1: the small root 1e-8 is lost by (-b + sqrt(disc)) / 2a.
    const std::vector<double> roots = Found(RootsInRange(1, -1e8, 1, 0.0));
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_NEAR(roots[0], 1e-8, 1e-20);
}

TEST(Roots_Utils, NonFiniteCoefficientsFindNothing)
{
    const double nan = std::nan("");
    EXPECT_EQ(SolveQuadratic(nan, 1, 1).Count, 0);
    EXPECT_EQ(RobustQuadraticRoots(1, nan, 1).Count, 0);
    EXPECT_EQ(RootsInRange(1, 1, nan, 0).Count, 0);
    EXPECT_EQ(SolveQuadraticInRange(1, 1, std::nanf(""), 0).Count, 0);
}
