#pragma once

#include <cstddef>

#include <netdb.h>

// A host entry in hostent form held inside one buffer: the hostent at the start, then
// the alias list, the address list, the 4-byte IPv4 addresses and the texts. Every
// pointer points into the buffer, which must be aligned as a hostent.

// Lays out the entry for `name`, the null-terminated `aliases` (may be null) and the
// null-terminated list of 4-byte `addresses` (may be null) in `buffer`. What does not
// fit is left out: aliases from the last, then the end of the name, then addresses from
// the last. The bytes used, or -1 when not even an empty entry fits.
int layoutHostEntry(char* buffer, std::size_t size, const char* name, char* const* aliases,
                    char* const* addresses);

// Copies an entry laid out in `from` into `to` (both `size` bytes) and moves its
// pointers into `to`.
void copyHostEntry(char* to, const char* from, std::size_t size);

// The entry at the start of a buffer.
const hostent* hostEntryIn(const char* buffer);
