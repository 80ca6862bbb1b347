#include "tests/wire/replylines.h"

#include "wire/decode.h"

ClassicLines datagramLines(const uint8_t* buffer, uint16_t count, uint16_t identifier)
{
    return classicLines(decodeMessage(buffer, count, DatagramLimits), identifier);
}

ClassicLines streamLines(const uint8_t* message, uint16_t length, uint16_t identifier)
{
    return classicLines(decodeMessage(message, length, streamLimits(length)), identifier);
}
