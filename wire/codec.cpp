#include "wire/codec.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

#include "core/asciicase.h"
#include "core/sinks.h"
#include "wire/classiclines.h"
#include "wire/fieldtext.h"
#include "wire/message.h"
#include "wire/textescape.h"
#include "wire/wirereader.h"

namespace {

constexpr uint16_t MaxNameText = NameTextSize - 1;
constexpr size_t QuestionFixedBytes = HeaderSize + 4; // header, QTYPE and QCLASS
constexpr size_t MaxWireName = 255;                   // RFC 1035 section 2.3.4
constexpr size_t QuotedNameLength = 300;              // the most of a refused name its line quotes

// What an escape stands for: the byte, the characters after the backslash it takes, and
// its fault. A backslash that starts no escape stands for itself and takes nothing.
struct Escape {
    uint8_t byte;
    uint8_t taken;
    QuestionNameFault fault = QuestionNameFault::None;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The escape whose backslash stands just before `after` (RFC 1035 section 5.1). Reads no
// character past the name's terminating zero.
Escape readEscape(const char* after)
{
    if (after[0] == '\0') {
        return {'\\', 0, QuestionNameFault::TrailingBackslash};
    }
    if (!isDigit(after[0])) {
        return {uint8_t(after[0]), 1};
    }
    if (!isDigit(after[1]) || !isDigit(after[2])) {
        return {'\\', 0, QuestionNameFault::ShortEscape};
    }
    const int value = (after[0] - '0') * 100 + (after[1] - '0') * 10 + (after[2] - '0');
    if (value > 255) {
        return {'\\', 0, QuestionNameFault::EscapeAbove255};
    }
    return {uint8_t(value), 3};
}

// A dotted name laid out: its bytes on the wire and its first fault.
struct Layout {
    size_t length = 0;
    QuestionNameFault fault = QuestionNameFault::None;
};

// Lays out a dotted name as length-prefixed labels (RFC 1035 section 3.1), reading its
// escapes and handing every byte with its offset to put; returns the bytes laid out and the
// name's first fault. Shared by the encoder and by the checks of a question, so all agree
// on the bytes. A name is read once: a backslash costs a look at the characters after it,
// any other character one comparison more than a dot does.
template <typename Put> Layout layOutName(const char* name, Put put)
{
    Layout layout;
    const auto fault = [&layout](QuestionNameFault found) {
        if (layout.fault == QuestionNameFault::None) {
            layout.fault = found;
        }
    };
    size_t written = 0;
    bool lastLabelEmpty = false;
    while (*name != '\0') {
        const size_t lengthAt = written++;
        size_t copied = 0;
        for (char c; (c = *name) != '\0' && c != '.'; ++copied) {
            ++name;
            uint8_t byte = uint8_t(c);
            if (c == '\\') {
                const Escape escape = readEscape(name);
                fault(escape.fault);
                byte = escape.byte;
                name += escape.taken;
            }
            put(written++, byte);
        }
        put(lengthAt, uint8_t(copied));
        if (copied == 0) {
            fault(QuestionNameFault::EmptyLabel);
        } else if (copied > MaxLabel) {
            fault(QuestionNameFault::LongLabel);
        }
        lastLabelEmpty = copied == 0;
        if (*name == '.') {
            ++name;
        }
    }
    // An empty last label already is the terminating zero; otherwise (also for the
    // empty name) one is appended.
    if (!lastLabelEmpty) {
        put(written++, uint8_t(0));
    }
    layout.length = written;
    if (written > MaxWireName) {
        fault(QuestionNameFault::LongName);
    }
    return layout;
}

// A dotted name as the encoder lays it out, without writing it.
Layout measuredName(const char* name)
{
    return layOutName(name, [](size_t, uint8_t) {});
}

// The fault of a name laid out as `layout`: "." alone is the root, not an empty label.
QuestionNameFault nameFault(const char* name, const Layout& layout)
{
    return name[0] == '.' && name[1] == '\0' ? QuestionNameFault::None : layout.fault;
}

// The compression pointer targets a name has followed. The first few are kept in a list:
// a name of a usual reply follows one or two. Only a longer chain, as a hostile message
// may hold, gets the set of all targets, so that decoding a name needs no 2 KB cleared.
class FollowedTargets {
public:
    // True when `offset` has been followed before; otherwise it is taken as followed.
    bool followedBefore(uint16_t offset)
    {
        for (uint8_t i = 0; i < m_count; ++i) {
            if (m_first[i] == offset) {
                return true;
            }
        }
        if (m_count < std::size(m_first)) {
            m_first[m_count++] = offset;
            return false;
        }
        if (!m_rest) {
            m_rest.emplace();
        }
        if ((*m_rest)[offset]) {
            return true;
        }
        (*m_rest)[offset] = true;
        return false;
    }

private:
    uint16_t m_first[8];
    uint8_t m_count = 0;
    std::optional<std::bitset<PointerRange>> m_rest; // the targets after the first ones
};

void put16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value >> 8);
    at[1] = uint8_t(value);
}

} // namespace

uint16_t encodeName(uint8_t* destination, const char* name)
{
    return uint16_t(layOutName(name, [destination](size_t at, uint8_t byte) {
                        destination[at] = byte;
                    }).length);
}

bool questionFits(const char* name, size_t bufferSize)
{
    if (name == nullptr || bufferSize < QuestionFixedBytes) {
        return false;
    }
    return measuredName(name).length <= bufferSize - QuestionFixedBytes;
}

QuestionNameFault checkQuestionName(const char* name)
{
    if (name == nullptr) {
        return QuestionNameFault::EmptyLabel;
    }
    return nameFault(name, measuredName(name));
}

std::string refusedNameLine(const char* name, std::string_view reason)
{
    std::string line = "Cannot ask for \"";
    if (name != nullptr) {
        // A name of any length may be typed: the line quotes its start only.
        const size_t length = std::strlen(name);
        const auto shown = uint16_t(std::min(length, QuotedNameLength));
        appendShown(line, reinterpret_cast<const uint8_t*>(name), shown);
        if (shown < length) {
            line += "...";
        }
    }
    line += "\": ";
    line += reason;
    return line;
}

std::string questionNameFaultLine(const char* name, QuestionNameFault fault)
{
    switch (fault) {
    case QuestionNameFault::EmptyLabel:
        return refusedNameLine(name, "a label is empty");
    case QuestionNameFault::LongLabel:
        return refusedNameLine(name, "a label is longer than 63 characters");
    case QuestionNameFault::LongName:
        return refusedNameLine(name, "the name is longer than 255 bytes");
    case QuestionNameFault::TrailingBackslash:
        return refusedNameLine(name, "a backslash at the end escapes nothing");
    case QuestionNameFault::ShortEscape:
        return refusedNameLine(name, "a \\DDD escape needs three digits");
    case QuestionNameFault::EscapeAbove255:
        return refusedNameLine(name, "a \\DDD escape is above 255");
    case QuestionNameFault::None:
        break;
    }
    return refusedNameLine(name, "nothing is wrong");
}

uint16_t buildQuestion(uint8_t* buffer, uint16_t bufferSize, uint16_t identifier, const char* name,
                       uint16_t typeCode, uint16_t qclass, bool recursion)
{
    if (name == nullptr || bufferSize < QuestionFixedBytes) {
        return 0;
    }
    const Layout layout = measuredName(name);
    if (layout.length > bufferSize - QuestionFixedBytes ||
        nameFault(name, layout) != QuestionNameFault::None) {
        return 0;
    }
    put16(buffer, identifier);
    buffer[2] = recursion ? 0x01 : 0x00; // RD: a standard query, recursive when asked so
    buffer[3] = 0x00;
    put16(buffer + 4, 1); // QDCOUNT
    put16(buffer + 6, 0);
    put16(buffer + 8, 0);
    put16(buffer + 10, 0);
    const uint16_t n = encodeName(buffer + HeaderSize, name);
    put16(buffer + HeaderSize + n, typeCode);
    put16(buffer + HeaderSize + n + 2, qclass);
    return uint16_t(n + QuestionFixedBytes);
}

uint16_t readName(NameText& name, NameFault& fault, const WireMessage& message, uint16_t position)
{
    WireReader reader(message.bytes, message.size, position);
    char* const destination = name.text;
    uint16_t written = 0;     // characters of text in destination
    uint16_t raw = 0;         // its labels' bytes and the dots between them, unescaped
    uint16_t consumed = 0;    // bytes of the name at position
    bool jumped = false;      // a compression pointer has been followed
    FollowedTargets followed; // pointer targets already followed
    name.escaped = false;
    name.cut = false;
    fault = {};

    // Ends decoding as a bad name: the fault, the text so far terminated, result 0.
    const auto fail = [&](NameFaultKind kind, uint16_t value) -> uint16_t {
        destination[written] = '\0';
        fault = {kind, value};
        return 0;
    };

    for (;;) {
        if (!reader.has(1)) {
            return fail(NameFaultKind::PastEnd, reader.offset());
        }
        const uint8_t b = reader.u8();
        if (b == 0) {
            destination[written] = '\0';
            return jumped ? consumed : uint16_t(consumed + 1);
        }
        if (b <= 63) {
            if (!jumped) {
                consumed = uint16_t(consumed + b + 1);
            }
            // The classic bound is the text's, escapes included; the open one the name's own
            // bytes, whatever their text takes.
            if (MaxNameText - (message.boundByBytes ? raw : written) < b) {
                return fail(NameFaultKind::Overflow, b);
            }
            const uint16_t labelAt = reader.offset();
            const uint8_t* label = reader.take(b);
            if (label == nullptr) {
                return fail(NameFaultKind::PastEnd, labelAt);
            }
            raw = uint16_t(raw + b);
            // Escaped control bytes take more room than the label's length says.
            const uint32_t shown = shownLength(label, b);
            if (name.cut || uint32_t(MaxNameText - written) < shown) {
                if (!message.boundByBytes) {
                    return fail(NameFaultKind::Overflow, b);
                }
                // The text ends here; the name is read on, for its length and its end.
                name.cut = true;
            } else if (shown == b) {
                // Nothing to escape, as in almost every label: copied as it is.
                std::memcpy(destination + written, label, b);
                written = uint16_t(written + b);
            } else {
                name.escaped = true;
                written = uint16_t(writeShown(destination + written, label, b) - destination);
            }
            // A dot when more follows, pointer or label. With 255 characters written
            // there is no room for it: it is left out, so a pointer to the root name
            // ends the text there and any further label overflows.
            if (reader.peek() != 0 && raw < MaxNameText) {
                ++raw;
                if (!name.cut && written < MaxNameText) {
                    destination[written++] = '.';
                }
            }
            continue;
        }
        if (b < 192) {
            return fail(NameFaultKind::UnexpectedFlag, b);
        }
        // Compression pointer, RFC 1035 section 4.1.4: the low 14 bits of two bytes
        // are an offset from the start of the message. Any target below the limit
        // is followed, also one ahead of the pointer; a chain that returns to a
        // target it has followed before would never end.
        if (!reader.has(1)) {
            return fail(NameFaultKind::PastEnd, reader.offset());
        }
        const uint16_t offset = uint16_t((b & 63) << 8 | reader.u8());
        if (offset >= message.pointerLimit) {
            return fail(NameFaultKind::UnexpectedLength, offset);
        }
        if (followed.followedBefore(offset)) {
            return fail(NameFaultKind::PointerLoop, offset);
        }
        if (!jumped) {
            consumed = uint16_t(consumed + 2);
            jumped = true;
        }
        reader.seek(offset);
    }
}

int16_t decodeName(char* destination, const WireMessage& message, uint16_t position, bool* escaped)
{
    NameText name;
    NameFault fault;
    const uint16_t used = readName(name, fault, message, position);
    std::memcpy(destination, name.text, std::strlen(name.text) + 1);
    if (escaped != nullptr) {
        *escaped = name.escaped;
    }
    if (used == 0) {
        transcriptLine(nameFaultLine(fault).c_str());
    }
    return int16_t(used);
}

bool repliesToQuestion(const uint8_t* question, uint16_t questionLength, const uint8_t* reply,
                       uint16_t replyLength)
{
    constexpr uint16_t HeaderBytes = 12;
    constexpr uint16_t TypeAndClass = 4;
    if (questionLength <= HeaderBytes + TypeAndClass || replyLength < HeaderBytes ||
        reply[0] != question[0] || reply[1] != question[1] || (reply[2] & 0x80) == 0) {
        return false;
    }
    const uint16_t entries = uint16_t(reply[4] << 8 | reply[5]);
    if (entries == 0) {
        return (reply[3] & 0x0F) != 0;
    }
    if (entries != 1 || replyLength < questionLength) {
        return false;
    }
    const uint16_t nameEnd = questionLength - TypeAndClass;
    for (uint16_t i = HeaderBytes; i < nameEnd; ++i) {
        if (asciiLower(char(reply[i])) != asciiLower(char(question[i]))) {
            return false;
        }
    }
    return std::memcmp(reply + nameEnd, question + nameEnd, TypeAndClass) == 0;
}
