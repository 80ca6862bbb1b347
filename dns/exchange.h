#pragma once

#include <cstdint>
#include <memory>

#include "net/platform/socketaddress.h"
#include "wire/message.h"

// How a question travels to its server.
enum class Transport : uint8_t { Udp, Tcp };

constexpr uint16_t DnsPort = 53; // RFC 1035 section 4.2.1

// Where a question goes: the server's address (its port is not used), the port and the
// transport of its first try.
struct QueryServer {
    SocketAddress address = noAddress(); // AF_UNSPEC: none, and the question fails
    uint16_t port = DnsPort;
    Transport transport = Transport::Udp;
};

// The side of a question that an exchange reports to.
class ExchangeClient {
public:
    // The exchange has ended, once, never inside the call that started it: with 0 and the
    // reply, `received` bytes at `bytes` to be decoded within `limits`, valid during the
    // call only; or with the error that ended it (bytes null). The client may destroy the
    // exchange here.
    virtual void replied(int16_t error, const uint8_t* bytes, uint16_t received,
                         const MessageLimits& limits) = 0;

protected:
    ~ExchangeClient() = default;
};

// A question's exchange with one server over one transport: the question's bytes go out,
// and the reply's bytes or an error come back, under one time-out. A transport that can
// carry many questions on one connection matches each reply to its question by the DNS ID
// (RFC 7766 section 6.2.1.1); the UDP and the TCP exchange carry one question each, on a
// socket of their own. Owned by the question it serves.
class Exchange {
public:
    virtual ~Exchange() = default;

    // Sends `length` bytes of `question`, whose DNS ID is `identifier`, and waits for its
    // reply; `seconds` bounds the wait (each transport says how). The outcome always
    // reaches `client` later, through ExchangeClient::replied.
    virtual void ask(ExchangeClient& client, uint16_t identifier, const uint8_t* question,
                     uint16_t length, int16_t seconds) = 0;

    // The transport the exchange speaks.
    virtual Transport transport() const = 0;
    // The server the exchange talks to.
    virtual const QueryServer& server() const = 0;
};

// A new exchange with `server` over its transport; null without memory for one.
std::unique_ptr<Exchange> makeExchange(const QueryServer& server);
