#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "wire/classiclines.h"
#include "wire/decode.h"
#include "wire/encode.h"

// The round trip of a decoded message: one that decoded whole (no failure, no record with
// a data fault) is written again with encodeMessage, and those bytes, decoded within the
// limits of a reply over TCP, must give a message for which sameMessage holds and whose
// classic lines are the same. A message that did not decode whole is not looked at. Aborts
// when the round trip fails, or when the message cannot be written at all.
inline void checkRoundTrip(const Message& message)
{
    const bool whole =
        message.failure.kind == FailureKind::None &&
        std::all_of(message.records.begin(), message.records.end(),
                    [](const Record& record) { return record.fault == DataFault::None; });
    if (!whole) {
        return;
    }
    const std::vector<uint8_t> encoded = encodeMessage(message);
    if (encoded.empty() || encoded.size() > MaxStreamMessage) {
        std::abort();
    }
    // A heap buffer of exactly the bytes written, so that any read beyond them is caught.
    const auto length = uint16_t(encoded.size());
    const std::unique_ptr<uint8_t[]> bytes(new uint8_t[length]);
    std::memcpy(bytes.get(), encoded.data(), length);
    const Message again = decodeMessage(bytes.get(), length, streamLimits(length));
    if (!sameMessage(message, again)) {
        std::abort();
    }
    // What the user sees of the two is the same too: the lines, the code and the names
    // offered to the name-server history.
    const ClassicLines shown = classicLines(message, message.header.id);
    const ClassicLines shownAgain = classicLines(again, message.header.id);
    if (shown.lines != shownAgain.lines || shown.code != shownAgain.code ||
        shown.nameServers != shownAgain.nameServers) {
        std::abort();
    }
}
