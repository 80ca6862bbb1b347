#pragma once

#include <cstdint>

#include "wire/codec.h"

// One resource record of a reply (RFC 1035 section 4.1.3), as readRecordHeader
// leaves it.
struct ResourceRecord {
    char owner[NameTextSize] = {}; // NAME, decoded
    uint16_t rrType = 0;
    uint16_t rrClass = 0;
    uint32_t ttl = 0; // parsed, never shown
    uint16_t dataLength = 0;
    uint16_t rdata = 0; // offset of the first byte of RDATA in the message
};

// Reads the record that begins at `position` (at or after the header) in message, of
// which the first `received` bytes came from the server. Returns the record's length
// (name, the ten fixed bytes and RDATA), or 0 when it is rejected: a bad owner name,
// fixed fields cut by the end of the received bytes, a type above 255 that is not
// decoded, a class other than IN, or a record that would end beyond the message's record
// limit (the first 512 bytes of a datagram). A rejection has written its diagnostic line.
uint16_t readRecordHeader(ResourceRecord& record, const WireMessage& message, uint16_t received,
                          uint16_t position);

// Interprets the reply to a question: error is 0 or the read's error, count the
// number of bytes received into buffer (the query's DatagramSize-byte buffer) and
// identifier the question's DNS ID. Writes the server's verdict, one line per record
// of the answer, authority and additional sections and a line for anything
// malformed to the transcript, offers the names of NS records to the name-server
// history, and returns the code the query ends with: the read's error, 0, NoData or
// TryAgain.
int16_t interpretReply(int16_t error, uint16_t count, const uint8_t* buffer, uint16_t identifier);

// Interprets a reply that came over TCP: the `length` bytes of message, all received,
// bound every read and may hold up to 65535 bytes; otherwise as interpretReply.
int16_t interpretStreamReply(const uint8_t* message, uint16_t length, uint16_t identifier);

// True when the datagram in buffer (a query's buffer, as interpretReply takes it) is the
// server's reply to the question `identifier` (the checks of interpretReply pass) with
// TC set: the answer did not fit, so it is not interpreted but asked again over TCP.
bool replyTruncated(const uint8_t* buffer, uint16_t identifier);
