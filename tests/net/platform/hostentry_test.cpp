/*
 * Checks how a host entry is laid out in one flat buffer, a hostent followed by its pointer lists,
 * addresses and texts, and how it is cut when the buffer is short. Lists turns an Entry into the
 * null-terminated arrays that layoutHostEntry takes, and readBack turns the buffer into an Entry
 * again, so that input and result compare as plain values. frame computes the size of everything
 * but the texts, and the tests build their buffer sizes on it. Other tests cover the copying of an
 * entry and the conversion of its addresses to socket addresses.
 */
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "net/platform/hostentry.h"

namespace {

// Holds its own copies of the texts, so it stays valid when the buffer it was read from is
// overwritten.
struct Entry {
    std::string name;
    std::vector<std::string> aliases;
    std::vector<std::string> addresses; // as text, of the entry's family
};

std::size_t bytesOf(int family)
{
    return family == AF_INET6 ? 16 : 4;
}

// Reads an entry of `family` back, checking that every pointer and text lies inside the
// buffer.
Entry readBack(const char* buffer, std::size_t size, int family = AF_INET)
{
    // Compares the length with the room that is left instead of adding it to the pointer, and
    // tests the start first so that no subtraction wraps. At offset 1000 of 1024, 24 bytes pass
    // and 25 do not.
    const auto inside = [&](const void* p, std::size_t bytes) {
        const char* c = static_cast<const char*>(p);
        return c >= buffer && std::size_t(c - buffer) <= size &&
               size - std::size_t(c - buffer) >= bytes;
    };
    const auto text = [&](const char* p) {
        if (!inside(p, 1)) {
            ADD_FAILURE() << "text outside the buffer";
            return std::string();
        }
        const std::size_t left = size - std::size_t(p - buffer);
        // Looks for the terminator within the buffer first, because building a string from the
        // pointer would read on until it found one.
        if (std::memchr(p, '\0', left) == nullptr) {
            ADD_FAILURE() << "unterminated text";
            return std::string();
        }
        return std::string(p);
    };
    // The entries of a null-terminated list, each checked to lie inside the buffer.
    const auto list = [&](char** slot) {
        std::vector<char*> items;
        // Each slot is checked before it is read, so a list without a terminator ends at the edge
        // of the buffer as a failure.
        for (; inside(slot, sizeof *slot); ++slot) {
            if (*slot == nullptr) {
                return items;
            }
            items.push_back(*slot);
        }
        ADD_FAILURE() << "list runs out of the buffer";
        return items;
    };
    Entry entry;
    const hostent* h = hostEntryIn(buffer);
    EXPECT_EQ(h->h_addrtype, family);
    EXPECT_EQ(h->h_length, int(bytesOf(family)));
    entry.name = text(h->h_name);
    for (char* alias : list(h->h_aliases)) {
        entry.aliases.push_back(text(alias));
    }
    for (char* item : list(h->h_addr_list)) {
        // inet_ntop reads the full 4 or 16 bytes, so they must lie in the buffer before it is
        // called.
        if (!inside(item, bytesOf(family))) {
            ADD_FAILURE() << "address outside the buffer";
            continue;
        }
        char address[INET6_ADDRSTRLEN];
        entry.addresses.emplace_back(inet_ntop(family, item, address, sizeof address));
    }
    return entry;
}

// Lists in hostent form for the layout's input.
struct Lists {
    // The alias pointers lead into the strings of `entry`, which therefore has to outlive this
    // object.
    explicit Lists(const Entry& entry, int family = AF_INET)
    {
        for (const std::string& alias : entry.aliases) {
            aliasTexts.push_back(const_cast<char*>(alias.c_str()));
        }
        aliasTexts.push_back(nullptr);
        for (const std::string& text : entry.addresses) {
            bytes.emplace_back();
            EXPECT_EQ(inet_pton(family, text.c_str(), bytes.back().data()), 1) << text;
        }
        // A loop of its own, run once `bytes` has its final size: growing the vector moves its
        // elements and would leave earlier pointers dangling.
        for (std::array<uint8_t, 16>& address : bytes) {
            addressPointers.push_back(reinterpret_cast<char*>(address.data()));
        }
        addressPointers.push_back(nullptr);
    }
    std::vector<char*> aliasTexts;
    std::vector<std::array<uint8_t, 16>> bytes;
    std::vector<char*> addressPointers;
};

const Entry server{"ns1.example.org",
                   {"alias-one.example.org", "alias-two.example.org"},
                   {"192.0.2.1", "192.0.2.2", "198.51.100.7"}};

// The fixed part, both lists with terminators and the address bytes of `entry`, in the
// layout's order (hostent, alias pointers, address pointers, addresses, texts).
std::size_t frame(std::size_t aliases, std::size_t addresses, int family = AF_INET)
{
    // The two extra slots are the lists' null terminators. With 8-byte pointers and a 32-byte
    // hostent, two aliases and three IPv4 addresses take 32 + 7 * 8 + 3 * 4 = 100 bytes.
    return sizeof(hostent) + (aliases + 1 + addresses + 1) * sizeof(char*) +
           bytesOf(family) * addresses;
}

TEST(HostEntryTest, WholeEntryFitsAndReadsBack)
{
    alignas(hostent) char buffer[1024];
    const Lists lists(server);
    const int used = layoutHostEntry(buffer, sizeof buffer, server.name.c_str(),
                                     lists.aliasTexts.data(), lists.addressPointers.data());
    // Each text counts with its terminator: 16 + 22 + 22 = 60, which makes 160 bytes in all with
    // 8-byte pointers.
    const std::size_t texts =
        server.name.size() + 1 + server.aliases[0].size() + 1 + server.aliases[1].size() + 1;
    EXPECT_EQ(used, int(frame(2, 3) + texts));
    const Entry back = readBack(buffer, sizeof buffer);
    EXPECT_EQ(back.name, server.name);
    EXPECT_EQ(back.aliases, server.aliases);
    EXPECT_EQ(back.addresses, server.addresses);
}

TEST(HostEntryTest, WhatDoesNotFitIsLeftOutFromTheEnd)
{
    struct Case {
        const char* what;
        std::size_t size;
        Entry expected;
    };
    const std::size_t name = server.name.size() + 1;
    // The cost of one alias is its pointer, its text and the terminator, 8 + 21 + 1 = 30 with
    // 8-byte pointers. Both aliases have 21 characters, so one figure serves for both.
    const std::size_t alias = sizeof(char*) + server.aliases[0].size() + 1;
    // Each size is the frame of what should survive plus room for texts. With 8-byte pointers the
    // first is 84 + 16 + 60 - 1 = 159, one less than the whole entry, so the second alias goes.
    // Four bytes of text hold "ns1" and its terminator, and a single byte holds only the
    // terminator of an empty name. Aliases go first, then the name is cut, then addresses are
    // dropped.
    const Case cases[] = {
        {"one byte short of the last alias",
         frame(0, 3) + name + 2 * alias - 1,
         {server.name, {server.aliases[0]}, server.addresses}},
        {"room for the name only", frame(0, 3) + name, {server.name, {}, server.addresses}},
        {"the name is cut", frame(0, 3) + 4, {"ns1", {}, server.addresses}},
        {"an address less, empty name", frame(0, 2) + 1, {"", {}, {"192.0.2.1", "192.0.2.2"}}},
        {"no address", frame(0, 0) + 1, {"", {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> storage(c.size + 16);
        // Rounds up to a multiple of 16, to align the hostent at the start. This skips at most 15
        // of the 16 spare bytes, so c.size bytes still follow.
        char* buffer = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(storage.data() + 15) &
                                               ~uintptr_t(15));
        const Lists lists(server);
        const int used = layoutHostEntry(buffer, c.size, server.name.c_str(),
                                         lists.aliasTexts.data(), lists.addressPointers.data());
        ASSERT_GT(used, 0);
        EXPECT_LE(std::size_t(used), c.size);
        const Entry back = readBack(buffer, c.size);
        EXPECT_EQ(back.name, c.expected.name);
        EXPECT_EQ(back.aliases, c.expected.aliases);
        EXPECT_EQ(back.addresses, c.expected.addresses);
    }
}

TEST(HostEntryTest, Ipv6EntryHoldsSixteenByteAddressesAndIsCutAlike)
{
    const Entry six{"ns1.example.org",
                    {"alias-one.example.org"},
                    {"2001:db8::53", "::ffff:192.0.2.1", "fe80::1"}};
    const std::size_t texts = six.name.size() + 1 + six.aliases[0].size() + 1;
    struct Case {
        const char* what;
        std::size_t size;
        Entry expected;
    };
    const Case cases[] = {
        {"the whole entry", 1024, six},
        {"an address less, empty name",
         frame(0, 2, AF_INET6) + 1,
         {"", {}, {"2001:db8::53", "::ffff:192.0.2.1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alignas(hostent) char buffer[1024];
        const Lists lists(six, AF_INET6);
        const int used = layoutHostEntry(buffer, c.size, six.name.c_str(), lists.aliasTexts.data(),
                                         lists.addressPointers.data(), AF_INET6);
        // In 1024 bytes the entry takes only what it needs, 128 + 38 = 166 with 8-byte pointers;
        // the short buffer is used to its last byte, 64 + 32 + 1 = 97.
        EXPECT_EQ(used, int(c.size == 1024 ? frame(1, 3, AF_INET6) + texts : c.size));
        // Checked against the size that was passed, not the array's 1024 bytes, so a pointer
        // beyond that size is caught.
        const Entry back = readBack(buffer, c.size, AF_INET6);
        EXPECT_EQ(back.name, c.expected.name);
        EXPECT_EQ(back.aliases, c.expected.aliases);
        EXPECT_EQ(back.addresses, c.expected.addresses);
    }
}

TEST(HostEntryTest, EntryAddressesBecomeSocketAddresses)
{
    struct Case {
        const char* what;
        int family;
        const char* text; // the entry's address
        uint32_t scope;
        int socketFamily;
        const char* written;
    };
    const Case cases[] = {
        {"IPv4", AF_INET, "192.0.2.1", 7, AF_INET, "192.0.2.1"},
        {"IPv6, with the scope given", AF_INET6, "2001:db8::53", 4294967295u, AF_INET6,
         "2001:db8::53%4294967295"},
        {"IPv4-mapped: IPv4", AF_INET6, "::ffff:192.0.2.1", 7, AF_INET, "192.0.2.1"},
        {"IPv4-compatible is IPv6", AF_INET6, "::192.0.2.1", 0, AF_INET6, "::c000:201"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t bytes[16];
        ASSERT_EQ(inet_pton(c.family, c.text, bytes), 1);
        SocketAddress address = entryAddress(c.family, reinterpret_cast<char*>(bytes), c.scope);
        EXPECT_EQ(familyOf(address), c.socketFamily);
        EXPECT_EQ(portOf(address), 0);
        char text[MaxAddressText];
        EXPECT_EQ(std::string(text, writeAddressText(text, address)), c.written);
    }
}

TEST(HostEntryTest, BufferTooSmallForAnEmptyEntryIsRefused)
{
    alignas(hostent) char buffer[1024];
    // The frame alone lacks the byte for the name's terminator. One byte more is enough, and null
    // for the name and both lists then gives an empty entry.
    EXPECT_EQ(layoutHostEntry(buffer, frame(0, 0), "x", nullptr, nullptr), -1);
    EXPECT_EQ(layoutHostEntry(buffer, 0, "x", nullptr, nullptr), -1);
    EXPECT_EQ(layoutHostEntry(buffer, frame(0, 0) + 1, nullptr, nullptr, nullptr),
              int(frame(0, 0) + 1));
}

TEST(HostEntryTest, CopyMovesEveryPointerIntoTheCopy)
{
    alignas(hostent) char first[512];
    alignas(hostent) char second[512];
    const Lists lists(server);
    ASSERT_GT(layoutHostEntry(first, sizeof first, server.name.c_str(), lists.aliasTexts.data(),
                              lists.addressPointers.data()),
              0);
    copyHostEntry(second, first, sizeof second);
    std::memset(first, 0x5A, sizeof first); // the copy must not lean on the original
    // A pointer that still led into `first` would lie outside `second` and fail the bounds checks.
    const Entry back = readBack(second, sizeof second);
    EXPECT_EQ(back.name, server.name);
    EXPECT_EQ(back.aliases, server.aliases);
    EXPECT_EQ(back.addresses, server.addresses);
}

} // namespace
