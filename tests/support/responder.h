#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <netinet/in.h>

#include "tests/support/bytes.h"

class QSocketNotifier;

// A UDP peer on a loopback address, scripted by the test: every datagram it receives is
// recorded and handed to `script`, which may answer. It is served from the event loop
// whenever a datagram waits for it, so the pump's waits see its answers.
class Responder {
public:
    struct Datagram {
        Bytes data;
        sockaddr_in from;
    };

    // Binds `address` at `port` (0: an ephemeral port).
    explicit Responder(const char* address = "127.0.0.1", uint16_t port = 0);
    ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    uint32_t address() const { return m_bound.sin_addr.s_addr; } // network order
    uint16_t port() const { return ntohs(m_bound.sin_port); }    // host order
    void send(const sockaddr_in& to, const Bytes& data) const;
    // Answers `question` with `reply`, to where it came from.
    void reply(const Datagram& question, const Bytes& reply) const { send(question.from, reply); }
    // Takes every waiting datagram.
    void serve();

    std::vector<Datagram> received;
    std::function<void(const Datagram&)> script;

private:
    int m_fd = -1;
    sockaddr_in m_bound{};
    std::unique_ptr<QSocketNotifier> m_readable;
};
