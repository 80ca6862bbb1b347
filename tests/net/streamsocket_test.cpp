/*
 * Drives a StreamSocket against a server in the same process and checks which hooks it calls, with
 * what outcome and which trace lines. RecordingStream stores each hook's outcome and then runs a
 * callback; the callbacks start the next operation, so a conversation carries itself on while
 * pumpUntil() runs the event loop. An operation is expected to return 1 even if it is bound to
 * fail, and its error to come later through the queue. The socket's seconds pass only by tick(),
 * so time-outs are counted, not waited for.
 */
#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/errcodes.h"
#include "core/services.h"
#include "net/platform/asyncselect.h"
#include "net/platform/sockapi.h"
#include "net/streamsocket.h"
#include "tests/net/nettest.h"
#include "tests/support/streamresponder.h"

namespace {

// Records its hooks, and whether one ever ran inside a call that started an operation.
class RecordingStream final : public StreamSocket {
public:
    explicit RecordingStream(int family = AF_INET) : StreamSocket(family) {}
    void connectComplete(int16_t error) override { record(connects, {error, 0}, onConnect); }
    void writeComplete(int16_t error, int length) override
    {
        record(writes, {error, length}, onWrite);
    }
    void readComplete(int16_t error, int length) override
    {
        record(reads, {error, length}, onRead);
    }

    // A case that needs another port than the responder's cannot use this and calls connect()
    // itself.
    int connectTo(const StreamResponder& to, int16_t seconds)
    {
        return inside([&] { return connect(to.bound(), to.port(), seconds); });
    }
    int writeText(const std::string& text)
    {
        return inside([&] { return write(text.data(), int(text.size())); });
    }
    int readInto(void* into, int size)
    {
        return inside([&] { return read(into, size); });
    }
    // Runs `call`, noting that a hook running meanwhile would run inside it.
    int inside(const std::function<int()>& call)
    {
        // The flag is up only while the call itself runs, so a hook that the event loop delivers
        // later finds it down.
        m_insideCall = true;
        const int result = call();
        m_insideCall = false;
        return result;
    }

    Outcomes connects;
    Outcomes writes;
    Outcomes reads;
    // Called after each hook of its kind is recorded; may destroy the socket.
    std::function<void()> onConnect;
    std::function<void()> onWrite;
    std::function<void()> onRead;
    // Once set it stays set, so one check at the end of a test covers every operation started
    // through inside().
    bool hookInsideCall = false;

private:
    // The outcome is stored before the callback runs, since callbacks look at it with back(). The
    // callback comes last because it may destroy the socket: a member used after it would lie in
    // freed memory.
    void record(Outcomes& into, Outcome outcome, const std::function<void()>& then)
    {
        hookInsideCall = hookInsideCall || m_insideCall;
        into.push_back(outcome);
        if (then) {
            then();
        }
    }

    bool m_insideCall = false;
};

// The server and the buffer belong to the fixture, so they outlive the sockets that tests create
// as locals, and a read under way has somewhere to write until its socket is gone.
class StreamSocketTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        ASSERT_TRUE(server.listening());
    }

    // The socket's conversation: connect, write `question` once connected, read once
    // written, and read again after each read that brought data; `taken` counts the
    // bytes read into `buffer`.
    void converse(RecordingStream& socket, const std::string& question, int16_t seconds)
    {
        taken = 0;
        // Holds its own copy of the question: the caller's string may be a temporary, gone once
        // converse() returns, while this hook runs later from the event loop.
        socket.onConnect = [&socket, question] {
            if (socket.connects.back().error == 0) {
                socket.writeText(question);
            }
        };
        socket.onWrite = [&socket, this] {
            if (socket.writes.back().error == 0) {
                socket.readInto(buffer, sizeof buffer);
            }
        };
        socket.onRead = [&socket, this] {
            if (socket.reads.back().error == 0) {
                taken += socket.reads.back().length;
                // Reads on behind the bytes taken so far: after a "reply" of 5 bytes the next read
                // goes to buffer + 5. The 16 bytes asked for have to fit too, so `taken` may reach
                // at most 496 of the 512.
                socket.readInto(buffer + taken, 16);
            }
        };
        ASSERT_EQ(socket.connectTo(server, seconds), 1);
    }

    std::string lineOf(const StreamSocket& socket, const std::string& text) const
    {
        return std::to_string(socket.id) + text;
    }

    // An operation that fails on a socket of `family`, through the queue without a tick.
    struct Failure {
        const char* what;
        int family;
        std::function<int(RecordingStream&)> start;
        // Names the list that must receive the outcome; a pointer to member, because the table is
        // written before any socket exists.
        Outcomes RecordingStream::*hook;
        Outcome expected;
        const char* traced; // a line the failure leaves, after the id
    };
    // Starts each failure on a fresh socket: it reaches its one hook once, later.
    void expectEachFailsOnce(const std::vector<Failure>& failures)
    {
        for (const Failure& c : failures) {
            SCOPED_TRACE(c.what);
            sinks.traces.clear();
            RecordingStream socket(c.family);
            EXPECT_EQ(c.start(socket), 1);
            // c.hook binds first, so this looks at the list that the case names.
            ASSERT_TRUE(pumpUntil([&] { return !(socket.*c.hook).empty(); }));
            EXPECT_EQ(socket.*c.hook, Outcomes{c.expected});
            // Summed over all three lists, so an outcome that also reached a wrong hook would
            // count.
            EXPECT_EQ(socket.connects.size() + socket.writes.size() + socket.reads.size(), 1u);
            EXPECT_FALSE(socket.hookInsideCall);
            EXPECT_TRUE(sinks.traced(lineOf(socket, c.traced)));
            // A failed operation must leave no event selected and no countdown running, or later
            // readiness or a tick could report it again.
            EXPECT_EQ(socket.selected, 0);
            EXPECT_EQ(socket.countdown, 0);
            pumpUntilIdle();
            EXPECT_EQ(socket.connects.size() + socket.writes.size() + socket.reads.size(), 1u)
                << "one hook, once";
        }
    }

    StreamResponder server;
    char buffer[512] = {};
    int taken = 0;
};

// The conversations that run alike on both families.
class StreamFamilyTest : public FamilyTest {
protected:
    char buffer[512] = {};
};

TEST_P(StreamFamilyTest, RoundTripTracesInOrder)
{
    // The parameter is the address to listen on. The socket takes its family from the address
    // actually bound, so both ends agree.
    StreamResponder server(GetParam());
    ASSERT_TRUE(server.listening());
    server.script = [](StreamResponder::Connection& c) {
        if (c.received() == text("hello")) {
            c.send(text("world"));
        }
    };
    auto socket = std::make_unique<RecordingStream>(familyOf(server.bound()));
    const int16_t id = socket->id;
    socket->onConnect = [&] { socket->writeText("hello"); };
    // No onRead is set, so a single read ends the conversation.
    socket->onWrite = [&] { socket->readInto(buffer, sizeof buffer); };

    ASSERT_EQ(socket->connectTo(server, 10), 1);
    ASSERT_TRUE(pumpUntil([&] { return !socket->reads.empty(); }));
    EXPECT_EQ(socket->connects, (Outcomes{{0, 0}}));
    EXPECT_EQ(socket->writes, (Outcomes{{0, 5}}));
    EXPECT_EQ(socket->reads, (Outcomes{{0, 5}}));
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_FALSE(socket->hookInsideCall);
    ASSERT_EQ(server.accepted(), 1u);
    EXPECT_EQ(server.connection(0).received(), text("hello"));
    EXPECT_EQ(socket->selected, 0);
    EXPECT_EQ(socket->countdown, 0);
    socket.reset();
    ASSERT_TRUE(pumpUntil([&] { return server.connection(0).peerClosed(); }))
        << "destroying the socket closes the connection";

    const std::string n = std::to_string(id);
    // The whole trace is compared, so an extra, missing or reordered line fails the test. The
    // numbers are sums of event bits: 48 is CONNECT 16 plus CLOSE 32, 34 is WRITE 2 plus CLOSE, 33
    // is READ 1 plus CLOSE. The time in brackets stays 10 because no tick() runs.
    const std::vector<std::string> expected = {
        n + " SocketBase::Construct",
        n + " StreamSocket::Construct",
        n + " StreamSocket::connect(10)",
        n + " SocketBase::select 48=CONNECT|CLOSE(10)",
        // Loopback connects at once: CONNECT is queued by the connect call itself.
        n + " SocketBase::complete error =  event = 16 CONNECT flags = 48 CONNECT|CLOSE",
        n + " StreamSocket::connected ",
        // The time left when the connect ended goes on to the write and the read.
        n + " StreamSocket::write(10)",
        n + " SocketBase::select 34=WRITE|CLOSE(10)",
        n + " StreamSocket::writeOK ",
        "postEvent(WCOMPLETE,)",
        // WRITE was reported when selecting; it arrives after the bytes went out.
        n + " SocketBase::complete error =  event = 2 WRITE flags = 0 ",
        n + " SocketBase::complete error =  event = 512 WCOMPLETE flags = 0 ",
        n + " StreamSocket::read(10)",
        n + " SocketBase::select 33=READ|CLOSE(10)",
        n + " SocketBase::complete error =  event = 1 READ flags = 33 READ|CLOSE",
        n + " StreamSocket::readReady ",
        "postEvent(RCOMPLETE,)",
        n + " SocketBase::complete error =  event = 256 RCOMPLETE flags = 0 ",
        n + " SocketBase::release",
        n + " SocketBase::Destroy",
    };
    EXPECT_EQ(sinks.traces, expected);
}

INSTANTIATE_FAMILY_TEST(StreamFamilyTest);

TEST_F(StreamSocketTest, FailuresCompleteOnceThroughTheQueueWithoutATick)
{
    ClosedPort closed;
    expectEachFailsOnce({
        {"nothing listens",
         AF_INET,
         [&](RecordingStream& s) {
             // The server's address, but a port on which nothing listens.
             return s.inside([&] { return s.connect(server.bound(), closed.port(), 10); });
         },
         &RecordingStream::connects,
         {err::ConnRefused, 0},
         " StreamSocket::connected ECONNREFUSED"},
        {"no route: connect() fails at once",
         AF_INET,
         [&](RecordingStream& s) {
             // This is the broadcast address of the loopback network, and Linux refuses a TCP
             // connect to it with ENETUNREACH.
             return s.inside([&] { return s.connect(addressOf("127.255.255.255"), 53, 10); });
         },
         &RecordingStream::connects,
         {err::NetUnreach, 0},
         " StreamSocket::connected ENETUNREACH"},
        {"an IPv6 peer for an IPv4 socket",
         AF_INET,
         [&](RecordingStream& s) {
             return s.inside([&] { return s.connect(addressOf("::1"), 53, 10); });
         },
         &RecordingStream::connects,
         {err::AfNoSupport, 0},
         " StreamSocket::connected EAFNOSUPPORT"},
        {"the select fails",
         AF_INET,
         [&](RecordingStream& s) {
             // Closing frees the descriptor number for reuse, so the handle is replaced as well: a
             // stale number could later name another open socket.
             sock::closeSocket(s.handle); // the socket's handle is no socket any more
             s.handle = sock::InvalidSocket;
             return s.connectTo(server, 10);
         },
         &RecordingStream::connects,
         {err::NotSock, 0},
         " select failed 10038=ENOTSOCK"},
        // AF_UNSPEC stands for IPv6 on a system that has none: socket() fails alike.
        {"a family the system lacks",
         AF_UNSPEC,
         [&](RecordingStream& s) { return s.connectTo(server, 10); },
         &RecordingStream::connects,
         {err::AfNoSupport, 0},
         " select failed 10047=EAFNOSUPPORT"},
        {"write before connecting",
         AF_INET,
         [](RecordingStream& s) { return s.writeText("hello"); },
         &RecordingStream::writes,
         {err::NotConn, 0},
         " StreamSocket::write(0)"},
        {"read before connecting",
         AF_INET,
         [&](RecordingStream& s) { return s.readInto(buffer, 8); },
         &RecordingStream::reads,
         {err::NotConn, 0},
         " StreamSocket::read(0)"},
    });
}

TEST_F(StreamSocketTest, Ipv6FailuresCompleteOnceThroughTheQueueToo)
{
    // Without ::1 the connect below would fail for another reason than the refusal expected, so
    // the test is skipped, not failed.
    if (!hasIpv6Loopback()) {
        GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
    }
    ClosedPort closed("::1");
    expectEachFailsOnce({
        {"nothing listens on ::1",
         AF_INET6,
         [&](RecordingStream& s) {
             return s.inside([&] { return s.connect(addressOf("::1"), closed.port(), 10); });
         },
         &RecordingStream::connects,
         {err::ConnRefused, 0},
         " StreamSocket::connected ECONNREFUSED"},
        // Which interface a link-local address is on only its zone can say.
        {"a link-local peer without its zone",
         AF_INET6,
         [&](RecordingStream& s) {
             return s.inside([&] { return s.connect(addressOf("fe80::1"), 53, 10); });
         },
         &RecordingStream::connects,
         {err::Inval, 0},
         " StreamSocket::connected EINVAL"},
        {"an IPv4 peer for an IPv6 socket",
         AF_INET6,
         [&](RecordingStream& s) {
             return s.inside([&] { return s.connect(server.bound(), server.port(), 10); });
         },
         &RecordingStream::connects,
         {err::AfNoSupport, 0},
         " StreamSocket::connected EAFNOSUPPORT"},
    });
}

TEST_F(StreamSocketTest, ReadsInvalidOnceConnected)
{
    RecordingStream socket;
    // Both reads start within one hook, the second while the first one's outcome is still queued,
    // and each must get its own report. They wait for the connection because a read before it ends
    // with NotConn.
    socket.onConnect = [&] {
        socket.readInto(buffer, 0);
        socket.readInto(nullptr, 8);
    };
    ASSERT_EQ(socket.connectTo(server, 10), 1);
    ASSERT_TRUE(pumpUntil([&] { return socket.reads.size() == 2; }));
    EXPECT_EQ(socket.reads, (Outcomes{{err::Inval, 0}, {err::Inval, 0}}));
    EXPECT_FALSE(socket.hookInsideCall);
}

TEST_F(StreamSocketTest, ThePeersAnswerEndsTheReads)
{
    struct Case {
        const char* what;
        std::function<void(StreamResponder::Connection&)> answer;
        Outcomes reads;
        std::string taken; // the bytes the reads brought, in order
    };
    const Case cases[] = {
        {"a close", [](auto& c) { c.close(); }, {{err::NotConn, 0}}, ""},
        {"a reset", [](auto& c) { c.reset(); }, {{err::ConnReset, 0}}, ""},
        {"a reply, then a close",
         [](auto& c) {
             c.send(text("reply"));
             c.close();
         },
         {{0, 5}, {err::NotConn, 0}},
         "reply"},
        {"a reply in pieces, then a close",
         [](auto& c) {
             c.sendInPieces(text("abcdef"), 2);
             c.close();
         },
         {{0, 2}, {0, 2}, {0, 2}, {err::NotConn, 0}},
         "abcdef"},
        // A reset throws away what the socket had not taken yet.
        {"a reply, then a reset",
         [](auto& c) {
             c.send(text("reply"));
             c.reset();
         },
         {{err::ConnReset, 0}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Refers to this round's case and is replaced in each round, so a connection gets the
        // answer of its own case, once all 8 bytes of "question" are there.
        server.script = [&](StreamResponder::Connection& connection) {
            if (connection.received().size() == 8) {
                c.answer(connection);
            }
        };
        RecordingStream socket;
        converse(socket, "question", 10);
        // Waits for an error, because converse() reads on after each success. With the pieces,
        // three reads of 2 bytes move `taken` through 2, 4 and 6 before the close ends the fourth.
        ASSERT_TRUE(
            pumpUntil([&] { return !socket.reads.empty() && socket.reads.back().error != 0; }));
        EXPECT_EQ(socket.connects, (Outcomes{{0, 0}}));
        EXPECT_EQ(socket.writes, (Outcomes{{0, 8}}));
        EXPECT_EQ(socket.reads, c.reads);
        EXPECT_EQ(std::string(buffer, std::size_t(taken)), c.taken);
        // The server is shared by all cases and its count of connections grows, so the newest has
        // index accepted() - 1.
        EXPECT_EQ(server.connection(server.accepted() - 1).received(), text("question"));
        EXPECT_FALSE(socket.hookInsideCall);
        pumpUntilIdle();
        EXPECT_EQ(socket.reads, c.reads) << "nothing after the last hook";
    }
}

TEST_F(StreamSocketTest, OneTimeOutCoversTheWholeConversation)
{
    RecordingStream socket; // the server never answers
    // Three ticks use up the three seconds: the first leaves 2, which the write and the read
    // inherit, the second leaves 1 and the third brings the time-out.
    converse(socket, "question", 3);
    tick(); // counts against the connect, whose CONNECT is still queued
    ASSERT_TRUE(pumpUntil([&] { return socket.selected == (ev::Read | ev::Close); }));
    EXPECT_TRUE(sinks.traced(lineOf(socket, " StreamSocket::write(2)")));
    EXPECT_TRUE(sinks.traced(lineOf(socket, " StreamSocket::read(2)")));
    tick();
    pumpUntilIdle();
    EXPECT_TRUE(socket.reads.empty()) << "two seconds are not three";
    tick();
    ASSERT_TRUE(pumpUntil([&] { return !socket.reads.empty(); }));
    EXPECT_EQ(socket.reads, (Outcomes{{err::Timeout, 0}}));
    EXPECT_EQ(socket.selected, 0);
    EXPECT_FALSE(sock::isSelected(socket.handle));

    // The conversation's time has run out: a further operation ends at once.
    socket.onRead = nullptr;
    socket.onWrite = nullptr;
    EXPECT_EQ(socket.readInto(buffer, 8), 1);
    EXPECT_EQ(socket.writeText("more"), 1);
    // Each list already holds one entry, the timed-out read and the finished write of the
    // question, hence 2.
    ASSERT_TRUE(pumpUntil([&] { return socket.reads.size() == 2 && socket.writes.size() == 2; }));
    EXPECT_EQ(socket.reads.back(), (Outcome{err::Timeout, 0}));
    EXPECT_EQ(socket.writes.back(), (Outcome{err::Timeout, 0}));
    EXPECT_FALSE(socket.hookInsideCall);
}

TEST_F(StreamSocketTest, ZeroSecondsArmNoTimeOut)
{
    RecordingStream socket;
    converse(socket, "question", 0);
    ASSERT_TRUE(pumpUntil([&] { return socket.selected == (ev::Read | ev::Close); }));
    // A countdown of up to 100 seconds would run out here, so silence afterwards shows that none
    // was armed.
    for (int second = 0; second < 100; ++second) {
        tick();
    }
    pumpUntilIdle();
    EXPECT_TRUE(socket.reads.empty());
    EXPECT_EQ(socket.countdown, 0);
}

// The calls of the send seams below since the test began.
int sendCalls = 0;

// Sends at most 1000 bytes, and every second call meets a full queue.
ssize_t sendInSmallParts(int fd, const void* data, size_t length, int flags)
{
    // Counts first, so call 1 sends, call 2 fails, call 3 sends and so on. The failure looks like
    // that of a non-blocking send(): -1, with the reason in errno.
    if (++sendCalls % 2 == 0) {
        errno = EAGAIN;
        return -1;
    }
    return ::send(fd, data, std::min<size_t>(length, 1000), flags);
}

TEST_F(StreamSocketTest, LongWriteGoesOnAtEachWriteReadiness)
{
    const std::string question(20000, 'q');
    server.script = [&](StreamResponder::Connection& c) {
        if (c.received().size() == question.size()) {
            c.send(text("done"));
        }
    };
    // Set to zero before the seam goes in: the counter is shared between tests, and whether it is
    // odd or even decides which calls fail.
    sendCalls = 0;
    sock::installSockApiSeams({.send = sendInSmallParts});
    RecordingStream socket;
    converse(socket, question, 10);
    ASSERT_TRUE(pumpUntil([&] { return !socket.reads.empty(); }));
    EXPECT_EQ(socket.writes, (Outcomes{{0, 20000}}));
    EXPECT_EQ(socket.reads, (Outcomes{{0, 4}}));
    EXPECT_EQ(server.connection(0).received(), text(question));
    // One attempt when the write starts, then one for each WRITE after a full queue.
    const auto attempts = std::count(sinks.traces.begin(), sinks.traces.end(),
                                     lineOf(socket, " StreamSocket::writeOK "));
    // 20000 bytes in parts of 1000 take 20 successful sends. Each attempt sends until the queue is
    // full: 1000 bytes go out, then the next call gets EAGAIN. The 20th attempt sends the last
    // part and ends the write, after 39 calls in all. Attempts of one call each would leave 39
    // such lines.
    EXPECT_EQ(attempts, 20);
    EXPECT_FALSE(socket.hookInsideCall);
}

TEST_F(StreamSocketTest, FailedSendEndsTheWriteWithWhatWentOut)
{
    sendCalls = 0;
    sock::installSockApiSeams({.send = [](int fd, const void* data, size_t, int flags) -> ssize_t {
        // Passes 3 of the 8 bytes to the real send(), so that the next call fails a write already
        // partly done; the outcome then carries both the error and the 3.
        if (++sendCalls == 1) {
            return ::send(fd, data, 3, flags);
        }
        errno = ECONNRESET;
        return -1;
    }});
    RecordingStream socket;
    converse(socket, "question", 10);
    ASSERT_TRUE(pumpUntil([&] { return !socket.writes.empty(); }));
    EXPECT_EQ(socket.writes, (Outcomes{{err::ConnReset, 3}}));
    EXPECT_TRUE(socket.reads.empty());
    EXPECT_EQ(socket.selected, 0);
    // Only the seam reports a reset; the connection itself is real, so the 3 bytes still reach the
    // server. accepted() is asked first because connection(0) needs a connection to exist.
    ASSERT_TRUE(pumpUntil(
        [&] { return server.accepted() == 1 && server.connection(0).received().size() == 3; }));
}

TEST_F(StreamSocketTest, HooksMayDestroyTheSocket)
{
    ClosedPort closed;
    server.script = [](StreamResponder::Connection& c) { c.send(text("reply")); };
    struct Case {
        const char* what;
        uint16_t port; // 0: the server's
        std::function<void()> RecordingStream::*hook;
        // In the first two cases the destroying hook takes the place of the one that would write,
        // so both are false.
        bool writes, reads; // whether the write and the read ran before the socket went
    };
    const Case cases[] = {
        {"in connectComplete", 0, &RecordingStream::onConnect, false, false},
        {"in connectComplete, refused", closed.port(), &RecordingStream::onConnect, false, false},
        {"in writeComplete", 0, &RecordingStream::onWrite, true, false},
        {"in readComplete", 0, &RecordingStream::onRead, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sinks.traces.clear();
        auto socket = std::make_unique<RecordingStream>();
        const int16_t id = socket->id;
        RecordingStream& s = *socket;
        s.onConnect = [&s] { s.writeText("question"); };
        s.onWrite = [&s, this] { s.readInto(buffer, sizeof buffer); };
        // Has to follow the two assignments above, since it replaces whichever hook the case
        // names; the hooks left in place carry the conversation up to that point.
        s.*c.hook = [&socket] { socket.reset(); };
        const uint16_t port = c.port != 0 ? c.port : server.port();
        ASSERT_EQ(s.connect(server.bound(), port, 10), 1);
        ASSERT_TRUE(pumpUntil([&] { return socket == nullptr; }));
        pumpUntilIdle();
        tick(); // a time-out armed by a destroyed socket would run here
        pumpUntilIdle();
        EXPECT_TRUE(sinks.traced(std::to_string(id) + " SocketBase::Destroy"));
        EXPECT_EQ(sinks.traced(std::to_string(id) + " StreamSocket::writeOK "), c.writes);
        EXPECT_EQ(sinks.traced(std::to_string(id) + " StreamSocket::readReady "), c.reads);
    }
}

} // namespace
