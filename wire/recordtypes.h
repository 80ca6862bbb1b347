#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The one table of record types (RFC 1035 section 3.2.2 and IANA's registry of today): for
// each type its code, mnemonic, its row in the Type list, the layout of its RDATA and how
// the classic record line shows it. Decoding, the classic lines, the Type list and the
// terminal's type words all read it; a new type is a new row.

// The kinds of field an RDATA layout is made of, in wire order.
enum class FieldKind : uint8_t {
    Name,              // a domain name (RFC 1035 section 3.1), compressed or not
    U8,                // 8-bit number
    U16,               // 16-bit number, big-endian
    U32,               // 32-bit number, big-endian
    Ipv4,              // four bytes of an IPv4 address
    Ipv6,              // sixteen bytes of an IPv6 address
    String,            // one character-string (RFC 1035 section 3.3)
    Tag,               // one character-string of at least one byte (CAA's tag)
    Strings,           // character-strings up to the end of the RDATA
    Hex,               // the rest of the RDATA, shown as hex
    Base64,            // the rest of the RDATA, shown as base64
    Text,              // the rest of the RDATA, shown as text
    ServiceParameters, // SVCB's parameters up to the end of the RDATA, when any follow
    TypeCode,          // 16-bit number that is a record type (RRSIG's type covered)
    Time,              // 32-bit count of seconds since 1970 (RFC 4034 section 3.1.5)
    TypeBitmap,        // the type bitmap of RFC 4034 section 4.1.2 up to the end of the RDATA
    Salt,              // a length byte and that many bytes, shown as hex ("-" for none)
    HashedName,        // a length byte and at least one byte, shown as base32hex
    Eui48,             // six bytes of an EUI-48 address (RFC 7043)
    Eui64,             // eight bytes of an EUI-64 address (RFC 7043)
    Locator64,         // eight bytes of an ILNP locator or node identifier (RFC 6742)
    PortBitmap,        // WKS's bitmap of ports up to the end of the RDATA (RFC 1035 3.4.2)
    Nsap,              // the rest of the RDATA, at least one byte, an NSAP (RFC 1706 5)
    Location,          // the sixteen bytes of LOC's version 0 (RFC 1876 section 2)
    CertificateType,   // 16-bit number that is a CERT type (RFC 4398 section 2.1)
    Algorithm,         // 8-bit number that is a DNSSEC algorithm (RFC 4034 appendix A.1)
};

// How a layout's fields are read from a record.
enum class Reading : uint8_t {
    // As the types of RFC 1035 were always read: a name is read where it lies, also past the
    // end of the RDATA, and bytes after the last field are not looked at.
    Loose,
    // Every field lies within the RDATA and no byte is left over.
    Exact,
};

// How the classic record line shows a type's data.
enum class ClassicLine : uint8_t {
    Unexpected, // no data: an "Unexpected RR" line comes first
    Rfc1035,    // the fields of the original types, each string followed by a tab
    Today,      // the fields of the types of today, in their RFC presentation forms
};

constexpr uint8_t MaxFields = 9; // RRSIG's seven numbers, its signer and its signature
constexpr uint8_t MaxNames = 2;  // the names of one record's data (SOA, MINFO, RP)

struct RdataLayout {
    FieldKind kinds[MaxFields] = {};
    uint8_t count = 0;
    Reading reading = Reading::Loose;
};

struct RecordType {
    uint16_t code = 0;
    const char* mnemonic = nullptr;
    RdataLayout layout = {};
    ClassicLine classic = ClassicLine::Unexpected;
    // The fields the classic line shows, from the first (SOA shows its two names only).
    uint8_t classicFields = MaxFields;
    const char* typeListLabel = nullptr; // the Type list's label, null without a row
    int8_t typeListRow = -1;             // its place in the Type list
    // Where the name other tools use differs from the mnemonic (ANY for ALL): the name the
    // full presentation shows, and one more type word of the terminal.
    const char* otherWord = nullptr;
    // The layout the open rules read where it is not `layout` (count 0: it is).
    RdataLayout openLayout = {};
};

// Every row, in order of code.
std::span<const RecordType> recordTypes();

// The row of `code`, or null for a type the table does not hold.
const RecordType* findRecordType(uint16_t code);

// The mnemonic of a record type; "TYPE" and the number (RFC 3597 section 5) for a
// code without one. That text lives in the trace-stream ring, like errorName's.
const char* typeName(uint16_t code);

// The name of a record type in the full presentation: its other word where it has one
// ("ANY" for 255), else its mnemonic, else "TYPE" and the number, as typeName.
const char* presentedTypeName(uint16_t code);

// The Type list: its rows in the order it shows them.
constexpr int16_t TypeListSize = 56;
const RecordType& typeListEntry(int16_t row);
// "All records (ALL)", the last row: the list's selection at start-up and the type asked
// for an address.
constexpr int16_t AllRecordsRow = TypeListSize - 1;

// The Type list row of the type word `word` (the mnemonic of a type with a row, or its other
// word, matched without regard to ASCII case), or -1: what typing on the list selects.
int16_t typeRowOfWord(std::string_view word);
