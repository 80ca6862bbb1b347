#include "dns/jsontext.h"

#include <charconv>
#include <cmath>

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence of two to four bytes that starts `bytes`
// (RFC 3629 section 4: no overlong form, no surrogate, nothing above U+10FFFF), or 0.
size_t sequenceLength(const uint8_t* bytes, size_t available)
{
    const uint8_t lead = bytes[0];
    size_t length = 0;
    uint8_t low = 0x80; // the range of the second byte, narrower after some leads
    uint8_t high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (available < length || bytes[1] < low || bytes[1] > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (bytes[i] < 0x80 || bytes[i] > 0xbf) {
            return 0;
        }
    }
    return length;
}

// A byte written as it is: printable ASCII other than '"' and '\'.
bool plain(uint8_t byte)
{
    return byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\';
}

// "\u00XX" for a code point below U+0100.
void appendCodeEscape(std::string& out, uint8_t value)
{
    const char escape[] = {'\\', 'u', '0', '0', HexDigits[value >> 4], HexDigits[value & 0xf]};
    out.append(escape, sizeof escape);
}

} // namespace

void appendJsonEscaped(std::string& out, std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        size_t run = i;
        while (run < size && plain(bytes[run])) {
            ++run;
        }
        out.append(text.data() + i, run - i);
        if (run == size) {
            return;
        }
        i = run;
        const uint8_t byte = bytes[i];
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += char(byte);
            ++i;
        } else if (byte < 0x80) {
            appendCodeEscape(out, byte); // a control character or DEL
            ++i;
        } else if (const size_t length = sequenceLength(bytes + i, size - i); length == 0) {
            appendCodeEscape(out, byte); // not UTF-8: the byte as the code point of its value
            ++i;
        } else if (length == 2 && byte == 0xc2 && bytes[i + 1] < 0xa0) {
            appendCodeEscape(out, bytes[i + 1]); // a C1 control character, U+0080..U+009F
            i += 2;
        } else {
            out.append(text.data() + i, length);
            i += length;
        }
    }
}

void JsonWriter::beginItem()
{
    if (m_afterItem) {
        m_out += ',';
    }
}

void JsonWriter::beginObject()
{
    beginItem();
    m_out += '{';
    m_afterItem = false;
}

void JsonWriter::endObject()
{
    m_out += '}';
    m_afterItem = true;
}

void JsonWriter::beginArray()
{
    beginItem();
    m_out += '[';
    m_afterItem = false;
}

void JsonWriter::endArray()
{
    m_out += ']';
    m_afterItem = true;
}

void JsonWriter::key(std::string_view name)
{
    beginItem();
    m_out += '"';
    appendJsonEscaped(m_out, name);
    m_out += "\":";
    m_afterItem = false;
}

void JsonWriter::string(std::string_view bytes)
{
    beginItem();
    m_out += '"';
    appendJsonEscaped(m_out, bytes);
    m_out += '"';
    m_afterItem = true;
}

void JsonWriter::number(uint64_t value)
{
    beginItem();
    char digits[20];
    m_out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    m_afterItem = true;
}

void JsonWriter::number(double value)
{
    beginItem();
    // The longest fixed form of a double: a sign, then 309 digits, or "0." and 324 more.
    char digits[330];
    const std::to_chars_result written =
        std::isfinite(value)
            ? std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed)
            : std::to_chars_result{digits, std::errc::value_too_large};
    if (written.ec == std::errc()) {
        m_out.append(digits, written.ptr);
    } else {
        m_out += "null";
    }
    m_afterItem = true;
}

void JsonWriter::boolean(bool value)
{
    beginItem();
    m_out += value ? "true" : "false";
    m_afterItem = true;
}
