// The pace of --rate: a bucket of tokens filled at the rate, on time points the tests make.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "app/terminal/ratepacer.h"

namespace {

using namespace std::chrono_literals;
using Clock = RatePacer::Clock;

const Clock::time_point Start = Clock::time_point() + 1h;

// Nanoseconds from Start, which a failure shows as a number.
int64_t fromStart(Clock::time_point time)
{
    return std::chrono::nanoseconds(time - Start).count();
}

int64_t nanos(Clock::duration time)
{
    return std::chrono::nanoseconds(time).count();
}

TEST(RatePacer, GrantsNoMoreThanTheRateOverASecondTakenInFineSteps)
{
    // From the rate of one a second to the highest --rate takes; the steps are finer
    // than a token for the low rates and far coarser for the high ones.
    const uint32_t rates[] = {1, 3, 100, 999, 7777, 250'000, 10'000'000};
    for (const uint32_t rate : rates) {
        SCOPED_TRACE(rate);
        RatePacer pacer(rate, Start);
        uint64_t granted = 0;
        for (auto now = Start; now <= Start + 1s; now += 100us) {
            granted += pacer.take(now, 1'000'000);
        }
        // The token it starts with, and one for each 1/rate of the second.
        EXPECT_EQ(granted, rate + 1u);
    }
}

TEST(RatePacer, NextAtIsWhenTheNextTokenIsWhole)
{
    struct Case {
        uint32_t rate;
        // When the second and the third token are whole: 1/rate and 2/rate of a second,
        // rounded up to the nanosecond.
        Clock::duration second, third;
    };
    const Case cases[] = {
        {1, 1s, 2s}, {4, 250ms, 500ms}, {3, 333'333'334ns, 666'666'667ns}, {1000, 1ms, 2ms}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        RatePacer pacer(c.rate, Start);
        ASSERT_EQ(pacer.take(Start, 5), 1u);
        EXPECT_EQ(fromStart(pacer.nextAt()), nanos(c.second));
        EXPECT_EQ(pacer.take(Start + c.second - 1ns, 1), 0u);
        // Asking early leaves the time of the next token where it was.
        EXPECT_EQ(fromStart(pacer.nextAt()), nanos(c.second));
        EXPECT_EQ(pacer.take(Start + c.second, 5), 1u);
        EXPECT_EQ(fromStart(pacer.nextAt()), nanos(c.third));
        EXPECT_EQ(pacer.take(Start + c.third, 5), 1u);
    }
}

TEST(RatePacer, TakesThatComeLateWhileQuestionsWaitKeepTheRate)
{
    // The run looks again only a millisecond after each nextAt(), as a late timer would.
    const uint32_t rates[] = {10, 100, 150, 999};
    for (const uint32_t rate : rates) {
        SCOPED_TRACE(rate);
        RatePacer pacer(rate, Start);
        uint64_t granted = 0;
        for (auto now = Start; now <= Start + 1s; now = pacer.nextAt() + 1ms) {
            granted += pacer.take(now, 1'000'000);
        }
        EXPECT_GE(granted, rate);
        EXPECT_LE(granted, rate + 1u);
    }
}

TEST(RatePacer, AfterAPauseTheBurstIsAHundredthOfASecondsWorth)
{
    struct Case {
        uint32_t rate;
        std::size_t burst;
        Clock::duration token; // the time one token takes to earn
    };
    const Case cases[] = {
        {1, 1, 1s}, {100, 1, 10ms}, {1000, 10, 1ms}, {10'000'000, 100'000, 100ns}};
    for (const Case& c : cases) {
        // Whether the take before the pause wanted more than it got: a pause is no lateness.
        for (const std::size_t before : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << c.rate << " " << before);
            RatePacer pacer(c.rate, Start);
            EXPECT_EQ(pacer.take(Start, before), 1u);
            // A pause of a day fills the bucket and no more.
            const auto later = Start + 24h;
            EXPECT_EQ(pacer.take(later, 1'000'000), c.burst);
            EXPECT_EQ(pacer.take(later + 1ns, 1'000'000), 0u);
            EXPECT_EQ(fromStart(pacer.nextAt()), nanos(later + 1ns - Start + c.token - 1ns));
        }
    }
}

TEST(RatePacer, NoRateGrantsEverythingAtOnce)
{
    RatePacer pacer(0, Start);
    EXPECT_EQ(pacer.take(Start, 1'000'000), 1'000'000u);
    EXPECT_EQ(pacer.take(Start, 7), 7u);
    EXPECT_EQ(fromStart(pacer.nextAt()), 0);
}

} // namespace

namespace {

// Tokens granted for questions that had nothing to ask yet go back to the bucket.
TEST(RatePacer, TokensGivenBackServeTheNextQuestions)
{
    RatePacer pacer(1, Start);
    ASSERT_EQ(pacer.take(Start, 1), 1u);
    pacer.giveBack(1);
    EXPECT_EQ(pacer.take(Start + 1ms, 1), 1u);
    EXPECT_EQ(pacer.take(Start + 2ms, 1), 0u);
}

} // namespace
