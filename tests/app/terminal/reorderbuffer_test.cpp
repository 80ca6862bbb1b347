// The reorder buffer of --ordered: blocks handed on in the order of their questions, the
// room for new questions bounded by the oldest block not handed on, and what is left at
// the end of a run cut short.
#include <gtest/gtest.h>

#include <string>

#include "app/terminal/reorderbuffer.h"

namespace {

TEST(ReorderBuffer, HandsOnEachBlockOnceTheEarlierOnesHaveCome)
{
    ReorderBuffer buffer(4);
    std::string out;
    EXPECT_EQ(buffer.room(0), 4u);
    EXPECT_EQ(buffer.room(4), 0u); // questions 0 to 3 started
    struct Step {
        uint64_t number;
        const char* out; // all handed on so far
        std::size_t roomAfter4;
    };
    const Step steps[] = {
        {2, "", 0},
        {3, "", 0},
        {0, "0", 1}, // 1 waits still
        {1, "0123", 4},
    };
    for (const Step& step : steps) {
        buffer.put(step.number, std::to_string(step.number), out);
        EXPECT_EQ(out, step.out) << "after " << step.number;
        EXPECT_EQ(buffer.room(4), step.roomAfter4) << "after " << step.number;
    }
    // The slots serve the next numbers round: 4 to 7, then 8.
    buffer.put(5, "5", out);
    buffer.put(4, "4", out);
    EXPECT_EQ(out, "012345");
    EXPECT_EQ(buffer.room(8), 2u);
    EXPECT_EQ(buffer.room(10), 0u);
}

TEST(ReorderBuffer, DrainsWhatWaitsInOrderPastTheGaps)
{
    ReorderBuffer buffer(5);
    std::string out;
    buffer.put(3, "3", out);
    buffer.put(1, "1", out);
    buffer.put(4, "4", out);
    EXPECT_EQ(out, "");
    buffer.drain(out);
    EXPECT_EQ(out, "134");
}

} // namespace
