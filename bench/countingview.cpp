#include "bench/countingview.h"

#include <algorithm>

void CountingView::showText(std::string_view text, std::size_t dropped)
{
    // What is left of the text shown before starts `text`; the rest is new and starts on
    // a line of its own, since every line ends in CR LF.
    const std::size_t kept = m_shown - std::min(dropped, m_shown);
    if (dropped > m_shown || kept > text.size()) {
        m_lost = true;
    }
    std::string_view fresh = text.substr(std::min(kept, text.size()));
    m_shown = text.size();
    constexpr std::string_view LineEnd = "\r\n";
    constexpr std::string_view Completion = "Complete:";
    for (std::size_t end = fresh.find(LineEnd); end != std::string_view::npos;
         end = fresh.find(LineEnd)) {
        const std::string_view line = fresh.substr(0, end);
        if (line == m_answeredLine) {
            ++m_answered;
        } else if (line.substr(0, Completion.size()) == Completion) {
            ++m_failed;
        }
        fresh.remove_prefix(end + LineEnd.size());
    }
}
