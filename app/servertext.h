#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A name server as the user writes it, taken apart into its host and its port.
struct ServerText {
    std::string host;    // a host name or an address, without brackets
    uint16_t port = 0;   // the port written with it, 1 to 65535; 0: none written
    std::string problem; // why the text cannot be asked, as one line naming it; empty: it can
};

// Reads a name server's text, whose blanks at its ends the caller has taken away:
//   HOST            a host name, an IPv4 address, or an IPv6 address (two or more ":",
//                   maybe with a "%zone")
//   HOST:PORT       exactly one ":" (a host name or an IPv4 address)
//   [V6] [V6]:PORT  an address in brackets (RFC 3986 section 3.2.2), with or without a port
//   HOST#PORT       any HOST, an IPv6 address too
// A port is a decimal number from 1 to 65535. A host meant as an IPv6 address that is
// none ("Not a valid IPv6 address: "), or that names no interface ("No such network
// interface in IPv6 address: "), gives its line, followed by the whole text as written.
ServerText parseServerText(std::string_view text);
