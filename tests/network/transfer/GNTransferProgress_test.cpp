// Tests of the progress a file transfer shows on an attached display.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "network/transfer/internal/GNTransferProgress.h"
#include "tests/network/support/NetworkTestSupport.h"

using namespace network_test;

namespace {

class RecordingDisplay : public QuietDisplay {
public:
    std::vector<int32_t> positions;

protected:
    void OnPositionChanged(int32_t position) override { positions.push_back(position); }
};

// The bytes moved count on from the position the display had when it was attached; a display
// without a position or range starts at 0 and ends at the largest position.
TEST(GNTransferProgress, BytesCountOnFromTheAttachedPosition)
{
    const struct {
        int32_t position;
        int32_t range;
        std::vector<int64_t> transferred;
        std::vector<int32_t> shown;  // the transfers' positions, then the end's
    } cases[] = {
        {100, 1000, {200, 500, 150}, {300, 600, 1000}},
        {-1, -1, {200, 500}, {200, 500, INT32_MAX}},
        {0, -1, {int64_t(INT32_MAX) + 10}, {INT32_MAX}},
    };
    for (const auto& c : cases) {
        RecordingDisplay display;
        display.SetRange(c.range);
        display.SetPosition(c.position);
        display.positions.clear();
        GNTransferProgress progress;
        progress.Begin(&display);
        for (int64_t bytes : c.transferred)
            progress.Show(bytes);
        progress.End();
        EXPECT_EQ(display.positions, c.shown) << c.position;
        progress.Show(1);  // detached: nothing moves
        EXPECT_EQ(display.positions, c.shown) << c.position;
    }
}

}  // namespace
