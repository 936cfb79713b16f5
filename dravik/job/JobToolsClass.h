#pragma once

#include "DravikClock.h"
#include "Vector2D_Utils.h"

#include <string>
#include <vector>

class TMarqJobRunner;

// The job window's tools that drive the cutter outside a job run: the blade
// compensation test and the service tools (centre on a mark, feed tests, a free
// command). They reach the cutter through the runner's detector, with the window's
// settings in the runner's options, and write what they measure to the runner's log.
// Each tool returns whether all of its commands were sent: false without a detector
// or when any of them could not reach the cutter; a long send the user stopped is not
// a failure, and ends the tool.
class TJobTools {
public:
    TJobTools(TMarqJobRunner& Runner, IDravikClock& Clock);

    // The two test shapes of the blade test (mm), each cut through its blade-offset copy.
    static const std::vector<TGPPointF>& BladeTestOuter();
    static const std::vector<TGPPointF>& BladeTestInner();
    // Both shapes cut with the given blade offset, sent as one text.
    [[nodiscard]] bool BladeTest(float Offset);

    // Looks for a mark from where the pen is and takes its centre as the origin.
    [[nodiscard]] bool CenterMark();
    // Feeds Count times Distance forward and back and compares the line edge before
    // and after; RunTest does the same with a whole mark. A move that could not be
    // sent ends the test before any further edge or mark is read.
    [[nodiscard]] bool FeedTest(double Distance, int Count);
    [[nodiscard]] bool RunTest(double Distance, int Count);
    // A command text sent as it stands.
    [[nodiscard]] bool Send(const std::string& Text);

private:
    void CutTestShape(const std::vector<TGPPointF>& Shape, float Offset);
    // The line edge below the pen: probed up over 20 mm from (0, 0).
    bool ProbeLineEdge(float& EdgeY);
    // False when the move could not be sent; the pause follows only a sent move.
    bool MoveTo(float X, float Y, int PauseMs);
    // Count times to (0, Distance) and back to (0, 0); false at the first move not sent.
    bool FeedBackAndForth(double Distance, int Count, int PauseMs);
    // Ends a feed test whose move could not be sent: said in the log; false.
    bool StopUnsent();

    TMarqJobRunner& FRunner;
    IDravikClock& FClock;
};
