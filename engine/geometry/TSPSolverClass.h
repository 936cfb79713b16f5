#pragma once

#include "Vector2D_Utils.h"

#include <cstdint>
#include <functional>
#include <vector>

// One contour to visit: entered at Entry, left at Exit; it may be cut either way.
struct TSiteNode {
    int32_t Id = 0;
    TGPPointF Exit;
    TGPPointF Entry;
    bool Reversed = false;

    // Exchanges Entry and Exit and toggles Reversed.
    void Reverse();
};

// Milliseconds from any fixed start; the steady clock unless a test gives its own.
using TMillisecondClock = std::function<double()>;

// Orders sites so that the knife travels little between them. The first site
// never moves.
class TSiteList {
public:
    explicit TSiteList(TMillisecondClock Clock = {});

    void AddSite(const TGPPointF& Start, const TGPPointF& End, int32_t Id);
    int Count() const { return static_cast<int>(FSites.size()); }
    // Null when I is out of range.
    const TSiteNode* GetSite(int I) const;

    // Greedy nearest neighbour under a measure that makes travel along y (the feed
    // direction) expensive.
    void OrderNearest();
    // 2-opt passes with true lengths, partners at most Window positions apart,
    // alternating direction while a pass improves and the time limit (tested
    // after each whole pass) is not exceeded. At least one pass runs.
    void Optimize(double TimeLimitMs, int Window);

    // Total Euclidean travel from each site's exit to the next site's entry.
    double TravelLength() const;

private:
    bool Pass(bool Forward, int Window);

    std::vector<TSiteNode> FSites;
    TMillisecondClock FClock;
};
