#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bytes of a datagram or of a piece of one.
using Bytes = std::vector<uint8_t>;

// The bytes of a text, without its terminator.
inline Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}
