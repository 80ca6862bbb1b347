#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

struct QueryAnswer;

// The figures of a terminal run, gathered as its questions complete, in memory that does
// not grow with their number: the round-trip times go into a histogram of logarithmic
// buckets, fine enough for percentiles within about 1%.
class RunSummary {
public:
    // Counts one question sent: those asked.
    void sent() { ++m_asked; }
    // The replies that the system dropped for want of room in a receive buffer (their
    // questions went again): the line names them when there are any.
    void dropped(uint64_t replies) { m_dropped = replies; }
    // Counts one completed question: `code` is the code its block was judged by (0: an
    // answer), `answer` what the engine completed it with (its tries, whether a reply was
    // taken, its time).
    void count(const QueryAnswer& answer, int16_t code);

    // One line, without "dromble: " and without its line end, such as
    // "1000 asked, 998 answered, 3 failed (TIMEOUT 2, HOST_NOT_FOUND 1), 15 retries,
    // 24812 per second, round trip p50 0.41 ms, p90 0.92 ms, p99 2.10 ms": "answered"
    // counts the questions that took a reply, "failed" those whose code is not 0 (a reply
    // may be both), by the names of their codes as the Complete lines give them, in the
    // order of the codes; "retries" the tries beyond the first; "per second" the questions
    // completed over `wall`, the time of the whole run (at least a microsecond), rounded to a
    // whole number. A percentile shows as milliseconds with two decimals, and in whole
    // milliseconds from 100 ms up. Parts without figures say so ("no failures", "no
    // retries", "no round trips").
    std::string line(std::chrono::steady_clock::duration wall) const;

    uint64_t asked() const { return m_asked; }
    uint64_t answered() const { return m_answered; }
    uint64_t retries() const { return m_retries; }
    // The time below which `percent` (0 to 100) of the taken replies came, from the first
    // try of their question, as the geometric middle of its bucket (within half a percent;
    // times below 1 µs count as 1 µs, those beyond the last bucket, from about 4.3 s, as that
    // bucket's); zero without any.
    std::chrono::nanoseconds percentile(double percent) const;

private:
    uint64_t m_asked = 0; // sent, completed or not (a run cut short)
    uint64_t m_completed = 0;
    uint64_t m_dropped = 0;
    uint64_t m_answered = 0;                // a reply was taken
    uint64_t m_retries = 0;                 // tries beyond the first
    std::map<int16_t, uint64_t> m_failures; // by code; at most one entry for each code
    // Bucket i holds the round trips of 1.01^i microseconds up to the next bucket's.
    std::array<uint64_t, 1536> m_buckets{};
    uint64_t m_roundTrips = 0;
};
