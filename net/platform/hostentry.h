#pragma once

#include <cstddef>
#include <cstdint>

#include <netdb.h>
#include <sys/socket.h>

#include "net/platform/socketaddress.h"

// A host entry in hostent form held inside one buffer: the hostent at the start, then
// the alias list, the address list, the addresses (4 bytes each for AF_INET, 16 for
// AF_INET6) and the texts. Every pointer points into the buffer, which must be aligned
// as a hostent.

// Lays out the entry for `name`, the null-terminated `aliases` (may be null) and the
// null-terminated list of `addresses` (may be null) of `family` (AF_INET: 4 bytes each,
// AF_INET6: 16) in `buffer`. What does not fit is left out: aliases from the last, then
// the end of the name, then addresses from the last. The bytes used, or -1 when not
// even an empty entry fits.
int layoutHostEntry(char* buffer, std::size_t size, const char* name, char* const* aliases,
                    char* const* addresses, int family = AF_INET);

// The address at `bytes` of an entry of `family` as a socket address (port 0): IPv4 for
// AF_INET and for an IPv4-mapped address (::ffff:a.b.c.d) of AF_INET6, otherwise IPv6
// with `scope`.
SocketAddress entryAddress(int family, const char* bytes, uint32_t scope = 0);

// Copies an entry laid out in `from` into `to` (both `size` bytes) and moves its
// pointers into `to`.
void copyHostEntry(char* to, const char* from, std::size_t size);

// The entry at the start of a buffer.
const hostent* hostEntryIn(const char* buffer);
