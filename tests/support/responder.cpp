#include "tests/support/responder.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <QObject>
#include <QSocketNotifier>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback.h"

Responder::Responder(const char* address, uint16_t port)
{
    m_bound = addressOf(address, port);
    bind();
}

Responder::~Responder()
{
    unbind();
}

void Responder::unbind()
{
    m_readable.reset(); // the notifier goes before the descriptor it watches
    ::close(m_fd);
    m_fd = -1;
}

void Responder::bind()
{
    m_fd = ::socket(familyOf(m_bound), SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    socklen_t length = sizeof m_bound;
    if (m_fd < 0 || ::bind(m_fd, &m_bound.any, addressLength(m_bound)) != 0 ||
        ::getsockname(m_fd, &m_bound.any, &length) != 0) {
        const int error = errno;
        char text[MaxAddressText];
        ADD_FAILURE() << "responder on " << std::string_view(text, writeAddressText(text, m_bound))
                      << " port " << portOf(m_bound) << ": " << std::strerror(error);
        return;
    }
    m_readable = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_readable.get(), &QSocketNotifier::activated, m_readable.get(),
                     [this] { serve(); });
}

void Responder::moveToAnotherPort()
{
    unbind();
    setPort(m_bound, 0);
    bind();
}

void Responder::send(const SocketAddress& to, const Bytes& data) const
{
    const ssize_t sent = ::sendto(m_fd, data.data(), data.size(), 0, &to.any, addressLength(to));
    EXPECT_EQ(sent, ssize_t(data.size())) << std::strerror(errno);
}

void Responder::serve()
{
    for (;;) {
        uint8_t buffer[65536]; // the largest UDP payload
        Datagram datagram{{}, noAddress()};
        socklen_t length = sizeof datagram.from;
        const ssize_t got = ::recvfrom(m_fd, buffer, sizeof buffer, 0, &datagram.from.any, &length);
        if (got < 0) {
            return;
        }
        datagram.data.assign(buffer, buffer + got);
        received.push_back(datagram);
        if (script) {
            script(received.back());
        }
    }
}
