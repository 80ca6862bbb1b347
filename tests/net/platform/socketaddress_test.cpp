/*
 * Checks the address type that holds an IPv4 endpoint, an IPv6 endpoint or none, and the functions
 * that parse, write, compare and change it. Each test is a table whose rows pass through the same
 * assertions. Texts that parse are written back and compared with their short lower-case form, so
 * parser and writer are checked together. Everything happens in memory except the lookup of
 * interface names and numbers, for which the tests rely on the loopback interface lo.
 */
#include <cstring>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <net/if.h>

#include <gtest/gtest.h>

#include "net/platform/socketaddress.h"

namespace {

std::string textOf(const SocketAddress& address)
{
    char text[MaxAddressText];
    // The writer returns the number of characters, which bounds the string here; an address of no
    // family gives 0 and so an empty text.
    return std::string(text, writeAddressText(text, address));
}

// Stands for whatever `parsed` held before: only a Valid text may change it.
SocketAddress untouched()
{
    return ipv4Address(inet_addr("198.51.100.7"), 99);
}

// Read when the program starts. Were there no lo it would be "0", but the test stops at its own
// check of the index before using it.
const std::string loIndex = std::to_string(if_nametoindex("lo"));

TEST(SocketAddressTest, Ipv6TextsParseAsRfc4291HasThem)
{
    struct Case {
        // A std::string rather than a pointer, since one row holds a zero byte in its middle and
        // others are put together at run time.
        std::string text;
        Ipv6Text result;
        const char* written; // the address as written back; for Valid only
        uint32_t scope;
    };
    const uint32_t lo = if_nametoindex("lo");
    ASSERT_NE(lo, 0u) << "every Linux machine has lo";
    const Case cases[] = {
        // RFC 4291 section 2.2: the preferred form, compressed zeros, the IPv4 tail.
        {"2001:DB8:0:0:8:800:200C:417A", Ipv6Text::Valid, "2001:db8::8:800:200c:417a", 0},
        {"FF01:0:0:0:0:0:0:101", Ipv6Text::Valid, "ff01::101", 0},
        {"0:0:0:0:0:0:0:1", Ipv6Text::Valid, "::1", 0},
        {"0:0:0:0:0:0:0:0", Ipv6Text::Valid, "::", 0},
        {"2001:DB8::8:800:200C:417A", Ipv6Text::Valid, "2001:db8::8:800:200c:417a", 0},
        {"FF01::101", Ipv6Text::Valid, "ff01::101", 0},
        {"::1", Ipv6Text::Valid, "::1", 0},
        {"::", Ipv6Text::Valid, "::", 0},
        {"0:0:0:0:0:0:13.1.68.3", Ipv6Text::Valid, "::d01:4403", 0},
        {"::13.1.68.3", Ipv6Text::Valid, "::d01:4403", 0},
        {"0:0:0:0:0:FFFF:129.144.52.38", Ipv6Text::Valid, "::ffff:129.144.52.38", 0},
        {"::ffff:192.0.2.1", Ipv6Text::Valid, "::ffff:192.0.2.1", 0},
        // Brackets, zones by name and by number.
        {"[2001:db8::1]", Ipv6Text::Valid, "2001:db8::1", 0},
        {"[::1]", Ipv6Text::Valid, "::1", 0},
        {"fe80::1%lo", Ipv6Text::Valid, "fe80::1%lo", lo},
        {"[fe80::1%lo]", Ipv6Text::Valid, "fe80::1%lo", lo},
        {"fe80::1%" + loIndex, Ipv6Text::Valid, "fe80::1%lo", lo},
        // Meant as IPv6 (a ":"), but none.
        {"1:2:3:4:5:6:7:8:9", Ipv6Text::Malformed, nullptr, 0},
        {"1:2:3:4:5:6:7", Ipv6Text::Malformed, nullptr, 0},
        {"2001:db8::1::2", Ipv6Text::Malformed, nullptr, 0},
        {"12345::1", Ipv6Text::Malformed, nullptr, 0},
        {"2001:db8::g", Ipv6Text::Malformed, nullptr, 0},
        {":::", Ipv6Text::Malformed, nullptr, 0},
        {"::1.2.3", Ipv6Text::Malformed, nullptr, 0},
        {"::1 ", Ipv6Text::Malformed, nullptr, 0},
        {"[::1", Ipv6Text::Malformed, nullptr, 0},
        {"::1]", Ipv6Text::Malformed, nullptr, 0},
        {"[]:", Ipv6Text::Malformed, nullptr, 0},
        {"fe80::1%", Ipv6Text::Malformed, nullptr, 0},
        {"[fe80::1]%lo", Ipv6Text::Malformed, nullptr, 0},
        {"192.0.2.1:53", Ipv6Text::Malformed, nullptr, 0},
        {"server.example:53", Ipv6Text::Malformed, nullptr, 0},
        {std::string("::1\0::2", 7), Ipv6Text::Malformed, nullptr, 0},
        {"2001:db8:" + std::string(60, '0') + "::1", Ipv6Text::Malformed, nullptr, 0},
        // A valid address whose zone names no interface.
        {"fe80::1%nosuchif0", Ipv6Text::UnknownZone, nullptr, 0},
        {"[fe80::1%nosuchif0]", Ipv6Text::UnknownZone, nullptr, 0},
        {"fe80::1%4294967295", Ipv6Text::UnknownZone, nullptr, 0},
        {"fe80::1%99999999999", Ipv6Text::UnknownZone, nullptr, 0},
        {"fe80::1%0", Ipv6Text::UnknownZone, nullptr, 0},
        {"fe80::1%" + std::string(IF_NAMESIZE, 'x'), Ipv6Text::UnknownZone, nullptr, 0},
        // No ":": not meant as an IPv6 address.
        {"192.0.2.1", Ipv6Text::NotIpv6, nullptr, 0},
        {"[192.0.2.1]", Ipv6Text::NotIpv6, nullptr, 0},
        {"server.example", Ipv6Text::NotIpv6, nullptr, 0},
        {"", Ipv6Text::NotIpv6, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SocketAddress parsed = untouched();
        EXPECT_EQ(parseIpv6Text(c.text, parsed), c.result);
        // These rows have no written form, so the checks below would compare with a null pointer.
        if (c.result != Ipv6Text::Valid) {
            EXPECT_TRUE(sameEndpoint(parsed, untouched())) << "set for Valid only";
            continue;
        }
        EXPECT_EQ(familyOf(parsed), AF_INET6);
        // untouched() had port 99, so 0 shows that a successful parse sets the port as well.
        EXPECT_EQ(portOf(parsed), 0);
        EXPECT_EQ(parsed.v6.sin6_scope_id, c.scope);
        EXPECT_EQ(textOf(parsed), c.written);
    }
}

TEST(SocketAddressTest, FamiliesLengthsAndPorts)
{
    struct Case {
        const char* what;
        SocketAddress address;
        int family;
        socklen_t length;
        const char* text;
    };
    uint8_t documentation[16] = {0x20, 0x01, 0x0d, 0xb8};
    documentation[15] = 1;
    const Case cases[] = {
        {"none", noAddress(), AF_UNSPEC, 0, ""},
        {"IPv4", ipv4Address(inet_addr("192.0.2.1"), 53), AF_INET, sizeof(sockaddr_in),
         "192.0.2.1"},
        {"IPv6", ipv6Address(documentation, 53), AF_INET6, sizeof(sockaddr_in6), "2001:db8::1"},
        {"IPv6 with a scope no interface has", ipv6Address(documentation, 53, 4294967295u),
         AF_INET6, sizeof(sockaddr_in6), "2001:db8::1%4294967295"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SocketAddress address = c.address;
        EXPECT_EQ(familyOf(address), c.family);
        EXPECT_EQ(addressLength(address), c.length);
        EXPECT_EQ(textOf(address), c.text);
        EXPECT_LE(std::strlen(c.text), MaxAddressText);
        EXPECT_EQ(portOf(address), c.family == AF_UNSPEC ? 0 : 53);
        // An address without a family has nowhere to keep a port, so setting one leaves it at 0.
        setPort(address, 5353);
        EXPECT_EQ(portOf(address), c.family == AF_UNSPEC ? 0 : 5353);
    }
    // Ports go in and out in host order but are stored in network order: 53 is 0x0035, kept as the
    // bytes 00 35.
    EXPECT_EQ(ipv4Address(inet_addr("192.0.2.1"), 53).v4.sin_port, htons(53)) << "network order";
}

TEST(SocketAddressTest, SameEndpointWantsFamilyAddressPortAndScope)
{
    uint8_t one[16] = {0xfe, 0x80};
    one[15] = 1;
    uint8_t two[16] = {0xfe, 0x80};
    two[15] = 2;
    uint8_t mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 1};
    const SocketAddress v4 = ipv4Address(inet_addr("192.0.2.1"), 53);
    const SocketAddress v6 = ipv6Address(one, 53, 1);
    struct Case {
        const char* what;
        SocketAddress a;
        SocketAddress b;
        bool same;
    };
    // The port, address and scope rows each change one field, so a comparison that forgot a field
    // fails on the row that names it.
    const Case cases[] = {
        {"the same IPv4 endpoint", v4, ipv4Address(inet_addr("192.0.2.1"), 53), true},
        {"another IPv4 port", v4, ipv4Address(inet_addr("192.0.2.1"), 54), false},
        {"another IPv4 address", v4, ipv4Address(inet_addr("192.0.2.2"), 53), false},
        {"the same IPv6 endpoint", v6, ipv6Address(one, 53, 1), true},
        {"another IPv6 port", v6, ipv6Address(one, 54, 1), false},
        {"another IPv6 address", v6, ipv6Address(two, 53, 1), false},
        {"another scope", v6, ipv6Address(one, 53, 2), false},
        {"IPv4 and its mapped IPv6 form", v4, ipv6Address(mapped, 53), false},
        {"none and none", noAddress(), noAddress(), true},
        {"none and IPv4", noAddress(), v4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sameEndpoint(c.a, c.b), c.same);
        // The result must not depend on the order of the arguments.
        EXPECT_EQ(sameEndpoint(c.b, c.a), c.same);
    }
}

} // namespace
