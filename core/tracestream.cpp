#include "core/tracestream.h"

namespace {

char ring[TraceStream::RingSize][TraceStream::BufferSize];
uint16_t ringIndex = 0;

char* takeRingBuffer()
{
    char* buffer = ring[ringIndex];
    ringIndex = uint16_t((ringIndex + 1) % TraceStream::RingSize);
    return buffer;
}

} // namespace

TraceStream::TraceStream() : text(takeRingBuffer()) {}

void TraceStream::put(char c)
{
    if (m_failed) {
        return;
    }
    if (m_length == BufferSize) {
        // No room left for the terminator: cut the line to 511 characters.
        m_failed = true;
        text[BufferSize - 1] = '\0';
        return;
    }
    text[m_length++] = c;
}

void TraceStream::putDigits(uint32_t value)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) {
        put(digits[--n]);
    }
}

TraceStream& TraceStream::operator<<(const char* piece)
{
    for (; piece != nullptr && *piece != '\0'; ++piece) {
        put(*piece);
    }
    return *this;
}

TraceStream& TraceStream::operator<<(uint16_t value)
{
    putDigits(value);
    return *this;
}

TraceStream& TraceStream::operator<<(int16_t value)
{
    if (value < 0) {
        put('-');
    }
    putDigits(uint32_t(value < 0 ? -int32_t(value) : value));
    return *this;
}

TraceStream& TraceStream::operator<<(uint32_t value)
{
    putDigits(value);
    return *this;
}

TraceStream& TraceStream::operator<<(Terminator)
{
    put('\0');
    return *this;
}
