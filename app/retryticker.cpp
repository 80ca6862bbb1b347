#include "app/retryticker.h"

#include <algorithm>
#include <chrono>

#include "dns/query.h"

RetryTicker::RetryTicker()
{
    // The tries of a question on a fast network are a few milliseconds apart: a coarse
    // timer could let them wait several times as long.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { ticked(); });
}

void RetryTicker::follow(QueryEngine* engine)
{
    m_engine = engine;
    if (m_engine == nullptr) {
        m_timer.stop();
    }
}

void RetryTicker::kick()
{
    if (m_engine == nullptr || !m_engine->needsRetryTicks()) {
        return;
    }
    // A question just sent may be due before the tick that is armed.
    if (!m_timer.isActive() || untilNext() < m_timer.remainingTimeAsDuration()) {
        arm();
    }
}

std::chrono::milliseconds RetryTicker::untilNext() const
{
    // Qt's timers count whole milliseconds; one of 0 would fire at every turn of the loop.
    const auto until = std::chrono::ceil<std::chrono::milliseconds>(m_engine->untilRetryTick());
    return std::clamp(until, std::chrono::milliseconds(1), RetryTickInterval);
}

void RetryTicker::arm()
{
    m_timer.start(untilNext());
}

void RetryTicker::ticked()
{
    if (m_engine == nullptr) {
        return;
    }
    // A completion inside the tick may submit further questions: the timer runs on while
    // any is pooled.
    m_engine->retryTick();
    if (m_engine->needsRetryTicks() && !m_timer.isActive()) {
        arm();
    }
}
