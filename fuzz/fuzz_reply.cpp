// Decodes any datagram as the reply to a question and prints its classic lines. The
// input's first byte chooses the question's ID: with its low bit clear the ID is the
// datagram's own, so that the walk past the header checks is explored; with it set the ID
// differs from the datagram's by 1 plus the byte's upper seven bits, so that the reply is
// one to another question. The rest of the input is the datagram. It lies in a heap buffer
// of exactly a query's 512 bytes, so any read beyond it is caught, with the bytes not
// received holding a fixed pattern (what is left of an earlier message). Every line and
// offered name must pass the sinks' checks, and a message that decoded whole must survive
// being written again and decoded (fuzz/samemessage.h). The bytes received are also
// decoded with the open rules, from a heap buffer of exactly their size, and every line of
// their full presentation is made: each must be printable ASCII, and a question entry must
// hold two tabs and a record line four, so that no byte of a reply adds a column; and a
// message that decoded whole must survive being written again and decoded with those rules.
// The check that a reply answers a question reads within those bytes too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/checkingsinks.h"
#include "fuzz/samemessage.h"
#include "wire/classiclines.h"
#include "wire/codec.h"
#include "wire/decode.h"
#include "wire/presentation.h"

namespace {

void checkPresented(const std::string& line, size_t tabs)
{
    size_t seen = 0;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        seen += byte == '\t' ? 1 : 0;
        if ((byte < 32 && byte != '\t') || byte >= 127) {
            std::abort();
        }
    }
    if (seen != tabs) {
        std::abort();
    }
}

void checkFullPresentation(const uint8_t* datagram, uint16_t count, uint16_t identifier)
{
    uint8_t* received = new uint8_t[count];
    if (count > 0) {
        std::memcpy(received, datagram, count);
    }
    const Message open = decodeMessage(received, count, openLimits(count), DecodeRules::Open);
    std::string line;
    appendHeaderLine(line, open.header);
    checkPresented(line, 0);
    for (const std::string& diagnostic : fullDiagnosticLines(open, identifier)) {
        checkPresented(diagnostic, 0);
    }
    for (const Record& record : open.records) {
        line.clear();
        appendRecordLine(line, open, record);
        checkPresented(line, record.section == Section::Question ? 2 : 4);
    }
    checkRoundTrip(open, DecodeRules::Open);
    // A pooled question's check of its reply reads the bytes received only.
    uint8_t question[DatagramSize];
    const uint16_t asked = buildQuestion(question, DatagramSize, identifier, "www.example.test", 1);
    if (repliesToQuestion(question, asked, received, count) &&
        (count < 12 || received[0] != question[0] || received[1] != question[1])) {
        std::abort();
    }
    delete[] received;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckingSinks sinks; // decoding and printing write to no sink; any line is checked
    const uint8_t choice = size > 0 ? data[0] : 0;
    const uint8_t* datagram = size > 0 ? data + 1 : nullptr;
    const size_t datagramSize = size > 0 ? size - 1 : 0;

    uint8_t* buffer = new uint8_t[DatagramSize];
    for (uint16_t i = 0; i < DatagramSize; ++i) {
        buffer[i] = i % 2 == 0 ? 0xc0 : 0x0c; // compression pointers to offset 12
    }
    const uint16_t count = datagramSize < DatagramSize ? uint16_t(datagramSize) : DatagramSize;
    if (count > 0) {
        std::memcpy(buffer, datagram, count); // an empty input may come with a null pointer
    }
    const uint16_t own = uint16_t(buffer[0] << 8 | buffer[1]);
    const uint16_t identifier = (choice & 1) == 0 ? own : uint16_t(own + 1 + (choice >> 1));
    const Message message = decodeMessage(buffer, count, DatagramLimits);
    CheckingSinks::checkLines(classicLines(message, identifier));
    checkRoundTrip(message);
    checkFullPresentation(buffer, count, identifier);
    delete[] buffer;
    return 0;
}
