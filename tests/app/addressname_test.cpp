// The address test and the reversed in-addr.arpa names of the lookup.
#include <gtest/gtest.h>

#include <string>

#include "app/addressname.h"

namespace {

struct AddressCase {
    const char* text;
    bool isAddress;
};

TEST(AddressText, TakesDottedNumbersUpToFifteenCharactersThatInetAddrAccepts)
{
    const AddressCase cases[] = {
        {"1.2.3.4", true},
        {"192.0.2.10", true},
        {"255.255.255.254", true},
        {"10.1", true}, // the short forms inet_addr accepts
        {"127", true},
        {"0x7f.1", true},            // starts with a digit and inet_addr reads hexadecimal
        {"255.255.255.255", false},  // equals INADDR_NONE
        {"192.168.100.200.", false}, // 16 characters
        {"3com.example", false},     // a digit first, but a host name
        {"a.b.c.d", false},
        {".1.2.3", false},
        {"", false},
        {"1.2.3.4.5", false},
        {"256.1.1.1", false},
    };
    for (const AddressCase& c : cases) {
        EXPECT_EQ(isAddressText(c.text), c.isAddress) << '"' << c.text << '"';
    }
}

TEST(ReversedAddressName, ReversesTheComponentsAsTypedAndAppendsInAddrArpa)
{
    const std::pair<const char*, const char*> cases[] = {
        {"192.0.2.10", "10.2.0.192.in-addr.arpa"},
        {"10.1", "1.10.in-addr.arpa"},
        {"127", "127.in-addr.arpa"},
        {"010.001.0.7", "7.0.001.010.in-addr.arpa"}, // never rewritten
        {"1.2.3.", ".3.2.1.in-addr.arpa"},
    };
    for (const auto& [address, reversed] : cases) {
        EXPECT_EQ(reversedAddressName(address), reversed) << address;
    }
}

TEST(Ip6ArpaName, ReversesTheNibblesOfEveryTextFormAndRefusesTheRest)
{
    const std::string documentation =
        "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa";
    const std::pair<const char*, std::string> cases[] = {
        // RFC 3596 section 2.5's example.
        {"4321:0:1:2:3:4:567:89ab",
         "b.a.9.8.7.6.5.0.4.0.0.0.3.0.0.0.2.0.0.0.1.0.0.0.0.0.0.0.1.2.3.4.ip6.arpa"},
        // One address in the forms of RFC 4291 section 2.2, upper or lower case.
        {"2001:db8::1", documentation},
        {"2001:0DB8:0000:0000:0000:0000:0000:0001", documentation},
        {"2001:db8:0:0:0:0:0:1", documentation},
        {"::1", "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.ip6.arpa"},
        {"::ffff:192.0.2.1",
         "1.0.2.0.0.0.0.c.f.f.f.f.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.ip6.arpa"},
        // The longest address text, 45 characters.
        {"ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255",
         "f.f.f.f.f.f.f.f.f.f.f.f.f.f.f.f.f.f.f.f.f.f.f.f.f.f.f.f.f.f.f.f.ip6.arpa"},
        // Not addresses here: asked as names.
        {"0ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255", ""},
        {"[2001:db8::1]", ""},
        {"fe80::1%lo", ""},
        {"1:2:3:4:5:6:7:8:9", ""},
        {"2001::db8::1", ""},
        {"192.0.2.1", ""},
        {"example.test", ""},
        {"", ""},
    };
    for (const auto& [text, name] : cases) {
        EXPECT_EQ(ip6ArpaName(text), name) << '"' << text << '"';
    }
}

} // namespace
