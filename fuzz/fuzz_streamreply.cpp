// Interprets any input as a reply that came over TCP: the whole input is the message,
// up to 65535 bytes, in a heap buffer of exactly its size, so any read beyond the bytes
// received is caught. The question's ID is the message's own, so that the walk past the
// header checks is explored.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/checkingsinks.h"
#include "wire/codec.h"
#include "wire/reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckingSinks sinks;
    const uint16_t length = size < MaxStreamMessage ? uint16_t(size) : MaxStreamMessage;
    uint8_t* message = new uint8_t[length];
    if (length > 0) {
        std::memcpy(message, data, length); // an empty input may come with a null pointer
    }
    const uint16_t identifier = length >= 2 ? uint16_t(message[0] << 8 | message[1]) : 0;
    interpretStreamReply(message, length, identifier);
    delete[] message;
    return 0;
}
