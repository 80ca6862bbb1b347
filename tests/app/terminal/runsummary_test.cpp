// The summary line of a terminal run, from the answers the engine completes its questions
// with: what was asked, answered, failed and asked again, the pace, and the percentiles of
// the round trips.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/terminal/runsummary.h"
#include "core/errcodes.h"
#include "dns/query.h"

namespace {

using namespace std::chrono_literals;
using Duration = std::chrono::steady_clock::duration;

// `count` questions alike: whether a reply was taken, the code of the block, the tries
// and the time from the first try to the end.
struct Completed {
    uint64_t count;
    bool replied;
    int16_t code;
    uint16_t tries;
    Duration elapsed;
};

RunSummary summaryOf(const std::vector<Completed>& run)
{
    RunSummary summary;
    for (const Completed& completed : run) {
        QueryAnswer answer;
        answer.replied = completed.replied;
        answer.code = completed.code;
        answer.tries = completed.tries;
        answer.elapsed = completed.elapsed;
        for (uint64_t i = 0; i < completed.count; ++i) {
            summary.sent();
            summary.count(answer, completed.code);
        }
    }
    return summary;
}

// Round trips of 410 µs, 920 µs and 150 ms fall in buckets whose middles show as the
// same figures.
TEST(RunSummary, OneLineOfTheRunsFigures)
{
    struct Case {
        std::vector<Completed> run;
        Duration wall;
        std::string line;
    };
    const Case cases[] = {
        // A reply may fail too (an NXDOMAIN); a question that never went out has no tries;
        // the codes go in their order, whatever the order of the questions.
        {{{3, true, 0, 1, 410us},
          {1, true, err::HostNotFound, 2, 920us},
          {2, false, err::Timeout, 3, 3s},
          {1, false, err::ConnRefused, 1, 2ms},
          {1, false, err::NoBufs, 0, 0s}},
         250ms,
         "8 asked, 4 answered, 5 failed (TIMEOUT 2, ENOBUFS 1, ECONNREFUSED 1, "
         "HOST_NOT_FOUND 1), 5 retries, 32 per second, round trip p50 0.41 ms, p90 0.92 ms, "
         "p99 0.92 ms"},
        // p50 is the 50th of 100, p90 the 90th, p99 the 99th: the slowest is left out.
        {{{50, true, 0, 1, 410us},
          {40, true, 0, 1, 920us},
          {9, true, 0, 1, 150ms},
          {1, true, 0, 1, 10s}},
         1s,
         "100 asked, 100 answered, no failures, no retries, 100 per second, round trip "
         "p50 0.41 ms, p90 0.92 ms, p99 150 ms"},
        {{{1, true, 0, 2, 150ms}},
         500ms,
         "1 asked, 1 answered, no failures, 1 retry, 2 per second, round trip p50 150 ms, "
         "p90 150 ms, p99 150 ms"},
        // Two in three seconds: 0.67 a second, rounded.
        {{{2, false, err::Timeout, 3, 3s}},
         3s,
         "2 asked, 0 answered, 2 failed (TIMEOUT 2), 4 retries, 1 per second, no round trips"},
        {{}, 0s, "0 asked, 0 answered, no failures, no retries, 0 per second, no round trips"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(summaryOf(c.run).line(c.wall), c.line);
    }
}

TEST(RunSummary, PercentilesAreWithinTheBucketsResolution)
{
    // 10,000 replies, the k-th after k times 37 µs: from 37 µs to 370 ms.
    RunSummary summary;
    constexpr uint64_t Replies = 10'000;
    for (uint64_t k = 1; k <= Replies; ++k) {
        QueryAnswer answer;
        answer.replied = true;
        answer.tries = k % 10 == 0 ? 2 : 1;
        answer.elapsed = 37us * k;
        summary.sent();
        summary.count(answer, 0);
    }
    EXPECT_EQ(summary.asked(), Replies);
    EXPECT_EQ(summary.answered(), Replies);
    EXPECT_EQ(summary.retries(), Replies / 10);
    for (const double percent : {0.0, 1.0, 25.0, 50.0, 90.0, 99.0, 99.9, 100.0}) {
        SCOPED_TRACE(percent);
        // The reply at that rank, counted from 1.
        const auto rank = std::max<uint64_t>(uint64_t(std::ceil(percent * Replies / 100)), 1);
        const double exact = std::chrono::duration<double>(37us * rank).count();
        const double shown = std::chrono::duration<double>(summary.percentile(percent)).count();
        EXPECT_NEAR(shown / exact, 1.0, 0.005);
    }
}

TEST(RunSummary, RoundTripsOutsideTheBucketsCountInTheFirstOrTheLast)
{
    const std::pair<Duration, Duration> cases[] = {
        {0ns, 1us}, {500ns, 1us}, {1us, 1us}, {10s, 4'320ms}, {1h, 4'320ms}};
    for (const auto& [elapsed, counted] : cases) {
        SCOPED_TRACE(elapsed.count());
        const RunSummary summary = summaryOf({{1, true, 0, 1, elapsed}});
        const double shown = std::chrono::duration<double>(summary.percentile(50)).count();
        EXPECT_NEAR(shown / std::chrono::duration<double>(counted).count(), 1.0, 0.005);
    }
}

TEST(RunSummary, NoRepliesNoPercentiles)
{
    const RunSummary summary = summaryOf({{3, false, err::Timeout, 2, 2s}});
    EXPECT_EQ(summary.answered(), 0u);
    EXPECT_EQ(summary.retries(), 3u);
    EXPECT_EQ(summary.percentile(50), 0ns);
    EXPECT_EQ(summary.percentile(100), 0ns);
}

} // namespace

namespace {

// A run cut short: the questions sent count as asked, those in flight as neither answered
// nor failed, and the rate is that of the questions that completed.
TEST(RunSummary, ARunCutShortCountsWhatWasSent)
{
    RunSummary summary;
    for (int i = 0; i < 3; ++i) {
        summary.sent();
    }
    QueryAnswer answer;
    answer.replied = true;
    answer.tries = 1;
    answer.elapsed = 410us;
    summary.count(answer, 0);
    EXPECT_EQ(summary.line(std::chrono::seconds(1)),
              "3 asked, 1 answered, no failures, no retries, 1 per second, round trip p50 0.41 ms, "
              "p90 0.41 ms, p99 0.41 ms");
    // Replies a full receive buffer dropped are named, where there are any.
    summary.dropped(2);
    EXPECT_NE(summary.line(std::chrono::seconds(1))
                  .find(", no retries, 2 replies dropped by a full receive buffer, 1 per second, "),
              std::string::npos);
}

} // namespace
