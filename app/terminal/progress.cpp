#include "app/terminal/progress.h"

namespace {

constexpr std::chrono::milliseconds RedrawInterval(100);

} // namespace

Progress::Progress(std::FILE* err, bool shown, std::optional<std::size_t> total)
    : m_err(err), m_shown(shown), m_total(total)
{
}

void Progress::update(std::size_t answered, std::size_t failed,
                      std::chrono::steady_clock::time_point now)
{
    const bool last = m_total && answered >= *m_total;
    const bool same = m_visible && answered == m_drawnAnswered && failed == m_drawnFailed &&
                      m_total == m_drawnTotal;
    if (!m_shown || same || (m_visible && !last && now - m_drawnAt < RedrawInterval)) {
        return;
    }
    if (m_total) {
        std::fprintf(m_err, "\r%zu/%zu answered, %zu failed\033[K", answered, *m_total, failed);
    } else {
        std::fprintf(m_err, "\r%zu answered, %zu failed\033[K", answered, failed);
    }
    std::fflush(m_err);
    m_visible = true;
    m_drawnAt = now;
    m_drawnAnswered = answered;
    m_drawnFailed = failed;
    m_drawnTotal = m_total;
}

void Progress::erase()
{
    if (!m_visible) {
        return;
    }
    std::fputs("\r\033[K", m_err);
    std::fflush(m_err);
    m_visible = false;
}
