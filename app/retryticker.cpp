#include "app/retryticker.h"

#include "dns/query.h"

RetryTicker::RetryTicker()
{
    // The tries of a question are tens of milliseconds apart at their shortest: a coarse
    // timer could let them wait twice as long.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(RetryTickInterval);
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
    if (m_engine != nullptr && !m_timer.isActive() && m_engine->needsRetryTicks()) {
        m_timer.start();
    }
}

void RetryTicker::ticked()
{
    if (m_engine == nullptr) {
        m_timer.stop();
        return;
    }
    // A completion inside the tick may submit further questions: the timer runs on while
    // any is pooled.
    m_engine->retryTick();
    if (!m_engine->needsRetryTicks()) {
        m_timer.stop();
    }
}
