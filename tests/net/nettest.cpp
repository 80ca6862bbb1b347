/*
 * Brings the socket layer up before a test and takes it down afterwards, putting the replaceable
 * calls back, and holds a bound TCP port that refuses connections.
 */
#include "tests/net/nettest.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

#include "net/platform/hostlookup.h"
#include "net/sockets.h"
#include "tests/net/failingsend.h"

void NetTest::SetUp()
{
    // These are globals that outlive a test, so a count left over would fail sends in the next
    // one.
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

void FamilyTest::SetUp()
{
    // The skip returns from here before the layer is started; gtest still runs TearDown.
    if (std::strchr(GetParam(), ':') != nullptr && !hasIpv6Loopback()) {
        GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
    }
    NetTest::SetUp();
}

ClosedPort::ClosedPort(const char* address)
{
    SocketAddress where = addressOf(address);
    socklen_t length = sizeof where;
    m_fd = ::socket(familyOf(where), SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::bind(m_fd, &where.any, addressLength(where)), 0);
    EXPECT_EQ(::getsockname(m_fd, &where.any, &length), 0);
    m_port = portOf(where);
}

ClosedPort::~ClosedPort()
{
    ::close(m_fd);
}
