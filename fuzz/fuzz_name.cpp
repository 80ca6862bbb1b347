// Decodes the name at the start of any input, and the one at offset 12 (where a message's
// question name lies), from a heap buffer of exactly the input's size. A rejected name
// gives a printable fault line; a name read whole is printable and, written as the name of
// a message's question, reads back as the same text (fuzz/samemessage.h).
//
// The input up to its first zero byte, and the text of every name read whole, are also asked
// for as typed names (with their escapes, RFC 1035 section 5.1): the question is built exactly
// when the name can be asked and fits a datagram, and nothing is written otherwise, when the
// refusal's line is printable. A question built holds labels of 1 to 63 bytes, at most 255 in
// all, and the same name typed again with every byte as "\DDD" gives the same question.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "fuzz/checkingsinks.h"
#include "fuzz/samemessage.h"
#include "wire/classiclines.h"
#include "wire/codec.h"
#include "wire/decode.h"
#include "wire/textescape.h"

namespace {

constexpr size_t LongestRefusalLine = 2048; // 300 quoted characters, each shown in at most 4

void check(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

// The question for `name` written again with every byte of its labels as "\DDD", from the
// question built for it (`length` bytes in `built`).
std::string everyByteEscaped(const uint8_t* built, uint16_t length)
{
    const size_t end = size_t(length) - 4; // QTYPE and QCLASS follow the name
    std::string text;
    size_t at = HeaderSize;
    while (at < end && built[at] != 0) {
        const uint8_t labelLength = built[at];
        check(labelLength <= MaxLabel && at + 1 + labelLength < end);
        if (!text.empty()) {
            text += '.';
        }
        for (size_t i = at + 1; i <= at + labelLength; ++i) {
            char escape[5];
            writeDecimalEscape(escape, built[i]);
            text.append(escape, 4);
        }
        at += 1 + labelLength;
    }
    check(at + 1 == end && end - HeaderSize <= 255);
    return text;
}

void askTyped(const char* name)
{
    uint8_t built[DatagramSize];
    std::memset(built, 0xee, sizeof built);
    const uint16_t length = buildQuestion(built, DatagramSize, 0x1234, name, 1);
    const QuestionNameFault fault = checkQuestionName(name);
    check((length != 0) == (fault == QuestionNameFault::None && questionFits(name)));
    if (length == 0) {
        check(std::all_of(std::begin(built), std::end(built), [](uint8_t b) { return b == 0xee; }));
        if (fault != QuestionNameFault::None) {
            CheckingSinks::check(questionNameFaultLine(name, fault).c_str(), LongestRefusalLine,
                                 false);
        }
        return;
    }
    const std::string again = everyByteEscaped(built, length);
    uint8_t rebuilt[DatagramSize];
    check(buildQuestion(rebuilt, DatagramSize, 0x1234, again.c_str(), 1) == length &&
          std::memcmp(built, rebuilt, length) == 0);
}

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
    askTyped(question.owner.text);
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
    const auto* text = reinterpret_cast<const char*>(data);
    const std::string typed(text, std::find(text, text + length, '\0'));
    askTyped(typed.c_str());
    decodeAt(message, length, 0);
    if (length > HeaderSize) {
        decodeAt(message, length, HeaderSize);
    }
    delete[] message;
    return 0;
}
