#include "app/terminal/ratepacer.h"

#include <algorithm>

RatePacer::RatePacer(uint32_t perSecond, Clock::time_point start)
    : m_perSecond(perSecond), m_capacity(std::max<int64_t>(perSecond / 100, 1) * Token),
      m_filled(start)
{
}

std::size_t RatePacer::take(Clock::time_point now, std::size_t wanted)
{
    if (m_perSecond == 0) {
        return wanted;
    }
    if (now > m_filled) {
        const int64_t nanos = std::chrono::nanoseconds(now - m_filled).count();
        // While questions wait, a take that comes later than the token was earned keeps
        // the part of a token it came late by: a timer that fires late does not slow the
        // run below the rate. A take later than one more token's time came after a pause,
        // not late: it finds the bucket full, and no more. The whole tokens stay within the
        // bucket's either way.
        const bool late =
            m_behind && nanos < (m_capacity + Token - m_credit) / int64_t(m_perSecond);
        const int64_t limit = late ? m_capacity + Token - 1 : m_capacity;
        // Compared before multiplying: a long pause fills the bucket without overflow.
        const int64_t room = limit - m_credit;
        m_credit = nanos > room / m_perSecond ? limit : m_credit + nanos * m_perSecond;
        m_filled = now;
    }
    const auto granted = std::min<std::size_t>(wanted, std::size_t(m_credit / Token));
    m_credit -= int64_t(granted) * Token;
    m_behind = granted < wanted;
    return granted;
}

void RatePacer::giveBack(std::size_t unused)
{
    m_credit += int64_t(unused) * Token;
}

RatePacer::Clock::time_point RatePacer::nextAt() const
{
    if (m_perSecond == 0 || m_credit >= Token) {
        return m_filled;
    }
    const int64_t missing = Token - m_credit;
    const auto wait = std::chrono::nanoseconds((missing + m_perSecond - 1) / m_perSecond);
    return m_filled + std::chrono::ceil<Clock::duration>(wait);
}
