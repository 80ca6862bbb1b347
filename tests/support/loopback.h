#pragma once

#include <cstdint>

#include <netinet/in.h>

// A socket address: `address` in network order, `port` in host order.
sockaddr_in loopback(uint32_t address, uint16_t port);
