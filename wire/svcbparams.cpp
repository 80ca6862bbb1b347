#include "wire/svcbparams.h"

#include <cstdint>

#include "core/addresstext.h"
#include "wire/fieldtext.h"
#include "wire/textescape.h"

namespace {

// The keys of RFC 9460 section 14.3.2, and ohttp.
enum Key : uint16_t {
    Mandatory = 0,
    Alpn = 1,
    NoDefaultAlpn = 2,
    Port = 3,
    Ipv4Hint = 4,
    Ech = 5,
    Ipv6Hint = 6,
    DohPath = 7,
    Ohttp = 8,
};
constexpr const char* KeyNames[] = {
    "mandatory", "alpn",     "no-default-alpn", "port",  "ipv4hint",
    "ech",       "ipv6hint", "dohpath",         "ohttp",
};
constexpr uint16_t NamedKeys = sizeof KeyNames / sizeof KeyNames[0];

void appendKeyName(std::string& out, uint16_t key)
{
    if (key < NamedKeys) {
        out += KeyNames[key];
        return;
    }
    out += "key";
    out += std::to_string(key);
}

// A value shown as text: control bytes, DEL and the space as "\DDD" and a backslash
// doubled, so that the item holds no space or tab and reads back as it was; inside a
// list (an alpn id) a comma is "\," so it does not read as the separator.
void appendValueText(std::string& out, const uint8_t* bytes, uint16_t n, bool listItem)
{
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t byte = bytes[i];
        if (needsEscape(byte) || byte == ' ') {
            char escaped[4];
            out.append(escaped, writeDecimalEscape(escaped, byte));
        } else if (byte == '\\' || (listItem && byte == ',')) {
            out += '\\';
            out += char(byte);
        } else {
            out += char(byte);
        }
    }
}

// The values that are a run of fixed-size items joined by commas: key names,
// addresses. The value holds at least one item and no part of one.
template <typename Append>
bool appendList(std::string& out, WireReader& value, uint16_t itemSize, Append append)
{
    if (value.size() == 0 || value.size() % itemSize != 0) {
        return false;
    }
    while (value.has(1)) {
        if (value.offset() != 0) {
            out += ',';
        }
        append(value.take(itemSize));
    }
    return true;
}

// The alpn ids: one or more, each a non-empty character-string.
bool appendAlpn(std::string& out, WireReader& value)
{
    if (value.size() == 0) {
        return false;
    }
    while (value.has(1)) {
        if (value.offset() != 0) {
            out += ',';
        }
        const uint8_t length = value.u8();
        const uint8_t* id = value.take(length);
        if (length == 0 || id == nullptr) {
            return false;
        }
        appendValueText(out, id, length, true);
    }
    return true;
}

// Appends one parameter; false when its value does not fit its key.
bool appendParameter(std::string& out, uint16_t key, WireReader value)
{
    appendKeyName(out, key);
    const uint16_t length = value.size();
    if (key == NoDefaultAlpn || key == Ohttp) {
        return length == 0;
    }
    if (key >= NamedKeys && length == 0) {
        return true;
    }
    out += '=';
    switch (key) {
    case Mandatory:
        return appendList(out, value, 2, [&](const uint8_t* item) {
            appendKeyName(out, uint16_t(item[0] << 8 | item[1]));
        });
    case Alpn:
        return appendAlpn(out, value);
    case Port:
        if (length != 2) {
            return false;
        }
        out += std::to_string(value.u16());
        return true;
    case Ipv4Hint:
        return appendList(out, value, Ipv4Size,
                          [&](const uint8_t* address) { appendIpv4(out, address); });
    case Ech:
        appendBase64(out, value.take(length), length);
        return true;
    case Ipv6Hint:
        return appendList(out, value, Ipv6Size,
                          [&](const uint8_t* address) { appendIpv6(out, address); });
    case DohPath:
    default: // dohpath and the keys without a name: their text
        appendValueText(out, value.take(length), length, false);
        return true;
    }
}

} // namespace

bool appendServiceParameters(std::string& out, WireReader& rdata)
{
    bool first = true;
    uint16_t previousKey = 0;
    while (rdata.has(1)) {
        const uint16_t key = rdata.u16();
        const uint16_t length = rdata.u16();
        const uint8_t* value = rdata.take(length);
        // RFC 9460 section 2.2: the keys are in strictly increasing order.
        if (value == nullptr || (!first && key <= previousKey)) {
            return false;
        }
        if (!first) {
            out += ' ';
        }
        if (!appendParameter(out, key, WireReader(value, length))) {
            return false;
        }
        first = false;
        previousKey = key;
    }
    return true;
}
