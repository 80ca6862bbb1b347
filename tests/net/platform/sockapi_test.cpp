/*
 * Runs the socket layer's calls on real IPv4 loopback sockets and checks the return value, the
 * last error and, where it matters, what the system itself says of the descriptor. Most tests take
 * a bound, non-blocking datagram socket from boundSocket and use a Responder as the peer. The
 * layer has to be running, which the fixture sees to; one test stops it on purpose. Sockets that a
 * test leaves open are closed when the fixture's cleanup stops the layer.
 */
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/errcodes.h"
#include "net/platform/asyncselect.h"
#include "net/platform/sockapi.h"
#include "net/platform/socketevents.h"
#include "tests/net/failingsend.h"
#include "tests/net/nettest.h"

namespace {

using SockApiTest = NetTest;

// Gives a datagram socket in non-blocking mode and, in `where`, the address a peer must send to.
// The address is read back after the bind, so it is the one the system really gave.
int16_t boundSocket(SocketAddress& where)
{
    const int16_t handle = sock::openSocket(SOCK_DGRAM);
    where = addressOf("127.0.0.1");
    socklen_t length = sizeof where;
    EXPECT_EQ(::bind(handle, &where.any, addressLength(where)), 0);
    EXPECT_EQ(::getsockname(handle, &where.any, &length), 0);
    EXPECT_EQ(sock::setNonBlocking(handle, 1), 0);
    return handle;
}

TEST_F(SockApiTest, StartupReportsTheLayer)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The soft limit counts, capped at 65535: 1024 stays 1024, while 1048576 or no limit at all
    // gives 65535.
    const rlim_t expected = limit.rlim_cur > 65535 ? 65535 : limit.rlim_cur;

    EXPECT_EQ(startup.version, sock::Version11);
    EXPECT_STREQ(startup.description, "Linux sockets");
    EXPECT_STRNE(startup.systemStatus, "");
    EXPECT_EQ(startup.maxSockets, expected);
    EXPECT_EQ(startup.maxUdpDatagram, 65507);
    EXPECT_TRUE(sock::started());
}

TEST_F(SockApiTest, VersionsBelowOneDotOneAreRefused)
{
    struct Case {
        uint16_t asked;
        int16_t result;
    };
    // The major number is in the low byte and the minor in the high one, so 0x0001 is 1.0 and
    // 0x0002 is 2.0.
    const Case cases[] = {
        {0x0001, err::VerNotSupported}, // 1.0
        {0x0000, err::VerNotSupported}, // 0.0
        {0x0101, 0},                    // 1.1
        {0x0002, 0},                    // 2.0: 1.1 is granted, the caller decides
    };
    for (const Case& c : cases) {
        sock::StartupData data;
        EXPECT_EQ(sock::startup(c.asked, data), c.result) << std::hex << c.asked;
        // A refused startup still fills the data: the version is 0, but the datagram size is there
        // as after a success.
        EXPECT_EQ(data.version, c.result == 0 ? sock::Version11 : 0) << std::hex << c.asked;
        EXPECT_EQ(data.maxUdpDatagram, 65507);
    }
}

TEST_F(SockApiTest, StoppedLayerRefusesEveryCall)
{
    const int16_t handle = sock::openSocket(SOCK_DGRAM);
    ASSERT_NE(handle, sock::InvalidSocket);
    ASSERT_EQ(sock::cleanup(), 0);

    // cleanup closed the descriptor it had opened.
    EXPECT_EQ(::fcntl(handle, F_GETFD), -1);
    // errno is still that of the fcntl above; EBADF means the number is no open descriptor of the
    // process any more.
    EXPECT_EQ(errno, EBADF);

    EXPECT_EQ(sock::openSocket(SOCK_DGRAM), sock::InvalidSocket);
    EXPECT_EQ(sock::lastError(), err::NotInitialised);
    char buffer[4];
    EXPECT_EQ(sock::receive(handle, buffer, sizeof buffer), sock::SocketError);
    EXPECT_EQ(sock::lastError(), err::NotInitialised);
    EXPECT_EQ(sock::send(handle, buffer, sizeof buffer), sock::SocketError);
    EXPECT_EQ(sock::lastError(), err::NotInitialised);
    EXPECT_EQ(sock::connectTo(handle, addressOf("127.0.0.1", 53)), sock::SocketError);
    EXPECT_EQ(sock::lastError(), err::NotInitialised);
    // One cleanup has stopped the layer, so a second one is an error like any other call.
    EXPECT_EQ(sock::cleanup(), sock::SocketError);
    EXPECT_EQ(sock::lastError(), err::NotInitialised);
    EXPECT_FALSE(sock::started());
}

// A process that may open no more files gets no socket, and the reason is the system's.
TEST_F(SockApiTest, ASocketBeyondTheProcesssFileLimitFailsWithMFile)
{
    int16_t handle = 0;
    {
        // The inner block ends before the checks, so the limit is back to normal when they run;
        // the last error has to outlive that.
        const NoFreeDescriptor full;
        handle = sock::openSocket(SOCK_DGRAM);
    }
    EXPECT_EQ(handle, sock::InvalidSocket);
    EXPECT_EQ(sock::lastError(), err::MFile);
    EXPECT_STREQ(errorName(sock::lastError()), "EMFILE");
}

TEST_F(SockApiTest, DescriptorsTheLayerDidNotOpenAreLeftAlone)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // Both ends are open descriptors of the process, but the layer did not make them. It has to
    // refuse them by its own record, and F_GETFD then succeeds only if the refused close really
    // left them open.
    for (int end : pipeEnds) {
        EXPECT_EQ(sock::closeSocket(int16_t(end)), sock::SocketError);
        EXPECT_EQ(sock::lastError(), err::NotSock);
        EXPECT_EQ(sock::setNonBlocking(int16_t(end), 1), sock::SocketError);
        EXPECT_NE(::fcntl(end, F_GETFD), -1) << "descriptor " << end << " was closed";
        ::close(end);
    }

    const int16_t handle = sock::openSocket(SOCK_DGRAM);
    ASSERT_EQ(sock::closeSocket(handle), 0);
    // After the first close the number may go to some other file of the process, so a second close
    // must be refused and not passed on to the system.
    EXPECT_EQ(sock::closeSocket(handle), sock::SocketError) << "closed twice";
    EXPECT_EQ(sock::lastError(), err::NotSock);
}

TEST_F(SockApiTest, ErrnoValuesMapToTheirErrorNumbers)
{
    struct Case {
        int errnoValue;
        int16_t code;
    };
    // Codes are written as plain numbers, which pins the values themselves. Several errno values
    // share one code: EBADF and ENOTSOCK both give 10038, ENOBUFS and ENOMEM both 10055.
    const Case cases[] = {
        {EAGAIN, 10035},       {EWOULDBLOCK, 10035}, {EMSGSIZE, 10040},      {EINVAL, 10022},
        {EBADF, 10038},        {ENOTSOCK, 10038},    {ENOBUFS, 10055},       {ENOMEM, 10055},
        {EACCES, 10013},       {ENETUNREACH, 10051}, {EHOSTUNREACH, 10065},  {ECONNREFUSED, 10061},
        {EMFILE, 10024},       {EINTR, 10004},       {EADDRNOTAVAIL, 10049}, {EADDRINUSE, 10048},
        {ECONNRESET, 10054},   {ENOTCONN, 10057},    {ETIMEDOUT, 10060},     {EAFNOSUPPORT, 10047},
        {EDESTADDRREQ, 10039}, {EINPROGRESS, 10036}, {ENETDOWN, 10050},      {EFAULT, 10014},
        {EPIPE, 10058},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sock::errorFromErrno(c.errnoValue), c.code) << std::strerror(c.errnoValue);
    }
    // Anything else reports the network subsystem as unusable rather than success.
    EXPECT_EQ(sock::errorFromErrno(ENOEXEC), err::NetDown);
}

TEST_F(SockApiTest, LongerDatagramFailsWithMsgSizeAndIsConsumed)
{
    SocketAddress where = noAddress();
    const int16_t handle = boundSocket(where);
    Responder peer;
    // Against a buffer of 512 bytes these are one too long, one that fits exactly and a short one,
    // and they are read in this order.
    peer.send(where, Bytes(600, 'x'));
    peer.send(where, Bytes(512, 'y'));
    peer.send(where, text("tail"));

    char buffer[512];
    SocketAddress from = noAddress();
    // WouldBlock only means that nothing has arrived yet. The wait ends at the first receive that
    // gives data or another error, which here has to be the 600-byte datagram.
    ASSERT_TRUE(pumpUntil([&] {
        return sock::recvFrom(handle, buffer, sizeof buffer, from) != sock::SocketError ||
               sock::lastError() != err::WouldBlock;
    }));
    EXPECT_EQ(sock::lastError(), err::MsgSize);

    EXPECT_EQ(sock::recvFrom(handle, buffer, sizeof buffer, from), 512) << "exactly the size fits";
    EXPECT_EQ(buffer[511], 'y');
    EXPECT_TRUE(sameEndpoint(from, peer.bound()));
    // If the long datagram or its cut-off rest had stayed in the queue, it would come up here or
    // in the read before, in place of the 512 and 4 bytes.
    EXPECT_EQ(sock::recvFrom(handle, buffer, sizeof buffer, from), 4);
    EXPECT_EQ(std::string(buffer, 4), "tail");
}

TEST_F(SockApiTest, NegativeLengthsAreRefusedWithInvalAndMoveNoData)
{
    SocketAddress where = noAddress();
    const int16_t handle = boundSocket(where);
    Responder peer;
    // Waits in the queue during all four calls, so that a receive that took data despite its
    // length would be noticed at the end.
    peer.send(where, text("waiting"));
    const SocketAddress to = peer.bound();
    char buffer[16] = {};
    SocketAddress from = noAddress();

    struct Case {
        const char* what;
        std::function<int()> call;
    };
    const Case cases[] = {
        {"sendTo", [&] { return sock::sendTo(handle, "data", -1, to); }},
        {"recvFrom", [&] { return sock::recvFrom(handle, buffer, -1, from); }},
        {"receive", [&] { return sock::receive(handle, buffer, -1); }},
        {"send", [&] { return sock::send(handle, "data", -1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before each call, as otherwise the error of the previous case would satisfy the
        // check.
        sock::setLastError(0);
        EXPECT_EQ(c.call(), sock::SocketError);
        EXPECT_EQ(sock::lastError(), err::Inval);
    }
    peer.serve(); // loopback delivers before the send returns
    EXPECT_TRUE(peer.received.empty()) << "a datagram was sent";
    // The 7 bytes are "waiting": neither recvFrom nor receive took the datagram when it refused
    // the length.
    EXPECT_EQ(sock::receive(handle, buffer, sizeof buffer), 7) << "the waiting datagram was taken";
}

TEST_F(SockApiTest, BlockingModeIsRefusedWhileSelected)
{
    SocketAddress where = noAddress();
    const int16_t handle = boundSocket(where);
    Responder peer;
    const SocketAddress to = peer.bound();
    // boundSocket gives a non-blocking socket. Going back to blocking mode first shows that it is
    // the select that changes the mode.
    ASSERT_EQ(sock::setNonBlocking(handle, 0), 0);
    ASSERT_EQ(sock::asyncSelect(handle, &window, SocketMessage, ev::Read), 0);
    EXPECT_FALSE(sendWaitsForRoom(handle, to)) << "selecting makes the socket non-blocking";
    EXPECT_EQ(sock::lastError(), err::WouldBlock);
    EXPECT_EQ(sock::setNonBlocking(handle, 0), sock::SocketError);
    EXPECT_EQ(sock::lastError(), err::Inval);
    EXPECT_FALSE(sendWaitsForRoom(handle, to));

    // An event mask of 0 ends the selection, and only then is blocking mode accepted again.
    ASSERT_EQ(sock::asyncSelect(handle, &window, SocketMessage, 0), 0);
    EXPECT_EQ(sock::setNonBlocking(handle, 0), 0);
    EXPECT_TRUE(sendWaitsForRoom(handle, to));
}

// True while thread `thread` of this process waits in poll(), as the system shows it.
bool waitsInPoll(pid_t thread)
{
    // The first word of this file is the number of the system call the thread is blocked in. For a
    // thread that is running it is the word "running", which does not parse as a number, so the
    // answer is false.
    std::ifstream state("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    state >> number;
#ifdef SYS_poll
    // Some architectures, such as arm64, have no poll system call and define no SYS_poll; there
    // poll() shows up as ppoll.
    if (number == SYS_poll) {
        return true;
    }
#endif
    return number == SYS_ppoll;
}

TEST_F(SockApiTest, AReceiveInBlockingModeWaitsForADatagram)
{
    struct Case {
        const char* what;
        std::function<int(int16_t, char*, int)> receive;
    };
    // The wrappers give both calls one signature, so the same steps run for each.
    const Case cases[] = {
        {"recvFrom",
         [](int16_t handle, char* buffer, int size) {
             SocketAddress from = noAddress();
             return sock::recvFrom(handle, buffer, size, from);
         }},
        {"receive", [](int16_t handle, char* buffer,
                       int size) { return sock::receive(handle, buffer, size); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SocketAddress where = noAddress();
        const int16_t handle = boundSocket(where);
        char buffer[16] = {};
        EXPECT_EQ(c.receive(handle, buffer, sizeof buffer), sock::SocketError);
        EXPECT_EQ(sock::lastError(), err::WouldBlock) << "non-blocking: no wait";

        ASSERT_EQ(sock::setNonBlocking(handle, 0), 0);
        // The datagram is sent only once the receive is seen waiting for it.
        Responder peer;
        const pid_t receiver = ::gettid();
        // Lets the sender stop when the receive comes back without waiting. Otherwise it would
        // look for a poll that never comes, and the join below would hang.
        std::atomic<bool> returned{false};
        std::thread sender([&] {
            while (!returned.load() && !waitsInPoll(receiver)) {
                std::this_thread::yield();
            }
            // A receive that has already returned gets no datagram, so its wrong length shows up
            // in the checks below.
            if (!returned.load()) {
                peer.send(where, text("late"));
            }
        });
        const int length = c.receive(handle, buffer, sizeof buffer);
        // Has to be set before the join, since the sender may still be in its loop.
        returned = true;
        sender.join();
        EXPECT_EQ(length, 4);
        EXPECT_EQ(std::string(buffer, 4), "late");
        ASSERT_EQ(sock::closeSocket(handle), 0);
    }
}

} // namespace
