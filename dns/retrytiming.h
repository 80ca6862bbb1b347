#pragma once

#include <chrono>
#include <cstdint>

// The round trips of one server and the waits of a question's tries that follow from them.
//
// The estimate is that of RFC 6298 section 2: a smoothed round trip (SRTT) and its mean
// deviation (RTTVAR), gains 1/8 and 1/4, and a retry wait of SRTT + 4 RTTVAR. By Karn's
// rule a reply counts as a sample only when its question went out once: the reply to a
// question sent twice may answer either try. Until the first sample the wait is
// InitialRetryWait (0.4 s: a server across the world answers within it, a lost datagram
// costs no whole second). The wait is kept within [MinRetryWait, MaxRetryWait]: 2 ms, twice
// the resolution of the timer that drives the tries, so that a server on the same host or
// network is asked again within a few of its round trips; 4 s, beyond which the whole
// question's bound (ClientTimeout) takes over anyway.
//
// Try k (0 for the first) waits the retry wait times 2^k before the next try: the waits
// back off as the tries go unanswered. Each first try that goes unanswered backs the waits
// of every try off once more until the next sample, try k then waiting 2^max(k, backoffs):
// only a reply to a question asked once is a sample, and without that a server that became
// slower than the wait would never be sampled again. The last
// try waits as long, and at least twice the slowest reply the server gave lately, counted from its
// question's first try: a recursive server that takes a second to resolve a name the first time
// still has its answer taken, while a fast server's lost question ends after a few round trips
// instead of holding the run until the bound. (The engine ends it then only while the server
// answers other questions: one that stalls keeps its questions.) The slowest reply decays by 1/32
// with each reply that is faster, so one slow spell does not stretch every later question.
class RoundTrips {
public:
    using Duration = std::chrono::steady_clock::duration;

    static constexpr Duration InitialRetryWait = std::chrono::milliseconds(400);
    static constexpr Duration MinRetryWait = std::chrono::milliseconds(2);
    static constexpr Duration MaxRetryWait = std::chrono::seconds(4);

    // A reply to a question asked once, `roundTrip` after it went out: also ends the
    // backing off of firstTryLost().
    void sample(Duration roundTrip);
    // A question's first try went unanswered for its wait: until the next sample every try
    // waits as if it were one try later (RFC 6298 section 5.5 and Karn's rule), up to ten
    // tries later, so that a server that became slower than the wait gets first tries it
    // can answer in time, and so samples again.
    void firstTryLost();
    // A reply to a question, `sinceFirstTry` after its first try went out (a sample or
    // not).
    void replied(Duration sinceFirstTry);

    // The wait of a first try: SRTT + 4 RTTVAR within its bounds.
    Duration retryWait() const;
    // How long try `k` (0: the first) waits for its reply: before the next try, or before
    // the question ends unanswered when it is the `last`.
    Duration waitOf(uint16_t k, bool last) const;

    // The smoothed round trip (SRTT).
    Duration smoothed() const { return m_smoothed; }

private:
    bool m_sampled = false;
    Duration m_smoothed{};  // SRTT
    Duration m_deviation{}; // RTTVAR
    Duration m_slowest = InitialRetryWait;
    uint16_t m_backoff = 0; // doublings of the retry wait since the last sample
};
