#include "dns/udpexchange.h"

#include <cstring>

#include <netinet/in.h>

#include "core/errcodes.h"
#include "net/platform/socketevents.h"

namespace {

// The socket's family: that of the server, AF_INET when there is none.
int familyFor(const QueryServer& server)
{
    return familyOf(server.address) == AF_INET6 ? AF_INET6 : AF_INET;
}

} // namespace

UdpExchange::UdpExchange(const QueryServer& server)
    : DatagramSocket(familyFor(server)), m_server(server), m_datagram{}
{
}

void UdpExchange::ask(ExchangeClient& client, uint16_t, const uint8_t* question, uint16_t length,
                      int16_t seconds)
{
    m_client = &client;
    m_seconds = seconds;
    m_questionLength = length < DatagramSize ? length : uint16_t(DatagramSize);
    std::memcpy(m_datagram, question, m_questionLength);
    flush();
    if (familyOf(m_server.address) == AF_UNSPEC) {
        // The failure takes the path of a failed write: it arrives from the message queue.
        postEvent(ev::WComplete, err::DestAddrReq);
        return;
    }
    // The outcome always arrives through writeComplete.
    write(m_datagram, m_questionLength, m_server.address, m_server.port, seconds, 0);
}

void UdpExchange::writeComplete(int16_t error, int length)
{
    if (error == 0 && length == m_questionLength) {
        // A failure to start the read arrives through readComplete.
        read(m_datagram, DatagramSize, m_seconds);
        return;
    }
    // A send that reports no error but not the whole question went out short.
    m_client->replied(error != 0 ? error : int16_t(err::NoBufs), nullptr, 0, DatagramLimits);
}

void UdpExchange::readComplete(int16_t error, int length)
{
    // The read asked for at most DatagramSize bytes, so length never exceeds the buffer;
    // the reply is read within the whole buffer, as a datagram always was.
    if (error != 0) {
        m_client->replied(error, nullptr, 0, DatagramLimits);
        return;
    }
    m_client->replied(0, m_datagram, uint16_t(length), DatagramLimits);
}
