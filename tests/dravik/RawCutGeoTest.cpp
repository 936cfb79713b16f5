/*
 * Exercises the contour geometry used for cutting. TSimpleContourList reads plot text into
 * contours. TSimpleContour provides accessors, bounds, a closure test and copies. The overcut copy
 * runs on past the end of a closed contour, and the blade offset copy moves points along the
 * knife's path and adds arcs at corners. The helpers build contours from point lists and read them
 * back as plain vectors so whole contours can be compared. Plot coordinates are divided by 40 with
 * their axes swapped, as the expected points show.
 */
#include "RawCutGeo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using TPoints = std::vector<TGPPointF>;

// A contour holding the given points in order.
std::unique_ptr<TSimpleContour> MakeContour(const TPoints& points)
{
    auto contour = std::make_unique<TSimpleContour>();
    for (const TGPPointF& p : points)
        contour->AddPoint(p.X, p.Y);
    return contour;
}

TPoints PointsOf(const TSimpleContour& contour)
{
    TPoints points;
    for (int i = 0; i < contour.Count(); ++i)
        points.push_back(contour.PointAt(i)->AsPointF());
    return points;
}

std::vector<TPoints> ContoursOf(const TSimpleContourList& list)
{
    std::vector<TPoints> contours;
    for (int i = 0; i < list.Count(); ++i)
        contours.push_back(PointsOf(*list.Items(i)));
    return contours;
}

// Sizes must match before the points are compared one by one; a failed ASSERT ends only this
// helper.
void ExpectPointsNear(const TPoints& actual, const TPoints& expected, float tol = 1e-5f)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].X, expected[i].X, tol) << "point " << i;
        EXPECT_NEAR(actual[i].Y, expected[i].Y, tol) << "point " << i;
    }
}

constexpr double Deg = std::numbers::pi / 180.0;

// Angles are in degrees, measured from +X towards +Y.
TGPPointF Polar(const TGPPointF& centre, double radius, double degrees)
{
    return { static_cast<float>(centre.X + radius * std::cos(degrees * Deg)),
        static_cast<float>(centre.Y + radius * std::sin(degrees * Deg)) };
}

// A corner at (10, 0) reached along +X that turns by the given angle.
TPoints Corner(double turnDegrees)
{
    return { { 0, 0 }, { 10, 0 }, Polar({ 10, 0 }, 10, turnDegrees) };
}

} // namespace

TEST(RawCutGeo, ReadsPlotText)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<TPoints> contours;
    };
    // PA400,800 becomes (20, 10): X is 800 / 40 and Y is 400 / 40. In the bad-numbers case only
    // PA0,0, PD40,40 and PD-40,+80 survive, the last giving (80 / 40, -40 / 40) = (2, -1). Signs,
    // fractions, hex, missing values and numbers outside the 32-bit signed range drop their token.
    // The garbage text is built with an explicit length of 17 because it holds a zero byte, where
    // a plain C string would end.
    const Case cases[] = {
        { "pen up then cuts", "PU;PA400,800;PD400,1200;PD800,1200;", { { { 20, 10 }, { 30, 10 }, { 30, 20 } } } },
        { "text after the last separator is dropped", "PU;PA400,800;PD400,1200;PD800,1200",
            { { { 20, 10 }, { 30, 10 } } } },
        { "a lone pen-up point is no contour", "PU100,200;", {} },
        { "a second pen-up replaces the lone point", "PA100,200;PA300,400;PD500,600;",
            { { { 10, 7.5f }, { 15, 12.5f } } } },
        { "two pairs in one token are ignored", "PA0,0;PD40,40,80,80;PD80,80;", { { { 0, 0 }, { 2, 2 } } } },
        { "a trailing second comma is accepted", "PA0,0;PD40,40,;", { { { 0, 0 }, { 1, 1 } } } },
        { "pen down without a contour starts one", "PD40,40;PD80,80;", { { { 1, 1 }, { 2, 2 } } } },
        { "short forms", "U40,80;D80,80;", { { { 2, 1 }, { 2, 2 } } } },
        { "PU alone leaves the contour open", "U0,0;D0,40;PU;D40,40;", { { { 0, 0 }, { 1, 0 }, { 1, 1 } } } },
        { "blanks and line breaks separate", "PA0,0 PD0,40\r\nPD40,40\n", { { { 0, 0 }, { 1, 0 }, { 1, 1 } } } },
        { "two contours", "PU;PA0,0;PD0,40;PU;PA80,0;PD80,40;", { { { 0, 0 }, { 1, 0 } }, { { 0, 2 }, { 1, 2 } } } },
        { "bad numbers are skipped",
            "PA0,0;PDx,40;PD40,4x;PD,40;PD40,;PD40;PD99999999999,0;PD2147483648,0;PD0x10,0;PD1.5,0;PD--1,0;"
            "PD-,0;PD40,40;PD-40,+80;",
            { { { 0, 0 }, { 1, 1 }, { 2, -1 } } } },
        { "the 32-bit extremes", "PA-2147483648,2147483647;PD0,0;",
            { { { 2147483647 / 40.0f, -2147483648 / 40.0f }, { 0, 0 } } } },
        { "commands are case-sensitive", "pa0,0;pd40,40;", {} },
        { "garbage", std::string("\xff\x00PD\x01,\x02;;;PA,;D;U", 17), {} },
    };
    // Each list starts empty, so the result must be true exactly when the text gives at least one
    // contour.
    for (const Case& c : cases) {
        TSimpleContourList list;
        EXPECT_EQ(list.LoadFromPlotText(c.text), !c.contours.empty()) << c.name;
        const std::vector<TPoints> contours = ContoursOf(list);
        ASSERT_EQ(contours.size(), c.contours.size()) << c.name;
        for (size_t i = 0; i < contours.size(); ++i) {
            SCOPED_TRACE(c.name);
            ExpectPointsNear(contours[i], c.contours[i]);
        }
    }
}

TEST(RawCutGeo, LoadingAppendsAndDropsShortContours)
{
    // The one-point contour already in the list is dropped by the load, so only the two loaded
    // contours remain.
    TSimpleContourList list;
    list.Add(MakeContour({ { 9, 9 } }));
    // PD0,40 leaves the first contour open with two points.
    EXPECT_TRUE(list.LoadFromPlotText("PA0,0;PD0,40;"));
    // A pen-down in a later text starts a contour of its own.
    EXPECT_TRUE(list.LoadFromPlotText("PD40,40;PD80,80;PU;PA0,0;"));
    EXPECT_EQ(ContoursOf(list), (std::vector<TPoints> { { { 0, 0 }, { 1, 0 } }, { { 1, 1 }, { 2, 2 } } }));
    // A text with no commands adds nothing, yet returns true because the list still holds
    // contours.
    EXPECT_TRUE(list.LoadFromPlotText("nothing here;"));
    EXPECT_EQ(list.Count(), 2);
}

TEST(RawCutGeo, LineEndsSeparateTokens)
{
    TSimpleContourList list;
    // The end of each line ends a token, so PD400,1200 without a semicolon is kept. In a single
    // plot text, by contrast, text after the last separator is dropped.
    EXPECT_TRUE(list.LoadFromPlotLines({ "PU;PA400,800;PD400,1200", "PD800,1200" }));
    ExpectPointsNear(PointsOf(*list.Items(0)), { { 20, 10 }, { 30, 10 }, { 30, 20 } });
    TSimpleContourList empty;
    EXPECT_FALSE(empty.LoadFromPlotLines({}));
}

TEST(RawCutGeo, ContourAccessorsAndCopy)
{
    TSimpleContour empty;
    EXPECT_EQ(empty.PointAt(0), nullptr);
    // An empty contour has no point to index, no copy and empty bounds, and its start direction is
    // zero.
    EXPECT_EQ(empty.Copy(), nullptr);
    EXPECT_EQ(empty.GetBounds(), EmptyBounds2D);
    EXPECT_FALSE(empty.IsClosed());
    EXPECT_EQ(empty.StartDirection(), (TGPPointF { 0, 0 }));

    auto contour = MakeContour({ { 1, 2 }, { 1, 7 }, { 4, -1 } });
    EXPECT_EQ(contour->PointAt(-1), nullptr);
    EXPECT_EQ(contour->PointAt(3), nullptr);
    // The first segment, (1, 2) to (1, 7), gives the unit direction (0, 1).
    EXPECT_EQ(contour->StartDirection(), (TGPPointF { 0, 1 }));
    contour->Section = 3;
    contour->Flags = TSimpleContour::FlagTaken;
    // MakeBounds2D takes minimum X, minimum Y, maximum X and maximum Y.
    EXPECT_EQ(contour->GetBounds(), MakeBounds2D(1, -1, 4, 7));
    // The copy carries Section and Flags as well as the points.
    auto copy = contour->Copy();
    EXPECT_EQ(PointsOf(*copy), PointsOf(*contour));
    EXPECT_EQ(copy->Section, 3);
    EXPECT_EQ(copy->Flags, TSimpleContour::FlagTaken);
    EXPECT_EQ(copy->GetBounds(), contour->GetBounds());
    copy->PointAt(0)->SetPointF({ 0, 0 }); // the points are copies, not shared
    EXPECT_EQ(contour->PointAt(0)->AsPointF(), (TGPPointF { 1, 2 }));
}

TEST(RawCutGeo, BoundsFollowPointChanges)
{
    // Bounds follow each AddPoint, Shift and Clear with no separate recompute call.
    auto contour = MakeContour({ { 0, 0 }, { 2, 1 } });
    EXPECT_EQ(contour->GetBounds(), MakeBounds2D(0, 0, 2, 1));
    contour->AddPoint(-1, 5);
    EXPECT_EQ(contour->GetBounds(), MakeBounds2D(-1, 0, 2, 5));
    contour->Shift(1, -1);
    EXPECT_EQ(contour->GetBounds(), MakeBounds2D(0, -1, 3, 4));
    contour->Clear();
    EXPECT_EQ(contour->GetBounds(), EmptyBounds2D);
}

TEST(RawCutGeo, ClosedContours)
{
    // (0.02, 0.02) lies about 0.028 from the first point and closes the contour; (0.04, 0) lies
    // 0.04 away and does not. A single point is not closed.
    EXPECT_TRUE(MakeContour({ { 0, 0 }, { 5, 0 }, { 0.02f, 0.02f } })->IsClosed());
    EXPECT_FALSE(MakeContour({ { 0, 0 }, { 5, 0 }, { 0.04f, 0 } })->IsClosed());
    EXPECT_FALSE(MakeContour({ { 1, 1 } })->IsClosed());
}

TEST(RawCutGeo, ListShiftFlagsAndItems)
{
    TSimpleContourList list;
    EXPECT_EQ(list.Add(MakeContour({ { 0, 0 }, { 1, 1 } })), 0);
    EXPECT_EQ(list.Add(MakeContour({ { 2, 2 }, { 3, 3 } })), 1);
    EXPECT_EQ(list.Items(-1), nullptr);
    EXPECT_EQ(list.Items(2), nullptr);
    // The shift moves each point of each contour: (2, 2) becomes (5.75, 2).
    list.Shift(3.75f, 0);
    EXPECT_EQ(PointsOf(*list.Items(1)), (TPoints { { 5.75f, 2 }, { 6.75f, 3 } }));
    list.Shift(1e-45f, -1e-45f); // almost zero: nothing moves
    EXPECT_EQ(PointsOf(*list.Items(0)), (TPoints { { 3.75f, 0 }, { 4.75f, 1 } }));
    // SetFlags overwrites each contour's flags, and 0 clears them.
    list.SetFlags(TSimpleContour::FlagTaken);
    EXPECT_EQ(list.Items(1)->Flags, TSimpleContour::FlagTaken);
    list.SetFlags(0);
    EXPECT_EQ(list.Items(0)->Flags, 0u);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(RawCutGeo, Overcut)
{
    // A closed square 40 mm round, starting and ending at the origin.
    const TPoints square { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 0 } };
    struct Case {
        float length;
        TPoints added;
    };
    // Worked lengths: 3 ends at (3, 0) on the first side. 25 is 10 + 10 + 5, ending halfway along
    // the third side at (5, 10). A zero length adds nothing.
    const Case cases[] = {
        { 0, {} }, { 3, { { 3, 0 } } }, { 10.05f, { { 10, 0 } } }, // within 0.1 mm of the corner
        { 25, { { 10, 0 }, { 10, 10 }, { 5, 10 } } },
        { 50, { { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 0 } } }, // one more circuit at most
    };
    auto contour = MakeContour(square);
    // The same contour serves every case, so OvercutCopy leaves the original unchanged.
    for (const Case& c : cases) {
        TPoints expected = square;
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        SCOPED_TRACE(c.length);
        ExpectPointsNear(PointsOf(*contour->OvercutCopy(c.length)), expected);
    }
    // A length just under 0.1 mm short of the first side ends on its corner, although
    // the difference rounded to a single would be 0.1 itself.
    const float side = 0.1125f;
    // The difference is formed in double, just under 0.1, and only the result is rounded to float.
    const float nearlySnap = static_cast<float>(side - (static_cast<double>(0.1f) - std::ldexp(3.0, -30)));
    const TPoints narrow { { 0, 0 }, { side, 0 }, { side, 1 }, { 0, 1 }, { 0, 0 } };
    EXPECT_EQ(PointsOf(*MakeContour(narrow)->OvercutCopy(nearlySnap)).back(), (TGPPointF { side, 0 }));

    // An open contour gets no overcut, and an empty one gives no copy.
    const TPoints open { { 0, 0 }, { 10, 0 }, { 10, 10 } };
    EXPECT_EQ(PointsOf(*MakeContour(open)->OvercutCopy(3)), open);
    EXPECT_EQ(TSimpleContour().OvercutCopy(3), nullptr);
}

// The overcut is measured along the contour from its first point, and the snap to a
// corner counts from there too. The last point of a closed contour may lie up to
// 0.0316 mm from the first, so the knife, which starts the overcut from the last point,
// may run that much further: here 2.12 mm for an overcut of 2 mm that ends on the
// corner 2.09 mm from the start.
TEST(RawCutGeo, OvercutIsMeasuredFromTheFirstPoint)
{
    // Ends 0.03 mm before the start, within the closure distance, so the contour counts as closed.
    const TPoints thereAndBack { { 0, 0 }, { 2.09f, 0 }, { -0.03f, 0 } };
    auto contour = MakeContour(thereAndBack);
    ASSERT_TRUE(contour->IsClosed());
    TPoints expected = thereAndBack;
    // 2 mm from the first point falls 0.09 mm short of the corner at 2.09, within 0.1, so the
    // overcut ends on that corner.
    expected.push_back({ 2.09f, 0 });
    EXPECT_EQ(PointsOf(*contour->OvercutCopy(2)), expected);
}

TEST(RawCutGeo, BladeOffsetOfAStraightLine)
{
    auto line = MakeContour({ { 0, 0 }, { 10, 0 } });
    line->Section = 2;
    line->Flags = TSimpleContour::FlagTaken;
    // The first argument is the direction taken after the contour. Here it continues along +X, so
    // no exit arc is added, and each point moves 0.25 mm along its direction of travel.
    const auto forward = line->BladeOffsetCopy({ 1, 0 }, 0.25f, 45);
    ExpectPointsNear(PointsOf(*forward), { { 0.25f, 0 }, { 10.25f, 0 } });
    EXPECT_EQ(forward->Section, 2);
    EXPECT_EQ(forward->Flags, TSimpleContour::FlagTaken);
    // A zero offset returns the points unchanged.
    ExpectPointsNear(PointsOf(*line->BladeOffsetCopy({ 1, 0 }, 0, 45)), { { 0, 0 }, { 10, 0 } });
    EXPECT_EQ(TSimpleContour().BladeOffsetCopy({ 1, 0 }, 0.25f, 45), nullptr);
    // A point that is no number gives no arcs and no step count from it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The NaN point yields three points out for three in.
    EXPECT_EQ(MakeContour({ { 0, 0 }, { nan, 0 }, { 0, 1 } })->BladeOffsetCopy({ 1, 0 }, 0.25f, 45)->Count(), 3);
    // A single point has no direction: it is copied as it stands.
    ExpectPointsNear(PointsOf(*MakeContour({ { 3, 4 } })->BladeOffsetCopy({ 1, 0 }, 0.25f, 45)), { { 3, 4 } });
}

TEST(RawCutGeo, BladeOffsetArcs)
{
    struct Case {
        double turn;
        int arcPoints; // points of the corner arc, both ends included; 1 means no arc
    };
    // Turns under 30 degrees get no arc. From 30.1 to 45 degrees the arc has two points, 60 and 90
    // get three, 100 to 135 get four, and 136 and 179 get five. A turn to the right (-60, -100)
    // gets the same count as the same turn to the left.
    const Case cases[] = {
        { 25, 1 },
        { 29.9, 1 },
        { 30.1, 2 },
        { 44, 2 },
        { 45, 2 }, // exact multiples of the step
        { 60, 3 },
        { 90, 3 },
        { 100, 4 },
        { 120, 4 },
        { 135, 4 },
        { 136, 5 },
        { -60, 3 },
        { -100, 4 },
        { 179, 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turn);
        const TPoints points =
            PointsOf(*MakeContour(Corner(c.turn))
                          ->BladeOffsetCopy(UnitDirection2D(Corner(c.turn)[1], Corner(c.turn)[2]), 0.25f, 45));
        ASSERT_EQ(points.size(), 2u + c.arcPoints);
        // The arc runs about the corner from the incoming to the outgoing direction.
        const int m = c.arcPoints - 1;
        for (int e = 0; e < c.arcPoints; ++e) {
            // Arc points are spread evenly over the turn. For 90 degrees and three points they lie
            // at 0, 45 and 90 degrees about the corner, 0.25 mm out.
            const double angle = m == 0 ? 0.0 : c.turn * e / m;
            ExpectPointsNear({ points[1 + e] }, { Polar({ 10, 0 }, 0.25, angle) });
        }
        // The last point is moved 0.25 mm onward along the outgoing segment.
        ExpectPointsNear({ points.back() }, { Polar(Corner(c.turn)[2], 0.25, c.turn) });
    }
}

TEST(RawCutGeo, BladeOffsetExitDirection)
{
    // Nothing follows: the knife leaves towards +X, a quarter turn from +Y.
    const TPoints down = PointsOf(*MakeContour({ { 0, 0 }, { 0, 10 } })->BladeOffsetCopy({ 0, 0 }, 0.25f, 45));
    // The path runs along +Y, at 90 degrees, and leaves towards +X, at 0 degrees. The arc
    // therefore goes through 90, 45 and 0 degrees about the end point, and its 90-degree point is
    // the moved end (0, 10.25).
    ExpectPointsNear(down, { { 0, 0.25f }, { 0, 10.25f }, Polar({ 0, 10 }, 0.25, 45), { 0.25f, 10 } });
}

TEST(RawCutGeo, NegativeBladeOffsetNeverAddsArcs)
{
    // With -0.25 each point moves 0.25 mm back against its direction, and the 120-degree corner
    // gets no arc: three points in, three out.
    const TPoints points = PointsOf(*MakeContour(Corner(120))->BladeOffsetCopy({ 0, 0 }, -0.25f, 45));
    const TGPPointF last = Corner(120)[2];
    ExpectPointsNear(points, { { -0.25f, 0 }, { 9.75f, 0 }, Polar(last, -0.25, 120) });
}
