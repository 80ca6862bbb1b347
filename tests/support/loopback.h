#pragma once

#include <cstdint>

#include <netinet/in.h>

#include "net/platform/socketaddress.h"

// A socket address: `address` in network order, `port` in host order.
sockaddr_in loopback(uint32_t address, uint16_t port);

// The address written as `text` with `port` (host order): an IPv6 address (with or
// without brackets and zone) when the text holds a ":", otherwise a dotted IPv4 one.
SocketAddress addressOf(const char* text, uint16_t port = 0);

// The IPv4 address of `address`, network order; all ones for one of another family.
uint32_t ipv4Of(const SocketAddress& address);

// True when this machine has the IPv6 loopback address: a UDP socket can be bound to
// [::1].
bool hasIpv6Loopback();
