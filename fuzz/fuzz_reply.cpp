// Interprets any datagram as the reply to a question: it lies in a heap buffer of
// exactly a query's 512 bytes, so any read beyond it is caught, with the bytes not
// received holding a fixed pattern (what is left of an earlier message).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dns/codec.h"
#include "dns/reply.h"
#include "fuzz/checkingsinks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckingSinks sinks;
    uint8_t* buffer = new uint8_t[DatagramSize];
    for (uint16_t i = 0; i < DatagramSize; ++i) {
        buffer[i] = i % 2 == 0 ? 0xc0 : 0x0c; // compression pointers to offset 12
    }
    const uint16_t count = size < DatagramSize ? uint16_t(size) : DatagramSize;
    if (count > 0) {
        std::memcpy(buffer, data, count); // an empty input may come with a null pointer
    }
    // The datagram's own ID, so that the walk past the header checks is explored.
    const uint16_t identifier = uint16_t(buffer[0] << 8 | buffer[1]);
    interpretReply(0, count, buffer, identifier);
    delete[] buffer;
    return 0;
}
