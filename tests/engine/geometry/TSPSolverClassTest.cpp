#include "TSPSolverClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

std::vector<int32_t> IdsOf(const TSiteList& List)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < List.Count(); ++i)
        ids.push_back(List.GetSite(i)->Id);
    return ids;
}

// Sites that are points: entry and exit in one place.
TSiteList PointSites(std::initializer_list<TGPPointF> Points, TMillisecondClock Clock = {})
{
    TSiteList list(std::move(Clock));
    int32_t id = -1;
    for (const TGPPointF& p : Points)
        list.AddSite(p, p, id++);
    return list;
}

} // namespace

TEST(TSPSolverClass, GreedyOrderPrefersTheFeedDirection)
{
    // Measure 10 along x against 250 for 5 along y.
    TSiteList list = PointSites({ { 0, 0 }, { 0, 5 }, { 10, 0 } });
    list.OrderNearest();
    EXPECT_EQ(IdsOf(list), (std::vector<int32_t> { -1, 1, 0 }));

    // The nearer of two sites comes first, taken reversed when its exit is nearer;
    // the other stays last in its given direction.
    TSiteList two;
    two.AddSite({ 0, 0 }, { 0, 0 }, -1);
    two.AddSite({ 50, 0 }, { 60, 0 }, 1);
    two.AddSite({ 30, 0 }, { 3, 0 }, 2);
    two.OrderNearest();
    EXPECT_EQ(IdsOf(two), (std::vector<int32_t> { -1, 2, 1 }));
    EXPECT_TRUE(two.GetSite(1)->Reversed);
    EXPECT_EQ(two.GetSite(1)->Entry, (TGPPointF { 3, 0 }));
    EXPECT_FALSE(two.GetSite(2)->Reversed);

    // Equal measures keep the direction.
    TSiteList tie;
    tie.AddSite({ 0, 0 }, { 0, 0 }, -1);
    tie.AddSite({ 5, 0 }, { -5, 0 }, 1);
    tie.AddSite({ 100, 0 }, { 100, 0 }, 2);
    tie.OrderNearest();
    EXPECT_FALSE(tie.GetSite(1)->Reversed);
    EXPECT_EQ(tie.GetSite(3), nullptr);
    EXPECT_EQ(tie.GetSite(-1), nullptr);
}

TEST(TSPSolverClass, TwoOptReversesABlock)
{
    int clockReads = 0;
    const auto countingClock = [&clockReads] { return static_cast<double>(clockReads++); };
    // 0 -> 3 -> 2 -> 1 -> 4 is better run as 0 -> 1 -> 2 -> 3 -> 4: the block of
    // three is reversed, its middle site included.
    TSiteList list = PointSites({ { 0, 0 }, { 3, 0 }, { 2, 0 }, { 1, 0 }, { 4, 0 } }, countingClock);
    list.Optimize(1000, 100);
    EXPECT_EQ(IdsOf(list), (std::vector<int32_t> { -1, 2, 1, 0, 3 }));
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(list.GetSite(i)->Reversed) << i;
    EXPECT_FALSE(list.GetSite(4)->Reversed);
    EXPECT_DOUBLE_EQ(list.TravelLength(), 4);

    // A negative time limit runs exactly one pass: the clock is read at the start
    // and after it.
    clockReads = 0;
    TSiteList once = PointSites({ { 0, 0 }, { 3, 0 }, { 2, 0 }, { 1, 0 }, { 4, 0 } }, countingClock);
    once.Optimize(-1, 100);
    EXPECT_EQ(clockReads, 2);

    // Too few sites for a pair, or a window too small for one: nothing changes.
    TSiteList three = PointSites({ { 0, 0 }, { 3, 0 }, { 1, 0 } });
    three.Optimize(1000, 100);
    EXPECT_EQ(IdsOf(three), (std::vector<int32_t> { -1, 0, 1 }));
    TSiteList narrow = PointSites({ { 0, 0 }, { 3, 0 }, { 2, 0 }, { 1, 0 }, { 4, 0 } });
    narrow.Optimize(1000, 2);
    EXPECT_EQ(IdsOf(narrow), (std::vector<int32_t> { -1, 0, 1, 2, 3 }));
}

TEST(TSPSolverClass, OrderingKeepsEverySiteOnce)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(0.0f, 500.0f);
    TSiteList list([] { return 0.0; }); // time never runs out: passes run until nothing improves
    list.AddSite({ 0, 0 }, { 0, 0 }, -1);
    for (int i = 0; i < 300; ++i) {
        const TGPPointF entry { coord(rng), coord(rng) };
        const bool closed = i % 2 == 0;
        list.AddSite(entry, closed ? entry : TGPPointF { entry.X + 5, entry.Y + 3 }, i);
    }
    const double unordered = list.TravelLength();
    list.OrderNearest();
    const double greedy = list.TravelLength();
    list.Optimize(1000, 100);
    const double optimized = list.TravelLength();
    EXPECT_LT(greedy, unordered);
    EXPECT_LE(optimized, greedy);

    std::vector<int32_t> ids = IdsOf(list);
    EXPECT_EQ(ids.front(), -1);
    std::sort(ids.begin(), ids.end());
    for (int i = 0; i < static_cast<int>(ids.size()); ++i)
        EXPECT_EQ(ids[i], i - 1);
    // A reversed open site has its ends exchanged.
    for (int i = 1; i < list.Count(); ++i) {
        const TSiteNode& s = *list.GetSite(i);
        if (s.Id % 2 == 1) {
            EXPECT_NEAR(s.Reversed ? s.Entry.X - s.Exit.X : s.Exit.X - s.Entry.X, 5, 1e-4);
        }
    }
}
