#pragma once

#include <cstdint>

// Reads big-endian fields from a received message without ever leaving it. The
// reader knows the bytes, their size and its offset, and checks the remaining length
// before every read. A read that does not fit reads nothing, returns 0 (or null) and
// marks the reader failed; the mark stays, so a run of reads is checked once.
class WireReader {
public:
    WireReader(const uint8_t* data, uint16_t size, uint16_t offset = 0)
        : m_data(data), m_size(size), m_offset(offset)
    {
    }

    // True when `need` more bytes lie between the offset and the end.
    bool has(uint16_t need) const { return m_offset <= m_size && m_size - m_offset >= need; }

    uint8_t u8()
    {
        const uint8_t* p = take(1);
        return p == nullptr ? 0 : p[0];
    }

    uint16_t u16()
    {
        const uint8_t* p = take(2);
        return p == nullptr ? 0 : uint16_t(p[0] << 8 | p[1]);
    }

    uint32_t u32()
    {
        const uint8_t* p = take(4);
        return p == nullptr ? 0
                            : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 |
                                  uint32_t(p[3]);
    }

    // The next byte without moving on; 0 (and no failure mark) at the end.
    uint8_t peek() const { return has(1) ? m_data[m_offset] : 0; }

    // The next n bytes, moving past them; null when fewer remain.
    const uint8_t* take(uint16_t n)
    {
        if (m_failed || !has(n)) {
            m_failed = true;
            return nullptr;
        }
        const uint8_t* p = m_data + m_offset;
        m_offset = uint16_t(m_offset + n);
        return p;
    }

    // Moves to another place in the same message; a place beyond the end makes the
    // next read fail.
    void seek(uint16_t offset) { m_offset = offset; }

    uint16_t offset() const { return m_offset; }
    uint16_t size() const { return m_size; }
    bool failed() const { return m_failed; }

private:
    const uint8_t* m_data;
    uint16_t m_size;
    uint16_t m_offset;
    bool m_failed = false;
};
