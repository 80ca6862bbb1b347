#include "tests/support/responder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback.h"

namespace {

std::vector<Responder*> live;

} // namespace

Responder::Responder(const char* address, uint16_t port)
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    m_bound = loopback(inet_addr(address), port);
    socklen_t length = sizeof m_bound;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&m_bound), sizeof m_bound) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&m_bound), &length) != 0) {
        ADD_FAILURE() << "responder on " << address << ": " << std::strerror(errno);
    }
    live.push_back(this);
}

Responder::~Responder()
{
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    ::close(m_fd);
}

void Responder::send(const sockaddr_in& to, const Bytes& data) const
{
    const ssize_t sent = ::sendto(m_fd, data.data(), data.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    EXPECT_EQ(sent, ssize_t(data.size())) << std::strerror(errno);
}

void Responder::serve()
{
    for (;;) {
        uint8_t buffer[65536]; // the largest UDP payload
        Datagram datagram{};
        socklen_t length = sizeof datagram.from;
        const ssize_t got = ::recvfrom(m_fd, buffer, sizeof buffer, 0,
                                       reinterpret_cast<sockaddr*>(&datagram.from), &length);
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

void Responder::serveAll()
{
    for (Responder* responder : live) {
        responder->serve();
    }
}
