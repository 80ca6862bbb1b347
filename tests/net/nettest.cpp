#include "tests/net/nettest.h"

#include <cerrno>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/platform/hostlookup.h"
#include "net/sockets.h"
#include "tests/net/failingsend.h"

void NetTest::SetUp()
{
    failingSends = 0;
    failingSendErrno = EAGAIN;
    ASSERT_EQ(sock::startup(sock::Version11, startup), 0);
    setNotificationWindow(&window);
}

void NetTest::TearDown()
{
    setNotificationWindow(nullptr);
    sock::cleanup();
    sock::installHostLookupSeams({});
    sock::installSockApiSeams({});
    installSocketSeams({});
}

ClosedPort::ClosedPort()
{
    sockaddr_in where = loopback(inet_addr("127.0.0.1"), 0);
    socklen_t length = sizeof where;
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    EXPECT_EQ(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&where), &length), 0);
    m_port = ntohs(where.sin_port);
}

ClosedPort::~ClosedPort()
{
    ::close(m_fd);
}
