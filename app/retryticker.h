#pragma once

#include <chrono>

#include <QTimer>

class QueryEngine;

// Runs an engine's retryTick() when its next try or bound is due (untilRetryTick(), to the
// millisecond, at least 1 ms and at most RetryTickInterval apart) while it has pooled
// questions in flight, and stops when it has none: a front end that submits questions
// calls kick() afterwards. The engine is the front end's and outlives the ticker's use of
// it.
class RetryTicker {
public:
    RetryTicker();
    RetryTicker(const RetryTicker&) = delete;
    RetryTicker& operator=(const RetryTicker&) = delete;

    // The engine to tick from now on; null: none, and the timer stops.
    void follow(QueryEngine* engine);
    // Starts the timer when the engine needs ticks and it is not running.
    void kick();

private:
    void ticked();
    // The time until the engine's next tick, as the timer counts it.
    std::chrono::milliseconds untilNext() const;
    // Arms the timer for the engine's next tick.
    void arm();

    QueryEngine* m_engine = nullptr;
    QTimer m_timer;
};
