#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <poll.h>

#include "core/errcodes.h"
#include "core/services.h"
#include "net/datagramsocket.h"
#include "net/platform/asyncselect.h"
#include "net/platform/sockapi.h"
#include "net/routing.h"
#include "tests/net/failingsend.h"
#include "tests/net/nettest.h"

namespace {

// Records its hooks, and whether one ever ran inside write() or read().
class RecordingSocket final : public DatagramSocket {
public:
    explicit RecordingSocket(int family = AF_INET) : DatagramSocket(family) {}
    void readComplete(int16_t error, int length) override
    {
        // Once true this stays true: later hooks that run properly from the queue do not clear it,
        // so one check at the end of a test covers all hooks before it.
        hookInsideCall = hookInsideCall || insideCall;
        reads.push_back({error, length});
        // The outcome is stored before the callback runs, so a callback that starts the next
        // operation or destroys another socket finds this one already recorded.
        if (onRead) {
            onRead();
        }
    }
    void writeComplete(int16_t error, int length) override
    {
        hookInsideCall = hookInsideCall || insideCall;
        writes.push_back({error, length});
        if (onWrite) {
            onWrite();
        }
    }

    // Passes -1 as the length, so write() measures the text itself: "hello" goes out as 5 bytes.
    // The result is 1 when the write is over, sent or failed, and 0 when the datagram has to wait
    // for room.
    int writeTo(const Responder& to, const char* text, int16_t seconds, uint16_t flags = 0)
    {
        // The flag is up only while write() is on the stack. A hook that write() called directly,
        // rather than through the queue, would see it and set hookInsideCall.
        insideCall = true;
        const int result = write(text, -1, to.bound(), to.port(), seconds, flags);
        insideCall = false;
        return result;
    }
    int readInto(char* into, int size, int16_t seconds)
    {
        insideCall = true;
        const int result = read(into, size, seconds);
        insideCall = false;
        return result;
    }

    // One entry for each completion, in order of arrival, as error and length: {0, 5} is five
    // bytes without an error.
    std::vector<Outcome> reads;
    std::vector<Outcome> writes;
    // Both callbacks may be left empty. Starting a read from onWrite is how the tests build a
    // write followed by a read.
    std::function<void()> onRead;
    std::function<void()> onWrite;
    bool insideCall = false;
    bool hookInsideCall = false;
};

class DatagramSocketTest : public NetTest {
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        // Later sends go through sendThatFailsFirst. With failingSends at 1 the first attempt
        // fails with failingSendErrno and the next one goes out.
        sock::installSockApiSeams({sendThatFailsFirst});
    }

    // Trace lines start with the socket's id, so `text` must bring its own leading space: id 12
    // and " SocketBase::flush" give "12 SocketBase::flush".
    std::string lineOf(const RecordingSocket& socket, const std::string& text) const
    {
        return std::to_string(socket.id) + text;
    }

    Responder server;
    char buffer[512] = {};
};

// The exchanges that run alike on both families.
using DatagramFamilyTest = FamilyTest;

TEST_P(DatagramFamilyTest, WholeExchangeTracesInOrder)
{
    Responder server(GetParam());
    server.script = [&](const Responder::Datagram& d) { server.send(d.from, text("world")); };
    // Held by pointer so that the test can destroy the socket before it compares the traces; the
    // release and Destroy lines are part of what is expected. The id is copied below because it is
    // still needed after that.
    auto socket = std::make_unique<RecordingSocket>(familyOf(server.bound()));
    char buffer[512] = {};
    const int16_t id = socket->id;
    socket->onWrite = [&] { socket->read(buffer, sizeof buffer, 10); };

    socket->flush();
    EXPECT_EQ(socket->writeTo(server, "hello", 10), 1);
    ASSERT_TRUE(pumpUntil([&] { return !socket->reads.empty(); }));
    EXPECT_FALSE(socket->hookInsideCall);
    EXPECT_EQ(socket->writes, (Outcomes{{0, 5}}));
    EXPECT_EQ(socket->reads, (Outcomes{{0, 5}}));
    EXPECT_EQ(std::string(buffer, 5), "world");
    ASSERT_EQ(server.received.size(), 1u);
    EXPECT_EQ(server.received[0].data, text("hello")) << "the terminator is not sent";
    EXPECT_TRUE(sameEndpoint(socket->peer, server.bound()));
    socket.reset();

    const std::string n = std::to_string(id);
    // The numbers are sums of event bits: WRITE is 2, READ is 1 and CLOSE is 32, so a waiting
    // write selects 34 and a waiting read 33. The WRITE event arrives with flags = 0 because the
    // write had already finished and nothing was selected any more.
    const std::vector<std::string> expected = {
        n + " SocketBase::Construct",
        n + " DatagramSocket::Construct",
        n + " SocketBase::flush",
        n + " DatagramSocket::write(10)",
        n + " SocketBase::select 34=WRITE|CLOSE(10)",
        n + " DatagramSocket::writeOK ",
        "postEvent(WCOMPLETE,)",
        // WRITE was reported when selecting; it arrives after the datagram went out.
        n + " SocketBase::complete error =  event = 2 WRITE flags = 0 ",
        n + " SocketBase::complete error =  event = 512 WCOMPLETE flags = 0 ",
        n + " DatagramSocket::read(10)",
        n + " SocketBase::select 33=READ|CLOSE(10)",
        n + " SocketBase::complete error =  event = 1 READ flags = 33 READ|CLOSE",
        n + " DatagramSocket::readReady ",
        "postEvent(RCOMPLETE,)",
        n + " SocketBase::complete error =  event = 256 RCOMPLETE flags = 0 ",
        n + " SocketBase::release",
        n + " SocketBase::Destroy",
    };
    EXPECT_EQ(sinks.traces, expected);
}

TEST_P(DatagramFamilyTest, NothingListeningEndsTheReadAtOnceWithConnRefused)
{
    // The responder lives only inside the lambda. Its address is copied out and its port closed on
    // return, which leaves a real loopback address where nothing listens.
    const SocketAddress gone = [] {
        Responder closed(GetParam());
        return closed.bound();
    }();
    char buffer[512] = {};
    struct Case {
        const char* what;
        uint16_t flags;
    };
    for (const Case& c : {Case{"write, then read", 0}, Case{"conversing write", ev::Converse}}) {
        SCOPED_TRACE(c.what);
        RecordingSocket socket(familyOf(gone));
        // The conversing write takes its reply buffer from these two fields, since its caller
        // never calls read(). In the plain case the read in onWrite names the same buffer.
        socket.readBuffer = buffer;
        socket.readSize = sizeof buffer;
        socket.onWrite = [&] { socket.read(buffer, sizeof buffer, 10); };
        ASSERT_EQ(socket.write("question", 8, gone, portOf(gone), 10, c.flags), 1);
        ASSERT_TRUE(pumpUntil([&] { return !socket.reads.empty(); })) << "without a tick";
        EXPECT_EQ(socket.reads, (Outcomes{{err::ConnRefused, 0}}));
        // A plain write reports its own completion before the read fails. A conversing one reports
        // only the end of the whole exchange, through the read hook.
        EXPECT_EQ(socket.writes.size(), c.flags == 0 ? 1u : 0u);
        EXPECT_EQ(socket.selected, 0);
        EXPECT_EQ(socket.countdown, 0);
    }
}

INSTANTIATE_FAMILY_TEST(DatagramFamilyTest);

TEST_F(DatagramSocketTest, ConverseChainsTheReadWithTheTimeLeft)
{
    server.script = [&](const Responder::Datagram& d) { server.send(d.from, text("answer")); };
    RecordingSocket socket;
    socket.readBuffer = buffer;
    socket.readSize = sizeof buffer;
    failingSends = 1; // the first attempt meets a full queue
    EXPECT_EQ(socket.writeTo(server, "question", 10, ev::Converse), 0);
    // 162 is WRITE 2, CLOSE 32 and CONVERSE 128: the datagram has not gone out yet, and the socket
    // remembers that a read is to follow.
    EXPECT_EQ(socket.selected, 162);
    // The ticks come before any pumping, so they pass while the write still waits. They use up 3
    // of the 10 seconds, and the chained read is therefore selected with 7.
    tick();
    tick();
    tick();
    ASSERT_TRUE(pumpUntil([&] { return !socket.reads.empty(); }));
    EXPECT_TRUE(socket.writes.empty()) << "a conversing write posts no WCOMPLETE";
    EXPECT_EQ(socket.reads, (Outcomes{{0, 6}}));
    EXPECT_EQ(std::string(buffer, 6), "answer");
    EXPECT_TRUE(sinks.traced(lineOf(socket, " SocketBase::select 162=WRITE|CLOSE|CONVERSE(10)")));
    EXPECT_TRUE(sinks.traced(lineOf(socket, " SocketBase::select 33=READ|CLOSE(7)")));
    EXPECT_FALSE(sinks.traced("postEvent(WCOMPLETE"));
    EXPECT_FALSE(socket.hookInsideCall);
}

TEST_F(DatagramSocketTest, ConverseTimeOutCoversTheWholeExchange)
{
    RecordingSocket socket; // the server stays silent
    socket.readBuffer = buffer;
    socket.readSize = sizeof buffer;
    EXPECT_EQ(socket.writeTo(server, "question", 3, ev::Converse), 1);
    EXPECT_EQ(socket.selected, 33) << "sent at once, now reading";
    tick();
    tick();
    pumpUntilIdle();
    EXPECT_TRUE(socket.reads.empty());
    // The third tick uses up the 3 seconds given to write(). The time-out is reported to the read
    // hook, as the exchange was already reading.
    tick();
    ASSERT_TRUE(pumpUntil([&] { return !socket.reads.empty(); }));
    EXPECT_EQ(socket.reads, (Outcomes{{err::Timeout, 0}}));
    EXPECT_TRUE(socket.writes.empty());
}

TEST_F(DatagramSocketTest, WriteThatMeetsWouldBlockGoesOutOnTheNextWrite)
{
    RecordingSocket socket;
    failingSends = 1;
    EXPECT_EQ(socket.writeTo(server, "hello", 10), 0);
    EXPECT_EQ(socket.output.length, 5) << "the datagram waits in the send buffer";
    EXPECT_FALSE(sinks.traced("postEvent(WCOMPLETE"));
    ASSERT_TRUE(pumpUntil([&] { return !socket.writes.empty(); }));
    EXPECT_EQ(socket.writes, (Outcomes{{0, 5}}));
    // The write hook tells only that the datagram was handed to the system; the server takes it in
    // separately, so the test pumps again before looking at what arrived.
    ASSERT_TRUE(pumpUntil([&] { return server.received.size() == 1; }));
    EXPECT_EQ(server.received[0].data, text("hello"));
    EXPECT_EQ(socket.selected, 0);
    EXPECT_FALSE(socket.hookInsideCall);
}

TEST_F(DatagramSocketTest, SendInterruptedByASignalIsMadeAgainAndGoesOutOnce)
{
    RecordingSocket socket;
    failingSends = 1;
    // Unlike a full queue, an interrupted send must not wait for a WRITE event: write() repeats it
    // within the same call and returns 1. Exactly one datagram at the server shows that the repeat
    // did not send twice.
    failingSendErrno = EINTR;
    EXPECT_EQ(socket.writeTo(server, "hello", 10), 1) << "the write is over at once";
    pumpUntilIdle();
    EXPECT_EQ(socket.writes, (Outcomes{{0, 5}}));
    ASSERT_EQ(server.received.size(), 1u);
    EXPECT_EQ(server.received[0].data, text("hello"));
    EXPECT_EQ(socket.selected, 0);
    EXPECT_FALSE(socket.hookInsideCall);
}

TEST_F(DatagramSocketTest, FailedWritesCompleteOnceThroughTheQueue)
{
    struct Case {
        const char* what;
        std::function<int(RecordingSocket&)> write;
        // The length tells how far the write came: 0 when it gave up before sending, -1 when the
        // send itself was made and failed.
        Outcome expected;
    };
    const Case cases[] = {
        {"no bytes",
         [&](RecordingSocket& s) { return s.writeTo(server, "", 10); },
         {err::Inval, 0}},
        {"no memory for the send buffer",
         [&](RecordingSocket& s) {
             // The allocator that returns null is in place for this one write only; the empty
             // seams put back afterwards let the following cases get their send buffer.
             installSocketSeams({[](std::size_t) -> void* { return nullptr; }});
             const int result = s.writeTo(server, "hello", 10);
             installSocketSeams({});
             return result;
         },
         {err::NoBufs, 0}},
        {"sendto fails",
         [&](RecordingSocket& s) {
             const std::string big(20000, 'x');
             // The failure comes from this replacement, whatever the size of the data. It
             // displaces the fixture's sendThatFailsFirst, which has to be installed again before
             // the next case.
             sock::installSockApiSeams(
                 {[](int, const void*, size_t, int, const sockaddr*, socklen_t) -> ssize_t {
                     errno = EMSGSIZE;
                     return -1;
                 }});
             const int result =
                 s.write(big.data(), int(big.size()), server.bound(), server.port(), 10, 0);
             sock::installSockApiSeams({sendThatFailsFirst});
             return result;
         },
         {err::MsgSize, -1}},
        {"no data",
         [&](RecordingSocket& s) {
             return s.write(nullptr, 4, server.bound(), server.port(), 10, 0);
         },
         {err::Fault, 0}},
        // The connect to a broadcast address is refused: no send is made (it would report -1).
        {"the connect fails",
         [&](RecordingSocket& s) {
             return s.write("hello", 5, addressOf("127.255.255.255"), server.port(), 10, 0);
         },
         {err::Acces, 0}},
        {"an IPv6 destination for an IPv4 socket",
         [&](RecordingSocket& s) { return s.write("hello", 5, addressOf("::1"), 53, 10, 0); },
         {err::AfNoSupport, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSocket socket;
        // Set here too because several cases call write() directly and not through writeTo(),
        // which would otherwise raise the flag.
        socket.insideCall = true;
        EXPECT_EQ(c.write(socket), 1);
        socket.insideCall = false;
        ASSERT_TRUE(pumpUntil([&] { return !socket.writes.empty(); }));
        EXPECT_EQ(socket.writes, std::vector<Outcome>{c.expected});
        EXPECT_FALSE(socket.hookInsideCall);
        EXPECT_EQ(socket.selected, 0);
        EXPECT_EQ(socket.countdown, 0);
        EXPECT_EQ(socket.output.length, 0);
    }
}

TEST_F(DatagramSocketTest, WriteWhileADatagramWaitsDropsBoth)
{
    RecordingSocket socket;
    failingSends = 1;
    ASSERT_EQ(socket.writeTo(server, "first", 10), 0);
    // The one failure was spent on the first datagram, so the second would go out if it were
    // tried. Instead write() refuses it, drops the waiting one as well and reports a single
    // WouldBlock for both.
    EXPECT_EQ(socket.writeTo(server, "second", 10), 1);
    pumpUntilIdle();
    EXPECT_EQ(socket.writes, (Outcomes{{err::WouldBlock, 0}}));
    EXPECT_TRUE(server.received.empty());
    EXPECT_EQ(socket.selected, 0);
}

TEST_F(DatagramSocketTest, FirstSelectFailingStillReachesTheHook)
{
    const auto write = [&](RecordingSocket& s) { return s.writeTo(server, "hello", 10); };
    const auto read = [&](RecordingSocket& s) { return s.readInto(buffer, sizeof buffer, 10); };
    // Why socket() fails.
    enum class Open { Stopped, FamilyMissing, NoFreeDescriptor };
    struct Case {
        const char* what;
        Open open;
        std::function<int(RecordingSocket&)> start;
        std::vector<Outcome> RecordingSocket::*hook;
        int16_t error;
        const char* traced;
    };
    const Case cases[] = {
        {"write", Open::Stopped, write, &RecordingSocket::writes, err::NotSock,
         " select failed 10038=ENOTSOCK"},
        {"read", Open::Stopped, read, &RecordingSocket::reads, err::NotSock,
         " select failed 10038=ENOTSOCK"},
        {"write, a family the system lacks", Open::FamilyMissing, write, &RecordingSocket::writes,
         err::AfNoSupport, " select failed 10047=EAFNOSUPPORT"},
        {"read, a family the system lacks", Open::FamilyMissing, read, &RecordingSocket::reads,
         err::AfNoSupport, " select failed 10047=EAFNOSUPPORT"},
        {"write, no descriptor left", Open::NoFreeDescriptor, write, &RecordingSocket::writes,
         err::MFile, " select failed 10024=EMFILE"},
        {"read, no descriptor left", Open::NoFreeDescriptor, read, &RecordingSocket::reads,
         err::MFile, " select failed 10024=EMFILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.open == Open::Stopped) {
            sock::cleanup();
        }
        std::optional<NoFreeDescriptor> full;
        if (c.open == Open::NoFreeDescriptor) {
            full.emplace();
        }
        // AF_UNSPEC stands for IPv6 on a system that has none: socket() fails alike.
        RecordingSocket socket(c.open == Open::FamilyMissing ? AF_UNSPEC : AF_INET);
        full.reset();
        ASSERT_EQ(sock::startup(sock::Version11, startup), 0);
        ASSERT_EQ(socket.handle, sock::InvalidSocket);
        ASSERT_EQ(socket.active, 0);

        EXPECT_EQ(c.start(socket), 1);
        EXPECT_TRUE(sinks.traced(lineOf(socket, c.traced)));
        ASSERT_TRUE(pumpUntil([&] { return !(socket.*c.hook).empty(); }));
        EXPECT_EQ(socket.*c.hook, (Outcomes{{c.error, 0}}));
        EXPECT_EQ(socket.countdown, 0);
        EXPECT_FALSE(socket.hookInsideCall);
    }
}

class ReplyTest : public DatagramSocketTest {
protected:
    // Writes a question to the server, then reads into a buffer of `size` bytes.
    void exchange(RecordingSocket& socket, int size)
    {
        // The read begins only when the write's completion is pumped, after exchange() has
        // returned. Tests that need the read under way therefore wait until selected is 33. The
        // socket is captured by reference and the callback stays set, so a later write on it would
        // start another read.
        socket.onWrite = [&socket, this, size] { socket.read(buffer, size, 10); };
        ASSERT_EQ(socket.writeTo(server, "question", 10), 1);
    }
};

TEST_F(ReplyTest, ReplyLongerThanTheBufferFailsWithMsgSize)
{
    // 600 bytes cannot fit the 512 given to the read. The read ends with MsgSize and length 0
    // instead of reporting a shortened reply as good.
    server.script = [&](const Responder::Datagram& d) { server.send(d.from, Bytes(600, 'r')); };
    RecordingSocket socket;
    exchange(socket, 512);
    ASSERT_TRUE(pumpUntil([&] { return !socket.reads.empty(); }));
    EXPECT_EQ(socket.reads, (Outcomes{{err::MsgSize, 0}}));
    EXPECT_EQ(socket.selected, 0);
}

TEST_F(ReplyTest, SilentServerTimesOutAfterTheLastTick)
{
    RecordingSocket socket;
    exchange(socket, 512);
    // Ticks count against whatever is pending, so the read must be selected before the first one.
    // The loop then makes nine ticks, which take the countdown from 10 to 1.
    ASSERT_TRUE(pumpUntil([&] { return socket.selected == 33; }));
    for (int second = 1; second < 10; ++second) {
        tick();
    }
    pumpUntilIdle();
    EXPECT_TRUE(socket.reads.empty()) << "nine seconds are not ten";
    EXPECT_EQ(socket.countdown, 1);
    tick();
    ASSERT_TRUE(pumpUntil([&] { return !socket.reads.empty(); }));
    EXPECT_EQ(socket.reads, (Outcomes{{err::Timeout, 0}}));
    EXPECT_EQ(socket.selected, 0);
    EXPECT_EQ(socket.countdown, 0);
    // The platform layer must have let go of the handle too, not just the socket's own fields.
    EXPECT_FALSE(sock::isSelected(socket.handle));
}

TEST_F(ReplyTest, ReplyFromAnotherSenderIsDiscardedAndTheReadGoesOn)
{
    Responder otherPort("127.0.0.1");
    Responder otherAddress("127.0.0.2");
    struct Case {
        const char* what;
        Responder* stranger;
        // Queued before the write connected the socket to the server, the stranger's
        // datagram is still read and then discarded; sent after it, the system drops it.
        bool queuedBeforeTheConnect;
    };
    const Case cases[] = {
        {"another port", &otherPort, false},
        {"another address", &otherAddress, false},
        {"another port, queued before the connect", &otherPort, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sinks.traces.clear();
        // The server is shared by all cases: what it received and its script from the case before
        // would upset the count and the answers of this one.
        server.received.clear();
        server.script = nullptr;
        RecordingSocket socket;
        if (c.queuedBeforeTheConnect) {
            // A first write connects the socket to the stranger, whose answer waits unread.
            c.stranger->script = [&](const Responder::Datagram& d) {
                c.stranger->send(d.from, text("bogus"));
            };
            ASSERT_EQ(socket.writeTo(*c.stranger, "first", 10), 1);
            ASSERT_TRUE(pumpUntil([&] { return socket.writes.size() == 1; }));
            c.stranger->script = nullptr;
        } else {
            // The server's receipt of the question triggers the stranger's datagram, which makes
            // sure it is sent after the connect. The server itself does not answer yet.
            server.script = [&](const Responder::Datagram& d) {
                c.stranger->send(d.from, text("bogus"));
            };
        }
        exchange(socket, 512);
        ASSERT_TRUE(
            pumpUntil([&] { return server.received.size() == 1 && socket.selected == 33; }));
        EXPECT_EQ(sinks.traced(" DatagramSocket::readReady"), c.queuedBeforeTheConnect);
        EXPECT_TRUE(socket.reads.empty());
        EXPECT_EQ(socket.selected, 33) << "still waiting";
        tick();
        EXPECT_EQ(socket.countdown, 9) << "the time-out keeps running";

        // The genuine reply is sent by hand only now, to the address the question came from, to
        // show that the same read is still able to complete.
        server.send(server.received.at(0).from, text("real"));
        ASSERT_TRUE(pumpUntil([&] { return !socket.reads.empty(); }));
        EXPECT_EQ(socket.reads, (Outcomes{{0, 4}}));
        EXPECT_EQ(std::string(buffer, 4), "real");
        EXPECT_TRUE(sameEndpoint(socket.peer, server.bound()));
    }
}

TEST_F(ReplyTest, FloodFromAnotherPortDoesNotCrowdOutTheReply)
{
    // Far more datagrams than the socket's receive queue holds; unconnected, the queue
    // would be full of them when the reply comes, and the reply lost.
    Responder stranger;
    server.script = [&](const Responder::Datagram& d) {
        for (int i = 0; i < 3000; ++i) {
            stranger.send(d.from, text("flood"));
        }
        server.send(d.from, text("real"));
    };
    RecordingSocket socket;
    exchange(socket, 512);
    ASSERT_TRUE(pumpUntil([&] { return !socket.reads.empty(); }));
    EXPECT_EQ(socket.reads, (Outcomes{{0, 4}}));
    EXPECT_EQ(std::string(buffer, 4), "real");
    // Each time the read takes up input it leaves one readReady line, so a count of 1 means that
    // only the real reply got through.
    const auto readReadies =
        std::count_if(sinks.traces.begin(), sinks.traces.end(), [](const std::string& line) {
            return line.find(" DatagramSocket::readReady") != line.npos;
        });
    EXPECT_EQ(readReadies, 1) << "no datagram of the flood reached the socket";
}

TEST_F(ReplyTest, ReadBeforeAnyWriteTakesAnySenderAsPeer)
{
    RecordingSocket socket;
    // Bind the socket by sending from it once without going through write().
    ASSERT_EQ(sock::sendTo(socket.handle, "x", 1, server.bound()), 1);
    ASSERT_TRUE(pumpUntil([&] { return server.received.size() == 1; }));
    Responder stranger;
    // The socket's own address is known only from the datagram the server received. Never having
    // gone through write(), the socket is not connected, so the system lets a stranger's datagram
    // in.
    stranger.send(server.received[0].from, text("hi"));
    EXPECT_EQ(socket.readInto(buffer, sizeof buffer, 10), 1);
    ASSERT_TRUE(pumpUntil([&] { return !socket.reads.empty(); }));
    EXPECT_EQ(socket.reads, (Outcomes{{0, 2}}));
    EXPECT_EQ(portOf(socket.peer), stranger.port());
}

TEST_F(ReplyTest, FlushForgetsTheReadAndDrainsEveryDatagram)
{
    RecordingSocket socket;
    exchange(socket, 512);
    ASSERT_TRUE(pumpUntil([&] { return server.received.size() == 1 && socket.selected == 33; }));
    socket.deselect();
    socket.readSize = 77;
    const SocketAddress client = server.received[0].from;
    for (const Bytes& d : {Bytes(10, 'a'), Bytes(200, 'b'), Bytes(3, 'c')}) {
        server.send(client, d);
    }
    pollfd waiting{socket.handle, POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 0), 1);

    EXPECT_EQ(socket.flush(), 0);
    EXPECT_EQ(socket.readSize, 0);
    EXPECT_EQ(sinks.lastTrace(), lineOf(socket, " SocketBase::flush"));
    waiting.revents = 0;
    EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "input left after the flush";
    EXPECT_TRUE(sendWaitsForRoom(socket.handle, server.bound())) << "blocking again";
}

// Connected but never used to send, a socket has an address of its own, and what arrives
// there is drained like anything else.
TEST_F(ReplyTest, FlushDrainsASocketThatHasOnlyBeenConnected)
{
    RecordingSocket socket;
    ASSERT_EQ(sock::connectTo(socket.handle, server.bound()), 0);
    SocketAddress local = noAddress();
    socklen_t length = sizeof local;
    // Connecting a UDP socket makes the system give it a local address and port, which the server
    // needs as a destination.
    ASSERT_EQ(::getsockname(socket.handle, &local.any, &length), 0);
    server.send(local, text("early"));
    pollfd waiting{socket.handle, POLLIN, 0};
    ASSERT_TRUE(pumpUntil([&] { return ::poll(&waiting, 1, 0) == 1; }));

    EXPECT_EQ(socket.flush(), 0);
    waiting.revents = 0;
    EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "input left after the flush";
}

TEST_F(ReplyTest, NotificationsForNoPendingOperationChangeNothing)
{
    RecordingSocket socket;
    exchange(socket, 512);
    ASSERT_TRUE(pumpUntil([&] { return socket.selected == 33; }));
    socket.deselect();
    server.send(server.received.at(0).from, text("unasked"));
    // Plays a notification that comes after its operation was dropped. The handle is still open
    // and a datagram may be waiting, but with nothing selected neither message may read, write or
    // call a hook.
    routeMessage({SocketMessage, uint16_t(socket.handle), ev::Read});
    routeMessage({SocketMessage, uint16_t(socket.handle), ev::Write});
    pumpUntilIdle();
    EXPECT_TRUE(socket.reads.empty());
    EXPECT_EQ(socket.writes.size(), 1u);
    pollfd waiting{socket.handle, POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 0), 1) << "the datagram was not taken";
}

TEST_F(ReplyTest, CompletionForADestroyedSocketIsDropped)
{
    // Two reads time out in the same tick; the first hook destroys the second socket,
    // whose completion is already queued.
    auto first = std::make_unique<RecordingSocket>();
    auto second = std::make_unique<RecordingSocket>();
    bool secondHook = false;
    second->onRead = [&] { secondHook = true; };
    first->onRead = [&] { second.reset(); };
    // Each read gets its own half of the 512 bytes and a time-out of one second, so a single tick
    // ends both and queues two completions.
    ASSERT_EQ(first->readInto(buffer, 256, 1), 1);
    ASSERT_EQ(second->readInto(buffer + 256, 256, 1), 1);
    tick();
    ASSERT_TRUE(pumpUntil([&] { return !first->reads.empty(); }));
    EXPECT_EQ(first->reads, (Outcomes{{err::Timeout, 0}}));
    EXPECT_EQ(second, nullptr);
    EXPECT_FALSE(secondHook);
}

TEST_F(ReplyTest, CloseAllReleasesEverySelectedSocket)
{
    RecordingSocket reading;
    RecordingSocket idle;
    ASSERT_EQ(reading.readInto(buffer, sizeof buffer, 10), 1);
    // Kept to show that closeAll() leaves this socket's handle as it was, while the reading one,
    // active through its select, loses its handle, selection and countdown.
    const int16_t open = idle.handle;
    closeAll();
    EXPECT_EQ(reading.handle, sock::InvalidSocket);
    EXPECT_EQ(reading.selected, 0);
    EXPECT_EQ(reading.countdown, 0);
    EXPECT_EQ(idle.handle, open) << "a socket never selected is not active";
    pumpUntilIdle();
    EXPECT_TRUE(reading.reads.empty()) << "release reports no completion";
}

} // namespace
