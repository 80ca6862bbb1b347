#include "wire/rdatatext.h"

#include <charconv>
#include <cstring>

#include "wire/dnsmnemonics.h"
#include "wire/fieldtext.h"
#include "wire/message.h"
#include "wire/presentedname.h"
#include "wire/svcbparams.h"
#include "wire/textescape.h"
#include "wire/wirereader.h"

namespace {

// Hex and base64 are cut into chunks of this many characters, joined by one space, as the
// usual presentation tools print them on one line.
constexpr size_t ChunkSize = 56;

// Puts one space after every ChunkSize characters that `out` holds from `from`.
void cutIntoChunks(std::string& out, size_t from)
{
    const size_t length = out.size() - from;
    if (length <= ChunkSize) {
        return;
    }
    const size_t spaces = (length - 1) / ChunkSize;
    out.resize(out.size() + spaces);
    char* const start = out.data() + from;
    // From the end, each chunk moves right by the spaces before it.
    for (size_t chunk = spaces; chunk > 0; --chunk) {
        const size_t at = chunk * ChunkSize;
        const size_t size = std::min(ChunkSize, length - at);
        std::memmove(start + at + chunk, start + at, size);
        start[at + chunk - 1] = ' ';
    }
}

void appendHexChunks(std::string& out, const uint8_t* bytes, uint16_t n)
{
    const size_t from = out.size();
    appendHex(out, bytes, n);
    cutIntoChunks(out, from);
}

void appendBase64Chunks(std::string& out, const uint8_t* bytes, uint16_t n)
{
    const size_t from = out.size();
    appendBase64(out, bytes, n);
    cutIntoChunks(out, from);
}

// Character-strings up to the end of the field, each quoted, joined by spaces.
void appendStrings(std::string& out, const uint8_t* bytes, uint16_t n)
{
    WireReader reader(bytes, n);
    for (bool first = true; reader.has(1); first = false) {
        const uint8_t length = reader.u8();
        if (!first) {
            out += ' ';
        }
        appendCharacterString(out, reader.take(length), length, true);
    }
}

// Two digits of a date or time.
void appendTwoDigits(std::string& out, unsigned value)
{
    out += char('0' + value / 10 % 10);
    out += char('0' + value % 10);
}

// Seconds since 1970 as YYYYMMDDHHmmSS in UTC (RFC 4034 section 3.2). The days are turned
// into a date of the proleptic Gregorian calendar by whole eras of 400 years.
void appendTime(std::string& out, uint32_t seconds)
{
    const uint32_t days = seconds / 86400;
    const uint32_t inDay = seconds % 86400;
    const uint32_t shifted = days + 719468; // days since 0000-03-01
    const uint32_t era = shifted / 146097;
    const uint32_t dayOfEra = shifted - era * 146097;
    const uint32_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const uint32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const uint32_t monthIndex = (5 * dayOfYear + 2) / 153; // from March
    const uint32_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const uint32_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const uint32_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    appendDecimal(out, year);
    appendTwoDigits(out, month);
    appendTwoDigits(out, day);
    appendTwoDigits(out, inDay / 3600);
    appendTwoDigits(out, inDay / 60 % 60);
    appendTwoDigits(out, inDay % 60);
}

// The types of a bitmap of RFC 4034 section 4.1.2, each after a space; the decoder has
// checked its windows.
void appendTypeBitmap(std::string& out, const uint8_t* bytes, uint16_t n)
{
    WireReader windows(bytes, n);
    while (windows.has(2)) {
        const uint8_t window = windows.u8();
        const uint8_t length = windows.u8();
        const uint8_t* bits = windows.take(length);
        for (uint16_t bit = 0; bits != nullptr && bit < 8 * length; ++bit) {
            if ((bits[bit / 8] & (0x80 >> bit % 8)) != 0) {
                out += ' ';
                out += presentedTypeName(uint16_t(window << 8 | bit));
            }
        }
    }
}

// Base32 with the extended hex alphabet, without padding (RFC 4648 section 7), as NSEC3
// shows a hashed owner name (RFC 5155 section 3.3).
void appendBase32Hex(std::string& out, const uint8_t* bytes, uint16_t n)
{
    constexpr char Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    uint32_t buffer = 0;
    int bits = 0;
    for (uint16_t i = 0; i < n; ++i) {
        buffer = buffer << 8 | bytes[i];
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out += Digits[buffer >> bits & 0x1f];
        }
    }
    if (bits > 0) {
        out += Digits[buffer << (5 - bits) & 0x1f];
    }
}

// Bytes as lowercase hex, two digits each, `separator` between them (an EUI).
void appendHexPairs(std::string& out, const uint8_t* bytes, uint16_t n, const char* separator)
{
    constexpr char Digits[] = "0123456789abcdef";
    for (uint16_t i = 0; i < n; ++i) {
        if (i > 0) {
            out += separator;
        }
        out += Digits[bytes[i] >> 4];
        out += Digits[bytes[i] & 0xf];
    }
}

// Eight bytes as four groups of 16 bits in lowercase hex without leading zeros, joined by
// colons (RFC 6742 section 2.1).
void appendLocator(std::string& out, const uint8_t* bytes)
{
    for (int group = 0; group < 4; ++group) {
        if (group > 0) {
            out += ':';
        }
        char digits[4];
        const unsigned value = unsigned(bytes[2 * group] << 8 | bytes[2 * group + 1]);
        out.append(digits, std::to_chars(digits, digits + sizeof digits, value, 16).ptr);
    }
}

// The ports of WKS's bitmap, each after a space: bit 0 of the first byte is port 0.
void appendPortBitmap(std::string& out, const uint8_t* bytes, uint16_t n)
{
    for (uint32_t port = 0; port < 8 * uint32_t(n); ++port) {
        if ((bytes[port / 8] & (0x80 >> port % 8)) != 0) {
            out += ' ';
            appendDecimal(out, port);
        }
    }
}

// A size or precision of LOC in metres: its digit times ten to its power, in centimetres.
void appendLocationPrecision(std::string& out, uint8_t byte)
{
    uint32_t value = byte >> 4;
    const unsigned power = byte & 0x0f;
    for (unsigned i = 2; i < power; ++i) {
        value *= 10;
    }
    if (power >= 2) {
        appendDecimal(out, value);
        out += 'm';
        return;
    }
    out += "0.";
    appendTwoDigits(out, power == 1 ? value * 10 : value);
    out += 'm';
}

// An angle of LOC, in thousandths of a second from 2^31, as degrees, minutes, seconds
// with three decimals and the hemisphere.
void appendAngle(std::string& out, uint32_t angle, char positive, char negative)
{
    constexpr uint32_t Zero = uint32_t(1) << 31;
    const bool ahead = angle >= Zero;
    uint32_t rest = ahead ? angle - Zero : Zero - angle;
    const uint32_t thousandths = rest % 1000;
    rest /= 1000;
    appendDecimal(out, rest / 3600);
    out += ' ';
    appendDecimal(out, rest / 60 % 60);
    out += ' ';
    appendDecimal(out, rest % 60);
    out += '.';
    out += char('0' + thousandths / 100);
    appendTwoDigits(out, thousandths % 100);
    out += ' ';
    out += ahead ? positive : negative;
}

// LOC's version 0 (RFC 1876 section 3): latitude, longitude, altitude in metres above
// 100000 m below the reference, then its size and its horizontal and vertical precision.
void appendLocation(std::string& out, const uint8_t* bytes)
{
    WireReader loc(bytes, 16, 1);
    const uint8_t size = loc.u8();
    const uint8_t horizontal = loc.u8();
    const uint8_t vertical = loc.u8();
    appendAngle(out, loc.u32(), 'N', 'S');
    out += ' ';
    appendAngle(out, loc.u32(), 'E', 'W');
    out += ' ';
    constexpr uint32_t Reference = 10000000; // centimetres
    const uint32_t altitude = loc.u32();
    const bool below = altitude < Reference;
    const uint32_t centimetres = below ? Reference - altitude : altitude - Reference;
    if (below) {
        out += '-';
    }
    appendDecimal(out, centimetres / 100);
    out += '.';
    appendTwoDigits(out, centimetres % 100);
    out += "m ";
    appendLocationPrecision(out, size);
    out += ' ';
    appendLocationPrecision(out, horizontal);
    out += ' ';
    appendLocationPrecision(out, vertical);
}

// A number that may have a mnemonic: the mnemonic, or the number without one.
void appendNamedNumber(std::string& out, const char* name, uint32_t number)
{
    if (name != nullptr) {
        out += name;
        return;
    }
    appendDecimal(out, number);
}

void appendField(std::string& out, const Message& message, const Field& field)
{
    const uint8_t* bytes = message.fieldBytes(field);
    switch (field.kind) {
    case FieldKind::Name:
        appendPresentedName(out, message, field.offset);
        return;
    case FieldKind::U8:
    case FieldKind::U16:
    case FieldKind::U32:
        appendDecimal(out, field.number);
        return;
    case FieldKind::TypeCode:
        out += presentedTypeName(uint16_t(field.number));
        return;
    case FieldKind::Time:
        appendTime(out, field.number);
        return;
    case FieldKind::Ipv4:
        appendIpv4(out, bytes);
        return;
    case FieldKind::Ipv6:
        appendPresentedIpv6(out, bytes);
        return;
    case FieldKind::String:
    case FieldKind::Text:
        appendCharacterString(out, bytes, field.length, true);
        return;
    case FieldKind::Tag: // CAA's tag, a word of letters and digits (RFC 8659 section 4.1)
        appendCharacterString(out, bytes, field.length, false);
        return;
    case FieldKind::Strings:
        appendStrings(out, bytes, field.length);
        return;
    case FieldKind::Hex:
        appendHexChunks(out, bytes, field.length);
        return;
    case FieldKind::Base64:
        appendBase64Chunks(out, bytes, field.length);
        return;
    case FieldKind::ServiceParameters: {
        WireReader parameters(bytes, field.length);
        appendPresentedServiceParameters(out, parameters);
        return;
    }
    case FieldKind::TypeBitmap:
        appendTypeBitmap(out, bytes, field.length);
        return;
    case FieldKind::Salt:
        if (field.length == 0) {
            out += '-';
        }
        appendHex(out, bytes, field.length);
        return;
    case FieldKind::HashedName:
        appendBase32Hex(out, bytes, field.length);
        return;
    case FieldKind::Eui48:
    case FieldKind::Eui64:
        appendHexPairs(out, bytes, field.length, "-");
        return;
    case FieldKind::Locator64:
        appendLocator(out, bytes);
        return;
    case FieldKind::PortBitmap:
        appendPortBitmap(out, bytes, field.length);
        return;
    case FieldKind::Nsap:
        out += "0x";
        appendHexPairs(out, bytes, field.length, "");
        return;
    case FieldKind::Location:
        appendLocation(out, bytes);
        return;
    case FieldKind::CertificateType:
        appendNamedNumber(out, certificateTypeName(uint16_t(field.number)), field.number);
        return;
    case FieldKind::Algorithm:
        appendNamedNumber(out, algorithmName(uint8_t(field.number)), field.number);
        return;
    }
}

// RFC 3597 section 5: "\#", the length, and the bytes in hex.
void appendGeneric(std::string& out, const Message& message, const Record& record)
{
    out += "\\# ";
    appendDecimal(out, record.dataLength);
    if (record.dataLength > 0) {
        out += ' ';
        appendHexChunks(out, message.bytes + record.rdata, record.dataLength);
    }
}

} // namespace

void appendRecordData(std::string& out, const Message& message, const Record& record)
{
    if (record.fault != DataFault::None || record.fieldCount == 0) {
        appendGeneric(out, message, record);
        return;
    }
    for (uint8_t i = 0; i < record.fieldCount && i < MaxFields; ++i) {
        const Field& field = record.fields[i];
        // A bitmap puts a space before each of its types or ports; none, nothing.
        const bool bitmap =
            field.kind == FieldKind::TypeBitmap || field.kind == FieldKind::PortBitmap;
        if (i > 0 && !bitmap) {
            out += ' ';
        }
        appendField(out, message, field);
    }
}
