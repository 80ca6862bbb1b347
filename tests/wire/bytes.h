#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "wire/codec.h"

// Joins pieces of a message (header, question, records) into one.
inline Bytes join(std::initializer_list<Bytes> pieces)
{
    Bytes all;
    for (const Bytes& piece : pieces) {
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

// A label: its length byte and its bytes.
inline Bytes label(const std::string& s)
{
    return join({Bytes{uint8_t(s.size())}, text(s)});
}

// A query's datagram buffer holding `bytes` from its start, the rest zero.
inline std::array<uint8_t, DatagramSize> datagram(const Bytes& bytes)
{
    std::array<uint8_t, DatagramSize> buffer{};
    for (size_t i = 0; i < bytes.size() && i < buffer.size(); ++i) {
        buffer[i] = bytes[i];
    }
    return buffer;
}
