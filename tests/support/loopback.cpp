#include "tests/support/loopback.h"

sockaddr_in loopback(uint32_t address, uint16_t port)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = address;
    where.sin_port = htons(port);
    return where;
}
