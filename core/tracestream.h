#pragma once

#include <cstdint>

// Formats one line of text into the next of 16 rotating 512-byte buffers. The
// caller inserts texts and numbers, then TraceStream::ends, and takes `text`: it
// needs no freeing and stays valid after the stream is gone, until the 16th later
// stream reuses the buffer. A line that reaches 512 characters is cut: it keeps its
// first 511 characters and every later insertion is dropped.
class TraceStream {
public:
    static constexpr int RingSize = 16;
    static constexpr int BufferSize = 512;

    struct Terminator {};
    static constexpr Terminator ends{};

    // Binds the stream to the next ring buffer, writing from its first byte. The
    // buffer is not cleared.
    TraceStream();
    virtual ~TraceStream() = default;
    TraceStream(const TraceStream&) = delete;
    TraceStream& operator=(const TraceStream&) = delete;

    TraceStream& operator<<(const char* piece);
    TraceStream& operator<<(uint16_t value);
    TraceStream& operator<<(int16_t value);
    // Counts that may exceed 16 bits (a record's total length).
    TraceStream& operator<<(uint32_t value);
    TraceStream& operator<<(Terminator);

    // True once the line has filled its buffer; later insertions do nothing.
    bool failed() const { return m_failed; }

    char* const text; // first character of the ring buffer

private:
    void put(char c);
    void putDigits(uint32_t value);

    int m_length = 0;
    bool m_failed = false;
};
