#include "wire/textescape.h"

#include <cstddef>

namespace {
constexpr uint32_t EscapedLength = 4; // a backslash and three digits
}

uint32_t shownLength(const uint8_t* bytes, uint16_t n)
{
    // No early exit and a wide index: the loop runs over many bytes at once.
    uint32_t length = 0;
    for (std::size_t i = 0; i < n; ++i) {
        length += needsEscape(bytes[i]) ? EscapedLength : 1;
    }
    return length;
}

char* writeDecimalEscape(char* out, uint8_t byte)
{
    *out++ = '\\';
    *out++ = char('0' + byte / 100);
    *out++ = char('0' + byte / 10 % 10);
    *out++ = char('0' + byte % 10);
    return out;
}

char* writeShown(char* out, const uint8_t* bytes, uint16_t n)
{
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t byte = bytes[i];
        if (!needsEscape(byte)) {
            *out++ = char(byte);
            continue;
        }
        out = writeDecimalEscape(out, byte);
    }
    return out;
}
