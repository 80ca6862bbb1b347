/*
 * Builds a line in place in a static ring shared by all streams. Constructing a stream claims the
 * next buffer, and insertions append there through a bounds check that latches failure once the
 * buffer is full. The ring index is unlocked.
 */
#include "core/tracestream.h"

#include <cstddef>
#include <cstring>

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
    // Reached by a 513th byte, terminator included: 511 characters plus the terminator fit
    // exactly.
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
    // Ten digits hold the largest value, 4294967295; they come out lowest first and are emitted in
    // reverse.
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
    if (piece == nullptr || m_failed) {
        return *this;
    }
    // Copied as one block: what fits, then one character more to cut the line if the
    // piece goes beyond the buffer.
    const std::size_t room = std::size_t(BufferSize - m_length);
    // Scanning stops one past the room: with 510 written, "abcd" gives length 3, copies "ab", and
    // put('c') then cuts the line.
    const std::size_t length = strnlen(piece, room + 1);
    const std::size_t fitting = length < room ? length : room;
    std::memcpy(text + m_length, piece, fitting);
    m_length += int(fitting);
    if (length > fitting) {
        put(piece[fitting]);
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
    // Negated in 32 bits, since 32768 does not fit int16_t.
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
