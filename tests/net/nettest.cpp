#include "tests/net/nettest.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/hostlookup.h"
#include "net/sockets.h"

namespace {

std::vector<Responder*> responders;

// Each round lasts about a millisecond; the bound is generous on a loaded machine.
constexpr int PumpBound = 10000;

void pumpOnce()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    for (Responder* responder : responders) {
        responder->serve();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

bool RecordingSinks::traced(const std::string& piece) const
{
    return std::any_of(traces.begin(), traces.end(),
                       [&](const std::string& line) { return line.find(piece) != line.npos; });
}

bool TestWindow::event(QEvent* event)
{
    PostedMessage message;
    if (!unpackMessage(event, message)) {
        return QObject::event(event);
    }
    received.push_back(message);
    if (route) {
        routeMessage(message);
    }
    return true;
}

bool pumpUntil(const std::function<bool()>& done)
{
    for (int round = 0; round < PumpBound; ++round) {
        if (done()) {
            return true;
        }
        pumpOnce();
    }
    return done();
}

void pumpRounds(int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        pumpOnce();
    }
}

sockaddr_in loopback(uint32_t address, uint16_t port)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = address;
    where.sin_port = htons(port);
    return where;
}

Responder::Responder(const char* address)
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    m_bound = loopback(inet_addr(address), 0);
    socklen_t length = sizeof m_bound;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&m_bound), sizeof m_bound) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&m_bound), &length) != 0) {
        ADD_FAILURE() << "responder on " << address << ": " << std::strerror(errno);
    }
    responders.push_back(this);
}

Responder::~Responder()
{
    responders.erase(std::remove(responders.begin(), responders.end(), this), responders.end());
    ::close(m_fd);
}

void Responder::send(const sockaddr_in& to, const std::string& data) const
{
    const ssize_t sent = ::sendto(m_fd, data.data(), data.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    EXPECT_EQ(sent, ssize_t(data.size())) << std::strerror(errno);
}

void Responder::serve()
{
    for (;;) {
        char buffer[65536];
        Datagram datagram{};
        socklen_t length = sizeof datagram.from;
        const ssize_t got = ::recvfrom(m_fd, buffer, sizeof buffer, 0,
                                       reinterpret_cast<sockaddr*>(&datagram.from), &length);
        if (got < 0) {
            return;
        }
        datagram.data.assign(buffer, std::size_t(got));
        received.push_back(datagram);
        if (script) {
            script(received.back());
        }
    }
}

void NetTest::SetUp()
{
    ASSERT_EQ(sock::startup(sock::Version11, startup), 0);
    setNotificationWindow(&window);
}

void NetTest::TearDown()
{
    setNotificationWindow(nullptr);
    sock::cleanup();
    sock::installHostLookupSeam({});
    sock::systemSendTo = ::sendto;
    SendBuffer::allocate = std::malloc;
}
