#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The byte-level side of a DNS question and its reply (RFC 1035 section 4): the
// question laid out in a query's datagram buffer and checked, and dotted names turned into
// labels and back. Nothing here allocates but the line that refuses a name; every buffer
// belongs to the caller.

struct NameFault;
struct NameText;

constexpr uint16_t DatagramSize = 512; // a query's buffer: the question, then the reply
constexpr uint16_t HeaderSize = 12;    // RFC 1035 section 4.1.1
constexpr uint16_t NameTextSize = 256; // a decoded name: at most 255 characters and a zero
constexpr uint16_t PointerLimit = 500; // compression pointers must point below this offset
constexpr size_t MaxLabel = 63;        // the most bytes of a label (RFC 1035 section 2.3.4)
// A compression pointer's offset has 14 bits (RFC 1035 section 4.1.4).
constexpr size_t PointerRange = size_t(1) << 14;
constexpr uint16_t ClassIn = 1;
constexpr uint16_t MaxStreamMessage = 65535; // a reply over TCP (RFC 1035 section 4.2.2)

// A received message as its reader sees it: every read stays below `size`, a
// compression pointer must point below `pointerLimit`, and a record must end at or
// before `recordLimit`. A datagram is read in the whole 512-byte buffer of its query,
// with pointers below 500 and records within its first 512 bytes, as it always was; a
// reply that came over TCP is read in the bytes received, with pointers anywhere in
// them, and the bytes received are the only bound of its records.
struct WireMessage {
    const uint8_t* bytes;
    uint16_t size;
    uint16_t pointerLimit;
    uint16_t recordLimit = DatagramSize;
    // A name is bounded by its own bytes (its labels and dots, at most 255) rather than by
    // its text with escapes; a text that does not fit is cut (NameText::cut). The open rules'.
    bool boundByBytes = false;
};
constexpr WireMessage datagramMessage(const uint8_t* buffer)
{
    return {buffer, DatagramSize, PointerLimit, DatagramSize};
}
constexpr WireMessage streamMessage(const uint8_t* bytes, uint16_t length)
{
    return {bytes, length, length, MaxStreamMessage};
}

// Names as people type them (RFC 1035 section 5.1): dots separate labels, and a backslash
// escapes the character after it. "\." is a dot inside a label, "\\" a backslash, "\DDD" (three
// decimal digits, 0 to 255) the byte of that value, and "\X" for any other character X is X
// itself. A name without a backslash is its bytes as they are.

// Writes the labels of a dotted name at destination and returns the number of bytes
// written. No length is checked here (checkQuestionName does): two dots in a row give an
// empty label, a label's length byte keeps the low eight bits of its length, and a
// backslash that starts no escape (see QuestionNameFault) is a byte of its label, as are the
// characters after it.
uint16_t encodeName(uint8_t* destination, const char* name);

// Why a dotted name cannot be asked for (RFC 1035 sections 2.3.4 and 3.1): each label holds
// 1 to 63 bytes and the name at most 255 bytes on the wire, counted after its escapes are
// read, and every backslash starts an escape. The empty name and "." are the root; one dot
// at the end adds nothing. The first fault in the name is the one given; a name too long is
// one without any other.
enum class QuestionNameFault : uint8_t {
    None,
    EmptyLabel,        // two dots in a row, or a dot at the start
    LongLabel,         // a label of more than 63 bytes
    LongName,          // more than 255 bytes on the wire
    TrailingBackslash, // the name ends in a backslash that escapes nothing
    ShortEscape,       // a backslash and a digit not followed by two more digits
    EscapeAbove255,    // "\DDD" with DDD above 255
};
QuestionNameFault checkQuestionName(const char* name);

// The line that says why `name` is not asked for, the name quoted (control bytes shown
// escaped).
std::string questionNameFaultLine(const char* name, QuestionNameFault fault);
// The same line for any reason: "Cannot ask for", the name quoted (the start of a long one,
// then "..."), ": " and the reason.
std::string refusedNameLine(const char* name, std::string_view reason);

// True when the question for `name` (header, labels, type and class) fits a buffer
// of bufferSize bytes. A null name never fits.
bool questionFits(const char* name, size_t bufferSize = DatagramSize);

// Fills buffer (bufferSize bytes, normally a query's 512-byte datagram buffer) with
// a standard query for `name`, typeCode and qclass, RD set when `recursion` is, and returns
// its length. A question that does not fit (see questionFits) or whose name cannot be asked
// for (see checkQuestionName) writes nothing and returns 0.
uint16_t buildQuestion(uint8_t* buffer, uint16_t bufferSize, uint16_t identifier, const char* name,
                       uint16_t typeCode, uint16_t qclass = ClassIn, bool recursion = true);

// True when the datagram `reply` (`replyLength` bytes) is a reply to the query `question`
// (`questionLength` bytes, as buildQuestion made it) by RFC 5452 section 9.1: the same ID,
// QR set, and the question repeated (one entry: the name in any case, the type and the
// class); or, without a question section, a reply that reports an error (a server that
// cannot parse a question, or refuses it, may not repeat it: a REFUSED for a class the
// server holds nothing of comes so). Reads no byte beyond either length.
bool repliesToQuestion(const uint8_t* question, uint16_t questionLength, const uint8_t* reply,
                       uint16_t replyLength);

// Decodes the name at `position` of `message` into `name`; returns how many bytes the name
// occupies at position, or 0 with the fault when it is rejected (then `name` holds the text
// decoded before it). Writes nothing.
uint16_t readName(NameText& name, NameFault& fault, const WireMessage& message, uint16_t position);

// The classic entry point over readName: decodes the name that begins at `position` in
// message into destination (NameTextSize bytes) as dotted text, and returns how many bytes
// the name occupies at position, or 0 for a bad name; a bad name writes its one diagnostic
// line to the transcript and leaves destination holding the text decoded so far,
// terminated. Control bytes in labels are shown escaped ("\013"); *escaped (when given)
// tells whether the text holds any.
int16_t decodeName(char* destination, const WireMessage& message, uint16_t position,
                   bool* escaped = nullptr);
