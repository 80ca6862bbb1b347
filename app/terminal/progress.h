#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>

// The one-line count of a terminal run on standard error, "312/1000 answered, 2 failed"
// ("312 answered, 2 failed" while the number of questions is not known yet: a file of
// questions is still being read), kept up to date in place (a carriage return and an erase to the
// line's end) while the questions run. It is redrawn at most every tenth of a second, so a fast run
// spends its time on the questions rather than on the count.
class Progress {
public:
    // Draws nothing unless `shown`; `total` is the number of questions, when known.
    Progress(std::FILE* err, bool shown, std::optional<std::size_t> total);

    // The number of questions, once known.
    void setTotal(std::size_t total) { m_total = total; }
    // The count after a question has completed. `now` is the time of the call; the count
    // is drawn when it has not been shown yet, a tenth of a second has passed since it was
    // last drawn, or every question (of a known number) has been answered.
    void update(std::size_t answered, std::size_t failed,
                std::chrono::steady_clock::time_point now);
    // Takes the count off the screen, so that a line can be written where it stood; the
    // next update draws it again.
    void erase();

private:
    std::FILE* const m_err;
    const bool m_shown;
    std::optional<std::size_t> m_total;
    bool m_visible = false;
    // What the count on the line shows, which is not drawn again unchanged.
    std::chrono::steady_clock::time_point m_drawnAt{};
    std::size_t m_drawnAnswered = 0;
    std::size_t m_drawnFailed = 0;
    std::optional<std::size_t> m_drawnTotal;
};
