#include "tests/net/nettest.h"

#include <cerrno>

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
