#pragma once

#include <cstdint>
#include <string_view>

#include <netinet/in.h>
#include <sys/socket.h>

// A socket address of either family, in the system's own form: IPv4 (AF_INET, `v4`) or
// IPv6 (AF_INET6, `v6`, with its scope for a link-local address); AF_UNSPEC: none.
union SocketAddress {
    sockaddr any;
    sockaddr_in v4;
    sockaddr_in6 v6;
};

// The longest text writeAddressText writes: an IPv6 address (45 characters with an IPv4
// tail), "%" and an interface name (IF_NAMESIZE - 1 characters).
constexpr std::size_t MaxAddressText = 45 + 1 + 15;

// No address (AF_UNSPEC).
SocketAddress noAddress();
// `address` in network order, `port` in host order.
SocketAddress ipv4Address(uint32_t address, uint16_t port = 0);
// The 16 bytes of an IPv6 address, `port` in host order, `scope` its interface index
// (0: none).
SocketAddress ipv6Address(const uint8_t* bytes, uint16_t port = 0, uint32_t scope = 0);

int familyOf(const SocketAddress& address);
// The length the system's calls take for it: that of sockaddr_in or sockaddr_in6; 0 for
// none.
socklen_t addressLength(const SocketAddress& address);
// The port in host order.
uint16_t portOf(const SocketAddress& address);
void setPort(SocketAddress& address, uint16_t port);
// The same family, address, port and (IPv6) scope.
bool sameEndpoint(const SocketAddress& a, const SocketAddress& b);

// The address as text: dotted decimal for IPv4, RFC 5952 for IPv6, followed by "%" and
// the interface's name (its number when it has none) for a scope. No port. Writes no
// terminator; returns the place after the last character (at most MaxAddressText).
char* writeAddressText(char* out, const SocketAddress& address);

// What a text typed as an IPv6 address holds.
enum class Ipv6Text {
    NotIpv6,     // no ":" in it: not meant as an IPv6 address (a name or an IPv4 address)
    Valid,       // an RFC 4291 address, with or without brackets, with a zone that exists
    Malformed,   // a ":" but no IPv6 address (more than 8 groups, two "::", a bad group)
    UnknownZone, // a valid address whose zone ("%eth9") names no interface
};
// Reads `text` as an IPv6 address: "[" and "]" around it are taken away, then a zone
// after "%" (an interface name or number) becomes the scope. `parsed` (port 0) is set for
// Valid only.
Ipv6Text parseIpv6Text(std::string_view text, SocketAddress& parsed);
