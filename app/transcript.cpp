#include "app/transcript.h"

#include "app/bytetext.h"
#include "app/debuglog.h"

#include <cstring>

namespace {

constexpr std::string_view LineEnd = "\r\n";

} // namespace

Transcript::Transcript(ResultsView& view) : m_view(view) {}

void Transcript::append(const char* text)
{
    // The log first: it keeps every line, also those the transcript drops later.
    writeLog(text);
    appendUnlogged(text);
}

void Transcript::appendUnlogged(std::string_view line)
{
    // A line longer than the whole transcript would overrun it: only its start is kept,
    // cut at a character boundary.
    const std::size_t maxLine = Capacity - LineEnd.size();
    line = line.substr(0, utf8PrefixLength(line, maxLine));

    // Drop the oldest whole lines (up to and including their line feed) until the line
    // and its CR LF fit; without any line feed left, the transcript is emptied.
    std::size_t drop = 0;
    while (line.size() + (m_length - drop) + LineEnd.size() > Capacity) {
        const void* feed = std::memchr(m_buffer.data() + drop, '\n', m_length - drop);
        if (feed == nullptr) {
            drop = m_length;
            break;
        }
        drop = static_cast<std::size_t>(static_cast<const char*>(feed) - m_buffer.data()) + 1;
    }
    if (drop > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + drop, m_length - drop);
        m_length -= drop;
        m_droppedSinceShow += drop;
    }

    std::memcpy(m_buffer.data() + m_length, line.data(), line.size());
    m_length += line.size();
    std::memcpy(m_buffer.data() + m_length, LineEnd.data(), LineEnd.size());
    m_length += LineEnd.size();
    m_buffer[m_length] = '\0';
}

void Transcript::clear()
{
    m_droppedSinceShow += m_length;
    m_length = 0;
    m_buffer[0] = '\0';
}

void Transcript::show()
{
    m_view.showText(text(), m_droppedSinceShow);
    m_droppedSinceShow = 0;
}
