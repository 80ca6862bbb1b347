#pragma once

#include <cstdint>

// Addresses as text, for record data and the socket layer's lines: an IPv4 address in
// dotted decimal, an IPv6 address in the canonical text of RFC 5952. The text goes into
// the caller's buffer without a terminator; nothing is allocated.

constexpr uint16_t Ipv4Size = 4;     // bytes of an IPv4 address
constexpr uint16_t Ipv6Size = 16;    // bytes of an IPv6 address
constexpr unsigned MaxIpv4Text = 15; // "255.255.255.255"
constexpr unsigned MaxIpv6Text = 39; // eight groups of four digits and seven colons

// Writes the 4 bytes at address as dotted decimal at out (room for MaxIpv4Text
// characters); returns the place after the last character written.
char* writeIpv4Text(char* out, const uint8_t* address);

// Writes the 16 bytes at address at out (room for MaxIpv6Text characters) as RFC 5952
// section 4 has it: lowercase hex groups without leading zeros, the longest run of two
// or more zero groups (the first of equal runs) as "::"; an IPv4-mapped address
// (::ffff:0:0/96, section 5) ends in dotted decimal. Returns the place after the last
// character written.
char* writeIpv6Text(char* out, const uint8_t* address);
