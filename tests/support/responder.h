#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "net/platform/socketaddress.h"
#include "tests/support/bytes.h"
#include "tests/support/loopback.h"

class QSocketNotifier;

// A UDP peer on a loopback address (IPv4, or IPv6 such as "::1"), scripted by the test: every
// datagram it receives is recorded and handed to `script`, which may answer. It is served from the
// event loop whenever a datagram waits for it, so the pump's waits see its answers.
class Responder {
public:
    struct Datagram {
        Bytes data;
        SocketAddress from;
    };

    // Binds `address` (its family that of the text) at `port` (0: an ephemeral port).
    explicit Responder(const char* address = "127.0.0.1", uint16_t port = 0);
    ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    // The IPv4 address bound, network order (all ones for an IPv6 responder).
    uint32_t address() const { return ipv4Of(m_bound); }
    uint16_t port() const { return portOf(m_bound); } // host order
    // The address and port bound, of either family.
    const SocketAddress& bound() const { return m_bound; }
    void send(const SocketAddress& to, const Bytes& data) const;
    // Answers `question` with `reply`, to where it came from.
    void reply(const Datagram& question, const Bytes& reply) const { send(question.from, reply); }
    // Takes every waiting datagram.
    void serve();
    // Closes the socket and binds another at a fresh ephemeral port of the same address;
    // what was received stays.
    void moveToAnotherPort();

    std::vector<Datagram> received;
    std::function<void(const Datagram&)> script;

private:
    // Binds m_bound (port 0: an ephemeral one) and serves it from the event loop.
    void bind();
    // Stops serving and closes the socket.
    void unbind();

    int m_fd = -1;
    SocketAddress m_bound = noAddress();
    std::unique_ptr<QSocketNotifier> m_readable;
};
