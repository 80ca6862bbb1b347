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

} // namespace
