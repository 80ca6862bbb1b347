// Decodes the name at the start of any input, and the one at offset 12 (where a
// message's question name lies), from a heap buffer of exactly the input's size.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/checkingsinks.h"
#include "wire/codec.h"

namespace {

void decodeAt(const uint8_t* message, uint16_t size, uint16_t position)
{
    char* text = new char[NameTextSize];
    std::memset(text, 0x55, NameTextSize);
    bool escaped = false;
    const int16_t used = decodeName(text, {message, size, PointerLimit}, position, &escaped);
    // The text ends inside its buffer, success or not; a name never claims more
    // bytes than lie after its position.
    if (std::memchr(text, 0, NameTextSize) == nullptr || used < 0 ||
        (used > 0 && size_t(used) > size_t(size - position))) {
        std::abort();
    }
    if (used > 0) {
        CheckingSinks::check(text, NameTextSize, false);
    }
    delete[] text;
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
