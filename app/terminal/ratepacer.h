#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// --rate: the questions a run may start, at most `perSecond` a second. A bucket of tokens
// that fills at the rate and holds at most a hundredth of a second's worth (at least one),
// starting with one: no burst ever carries the run past the rate.
class RatePacer {
public:
    using Clock = std::chrono::steady_clock;

    // 0: no bound, take() always grants what is wanted.
    RatePacer(uint32_t perSecond, Clock::time_point start);

    // How many of `wanted` questions may start at `now`; those are taken from the bucket.
    std::size_t take(Clock::time_point now, std::size_t wanted);
    // Returns `unused` of the questions the last take() granted: they had nothing to ask
    // yet (a pipe not written to).
    void giveBack(std::size_t unused);
    // When the next question may start (after take() granted fewer than were wanted).
    Clock::time_point nextAt() const;

private:
    // The credit of one token: the credit grows by the rate each nanosecond, so that a
    // token takes 1e9 / perSecond nanoseconds to earn, in whole numbers throughout.
    static constexpr int64_t Token = 1'000'000'000;

    int64_t m_perSecond;
    int64_t m_capacity; // the credit of the bucket's tokens
    int64_t m_credit = Token;
    bool m_behind = false;      // the last take granted fewer than were wanted
    Clock::time_point m_filled; // when m_credit was last brought up to date
};
