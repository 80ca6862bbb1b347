#pragma once

#include <cstdint>

#include "dns/exchange.h"
#include "net/datagramsocket.h"
#include "wire/codec.h"

// A question over UDP: one datagram to the server, on a socket of its own, and the one
// datagram that comes back, read into the same 512-byte buffer that held the question
// (RFC 1035 section 4.2.1). The send and then the reply each have the exchange's seconds.
// A server without an address fails the exchange with DestAddrReq; a question of 0 bytes
// (one too long to build) with Inval; nothing is sent then.
class UdpExchange final : public DatagramSocket, public Exchange {
public:
    explicit UdpExchange(const QueryServer& server);

    void ask(ExchangeClient& client, uint16_t identifier, const uint8_t* question, uint16_t length,
             int16_t seconds) override;
    Transport transport() const override { return Transport::Udp; }
    const QueryServer& server() const override { return m_server; }

    // The whole question sent: waits for the reply; else ends with the error (NoBufs for a
    // short send).
    void writeComplete(int16_t error, int length) override;
    // Hands the datagram (or the read's error) to the client.
    void readComplete(int16_t error, int length) override;

private:
    const QueryServer m_server;
    ExchangeClient* m_client = nullptr;
    int16_t m_seconds = 0;
    uint16_t m_questionLength = 0;
    uint8_t m_datagram[DatagramSize]; // the question, then the reply
};
