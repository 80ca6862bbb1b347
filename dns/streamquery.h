#pragma once

#include <cstdint>

#include "net/platform/socketaddress.h"
#include "net/streamsocket.h"
#include "wire/codec.h"

class NameQuery;

// The TCP leg of a question whose answer did not fit a datagram (RFC 7766): the same
// question, framed with its two-byte length (RFC 1035 section 4.2.2), goes over one
// connection to the server, and the reply of up to 65535 bytes is read whole and
// interpreted; whatever the server sends after it on the connection is ignored. One
// time-out covers the exchange from the connect on. Owned by its query, to which it
// reports the code the question ends with.
class StreamQuery : public StreamSocket {
public:
    // A socket of `family`, that of the server it is to reach.
    StreamQuery(NameQuery& query, int family);

    // Connects to `address` at `port` (host order) and sends `question` (`length` bytes)
    // once connected; the whole exchange has `seconds` (0: no limit).
    void start(const SocketAddress& address, uint16_t port, const uint8_t* question,
               uint16_t length, int16_t seconds);

    void connectComplete(int16_t error) override;
    void writeComplete(int16_t error, int length) override;
    void readComplete(int16_t error, int length) override;

private:
    static constexpr uint32_t PrefixSize = 2;
    // The prefix and the longest message.
    static constexpr uint32_t ReplyRoom = PrefixSize + MaxStreamMessage;

    // Reads on into what is left of the room for the promised reply.
    void readMore();

    NameQuery& m_query;
    uint8_t m_frame[PrefixSize + DatagramSize]; // the framed question
    uint16_t m_frameLength = 0;
    uint32_t m_received = 0; // bytes of the framed reply so far
    uint8_t m_reply[ReplyRoom];
};
