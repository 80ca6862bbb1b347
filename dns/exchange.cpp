#include "dns/exchange.h"

#include <new>

#include "dns/tcpexchange.h"
#include "dns/udpexchange.h"

std::unique_ptr<Exchange> makeExchange(const QueryServer& server)
{
    switch (server.transport) {
    case Transport::Udp:
        return std::unique_ptr<Exchange>(new (std::nothrow) UdpExchange(server));
    case Transport::Tcp:
        return std::unique_ptr<Exchange>(new (std::nothrow) TcpExchange(server));
    }
    return nullptr;
}
