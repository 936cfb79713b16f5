/*
 * Orders sites to shorten travel between them. OrderNearest builds a greedy tour under
 * FeedMeasure, and Optimize refines it with 2-opt segment reversals measured by true distance.
 * Every move that turns a site goes through Reverse, which keeps Entry, Exit and Reversed
 * consistent.
 */
#include "TSPSolverClass.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The greedy pass's travel measure: x distance plus ten times the squared y step.
double FeedMeasure(const TGPPointF& From, const TGPPointF& To)
{
    const double dy = static_cast<double>(To.Y) - From.Y;
    return std::abs(static_cast<double>(To.X) - From.X) + 10.0 * dy * dy;
}

double Distance(const TGPPointF& A, const TGPPointF& B)
{
    return std::hypot(static_cast<double>(B.X) - A.X, static_cast<double>(B.Y) - A.Y);
}

double SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void TSiteNode::Reverse()
{
    std::swap(Entry, Exit);
    Reversed = !Reversed;
}

TSiteList::TSiteList(TMillisecondClock Clock)
    : FClock(Clock ? std::move(Clock) : SteadyMilliseconds)
{
}

void TSiteList::AddSite(const TGPPointF& Start, const TGPPointF& End, int32_t Id)
{
    // The aggregate order is Id, Exit, Entry, so End is stored as Exit and Start as Entry.
    FSites.push_back({ Id, End, Start, false });
}

const TSiteNode* TSiteList::GetSite(int I) const
{
    return I >= 0 && I < Count() ? &FSites[I] : nullptr;
}

void TSiteList::OrderNearest()
{
    const int n = Count();
    for (int k = 1; k <= n - 2; ++k) {
        const TGPPointF from = FSites[k - 1].Exit;
        int best = k;
        bool bestReversed = false;
        double bestMeasure = HUGE_VAL;
        for (int j = k; j < n; ++j) {
            // Each remaining site is scored in both orientations. It is turned only when its exit
            // is strictly nearer, and ties between sites go to the earliest.
            const double kept = FeedMeasure(from, FSites[j].Entry);
            const double turned = FeedMeasure(from, FSites[j].Exit);
            const bool reversed = turned < kept;
            const double measure = reversed ? turned : kept;
            if (measure < bestMeasure) {
                bestMeasure = measure;
                best = j;
                bestReversed = reversed;
            }
        }
        std::swap(FSites[k], FSites[best]);
        if (bestReversed)
            FSites[k].Reverse();
    }
}

void TSiteList::Optimize(double TimeLimitMs, int Window)
{
    const double start = FClock();
    bool forward = true;
    for (;;) {
        const bool improved = Pass(forward, Window);
        if (FClock() - start > TimeLimitMs || !improved)
            return;
        forward = !forward;
    }
}

bool TSiteList::Pass(bool Forward, int Window)
{
    const int c = Count() - 2;
    bool improved = false;
    for (int i = 0; i < c; ++i) {
        // j runs from i + 3 up to the smaller of the last index and Window + i. A Window below 3
        // therefore tests nothing, and the reversed run i+1..j-1 always holds at least two sites.
        const int first = i + 3, last = std::min(c + 1, Window + i);
        for (int step = 0; step <= last - first; ++step) {
            const int j = Forward ? first + step : last - step;
            const TGPPointF a = FSites[i].Exit, b = FSites[i + 1].Entry;
            const TGPPointF d = FSites[j - 1].Exit, e = FSites[j].Entry;
            // Reversing sites i+1..j-1 and turning each one replaces edges a-b and d-e with a-d
            // and b-e, and a negative gain is the length saved. The points are reread on each step
            // because an earlier reversal may have moved them.
            const double gain = Distance(b, e) + Distance(a, d) - Distance(a, b) - Distance(d, e);
            if (!(gain < -1e-6))
                continue;
            std::reverse(FSites.begin() + i + 1, FSites.begin() + j);
            for (int k = i + 1; k < j; ++k)
                FSites[k].Reverse();
            improved = true;
        }
    }
    return improved;
}

double TSiteList::TravelLength() const
{
    double length = 0.0;
    for (int i = 1; i < Count(); ++i)
        length += Distance(FSites[i - 1].Exit, FSites[i].Entry);
    return length;
}
