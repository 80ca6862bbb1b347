#include <chrono>

#include <gtest/gtest.h>

#include "dns/retrytiming.h"

namespace {

using namespace std::chrono_literals;
using Duration = RoundTrips::Duration;

TEST(RoundTrips, BeforeAnySampleEachTryWaitsTheInitialWaitBackedOff)
{
    const RoundTrips trips;
    EXPECT_EQ(trips.retryWait(), 400ms);
    EXPECT_EQ(trips.waitOf(0, false), 400ms);
    EXPECT_EQ(trips.waitOf(1, false), 800ms);
    EXPECT_EQ(trips.waitOf(2, false), 1600ms);
    // The last try waits at least twice the slowest reply, which starts at the initial wait.
    EXPECT_EQ(trips.waitOf(0, true), 800ms);
    EXPECT_EQ(trips.waitOf(2, true), 1600ms);
}

TEST(RoundTrips, SamplesFollowRfc6298)
{
    RoundTrips trips;
    trips.sample(100ms); // SRTT 100, RTTVAR 50
    EXPECT_EQ(trips.smoothed(), 100ms);
    EXPECT_EQ(trips.retryWait(), 300ms);
    trips.sample(20ms); // RTTVAR 3/4*50 + 1/4*80 = 57.5; SRTT 7/8*100 + 1/8*20 = 90
    EXPECT_EQ(trips.smoothed(), 90ms);
    EXPECT_EQ(trips.retryWait(), 90ms + 4 * 57500us);
}

TEST(RoundTrips, TheWaitStaysWithinItsBoundsAndBacksOffWithoutOverflow)
{
    struct Case {
        Duration sample;
        Duration wait;
    };
    for (const Case& c : {Case{0ms, 2ms}, Case{500us, 2ms}, Case{1ms, 3ms}, Case{10ms, 30ms},
                          Case{3s, 4s}, Case{60s, 4s}}) {
        SCOPED_TRACE(c.sample.count());
        RoundTrips trips;
        trips.sample(c.sample);
        EXPECT_EQ(trips.retryWait(), c.wait);
        EXPECT_EQ(trips.waitOf(3, false), 8 * c.wait);
        EXPECT_GT(trips.waitOf(1000, false), trips.waitOf(15, false));
    }
}

TEST(RoundTrips, TheLastTryWaitsForTheSlowestReplyOfLateWhichDecays)
{
    RoundTrips trips;
    for (int i = 0; i < 400; ++i) {
        trips.sample(1ms);
        trips.replied(1ms);
    }
    // Fast replies have worn the initial guess down: the last try waits its backed-off wait.
    EXPECT_EQ(trips.waitOf(2, true), 8ms);
    // A slow answer (a name the server had to resolve first) holds the last try open for
    // twice as long at once...
    trips.replied(1500ms);
    EXPECT_EQ(trips.waitOf(2, true), 3s);
    // ...and fades as faster replies follow.
    for (int i = 0; i < 32; ++i) {
        trips.replied(1ms);
    }
    EXPECT_LT(trips.waitOf(2, true), 2 * 1500ms * 3 / 4);
    EXPECT_GT(trips.waitOf(2, true), 2 * 1500ms / 4);
}

} // namespace

namespace {

// A server that became slower than the wait answers no first try in time, so gives no
// sample: each first try lost backs the waits off, until a first try is answered in time.
TEST(RoundTrips, FirstTriesLostBackTheWaitsOffUntilTheNextSample)
{
    RoundTrips trips;
    trips.sample(1ms); // a retry after 3 ms
    EXPECT_EQ(trips.waitOf(0, false), 3ms);
    // The server now takes 50 ms: first tries go unanswered, each backing off once more.
    for (const Duration wait : {6ms, 12ms, 24ms, 48ms, 96ms}) {
        trips.firstTryLost();
        EXPECT_EQ(trips.waitOf(0, false), wait);
    }
    // A try later than the backing off keeps its own doubling.
    EXPECT_EQ(trips.waitOf(6, false), 192ms);
    // ...and at most ten times over.
    for (int i = 0; i < 20; ++i) {
        trips.firstTryLost();
    }
    EXPECT_EQ(trips.waitOf(0, false), 3ms * 1024);
    // A first try answered in time is a sample again, and the waits follow it.
    trips.sample(50ms);
    EXPECT_EQ(trips.waitOf(0, false), trips.retryWait());
    EXPECT_GT(trips.retryWait(), 50ms);
}

} // namespace
