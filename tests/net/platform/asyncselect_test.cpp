/*
 * Exercises the delivery of socket events as window messages, on real loopback sockets. A test
 * selects events for a socket with asyncSelect, makes something happen on it or at its peer, pumps
 * the event loop and counts what the window recorded. An event is reported once and then held back
 * until the call that answers it: a receive for READ, a send that meets WouldBlock for WRITE.
 * AsyncSelectTest supplies a bound datagram socket, and StreamSelectTest adds a stream socket
 * beside it. Counts follow a pump, because that is what delivers the queued messages.
 */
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
#include "tests/support/streamresponder.h"

namespace {

// Posted by a test itself, to see what was queued ahead of it.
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
        where = addressOf("127.0.0.1");
        socklen_t length = sizeof where;
        ASSERT_EQ(::bind(handle, &where.any, addressLength(where)), 0);
        // Overwrites `where` with the address really bound, port included, which is where the peer
        // has to send.
        ASSERT_EQ(::getsockname(handle, &where.any, &length), 0);
    }

    // Notifications of `event` for the socket received so far.
    long count(uint16_t event) const
    {
        // The whole lParam is compared, so a notification with an error in its high half is not
        // counted here.
        return std::count_if(window.received.begin(), window.received.end(),
                             [&](const PostedMessage& m) {
                                 return m.message == SocketMessage &&
                                        m.wParam == uint16_t(handle) && m.lParam == event;
                             });
    }

    void postMarker() { postMessage(&window, {Marker, 0, 0}); }

    int16_t handle = sock::InvalidSocket;
    SocketAddress where = noAddress();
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
    // Two datagrams wait but one READ is due: the notification says that there is something to
    // read, not how much.
    peer.send(where, text("one"));
    peer.send(where, text("two"));
    ASSERT_EQ(sock::asyncSelect(handle, &window, SocketMessage, ev::Read), 0);
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 1) << "no receive call yet";

    char buffer[16];
    SocketAddress from = noAddress();
    ASSERT_EQ(sock::recvFrom(handle, buffer, sizeof buffer, from), 3);
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 2) << "a datagram remains after the receive";

    // This takes the last datagram. The receive makes READ due again, but with nothing left to
    // read the count stays at 2 until "three" arrives.
    ASSERT_EQ(sock::recvFrom(handle, buffer, sizeof buffer, from), 3);
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 2) << "nothing remains";

    peer.send(where, text("three"));
    ASSERT_TRUE(pumpUntil([&] { return count(ev::Read) == 3; })) << "a new datagram arrives";
    // Pumps on while "three" lies unread, to catch a repeated notification that the wait above
    // would have missed.
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 3) << "no receive call since";
}

TEST_F(AsyncSelectTest, WriteIsPostedOnceAndAgainOnlyAfterWouldBlock)
{
    // SetUp left failingSends at 0, so this seam passes sends through until the test raises the
    // count.
    sock::installSockApiSeams({sendThatFailsFirst});
    ASSERT_EQ(sock::asyncSelect(handle, &window, SocketMessage, ev::Write), 0);
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Write), 1);

    const SocketAddress to = peer.bound();
    ASSERT_EQ(sock::sendTo(handle, "a", 1, to), 1);
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Write), 1) << "a send that went out does not report WRITE again";

    // The second send gets EAGAIN, which the layer reports as WouldBlock and which makes WRITE due
    // again. The real queue has room all along, so the second notification comes without anything
    // being drained.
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
    // The READ queued by the call above is already on its way to the window; an empty set does not
    // take it back.
    ASSERT_EQ(sock::asyncSelect(handle, &window, SocketMessage, 0), 0);
    EXPECT_FALSE(sock::isSelected(handle));
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 1) << "the message queued before the empty set is delivered";

    // Read the datagram without any selection, then let another arrive: nothing is posted.
    char buffer[16];
    SocketAddress from = noAddress();
    ASSERT_EQ(sock::recvFrom(handle, buffer, sizeof buffer, from), 3);
    peer.send(where, text("two"));
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 1);
}

TEST_F(AsyncSelectTest, NewSelectionReportsReadinessAfresh)
{
    peer.send(where, text("one"));
    ASSERT_EQ(sock::asyncSelect(handle, &window, SocketMessage, ev::Read), 0);
    // The same unread datagram is reported by both selections, and the second does not withdraw
    // the message of the first: 1 + 1 = 2.
    ASSERT_EQ(sock::asyncSelect(handle, &window, SocketMessage, ev::Read | ev::Close), 0);
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 2);
}

TEST_F(AsyncSelectTest, HandlesThatAreNoSocketOfTheLayerAreRefused)
{
    const int16_t closed = sock::openSocket(SOCK_DGRAM);
    ASSERT_EQ(sock::closeSocket(closed), 0);
    // Three kinds of bad handle: the invalid value, a number this test never opened and a socket
    // that has been closed.
    for (int16_t bad : {sock::InvalidSocket, int16_t(999), closed}) {
        // Cleared on each pass, so that the error checked below comes from this call and not from
        // the previous handle.
        sock::setLastError(0);
        EXPECT_EQ(sock::asyncSelect(bad, &window, SocketMessage, ev::Read), sock::SocketError)
            << bad;
        EXPECT_EQ(sock::lastError(), err::NotSock) << bad;
    }
    // Here the socket is good and the window is missing, which gives a different error.
    EXPECT_EQ(sock::asyncSelect(handle, nullptr, SocketMessage, ev::Read), sock::SocketError);
    EXPECT_EQ(sock::lastError(), err::Inval);

    ASSERT_EQ(sock::cleanup(), 0);
    // The handle was valid a moment ago, but a layer that has been shut down answers
    // NotInitialised before it judges the handle.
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
    // The system gives out the lowest free descriptor, and nothing was opened since the close.
    // Selection state left behind under that number would pass to the new socket.
    ASSERT_EQ(next, handle);
    EXPECT_FALSE(sock::isSelected(next));
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 0);

    // Selected in its turn, it is told of a datagram that arrives while it waits.
    ASSERT_EQ(::bind(next, &where.any, addressLength(where)), 0);
    ASSERT_EQ(sock::asyncSelect(next, &window, SocketMessage, ev::Read), 0);
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 0);
    peer.send(where, text("one"));
    ASSERT_TRUE(pumpUntil([&] { return count(ev::Read) == 1; }));
}

TEST_F(AsyncSelectTest, DatagramSocketsReportNoCloseOrConnectAndTroubleAsRead)
{
    // Nothing listens at the port: the system's refusal stands on the connected socket.
    const SocketAddress gone = addressOf("127.0.0.1", [] {
        // Borrows a free port and gives it up when the lambda returns, which leaves a number that
        // nobody holds.
        Responder closed;
        return closed.port();
    }());
    // By default the system tells a datagram socket of a refusal only when it is connected, so a
    // plain send to the port would leave no error to report.
    ASSERT_EQ(sock::connectTo(handle, gone), 0);
    // The send itself succeeds; the refusal comes back afterwards and waits on the socket as a
    // pending error.
    ASSERT_EQ(sock::sendTo(handle, "x", 1, gone), 1);
    const uint16_t all = ev::Read | ev::Write | ev::Connect | ev::Close;
    ASSERT_EQ(sock::asyncSelect(handle, &window, SocketMessage, all), 0);
    pumpUntilIdle();
    EXPECT_EQ(count(ev::Read), 1) << "the error counts as readiness, reported with error 0";
    EXPECT_EQ(count(ev::Write), 1);
    EXPECT_EQ(window.received.size(), 2u) << "no CONNECT, no CLOSE";
    char buffer[4];
    // The receive that answers the READ is what collects the pending error, so the program learns
    // of the refusal here.
    EXPECT_EQ(sock::receive(handle, buffer, sizeof buffer), sock::SocketError);
    EXPECT_EQ(sock::lastError(), err::ConnRefused);
}

// A stream socket, selected and connected to a StreamResponder by the tests.
class StreamSelectTest : public AsyncSelectTest {
protected:
    static constexpr uint16_t All = ev::Read | ev::Write | ev::Connect | ev::Close;

    void SetUp() override
    {
        AsyncSelectTest::SetUp();
        stream = sock::openSocket(SOCK_STREAM);
        ASSERT_TRUE(sock::isStream(stream));
        // The datagram socket of the base fixture is still open and serves as the counterexample.
        ASSERT_FALSE(sock::isStream(handle));
    }

    // Notifications of `event` with `error` for the stream socket received so far.
    long streamCount(uint16_t event, int16_t error = 0) const
    {
        // Event and error must both match, so a CLOSE that carries ConnReset is not counted as a
        // CLOSE with error 0. The tests rely on this to tell a reset from a graceful end.
        return std::count_if(
            window.received.begin(), window.received.end(), [&](const PostedMessage& m) {
                return m.wParam == uint16_t(stream) && m.lParam == makeLParam(event, error);
            });
    }

    // Selects `events` and connects to `server`, which has accepted once this returns.
    void connect(const StreamResponder& server, uint16_t events)
    {
        ASSERT_TRUE(server.listening());
        // Selected before connecting, so that the outcome can be reported as CONNECT if `events`
        // asks for it.
        ASSERT_EQ(sock::asyncSelect(stream, &window, SocketMessage, events), 0);
        ASSERT_EQ(sock::connectTo(stream, server.bound()), 0);
        // Waits for exactly one accepted connection, so each call needs a fresh responder; a
        // second connection to the same one would make the count 2.
        ASSERT_TRUE(pumpUntil([&] { return server.accepted() == 1; }));
    }

    int16_t stream = sock::InvalidSocket;
};

TEST_F(StreamSelectTest, ConnectThenDataThenCloseEachOnce)
{
    StreamResponder server;
    // Linux polls a stream socket that was never connected as writable and hung up. Neither may
    // reach the window as WRITE or CLOSE.
    ASSERT_EQ(sock::asyncSelect(stream, &window, SocketMessage, All), 0);
    pumpUntilIdle();
    EXPECT_TRUE(window.received.empty()) << "nothing to report before a connect";

    connect(server, All);
    EXPECT_EQ(streamCount(ev::Connect), 1);
    EXPECT_EQ(streamCount(ev::Write), 1) << "writable once connected";
    EXPECT_EQ(streamCount(ev::Read) + streamCount(ev::Close), 0);

    server.connection(0).send(text("abc"));
    // The end of the stream arrives behind three unread bytes, so CLOSE has to wait until they
    // have been received.
    server.connection(0).close();
    pumpUntilIdle();
    EXPECT_EQ(streamCount(ev::Read), 1);
    EXPECT_EQ(streamCount(ev::Close), 0) << "data is still waiting";

    // Room for two of the three bytes: the first receive takes 2 and leaves 1, the second takes
    // that one, and the third meets the end of the stream and returns 0.
    char buffer[2];
    ASSERT_EQ(sock::receive(stream, buffer, sizeof buffer), 2);
    pumpUntilIdle();
    EXPECT_EQ(streamCount(ev::Read), 2) << "a byte remains after the receive";
    EXPECT_EQ(streamCount(ev::Close), 0);
    ASSERT_EQ(sock::receive(stream, buffer, sizeof buffer), 1);
    pumpUntilIdle();
    EXPECT_EQ(streamCount(ev::Read), 2) << "the bare end of the stream is no READ";
    EXPECT_EQ(streamCount(ev::Close), 1);
    ASSERT_EQ(sock::receive(stream, buffer, sizeof buffer), 0);
    pumpUntilIdle();
    EXPECT_EQ(streamCount(ev::Close), 1) << "once";
    EXPECT_EQ(streamCount(ev::Write), 1) << "no send met WouldBlock";

    // A new selection reports what stands afresh, but never the connect again.
    ASSERT_EQ(sock::asyncSelect(stream, &window, SocketMessage, All), 0);
    pumpUntilIdle();
    EXPECT_EQ(streamCount(ev::Close), 2);
    EXPECT_EQ(streamCount(ev::Write), 2);
    EXPECT_EQ(streamCount(ev::Connect), 1);
}

TEST_F(StreamSelectTest, RefusedConnectIsReportedOnceWithItsError)
{
    // Keeps the port bound for the whole test, so no other socket can start listening on it.
    ClosedPort closed;
    ASSERT_EQ(sock::asyncSelect(stream, &window, SocketMessage, All), 0);
    ASSERT_EQ(sock::connectTo(stream, addressOf("127.0.0.1", closed.port())), 0)
        << "in progress is no failure";
    pumpUntilIdle();
    EXPECT_EQ(streamCount(ev::Connect, err::ConnRefused), 1);
    // A refused socket also polls as readable, writable and hung up, so the failed connect has to
    // suppress the other three events.
    EXPECT_EQ(window.received.size(), 1u) << "nothing else: no CLOSE, READ or WRITE";
}

TEST_F(StreamSelectTest, ResetIsReportedOnceAsCloseWithItsError)
{
    for (const bool receivedFirst : {false, true}) {
        // Met first by receives while nothing is selected, the reset's error is taken from
        // the socket by the receive; CLOSE still reports it.
        SCOPED_TRACE(receivedFirst ? "seen by a receive" : "seen by the selection");
        StreamResponder server;
        // In the second pass only CONNECT is selected, so that neither READ nor CLOSE is posted
        // for the data and the reset before the receives have met them.
        connect(server, receivedFirst ? uint16_t(ev::Connect) : All);
        server.connection(0).send(text("lost"));
        if (receivedFirst) {
            // Dropped before the reset, so that the receives meet the error and not the selection.
            ASSERT_EQ(sock::asyncSelect(stream, &window, SocketMessage, 0), 0);
        }
        server.connection(0).reset();
        if (receivedFirst) {
            char buffer[8];
            EXPECT_EQ(sock::receive(stream, buffer, sizeof buffer), 4) << "the data comes first";
            EXPECT_EQ(sock::receive(stream, buffer, sizeof buffer), sock::SocketError);
            EXPECT_EQ(sock::lastError(), err::ConnReset);
            ASSERT_EQ(sock::asyncSelect(stream, &window, SocketMessage, All), 0);
        }
        pumpUntilIdle();
        EXPECT_EQ(streamCount(ev::Close, err::ConnReset), 1);
        EXPECT_EQ(streamCount(ev::Close), 0) << "never as a graceful close";
        EXPECT_EQ(streamCount(ev::Read), 0) << "a failed connection reports nothing else";
        // Using the dead connection fails again, but that must not bring a second CLOSE.
        EXPECT_EQ(sock::send(stream, "x", 1), sock::SocketError);
        pumpUntilIdle();
        EXPECT_EQ(streamCount(ev::Close, err::ConnReset), 1) << "once";

        ASSERT_EQ(sock::closeSocket(stream), 0);
        stream = sock::openSocket(SOCK_STREAM);
        // The new socket may get the same handle number, and then the messages of the first pass
        // would be counted for it.
        window.received.clear();
    }
}

} // namespace
