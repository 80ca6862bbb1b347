#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "wire/codec.h"
#include "wire/recordtypes.h"

// A DNS message as a value (RFC 1035 section 4.1): what decodeMessage makes of the bytes
// received, and what every presentation prints from. Byte fields (addresses, strings, hex,
// base64, text, SVCB parameters) are where the message holds them: a message refers to the
// bytes it was decoded from, which must outlive it. Names are held as text.

// The fixed header (RFC 1035 section 4.1.1; AD and CD of RFC 4035 section 3.2).
struct Header {
    uint16_t id = 0;
    bool qr = false;
    uint8_t opcode = 0;
    bool aa = false;
    bool tc = false;
    bool rd = false;
    bool ra = false;
    bool z = false;
    bool ad = false;
    bool cd = false;
    uint8_t rcode = 0;
    uint16_t questionCount = 0;
    uint16_t answerCount = 0;
    uint16_t authorityCount = 0;
    uint16_t additionalCount = 0;
};

// Why a name was rejected, with the number its diagnostic line shows.
enum class NameFaultKind : uint8_t {
    None,
    PastEnd,          // "Name runs past end of message at " the offset
    Overflow,         // "Name overflow " the label's length: more than 255 characters
    UnexpectedFlag,   // "Unexpected flag in name " the byte: a label type of 64..191
    UnexpectedLength, // "Unexpected length in name " the offset: a pointer at the limit or past it
    PointerLoop,      // "Name pointer loop at " the offset: a target followed before
};
struct NameFault {
    NameFaultKind kind = NameFaultKind::None;
    uint16_t value = 0;
};

// A decoded name: its labels joined by dots, control bytes and DEL shown as "\DDD"; no
// trailing dot but where a label is followed by a pointer to the root name. A rejected
// name holds the text decoded before the fault.
struct NameText {
    char text[NameTextSize] = {};
    bool escaped = false; // the text holds an escaped byte
    // Read by the open rules, the name's escaped text did not fit: it holds the start only.
    // The name itself is whole on the wire (presented again from there).
    bool cut = false;
};

// One field of a record's data, of the kind its layout gives.
struct Field {
    FieldKind kind = FieldKind::U8;
    uint8_t name = 0;    // Name: which of the record's names holds its text
    uint16_t offset = 0; // where its bytes begin in the message (every kind but numbers)
    uint16_t length = 0; // how many bytes it holds there
    uint32_t number = 0; // U8, U16, U32
};

enum class Section : uint8_t { Question, Answer, Authority, Additional };

// What went wrong with a record's data; the fields before it were decoded.
enum class DataFault : uint8_t {
    None,
    Misfit,  // the data is too short for the fields of its type, or longer than they are
    BadName, // a name inside the data was rejected
};

// One entry of the question section (type and class only) or one resource record (RFC
// 1035 section 4.1.3).
struct Record {
    Section section = Section::Question;
    NameText owner;
    uint16_t ownerAt = 0; // where its owner name begins in the message
    uint16_t type = 0;
    uint16_t rrClass = 0;
    uint32_t ttl = 0;
    uint16_t dataLength = 0; // RDLENGTH
    uint16_t rdata = 0;      // where RDATA begins in the message
    // The fields of its type's layout, as far as they were decoded.
    Field fields[MaxFields] = {};
    uint8_t fieldCount = 0;
    NameText names[MaxNames];
    DataFault fault = DataFault::None;
    uint8_t faultField = 0; // the field that failed, when fault is not None
    NameFault nameFault;    // BadName: why the name was rejected
    // Strings: a field of them holds the whole strings before a fault.
};

// Where decoding stopped before the last counted record, and why.
enum class FailureKind : uint8_t {
    None,
    QuestionName,   // the question's name was rejected
    DataOverflow,   // a record begins at or after the end of the bytes received
    RecordName,     // a record's owner name was rejected
    RecordCut,      // a record's fixed fields are cut by the end of the bytes received
    UnexpectedData, // a type the walk does not take, a class other than IN, or a record
                    // that ends beyond the message's record limit
    RecordOverflow, // a record ends beyond the bytes received
};
struct DecodeFailure {
    FailureKind kind = FailureKind::None;
    uint32_t remaining = 0; // the counted records after the one that failed
    NameFault name = {};    // QuestionName, RecordName
    uint16_t position = 0;  // RecordCut: where the record begins
    uint16_t received = 0;  // RecordCut: the bytes its fields were read within
    uint16_t type = 0;      // UnexpectedData: the record's TYPE, CLASS and RDLENGTH
    uint16_t rrClass = 0;
    uint16_t dataLength = 0;
    uint32_t total = 0; // UnexpectedData: message bytes after the header up to its end
};

// The limits a message is read within: every read stays below `size`, a compression
// pointer must point below `pointerLimit`, and a record must end at or before
// `recordLimit`.
struct MessageLimits {
    uint16_t size;
    uint16_t pointerLimit;
    uint16_t recordLimit;
};
// A datagram is read in the whole 512-byte buffer of its query, with pointers below 500
// and records within its first 512 bytes, as it always was.
constexpr MessageLimits DatagramLimits{DatagramSize, PointerLimit, DatagramSize};
// A reply that came over TCP is read in the bytes received, with pointers anywhere in them,
// and those bytes are the only bound of its records.
constexpr MessageLimits streamLimits(uint16_t length)
{
    return {length, length, MaxStreamMessage};
}
// The limits of the open rules: the bytes received bound every read, pointer and record.
constexpr MessageLimits openLimits(uint16_t received)
{
    return {received, received, received};
}

struct Message {
    Header header;
    // The questions, then the records of the answer, authority and additional sections, in
    // message order, as far as decoding went.
    std::vector<Record> records;
    DecodeFailure failure;
    const uint8_t* bytes = nullptr; // what was decoded; fields point into it
    uint16_t size = 0;
    uint16_t received = 0;
    uint16_t pointerLimit = 0; // compression pointers pointed below it

    // The entries of one section.
    std::span<const Record> section(Section which) const;
    // The bytes of a field (every kind but numbers).
    const uint8_t* fieldBytes(const Field& field) const { return bytes + field.offset; }
    // The text of a Name field.
    const char* nameOf(const Record& record, const Field& field) const
    {
        return record.names[field.name].text;
    }
};
