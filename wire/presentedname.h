#pragma once

#include <cstdint>
#include <string>

struct Message;

// A domain name of a message in the presentation format of RFC 1035 section 5.1, read
// again from the wire: absolute, with the trailing dot ("." for the root); in a label the
// characters . \ " ( ) ; @ $ escaped with a backslash, and every byte outside 0x21..0x7E as
// a backslash and three decimal digits.

// Appends the name that begins at `at` in `message`. Compression pointers are followed
// within the limits the message was decoded with (below its pointer limit, inside its bytes,
// no loop, at most 255 bytes of name). Returns false, having appended the labels read
// before it, when the name breaks one of them; a name the decoder took never does.
bool appendPresentedName(std::string& out, const Message& message, uint16_t at);
