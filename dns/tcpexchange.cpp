#include "dns/tcpexchange.h"

#include <cstring>

#include <netinet/in.h>

#include "core/errcodes.h"

namespace {

uint16_t prefixOf(const uint8_t* bytes)
{
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

} // namespace

TcpExchange::TcpExchange(const QueryServer& server)
    : StreamSocket(familyOf(server.address) == AF_INET6 ? AF_INET6 : AF_INET), m_server(server)
{
}

void TcpExchange::ask(ExchangeClient& client, uint16_t, const uint8_t* question, uint16_t length,
                      int16_t seconds)
{
    m_client = &client;
    const uint16_t framed = length < DatagramSize ? length : uint16_t(DatagramSize);
    m_frame[0] = uint8_t(framed >> 8);
    m_frame[1] = uint8_t(framed);
    std::memcpy(m_frame + PrefixSize, question, framed);
    m_frameLength = uint16_t(PrefixSize + framed);
    // The outcome always arrives through connectComplete.
    connect(m_server.address, m_server.port, seconds);
}

void TcpExchange::fail(int16_t error)
{
    m_client->replied(error, nullptr, 0, streamLimits(0));
}

void TcpExchange::connectComplete(int16_t error)
{
    if (error != 0) {
        fail(error);
        return;
    }
    write(m_frame, m_frameLength);
}

void TcpExchange::writeComplete(int16_t error, int length)
{
    if (error != 0 || length != m_frameLength) {
        fail(error != 0 ? error : int16_t(err::NoBufs));
        return;
    }
    readMore();
}

void TcpExchange::readMore()
{
    // Until the length is known, the room is the longest reply; then just the rest of
    // the reply.
    const uint32_t end = m_received < PrefixSize ? ReplyRoom : PrefixSize + prefixOf(m_reply);
    read(m_reply + m_received, int(end - m_received));
}

void TcpExchange::readComplete(int16_t error, int length)
{
    if (error != 0) {
        fail(error); // a close, a reset or the time-out before the whole reply
        return;
    }
    m_received += uint32_t(length);
    if (m_received < PrefixSize) {
        readMore();
        return;
    }
    const uint16_t promised = prefixOf(m_reply);
    if (promised == 0) {
        // An empty message: no reply is that short, so the framing cannot be trusted.
        fail(err::MsgSize);
        return;
    }
    const uint32_t whole = PrefixSize + promised;
    if (m_received < whole) {
        readMore();
        return;
    }
    // The message of the promised length is the reply. A read made before the length was
    // known may also have taken bytes after it: the start of another message, which a
    // connection may carry (RFC 7766 section 6.2.1). They are not part of the reply and
    // are ignored.
    m_client->replied(0, m_reply + PrefixSize, promised, streamLimits(promised));
}
