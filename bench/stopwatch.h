#pragma once

#include <chrono>

// Microseconds on the monotonic clock since it was made.
class Stopwatch {
public:
    double microseconds() const
    {
        return std::chrono::duration<double, std::micro>(Clock::now() - m_start).count();
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point m_start = Clock::now();
};
