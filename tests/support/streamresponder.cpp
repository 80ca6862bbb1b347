#include "tests/support/streamresponder.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <QObject>
#include <QSocketNotifier>

#include <gtest/gtest.h>

#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback.h"

namespace {

// Every listening responder, whose held-back pieces go at the pump's quiet points.
std::vector<StreamResponder*> responders;

} // namespace

StreamResponder::Connection::Connection(int fd, StreamResponder& owner) : m_owner(owner), m_fd(fd)
{
    // Each piece goes out at once instead of waiting for the acknowledgement of the one
    // before it.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    m_readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_readable.get(), &QSocketNotifier::activated, m_readable.get(),
                     [this] { serve(); });
}

StreamResponder::Connection::~Connection()
{
    // The notifiers go before the descriptor they watch.
    m_readable.reset();
    m_writable.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void StreamResponder::Connection::send(const Bytes& data)
{
    ask(Action::Send, data);
}

void StreamResponder::Connection::sendInPieces(const Bytes& data, std::size_t size)
{
    ASSERT_GT(size, 0u);
    sendInPieces(data, std::vector<std::size_t>(data.size() / size, size));
}

void StreamResponder::Connection::sendInPieces(const Bytes& data,
                                               const std::vector<std::size_t>& sizes)
{
    std::size_t at = 0;
    for (std::size_t i = 0; at < data.size(); ++i) {
        const std::size_t end =
            i < sizes.size() ? std::min(data.size(), at + sizes[i]) : data.size();
        ask(Action::Send,
            Bytes(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(end)), at != 0);
        at = end;
    }
}

void StreamResponder::Connection::close()
{
    ask(Action::Close);
}

void StreamResponder::Connection::reset()
{
    ask(Action::Reset);
}

void StreamResponder::Connection::serve()
{
    const std::size_t before = m_received.size();
    for (;;) {
        uint8_t buffer[65536];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            m_received.insert(m_received.end(), buffer, buffer + got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            if (got == 0 || errno != EAGAIN) {
                m_peerClosed = true; // an end of stream or a reset: nothing more comes
                stopReading();
            }
            break;
        }
    }
    if (m_received.size() > before && m_owner.script) {
        m_owner.script(*this);
    }
}

void StreamResponder::Connection::ask(Action action, Bytes data, bool afterQuiet)
{
    m_steps.push_back({action, std::move(data), afterQuiet});
    if (m_steps.size() == 1) {
        proceed(false);
    }
}

bool StreamResponder::Connection::proceed(bool quiet)
{
    bool pieceWent = false;
    while (!m_steps.empty()) {
        Step& step = m_steps.front();
        if (step.afterQuiet) {
            if (!quiet) {
                return pieceWent;
            }
            quiet = false; // one quiet point lets one piece go
            step.afterQuiet = false;
            pieceWent = true;
        }
        if (m_fd < 0) {
            m_steps.clear(); // reset: nothing more goes
            break;
        }
        if (step.action == Action::Send) {
            const ssize_t sent = ::send(m_fd, step.data.data() + m_frontSent,
                                        step.data.size() - m_frontSent, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            if (sent < 0 && errno != EAGAIN) {
                m_steps.clear(); // the peer has gone: nothing more can be sent
                m_frontSent = 0;
                break;
            }
            m_frontSent += std::size_t(std::max<ssize_t>(sent, 0));
            if (m_frontSent < step.data.size()) {
                waitForRoom();
                return pieceWent;
            }
            m_frontSent = 0;
        } else if (step.action == Action::Close) {
            ::shutdown(m_fd, SHUT_WR);
        } else {
            const linger abort{1, 0};
            ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            stopReading();
            ::close(m_fd);
            m_fd = -1;
        }
        m_steps.pop_front();
    }
    if (m_writable && m_writable->isEnabled()) {
        m_writable->setEnabled(false);
    }
    return pieceWent;
}

void StreamResponder::Connection::waitForRoom()
{
    if (!m_writable) {
        m_writable = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
        QObject::connect(m_writable.get(), &QSocketNotifier::activated, m_writable.get(),
                         [this] { proceed(false); });
    }
    m_writable->setEnabled(true);
}

void StreamResponder::Connection::stopReading()
{
    // Turned off, not destroyed: this may run inside the notifier's own signal.
    m_readable->setEnabled(false);
    if (m_writable) {
        m_writable->setEnabled(false);
    }
}

StreamResponder::StreamResponder(const char* address, uint16_t port)
    : StreamResponder(addressOf(address, port))
{
}

StreamResponder::StreamResponder(const SocketAddress& address) : m_bound(address)
{
    m_fd = ::socket(familyOf(m_bound), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The connections this side closed first linger on its port: the next responder may
    // bind the port all the same (not while another one listens on it).
    const int on = 1;
    socklen_t length = sizeof m_bound;
    if (m_fd < 0 || ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(m_fd, &m_bound.any, addressLength(m_bound)) != 0 || ::listen(m_fd, 16) != 0 ||
        ::getsockname(m_fd, &m_bound.any, &length) != 0) {
        return;
    }
    m_listener = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_listener.get(), &QSocketNotifier::activated, m_listener.get(),
                     [this] { acceptAll(); });
    responders.push_back(this);
}

StreamResponder::~StreamResponder()
{
    std::erase(responders, this);
    m_listener.reset(); // the notifier goes before the descriptor it watches
    m_connections.clear();
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void StreamResponder::acceptAll()
{
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        // Bytes that came with the connection wake its notifier in the next turn.
        m_connections.push_back(std::make_unique<Connection>(fd, *this));
    }
}

bool StreamResponder::sendWaitingPieces()
{
    bool any = false;
    for (StreamResponder* responder : responders) {
        for (const std::unique_ptr<Connection>& connection : responder->m_connections) {
            if (!connection->m_steps.empty() && connection->m_steps.front().afterQuiet) {
                any = connection->proceed(true) || any;
            }
        }
    }
    return any;
}

std::unique_ptr<StreamResponder> listenBeside(Responder& udp, const std::function<void()>& moved)
{
    for (int tries = 0; tries < 20; ++tries) {
        auto stream = std::make_unique<StreamResponder>(udp.bound());
        if (stream->listening()) {
            return stream;
        }
        udp.moveToAnotherPort();
        moved();
    }
    return nullptr;
}

Bytes framed(const Bytes& message)
{
    Bytes frame(2 + message.size());
    frame[0] = uint8_t(message.size() >> 8);
    frame[1] = uint8_t(message.size());
    std::copy(message.begin(), message.end(), frame.begin() + 2);
    return frame;
}

Bytes framedQuestion(const StreamResponder::Connection& connection)
{
    const Bytes& in = connection.received();
    const std::size_t length = in.size() < 2 ? 0 : std::size_t(in[0] << 8 | in[1]);
    if (length == 0 || in.size() < 2 + length) {
        return {};
    }
    return Bytes(in.begin() + 2, in.begin() + 2 + long(length));
}
