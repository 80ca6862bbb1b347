#pragma once

#include <cstdint>

#include "wire/classiclines.h"

// The classic lines of a reply as the engine prints them: the message decoded
// (wire/decode.h), then its lines, the code they give and its name servers
// (wire/classiclines.h).

// The reply to the question `identifier` in `buffer`, a question's 512-byte buffer of which
// the first `count` bytes came from the server: read within the whole buffer, as a datagram
// is.
ClassicLines datagramLines(const uint8_t* buffer, uint16_t count, uint16_t identifier);

// The reply to the question `identifier` that came over TCP: the `length` bytes of message,
// all received, bound every read.
ClassicLines streamLines(const uint8_t* message, uint16_t length, uint16_t identifier);
