// Decodes any input as a reply that came over TCP and prints its classic lines: the whole
// input is the message, up to 65535 bytes, in a heap buffer of exactly its size, so any
// read beyond the bytes received is caught. The question's ID is the message's own, so
// that the walk past the header checks is explored. Every line and offered name must pass
// the sinks' checks, and a message that decoded whole must survive being written again
// and decoded (fuzz/samemessage.h).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/checkingsinks.h"
#include "fuzz/samemessage.h"
#include "wire/classiclines.h"
#include "wire/codec.h"
#include "wire/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckingSinks sinks; // decoding and printing write to no sink; any line is checked
    const uint16_t length = size < MaxStreamMessage ? uint16_t(size) : MaxStreamMessage;
    uint8_t* message = new uint8_t[length];
    if (length > 0) {
        std::memcpy(message, data, length); // an empty input may come with a null pointer
    }
    const uint16_t identifier = length >= 2 ? uint16_t(message[0] << 8 | message[1]) : 0;
    const Message decoded = decodeMessage(message, length, streamLimits(length));
    CheckingSinks::checkLines(classicLines(decoded, identifier));
    checkRoundTrip(decoded);
    delete[] message;
    return 0;
}
