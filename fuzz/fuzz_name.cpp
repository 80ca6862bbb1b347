// Decodes the name at the start of any input, and the one at offset 12 (where a message's
// question name lies), from a heap buffer of exactly the input's size. A rejected name
// gives a printable fault line; a name read whole is printable and, written as the name of
// a message's question, reads back as the same text (fuzz/samemessage.h).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/checkingsinks.h"
#include "fuzz/samemessage.h"
#include "wire/classiclines.h"
#include "wire/codec.h"
#include "wire/decode.h"

namespace {

void decodeAt(const uint8_t* message, uint16_t size, uint16_t position)
{
    Record question;
    std::memset(question.owner.text, 0x55, NameTextSize);
    NameFault fault;
    const uint16_t used = readName(question.owner, fault, {message, size, PointerLimit}, position);
    // The text ends inside its buffer, success or not; a name never claims more bytes than
    // lie after its position, and it is rejected exactly when it has a fault.
    if (std::memchr(question.owner.text, 0, NameTextSize) == nullptr ||
        (used > 0 && used > size - position) ||
        (used == 0) != (fault.kind != NameFaultKind::None)) {
        std::abort();
    }
    if (used == 0) {
        CheckingSinks::check(nameFaultLine(fault).c_str(), CheckingSinks::LongestTranscriptLine,
                             true);
        return;
    }
    CheckingSinks::check(question.owner.text, NameTextSize, false);
    Message asked;
    asked.header.questionCount = 1;
    asked.records.push_back(question);
    checkRoundTrip(asked);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckingSinks sinks;
    const uint16_t length = size < 0xffff ? uint16_t(size) : uint16_t(0xffff);
    uint8_t* message = new uint8_t[length];
    if (length > 0) {
        std::memcpy(message, data, length);
    }
    decodeAt(message, length, 0);
    if (length > HeaderSize) {
        decodeAt(message, length, HeaderSize);
    }
    delete[] message;
    return 0;
}
