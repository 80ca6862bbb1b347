#include "core/addresstext.h"

#include <cstring>

namespace {

constexpr int Groups = 8;
constexpr char HexDigits[] = "0123456789abcdef";
constexpr uint8_t MappedPrefix[Ipv6Size - Ipv4Size] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

char* writeDecimal(char* out, uint8_t value)
{
    if (value >= 100) {
        *out++ = char('0' + value / 100);
    }
    if (value >= 10) {
        *out++ = char('0' + value / 10 % 10);
    }
    *out++ = char('0' + value % 10);
    return out;
}

// One group in hex, its leading zeros left out (a zero group is "0").
char* writeGroup(char* out, uint16_t group)
{
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned digit = group >> shift & 0xf;
        if (digit != 0 || started || shift == 0) {
            *out++ = HexDigits[digit];
            started = true;
        }
    }
    return out;
}

// RFC 5952 section 5: ::ffff:0:0/96.
bool isMapped(const uint8_t* address)
{
    return std::memcmp(address, MappedPrefix, sizeof MappedPrefix) == 0;
}

} // namespace

char* writeIpv4Text(char* out, const uint8_t* address)
{
    for (int i = 0; i < Ipv4Size; ++i) {
        if (i > 0) {
            *out++ = '.';
        }
        out = writeDecimal(out, address[i]);
    }
    return out;
}

char* writeIpv6Text(char* out, const uint8_t* address)
{
    if (isMapped(address)) {
        for (const char* p = "::ffff:"; *p != '\0'; ++p) {
            *out++ = *p;
        }
        return writeIpv4Text(out, address + (Ipv6Size - Ipv4Size));
    }
    uint16_t groups[Groups];
    for (int i = 0; i < Groups; ++i) {
        groups[i] = uint16_t(address[2 * i] << 8 | address[2 * i + 1]);
    }
    // The longest run of zero groups; a single zero group is never shortened, and of
    // runs of equal length the first one is (RFC 5952 section 4.2).
    int runStart = -1;
    int runLength = 1;
    for (int i = 0; i < Groups;) {
        int end = i;
        while (end < Groups && groups[end] == 0) {
            ++end;
        }
        if (end - i > runLength) {
            runStart = i;
            runLength = end - i;
        }
        i = end == i ? i + 1 : end;
    }
    bool afterRun = false;
    for (int i = 0; i < Groups; ++i) {
        if (i == runStart) {
            *out++ = ':';
            *out++ = ':';
            i += runLength - 1;
            afterRun = true;
            continue;
        }
        if (i > 0 && !afterRun) {
            *out++ = ':';
        }
        afterRun = false;
        out = writeGroup(out, groups[i]);
    }
    return out;
}
