#pragma once

#include <cstdint>

#include "wire/codec.h"

// The classic entry points of a reply: decoded into its message (wire/decode.h), its lines
// printed from it (wire/classiclines.h) and written to the transcript, the names of its NS
// records offered to the name-server history.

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
