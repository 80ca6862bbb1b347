#pragma once

#include <cstdint>
#include <vector>

#include "wire/message.h"

// Writes a message from its model, the inverse of decodeMessage: a message that decodes whole
// (no failure, no record with a data fault) and is written again decodes, within streamLimits
// of the bytes written, to a model for which sameMessage holds. The fuzz targets check that
// round trip on every input; tests and scripted responders can build the bytes of a reply from
// a model.
//
// The header is written with every flag and the counts it holds (not the number of records).
// Each question gets its owner, type and class; each record its owner, type, class, TTL and
// RDATA, made from its decoded fields by its type's layout, RDLENGTH their size. A record
// without decoded fields (a type without a layout, or one the rules it was decoded with do not
// decode), or one whose data has a fault, gets its RDATA bytes as they were received
// (message.bytes + rdata, dataLength).
//
// Names are written from their text. The text is split at dots into labels. In a text that
// holds escaped bytes (NameText::escaped), "\DDD" goes back to its byte where DDD is a byte
// that is shown escaped (wire/textescape.h); any other character, and every character of a text
// without escaped bytes, is a byte of its label as it is. So a label holding the characters
// "\013" comes back as those characters, and the name still goes to the name-server history as
// one made of printable bytes. A text a decoder shows for labels that hold dots ("a..b", ".")
// is split where every label keeps 1 to 63 bytes, at the first dots that allow it. The empty
// text is the root. A trailing dot (a label followed by a pointer to the root name) ends the
// name in a compression pointer (RFC 1035 section 4.1.4) to a root byte: the zero that ends the
// first name written whole, or, when none is, one zero byte after the last record, where a
// decoder does not look. Any name ends in a pointer to a name written before it when one ends
// the same (message compression, RFC 1035 section 4.1.4), in RDATA as well: the decoder reads
// compressed names in every layout.
//
// Returns no bytes when the message cannot be written: more than 65535 bytes, a root byte
// beyond the 14 bits of a pointer when a trailing dot must reach it, a text that no labels of 1
// to 63 bytes give, or a character-string of more than 255 bytes.
std::vector<uint8_t> encodeMessage(const Message& message);

// True when a and b are the same message as a user sees it: the header; the records in the same
// sections and order, each with its owner, type, class, TTL and data fault; its fields equal in
// kind and value (numbers by value, names by their text and whether it holds escaped bytes,
// byte fields by their bytes); and the same kind of decoding failure. Where fields lie and
// RDLENGTH are not compared: compression changes them.
bool sameMessage(const Message& a, const Message& b);
