#include <set>

#include <gtest/gtest.h>

#include "dns/queryid.h"

namespace {

// Identifiers drawn at random: 256 draws over 65536 values repeat one by chance only
// about once on average, and all falling in one half of the range, or running in
// steps of one like a counter, happens by chance with a probability far below 2^-200.
TEST(QueryId, UnpredictableOverTheWholeRange)
{
    std::set<uint16_t> seen;
    int highHalf = 0;
    int steps = 0;
    uint16_t previous = newQueryId();
    for (int i = 0; i < 256; ++i) {
        const uint16_t id = newQueryId();
        seen.insert(id);
        highHalf += id >= 0x8000 ? 1 : 0;
        steps += uint16_t(previous + 1) == id ? 1 : 0;
        previous = id;
    }
    EXPECT_GT(seen.size(), 240u);
    EXPECT_GT(highHalf, 0);
    EXPECT_LT(highHalf, 256);
    EXPECT_LT(steps, 8);
}

} // namespace
