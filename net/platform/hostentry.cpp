/*
 * Packs a host name, its aliases and its addresses into one caller-supplied buffer, and reads such
 * entries back. Layout runs in two passes: the first settles how many addresses, name bytes and
 * aliases fit, the second writes exactly those, so no write needs its own bounds check. Because
 * the entry's pointers are absolute, a plain byte copy is not enough, and the copying function
 * rebases them. Single addresses are turned into socket addresses separately. No state is kept
 * between calls.
 */
#include "net/platform/hostentry.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/addresstext.h"

namespace {

std::size_t countOf(char* const* list)
{
    std::size_t count = 0;
    while (list != nullptr && list[count] != nullptr) {
        ++count;
    }
    return count;
}

// The fixed part, both lists with their terminators and the address bytes.
std::size_t frameBytes(std::size_t aliases, std::size_t addresses, std::size_t addressBytes)
{
    return sizeof(hostent) + (aliases + 1 + addresses + 1) * sizeof(char*) +
           addresses * addressBytes;
}

} // namespace

int layoutHostEntry(char* buffer, std::size_t size, const char* name, char* const* aliases,
                    char* const* addresses, int family)
{
    if (name == nullptr) {
        name = "";
    }
    const std::size_t addressBytes = family == AF_INET6 ? Ipv6Size : Ipv4Size;
    // The addresses matter most, then the official name (cut if need be), then whole
    // aliases in their order; each needs room for at least the name's terminator.
    std::size_t addressCount = countOf(addresses);
    // Equality also fails, which keeps one byte for the name's terminator and stops the
    // subtraction for nameLength from wrapping. With 8-byte pointers and a 32-byte hostent, two
    // IPv4 addresses need 32 + 32 + 8 = 72 bytes; a 72-byte buffer therefore keeps one, using 60
    // and leaving 11 characters for the name.
    while (frameBytes(0, addressCount, addressBytes) >= size) {
        if (addressCount == 0) {
            return -1;
        }
        --addressCount;
    }
    std::size_t used = frameBytes(0, addressCount, addressBytes);
    const std::size_t nameLength = std::min(std::strlen(name), size - used - 1);
    used += nameLength + 1;
    const std::size_t aliasTotal = countOf(aliases);
    std::size_t aliasCount = 0;
    while (aliasCount < aliasTotal) {
        // An alias costs its list slot as well as its text: "www" takes 8 + 3 + 1 = 12 bytes with
        // 8-byte pointers. The first one that does not fit ends the loop, even if a later one is
        // shorter.
        const std::size_t cost = sizeof(char*) + std::strlen(aliases[aliasCount]) + 1;
        if (size - used < cost) {
            break;
        }
        used += cost;
        ++aliasCount;
    }

    hostent* entry = new (buffer) hostent{};
    char** aliasList = reinterpret_cast<char**>(buffer + sizeof(hostent));
    char** addressList = aliasList + aliasCount + 1;
    // The pointer lists come before the bytes and texts, so they stay aligned whatever the text
    // lengths.
    char* bytes = reinterpret_cast<char*>(addressList + addressCount + 1);
    for (std::size_t i = 0; i < addressCount; ++i) {
        std::memcpy(bytes, addresses[i], addressBytes);
        addressList[i] = bytes;
        bytes += addressBytes;
    }
    addressList[addressCount] = nullptr;
    char* text = bytes;
    std::memcpy(text, name, nameLength);
    text[nameLength] = '\0';
    entry->h_name = text;
    text += nameLength + 1;
    for (std::size_t i = 0; i < aliasCount; ++i) {
        const std::size_t length = std::strlen(aliases[i]) + 1;
        std::memcpy(text, aliases[i], length);
        aliasList[i] = text;
        text += length;
    }
    aliasList[aliasCount] = nullptr;
    entry->h_aliases = aliasList;
    entry->h_addrtype = family == AF_INET6 ? AF_INET6 : AF_INET;
    entry->h_length = int(addressBytes);
    entry->h_addr_list = addressList;
    return int(text - buffer);
}

void copyHostEntry(char* to, const char* from, std::size_t size)
{
    std::memcpy(to, from, size);
    // Every pointer of the copy still points into `from`: move it by the same offset.
    const auto moved = [to, from](char* pointer) {
        return pointer == nullptr ? nullptr : to + (pointer - from);
    };
    hostent* entry = reinterpret_cast<hostent*>(to);
    entry->h_name = moved(entry->h_name);
    for (char*** list : {&entry->h_aliases, &entry->h_addr_list}) {
        *list = reinterpret_cast<char**>(moved(reinterpret_cast<char*>(*list)));
        // The list pointer has been moved already, so this walks and changes the copy's slots,
        // leaving those of `from` intact.
        for (char** slot = *list; slot != nullptr && *slot != nullptr; ++slot) {
            *slot = moved(*slot);
        }
    }
}

const hostent* hostEntryIn(const char* buffer)
{
    return reinterpret_cast<const hostent*>(buffer);
}

SocketAddress entryAddress(int family, const char* bytes, uint32_t scope)
{
    in6_addr ipv6{};
    uint32_t ipv4 = 0;
    if (family != AF_INET6) {
        std::memcpy(&ipv4, bytes, Ipv4Size);
        return ipv4Address(ipv4);
    }
    std::memcpy(&ipv6, bytes, Ipv6Size);
    if (IN6_IS_ADDR_V4MAPPED(&ipv6)) {
        // A mapped address holds its IPv4 part in the last four bytes, at offset 12; `scope` is
        // dropped.
        std::memcpy(&ipv4, bytes + (Ipv6Size - Ipv4Size), Ipv4Size);
        return ipv4Address(ipv4);
    }
    return ipv6Address(reinterpret_cast<const uint8_t*>(bytes), 0, scope);
}
