#pragma once

#include <cstdint>

#include "dns/exchange.h"
#include "net/streamsocket.h"
#include "wire/codec.h"

// A question over TCP (RFC 7766): the question, framed with its two-byte length (RFC 1035
// section 4.2.2), goes over a connection of its own to the server, and the reply of up to
// 65535 bytes is read whole; whatever the server sends after it on the connection is
// ignored. The exchange's seconds cover it from the connect on.
class TcpExchange final : public StreamSocket, public Exchange {
public:
    explicit TcpExchange(const QueryServer& server);

    void ask(ExchangeClient& client, uint16_t identifier, const uint8_t* question, uint16_t length,
             int16_t seconds) override;
    Transport transport() const override { return Transport::Tcp; }
    const QueryServer& server() const override { return m_server; }

    void connectComplete(int16_t error) override;
    void writeComplete(int16_t error, int length) override;
    void readComplete(int16_t error, int length) override;

private:
    static constexpr uint32_t PrefixSize = 2;
    // The prefix and the longest message.
    static constexpr uint32_t ReplyRoom = PrefixSize + MaxStreamMessage;

    // Reads on into what is left of the room for the promised reply.
    void readMore();
    // Ends the exchange with `error`.
    void fail(int16_t error);

    const QueryServer m_server;
    ExchangeClient* m_client = nullptr;
    uint8_t m_frame[PrefixSize + DatagramSize]; // the framed question
    uint16_t m_frameLength = 0;
    uint32_t m_received = 0; // bytes of the framed reply so far
    uint8_t m_reply[ReplyRoom];
};
