#pragma once

#include <cstdint>

#include "wire/message.h"

// What a decoded message keeps of the records it walks past.
enum class DecodeRules : uint8_t {
    // As the classic lines always read a reply: records of class IN only, of a type up to
    // 255 or one whose classic line shows its data (CAA); the walk stops at any other. Only
    // the types whose classic line shows their data have their fields decoded, each layout
    // read as it says (Reading).
    Classic,
    // For the full presentation, which loses nothing a reply holds: records of any class and
    // any type; every layout read exactly (Reading::Exact), so a name in RDATA lies within
    // it; a type without a layout keeps no fields. Used with openLimits.
    Open,
};

// Decodes the message in `bytes`, of which the first `received` came from the server,
// within `limits` (DatagramLimits for a datagram in its query's buffer, streamLimits for a
// reply over TCP, openLimits for the open rules). Reads the header, the questions and the
// records of the three sections as one run; stops at the first record it cannot walk past,
// with the failure saying why and where. Each record's data is decoded into the fields of
// its type's layout. Writes nothing, calls no sink, and allocates once: the list of records.
Message decodeMessage(const uint8_t* bytes, uint16_t received, const MessageLimits& limits,
                      DecodeRules rules = DecodeRules::Classic);

// The fixed header of the message in the `size` bytes at `bytes`; all zeros (QR clear among
// them) when they are fewer than a header. A datagram's header is read from its query's
// whole buffer: the bytes that a short datagram does not cover still hold the question,
// which then reads as an unexpected reply.
Header decodeHeader(const uint8_t* bytes, uint16_t size);
