#include "wire/fieldtext.h"

#include <charconv>
#include <cstring>

#include "core/addresstext.h"
#include "wire/textescape.h"

namespace {
constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr char Base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
} // namespace

void appendShown(std::string& out, const uint8_t* bytes, uint16_t n)
{
    const size_t start = out.size();
    out.resize(start + shownLength(bytes, n));
    writeShown(out.data() + start, bytes, n);
}

void appendDecimal(std::string& out, uint32_t value)
{
    char digits[10];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void appendCharacterString(std::string& out, const uint8_t* bytes, size_t n, bool quoted)
{
    if (quoted) {
        out += '"';
    }
    const uint8_t lowestShown = quoted ? ' ' : '!';
    for (size_t i = 0; i < n; ++i) {
        const uint8_t byte = bytes[i];
        if (byte < lowestShown || byte > '~') {
            char escaped[4];
            out.append(escaped, writeDecimalEscape(escaped, byte));
            continue;
        }
        if (byte == '"' || byte == '\\') {
            out += '\\';
        }
        out += char(byte);
    }
    if (quoted) {
        out += '"';
    }
}

void appendHex(std::string& out, const uint8_t* bytes, uint16_t n)
{
    out.reserve(out.size() + 2 * size_t(n));
    for (uint16_t i = 0; i < n; ++i) {
        out += HexDigits[bytes[i] >> 4];
        out += HexDigits[bytes[i] & 0xf];
    }
}

void appendBase64(std::string& out, const uint8_t* bytes, uint16_t n)
{
    out.reserve(out.size() + (size_t(n) + 2) / 3 * 4);
    // Every three bytes are four digits of six bits; a last group of one or two bytes
    // is filled with zero bits and its missing digits are '='.
    for (uint32_t i = 0; i < n; i += 3) {
        const uint32_t left = n - i;
        const uint32_t group = uint32_t(bytes[i]) << 16 |
                               (left > 1 ? uint32_t(bytes[i + 1]) << 8 : 0) |
                               (left > 2 ? uint32_t(bytes[i + 2]) : 0);
        out += Base64Digits[group >> 18 & 0x3f];
        out += Base64Digits[group >> 12 & 0x3f];
        out += left > 1 ? Base64Digits[group >> 6 & 0x3f] : '=';
        out += left > 2 ? Base64Digits[group & 0x3f] : '=';
    }
}

void appendIpv4(std::string& out, const uint8_t* address)
{
    char text[MaxIpv4Text];
    out.append(text, writeIpv4Text(text, address));
}

void appendIpv6(std::string& out, const uint8_t* address)
{
    char text[MaxIpv6Text];
    out.append(text, writeIpv6Text(text, address));
}

void appendPresentedIpv6(std::string& out, const uint8_t* address)
{
    constexpr uint8_t Zeros[12] = {};
    if (std::memcmp(address, Zeros, sizeof Zeros) == 0 && (address[12] | address[13]) != 0) {
        out += "::";
        appendIpv4(out, address + 12);
        return;
    }
    appendIpv6(out, address);
}
