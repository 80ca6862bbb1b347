#include "dns/retrytiming.h"

#include <algorithm>

namespace {

using Duration = RoundTrips::Duration;

Duration absolute(Duration value)
{
    return value < Duration::zero() ? -value : value;
}

} // namespace

void RoundTrips::sample(Duration roundTrip)
{
    m_backoff = 0;
    roundTrip = std::max(roundTrip, Duration::zero());
    if (!m_sampled) {
        // RFC 6298 section 2.2: the first measurement.
        m_sampled = true;
        m_smoothed = roundTrip;
        m_deviation = roundTrip / 2;
        return;
    }
    // Section 2.3: RTTVAR first, with the SRTT before this sample.
    m_deviation = m_deviation - m_deviation / 4 + absolute(m_smoothed - roundTrip) / 4;
    m_smoothed = m_smoothed - m_smoothed / 8 + roundTrip / 8;
}

void RoundTrips::replied(Duration sinceFirstTry)
{
    m_slowest = std::max(sinceFirstTry, m_slowest - m_slowest / 32);
}

void RoundTrips::firstTryLost()
{
    m_backoff = std::min<uint16_t>(m_backoff + 1, 10);
}

Duration RoundTrips::retryWait() const
{
    if (!m_sampled) {
        return InitialRetryWait;
    }
    return std::clamp(m_smoothed + 4 * m_deviation, MinRetryWait, MaxRetryWait);
}

Duration RoundTrips::waitOf(uint16_t k, bool last) const
{
    // 2^k, or more while first tries go unanswered; the shift bounded so that it cannot
    // overflow whatever the tries.
    const uint16_t shift = std::min<uint16_t>(std::max(k, m_backoff), 16);
    const Duration backedOff = retryWait() * (int64_t(1) << shift);
    return last ? std::max(backedOff, 2 * m_slowest) : backedOff;
}
