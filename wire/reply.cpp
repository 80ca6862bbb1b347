#include "wire/reply.h"

#include "core/sinks.h"
#include "wire/classiclines.h"
#include "wire/decode.h"

namespace {

int16_t showLines(const Message& message, uint16_t identifier)
{
    const ClassicLines shown = classicLines(message, identifier);
    for (const std::string& line : shown.lines) {
        transcriptLine(line.c_str());
    }
    for (const std::string& name : shown.nameServers) {
        offerNameServer(name.c_str());
    }
    return shown.code;
}

} // namespace

int16_t interpretReply(int16_t error, uint16_t count, const uint8_t* buffer, uint16_t identifier)
{
    if (error != 0) {
        return error;
    }
    return showLines(decodeMessage(buffer, count, DatagramLimits), identifier);
}

int16_t interpretStreamReply(const uint8_t* message, uint16_t length, uint16_t identifier)
{
    return showLines(decodeMessage(message, length, streamLimits(length)), identifier);
}

bool replyTruncated(const uint8_t* buffer, uint16_t identifier)
{
    const Header header = decodeHeader(buffer, DatagramSize);
    return answersQuestion(header, identifier) && header.tc;
}
