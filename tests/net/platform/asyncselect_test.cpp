#include <algorithm>
#include <cerrno>
#include <string>

#include <arpa/inet.h>

#include "core/errcodes.h"
#include "net/platform/asyncselect.h"
#include "net/platform/sockapi.h"
#include "net/platform/socketevents.h"
#include "tests/net/failingsend.h"
#include "tests/net/nettest.h"

namespace {

constexpr uint16_t Marker = 12345;

// The selection is watched at the window: messages are recorded, not routed.
class AsyncSelectTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        window.route = false;
        handle = sock::openSocket(SOCK_DGRAM);
        ASSERT_NE(handle, sock::InvalidSocket);
        where = loopback(inet_addr("127.0.0.1"), 0);
        socklen_t length = sizeof where;
        ASSERT_EQ(::bind(handle, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
        ASSERT_EQ(::getsockname(handle, reinterpret_cast<sockaddr*>(&where), &length), 0);
    }

    // Notifications of `event` for the socket received so far.
    long count(uint16_t event) const
    {
        return std::count_if(window.received.begin(), window.received.end(),
                             [&](const PostedMessage& m) {
                                 return m.message == SocketMessage &&
                                        m.wParam == uint16_t(handle) && m.lParam == event;
                             });
    }

    void postMarker() { postMessage(&window, {Marker, 0, 0}); }

    int16_t handle = sock::InvalidSocket;
    sockaddr_in where{};
    Responder peer;
};

TEST_F(AsyncSelectTest, ReadAlreadyThereIsQueuedAtOnceInTheLayoutOfTheMessage)
{
    peer.send(where, text("one")); // loopback delivers before send() returns
    ASSERT_EQ(sock::asyncSelect(handle, &window, SocketMessage, ev::Read), 0);
    postMarker();
    pumpUntilIdle();

    ASSERT_EQ(window.received.size(), 2u);
    // Queued by asyncSelect itself, so it comes before what was posted after it.
    EXPECT_EQ(window.received[0].message, SocketMessage);
    EXPECT_EQ(window.received[0].wParam, uint16_t(handle));
    EXPECT_EQ(window.received[0].lParam, uint32_t(ev::Read)); // event low, error 0 high
    EXPECT_EQ(window.received[1].message, Marker);
}

TEST_F(AsyncSelectTest, ReadIsPostedAgainOnlyAfterAReceiveWhileDataRemains)
{
    peer.send(where, text("one"));
    peer.send(where, text("two"));
    ASSERT_EQ(sock::asyncSelect(handle, &window, SocketMessage, ev::Read), 0);
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 1) << "no receive call yet";

    char buffer[16];
    sockaddr_in from{};
    ASSERT_EQ(sock::recvFrom(handle, buffer, sizeof buffer, from), 3);
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 2) << "a datagram remains after the receive";

    ASSERT_EQ(sock::recvFrom(handle, buffer, sizeof buffer, from), 3);
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 2) << "nothing remains";

    peer.send(where, text("three"));
    ASSERT_TRUE(pumpUntil([&] { return count(ev::Read) == 3; })) << "a new datagram arrives";
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 3) << "no receive call since";
}

TEST_F(AsyncSelectTest, WriteIsPostedOnceAndAgainOnlyAfterWouldBlock)
{
    sock::installSockApiSeams({sendThatFailsFirst});
    ASSERT_EQ(sock::asyncSelect(handle, &window, SocketMessage, ev::Write), 0);
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Write), 1);

    const sockaddr_in to = loopback(peer.address(), peer.port());
    ASSERT_EQ(sock::sendTo(handle, "a", 1, to), 1);
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Write), 1) << "a send that went out does not report WRITE again";

    failingSends = 1;
    ASSERT_EQ(sock::sendTo(handle, "b", 1, to), sock::SocketError);
    EXPECT_EQ(sock::lastError(), err::WouldBlock);
    ASSERT_TRUE(pumpUntil([&] { return count(ev::Write) == 2; }));
    EXPECT_EQ(count(ev::Write), 2);
}

TEST_F(AsyncSelectTest, EmptySetStopsNotificationsButQueuedOnesArrive)
{
    peer.send(where, text("one"));
    ASSERT_EQ(sock::asyncSelect(handle, &window, SocketMessage, ev::Read), 0);
    ASSERT_EQ(sock::asyncSelect(handle, &window, SocketMessage, 0), 0);
    EXPECT_FALSE(sock::isSelected(handle));
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 1) << "the message queued before the empty set is delivered";

    // Read the datagram without any selection, then let another arrive: nothing is posted.
    char buffer[16];
    sockaddr_in from{};
    ASSERT_EQ(sock::recvFrom(handle, buffer, sizeof buffer, from), 3);
    peer.send(where, text("two"));
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 1);
}

TEST_F(AsyncSelectTest, NewSelectionReportsReadinessAfresh)
{
    peer.send(where, text("one"));
    ASSERT_EQ(sock::asyncSelect(handle, &window, SocketMessage, ev::Read), 0);
    ASSERT_EQ(sock::asyncSelect(handle, &window, SocketMessage, ev::Read | ev::Close), 0);
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 2);
}

TEST_F(AsyncSelectTest, HandlesThatAreNoSocketOfTheLayerAreRefused)
{
    const int16_t closed = sock::openSocket(SOCK_DGRAM);
    ASSERT_EQ(sock::closeSocket(closed), 0);
    for (int16_t bad : {sock::InvalidSocket, int16_t(999), closed}) {
        sock::setLastError(0);
        EXPECT_EQ(sock::asyncSelect(bad, &window, SocketMessage, ev::Read), sock::SocketError)
            << bad;
        EXPECT_EQ(sock::lastError(), err::NotSock) << bad;
    }
    EXPECT_EQ(sock::asyncSelect(handle, nullptr, SocketMessage, ev::Read), sock::SocketError);
    EXPECT_EQ(sock::lastError(), err::Inval);

    ASSERT_EQ(sock::cleanup(), 0);
    EXPECT_EQ(sock::asyncSelect(handle, &window, SocketMessage, ev::Read), sock::SocketError);
    EXPECT_EQ(sock::lastError(), err::NotInitialised);
}

TEST_F(AsyncSelectTest, ClosingASelectedSocketStopsItsNotifications)
{
    ASSERT_EQ(sock::asyncSelect(handle, &window, SocketMessage, ev::Read), 0);
    ASSERT_EQ(sock::closeSocket(handle), 0);
    EXPECT_FALSE(sock::isSelected(handle));
    // The next socket gets the same descriptor; it starts unselected.
    const int16_t next = sock::openSocket(SOCK_DGRAM);
    ASSERT_EQ(next, handle);
    EXPECT_FALSE(sock::isSelected(next));
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 0);

    // Selected in its turn, it is told of a datagram that arrives while it waits.
    ASSERT_EQ(::bind(next, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    ASSERT_EQ(sock::asyncSelect(next, &window, SocketMessage, ev::Read), 0);
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 0);
    peer.send(where, text("one"));
    ASSERT_TRUE(pumpUntil([&] { return count(ev::Read) == 1; }));
}

} // namespace
