#pragma once

#include <cstdint>

#include "wire/message.h"

// Decodes the message in `bytes`, of which the first `received` came from the server,
// within `limits` (DatagramLimits for a datagram in its query's buffer, streamLimits for a
// reply over TCP). Reads the header, the questions and the records of the three sections
// as one run; stops at the first record it cannot walk past, with the failure saying why
// and where. Each record's data is decoded into the fields of its type's layout. Writes
// nothing, calls no sink, and allocates once: the list of records.
Message decodeMessage(const uint8_t* bytes, uint16_t received, const MessageLimits& limits);

// The fixed header of the message in the `size` bytes at `bytes`; all zeros (QR clear among
// them) when they are fewer than a header. A datagram's header is read from its query's
// whole buffer: the bytes that a short datagram does not cover still hold the question,
// which then reads as an unexpected reply.
Header decodeHeader(const uint8_t* bytes, uint16_t size);
