#pragma once

#include <cstdint>

// How bytes that a server put into a name or a character-string are shown in a line.
// A control byte (below 32) or DEL (127) would let a reply break a line of its own
// into the transcript and the log, cut a text short, or carry keys into the settings
// file; such a byte is shown as a backslash and three decimal digits, the master-file
// form of RFC 1035 section 5.1 ("\013"). Every other byte is shown as it is.

// True for a byte that is shown escaped.
inline bool needsEscape(uint8_t byte)
{
    return byte < 32 || byte == 127;
}

// Writes any byte as a backslash and its three decimal digits at out; returns the
// place after them.
char* writeDecimalEscape(char* out, uint8_t byte);

// The number of characters that n bytes take when shown.
uint32_t shownLength(const uint8_t* bytes, uint16_t n);

// Writes the shown form of n bytes at out (room for shownLength characters, no
// terminator is written); returns the place after the last character written.
char* writeShown(char* out, const uint8_t* bytes, uint16_t n);
