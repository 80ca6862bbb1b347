#pragma once

#include <cstdint>
#include <string>

// How the bytes of a record's data fields are written into its line: as text, as hex, as
// base64 or as an address. Each appends to the line it is given.

// Appends n bytes in the form textescape shows them (control bytes and DEL as "\DDD").
void appendShown(std::string& out, const uint8_t* bytes, uint16_t n);

// Appends a number in decimal digits.
void appendDecimal(std::string& out, uint32_t value);

// Appends n bytes as a character-string of the presentation format (RFC 1035 section 5.1):
// '"' and '\' after a backslash, every byte outside 0x21..0x7E as a backslash and three
// decimal digits, but a space as it is when the string is `quoted` in double quotes.
void appendCharacterString(std::string& out, const uint8_t* bytes, size_t n, bool quoted);

// Appends n bytes as uppercase hex, two digits a byte, nothing between them.
void appendHex(std::string& out, const uint8_t* bytes, uint16_t n);

// Appends n bytes in base64 (RFC 4648 section 4), padded with '=', without line breaks.
void appendBase64(std::string& out, const uint8_t* bytes, uint16_t n);

// Appends the 4 bytes at address in dotted decimal.
void appendIpv4(std::string& out, const uint8_t* address);

// Appends the 16 bytes at address in the text of RFC 5952.
void appendIpv6(std::string& out, const uint8_t* address);

// Appends the 16 bytes at address as the full presentation shows an IPv6 address: in the
// text of RFC 5952, but one whose first 96 bits are zero and its last 32 not a number below
// 65536 is IPv4-compatible (RFC 4291 section 2.5.5.1) and ends in dotted decimal.
void appendPresentedIpv6(std::string& out, const uint8_t* address);
