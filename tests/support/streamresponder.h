#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "net/platform/socketaddress.h"
#include "tests/support/bytes.h"
#include "tests/support/loopback.h"
#include "tests/support/responder.h"

class QSocketNotifier;

// A TCP peer listening on a loopback address (IPv4, or IPv6 such as "::1"), scripted by
// the test: it accepts every
// connection, records the bytes that arrive on each and, whenever bytes have arrived,
// hands the connection to `script`, which may answer, close, reset or stay silent. It is
// served from the event loop (accepting, reading, sending what did not fit at once), so
// the pump's waits see its work.
//
// A connection's actions happen in the order they are asked for: each at once, unless an
// earlier one still waits (a piece for the loop to fall quiet, or data for room to send).
class StreamResponder {
public:
    class Connection {
    public:
        Connection(int fd, StreamResponder& owner);
        ~Connection();
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;

        // Sends every byte of `data` (what does not fit at once goes when there is room).
        void send(const Bytes& data);
        // Sends `data` in pieces of `size` bytes: the first as send() does, each next one
        // once the event loop has fallen quiet (pumpUntil, pumpUntilIdle), so that the
        // socket under test has taken the piece before on its own.
        void sendInPieces(const Bytes& data, std::size_t size);
        // The same with pieces of `sizes` bytes in turn (each at least 1), and what they
        // leave of `data` as one last piece.
        void sendInPieces(const Bytes& data, const std::vector<std::size_t>& sizes);
        // Closes gracefully: a FIN once everything asked for before has gone; the
        // connection still records what arrives.
        void close();
        // Resets the connection (SO_LINGER 0, then close: an RST), dropping anything
        // not yet sent; nothing more is received or sent.
        void reset();

        // Every byte that has arrived, in order.
        const Bytes& received() const { return m_received; }
        // The socket under test has closed its side, or reset it.
        bool peerClosed() const { return m_peerClosed; }

    private:
        friend class StreamResponder;
        enum class Action { Send, Close, Reset };
        struct Step {
            Action action;
            Bytes data;
            bool afterQuiet; // a piece after the first: waits for the loop to fall quiet
        };

        // Takes every byte waiting, then hands the connection to the script.
        void serve();
        // Carries out the actions that can go now; `quiet`: the loop has fallen quiet, so
        // the next piece may go. True when a piece went.
        bool proceed(bool quiet);
        void ask(Action action, Bytes data = {}, bool afterQuiet = false);
        // Has the write notifier go on with the front send once there is room.
        void waitForRoom();
        // Stops the notifiers; the descriptor stays open until reset or destruction.
        void stopReading();

        StreamResponder& m_owner;
        int m_fd;
        Bytes m_received;
        bool m_peerClosed = false;
        std::deque<Step> m_steps;
        std::size_t m_frontSent = 0; // bytes of the front step's data already sent
        std::unique_ptr<QSocketNotifier> m_readable;
        std::unique_ptr<QSocketNotifier> m_writable; // made when a send does not fit
    };

    // Listens on `address` (its family that of the text) at `port` (0: an ephemeral
    // port). Binding a given port can fail (another socket holds it for TCP: a listener, a
    // connection, or one closed that waits out TIME_WAIT): listening() tells, and no test
    // failure is added.
    explicit StreamResponder(const char* address = "127.0.0.1", uint16_t port = 0);
    // The same at the address and port of `address`.
    explicit StreamResponder(const SocketAddress& address);
    ~StreamResponder();
    StreamResponder(const StreamResponder&) = delete;
    StreamResponder& operator=(const StreamResponder&) = delete;

    bool listening() const { return m_listener != nullptr; }
    // The IPv4 address listened on, network order (all ones for an IPv6 responder).
    uint32_t address() const { return ipv4Of(m_bound); }
    uint16_t port() const { return portOf(m_bound); } // host order
    // The address and port listened on, of either family.
    const SocketAddress& bound() const { return m_bound; }

    // The connections accepted so far, in order.
    std::size_t accepted() const { return m_connections.size(); }
    Connection& connection(std::size_t index) const { return *m_connections.at(index); }

    // Called with the connection whenever bytes have arrived on it.
    std::function<void(Connection&)> script;

    // For the pump, once the loop has fallen quiet: sends the next piece of every
    // connection of every responder that has one waiting. True when any went.
    static bool sendWaitingPieces();

private:
    // Takes every waiting connection.
    void acceptAll();

    int m_fd = -1;
    SocketAddress m_bound = noAddress();
    std::unique_ptr<QSocketNotifier> m_listener; // null when not listening
    std::vector<std::unique_ptr<Connection>> m_connections;
};

// Listens for TCP at the address and port of `udp`, as a name server answers at one port
// over both. That port was picked free for UDP only, and another socket of this machine (a
// connection of a test running beside this one) may hold it for TCP: then `udp` moves to
// a fresh port and `moved` is called, for the caller to send its questions there. Null
// when no port was free for both within a few tries.
std::unique_ptr<StreamResponder> listenBeside(Responder& udp, const std::function<void()>& moved);

// A message as it goes over TCP: its two-byte length first (RFC 1035 section 4.2.2).
Bytes framed(const Bytes& message);
// The question a connection carries, once its two-byte length and all of it have come;
// empty before (and for a length of 0).
Bytes framedQuestion(const StreamResponder::Connection& connection);
