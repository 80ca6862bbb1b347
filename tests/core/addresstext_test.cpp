#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/addresstext.h"

namespace {

using Groups = std::array<uint16_t, 8>;

struct Ipv6Case {
    Groups groups; // the address as eight 16-bit groups
    const char* text;
};

// The text of the address, checking that nothing is written past what is returned.
std::string ipv6Text(const Groups& groups)
{
    uint8_t address[16];
    for (size_t i = 0; i < groups.size(); ++i) {
        address[2 * i] = uint8_t(groups[i] >> 8);
        address[2 * i + 1] = uint8_t(groups[i]);
    }
    char out[MaxIpv6Text + 1];
    std::memset(out, '#', sizeof out);
    char* end = writeIpv6Text(out, address);
    EXPECT_LE(end - out, std::ptrdiff_t(MaxIpv6Text));
    EXPECT_EQ(out[end - out], '#') << "wrote past its end";
    return std::string(out, end);
}

TEST(AddressText, Ipv6CanonicalText)
{
    const Ipv6Case cases[] = {
        // Leading zeros left out, lowercase (RFC 5952 sections 4.1 and 4.3).
        {{0x2001, 0x0db8, 0, 0, 0, 0, 0, 0x0001}, "2001:db8::1"},
        {{0x2001, 0x0db8, 0, 0, 0, 0, 0, 0xaaaa}, "2001:db8::aaaa"},
        {{0x2001, 0x0db8, 0x00ab, 0x0c0d, 0x0e00, 0x1, 0x10, 0x100},
         "2001:db8:ab:c0d:e00:1:10:100"},
        // As much as possible shortened, but one zero group never (section 4.2.1, 4.2.2).
        {{0x2001, 0x0db8, 0, 0, 0, 0, 0x0002, 0x0001}, "2001:db8::2:1"},
        {{0x2001, 0x0db8, 0, 0x0001, 0x0001, 0x0001, 0x0001, 0x0001}, "2001:db8:0:1:1:1:1:1"},
        {{0x2001, 0, 0x1, 0, 0x1, 0, 0x1, 0}, "2001:0:1:0:1:0:1:0"},
        // The longest run, and the first of two equal ones (section 4.2.3).
        {{0x2001, 0, 0, 0x0001, 0, 0, 0, 0x0001}, "2001:0:0:1::1"},
        {{0x2001, 0x0db8, 0, 0, 0x0001, 0, 0, 0x0001}, "2001:db8::1:0:0:1"},
        {{0, 0, 0, 0, 0x0001, 0, 0, 0}, "::1:0:0:0"},
        // Runs at either end and the whole address.
        {{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
        {{0, 0, 0, 0, 0, 0, 0, 0x0001}, "::1"},
        {{0xfe80, 0, 0, 0, 0, 0, 0, 0}, "fe80::"},
        {{0, 0x0001, 0x0001, 0x0001, 0x0001, 0x0001, 0x0001, 0}, "0:1:1:1:1:1:1:0"},
        {{0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff},
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        // IPv4-mapped addresses end in dotted decimal (section 5); nothing else does.
        {{0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0201}, "::ffff:192.0.2.1"},
        {{0, 0, 0, 0, 0, 0xffff, 0xffff, 0xffff}, "::ffff:255.255.255.255"},
        {{0, 0, 0, 0, 0, 0xffff, 0, 0}, "::ffff:0.0.0.0"},
        {{0, 0, 0, 0, 0, 0, 0xc000, 0x0201}, "::c000:201"},
        {{0, 0, 0, 0, 0, 0xfffe, 0xc000, 0x0201}, "::fffe:c000:201"},
        {{0, 0, 0, 0, 0x0001, 0xffff, 0xc000, 0x0201}, "::1:ffff:c000:201"},
        {{0x0064, 0xff9b, 0, 0, 0, 0, 0xc000, 0x0201}, "64:ff9b::c000:201"},
    };
    for (const Ipv6Case& c : cases) {
        EXPECT_EQ(ipv6Text(c.groups), c.text);
    }
}

TEST(AddressText, Ipv4DottedDecimal)
{
    const struct {
        std::array<uint8_t, 4> address;
        const char* text;
    } cases[] = {
        {{192, 0, 2, 1}, "192.0.2.1"},
        {{0, 0, 0, 0}, "0.0.0.0"},
        {{10, 99, 100, 255}, "10.99.100.255"},
        {{255, 255, 255, 255}, "255.255.255.255"},
    };
    for (const auto& c : cases) {
        char out[MaxIpv4Text + 1];
        std::memset(out, '#', sizeof out);
        char* end = writeIpv4Text(out, c.address.data());
        EXPECT_EQ(std::string(out, end), c.text);
        EXPECT_EQ(out[end - out], '#') << c.text << ": wrote past its end";
    }
}

} // namespace
