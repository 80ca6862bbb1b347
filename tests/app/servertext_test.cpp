// A name server's text taken apart into its host and its port.
#include <gtest/gtest.h>

#include <string>

#include "app/servertext.h"

namespace {

struct ServerCase {
    const char* text;
    const char* host;    // expected when `problem` is empty
    uint16_t port;       // 0: none written
    const char* problem; // the line expected; empty: none
};

TEST(ServerText, TakesEachFormApartAndNamesWhatIsWrongInOneLine)
{
    const ServerCase cases[] = {
        {"ns.example.test", "ns.example.test", 0, ""},
        {"192.0.2.1", "192.0.2.1", 0, ""},
        {"192.0.2.1:5353", "192.0.2.1", 5353, ""},
        {"ns.example.test:1", "ns.example.test", 1, ""},
        {"ns.example.test#65535", "ns.example.test", 65535, ""},
        {"2001:db8::1", "2001:db8::1", 0, ""}, // two colons: all of it is the address
        {"::1", "::1", 0, ""},
        {"::1%lo", "::1%lo", 0, ""},
        {"2001:db8::1#53", "2001:db8::1", 53, ""},
        {"[2001:db8::1]", "2001:db8::1", 0, ""},
        {"[2001:db8::1]:8053", "2001:db8::1", 8053, ""},
        {"[::1%lo]#53", "::1%lo", 53, ""},
        {"[192.0.2.1]:53", "192.0.2.1", 53, ""},
        // The port: a decimal number from 1 to 65535, nothing else.
        {"192.0.2.1:0", "", 0, "Not a valid port (1 to 65535) in name server: 192.0.2.1:0"},
        {"192.0.2.1:65536", "", 0, "Not a valid port (1 to 65535) in name server: 192.0.2.1:65536"},
        {"192.0.2.1:", "", 0, "Not a valid port (1 to 65535) in name server: 192.0.2.1:"},
        {"ns#+53", "", 0, "Not a valid port (1 to 65535) in name server: ns#+53"},
        {"ns#5x", "", 0, "Not a valid port (1 to 65535) in name server: ns#5x"},
        {"ns#53#53", "", 0, "Not a valid port (1 to 65535) in name server: ns#53#53"},
        {"[::1]:99999", "", 0, "Not a valid port (1 to 65535) in name server: [::1]:99999"},
        {"[::1]:", "", 0, "Not a valid port (1 to 65535) in name server: [::1]:"},
        // Broken forms and empty hosts.
        {"[::1", "", 0,
         "Not a valid name server (HOST, HOST:PORT, [IPV6]:PORT or HOST#PORT): [::1"},
        {"[::1]53", "", 0,
         "Not a valid name server (HOST, HOST:PORT, [IPV6]:PORT or HOST#PORT): [::1]53"},
        {":53", "", 0, "No host in name server: :53"},
        {"#53", "", 0, "No host in name server: #53"},
        {"[]:53", "", 0, "No host in name server: []:53"},
        {"", "", 0, "No host in name server: "},
        // The host's own problems, as the Name Server box has always told them.
        {"1::2::3", "", 0, "Not a valid IPv6 address: 1::2::3"},
        {"[1::2::3]:53", "", 0, "Not a valid IPv6 address: [1::2::3]:53"},
        {"ns.example.test:53:", "", 0, "Not a valid IPv6 address: ns.example.test:53:"},
        {"fe80::1%nosuchif0#53", "", 0,
         "No such network interface in IPv6 address: fe80::1%nosuchif0#53"},
    };
    for (const ServerCase& c : cases) {
        const ServerText server = parseServerText(c.text);
        EXPECT_EQ(server.problem, c.problem) << c.text;
        if (server.problem.empty()) {
            EXPECT_EQ(server.host, c.host) << c.text;
            EXPECT_EQ(server.port, c.port) << c.text;
        }
    }
}

} // namespace
