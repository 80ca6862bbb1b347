/*
 * Builds the socket addresses that the network tests use and finds out whether IPv6 loopback works
 * here; that trial binds to port 0, the default of addressOf(), so the system picks a free port.
 */
#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

sockaddr_in loopback(uint32_t address, uint16_t port)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = address;
    where.sin_port = htons(port);
    return where;
}

SocketAddress addressOf(const char* text, uint16_t port)
{
    SocketAddress address = ipv4Address(inet_addr(text), port);
    // For a text with a colon inet_addr() gives INADDR_NONE, which a valid IPv6 parse replaces.
    if (parseIpv6Text(text, address) == Ipv6Text::Valid) {
        setPort(address, port);
    }
    return address;
}

uint32_t ipv4Of(const SocketAddress& address)
{
    return familyOf(address) == AF_INET ? address.v4.sin_addr.s_addr : INADDR_NONE;
}

bool hasIpv6Loopback()
{
    const int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const SocketAddress where = addressOf("::1");
    const bool bound = fd >= 0 && ::bind(fd, &where.any, addressLength(where)) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return bound;
}
