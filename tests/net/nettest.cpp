/*
 * Starts and stops the socket layer around each test and puts the seams back to their defaults,
 * because seams and send counters are globals that would carry over into the next test. Two scope
 * guards arrange failures for as long as they live: a port that refuses, and a process without a
 * free descriptor.
 */
#include "tests/net/nettest.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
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

void FamilyTest::SetUp()
{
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
    // Reads back the port that bind settled on.
    EXPECT_EQ(::getsockname(m_fd, &where.any, &length), 0);
    m_port = portOf(where);
}

ClosedPort::~ClosedPort()
{
    ::close(m_fd);
}

NoFreeDescriptor::NoFreeDescriptor()
{
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &m_old), 0);
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(lowestFree, 0);
    ::close(lowestFree);
    // A limit of N allows descriptors 0 to N-1: with 7 the lowest free, 0 to 6 are taken.
    const rlimit lowered{rlim_t(lowestFree), m_old.rlim_max};
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
}

NoFreeDescriptor::~NoFreeDescriptor()
{
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &m_old), 0);
}
