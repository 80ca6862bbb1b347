#include "net/platform/sockapi.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include "core/errcodes.h"
#include "core/retryoninterrupt.h"
#include "net/platform/asyncselect.h"
#include "net/platform/hostlookup.h"

namespace sock {

namespace {

SockApiSeams seams;
bool running = false;
int16_t lastErrorValue = 0;
// What the layer knows of each handle. Every descriptor is non-blocking underneath; the
// blocking mode that the interface reports is kept here, so that switching it costs no
// system call.
struct HandleState {
    bool open = false;        // opened by this layer and not closed
    bool nonBlocking = false; // a new socket is in blocking mode
    bool stream = false;      // a stream (SOCK_STREAM) socket
    bool addressed = false;   // a connect or send call has been made on it
    int family = AF_UNSPEC;   // AF_INET or AF_INET6
    SocketAddress peer{};     // where a datagram socket is connected to; AF_UNSPEC: nowhere
};
std::array<HandleState, INT16_MAX + 1> handles;
// One past the highest handle opened since the layer started: the layer's stop resets only
// the states below it, so a run that used a few descriptors does not touch the whole table.
std::size_t handlesInUse = 0;

struct ErrnoEntry {
    int errnoValue;
    int16_t code;
};

// errno values and the error numbers that stand for them. EBADF means a handle that
// is no (longer a) socket, as the sockets interface reports it.
constexpr ErrnoEntry errnoTable[] = {
    {EINTR, err::Intr},
    {EBADF, err::NotSock},
    {ENOTSOCK, err::NotSock},
    {EACCES, err::Acces},
    {EPERM, err::Acces},
    {EFAULT, err::Fault},
    {EINVAL, err::Inval},
    {EMFILE, err::MFile},
    {ENFILE, err::MFile},
    {EAGAIN, err::WouldBlock},
    {EWOULDBLOCK, err::WouldBlock},
    {EINPROGRESS, err::InProgress},
    {EALREADY, err::Already},
    {EDESTADDRREQ, err::DestAddrReq},
    {EMSGSIZE, err::MsgSize},
    {EPROTOTYPE, err::ProtoType},
    {ENOPROTOOPT, err::NoProtoOpt},
    {EPROTONOSUPPORT, err::ProtoNoSupport},
    {ESOCKTNOSUPPORT, err::SocktNoSupport},
    {EOPNOTSUPP, err::OpNotSupp},
    {EPFNOSUPPORT, err::PfNoSupport},
    {EAFNOSUPPORT, err::AfNoSupport},
    {EADDRINUSE, err::AddrInUse},
    {EADDRNOTAVAIL, err::AddrNotAvail},
    {ENETDOWN, err::NetDown},
    {ENETUNREACH, err::NetUnreach},
    {ENETRESET, err::NetReset},
    {ECONNABORTED, err::ConnAborted},
    {ECONNRESET, err::ConnReset},
    {ENOBUFS, err::NoBufs},
    {ENOMEM, err::NoBufs},
    {EISCONN, err::IsConn},
    {ENOTCONN, err::NotConn},
    {ESHUTDOWN, err::Shutdown},
    {EPIPE, err::Shutdown},
    {ETOOMANYREFS, err::TooManyRefs},
    {ETIMEDOUT, err::TimedOut},
    {ECONNREFUSED, err::ConnRefused},
    {ELOOP, err::Loop},
    {ENAMETOOLONG, err::NameTooLong},
    {EHOSTDOWN, err::HostDown},
    {EHOSTUNREACH, err::HostUnreach},
    {ENOTEMPTY, err::NotEmpty},
    {EUSERS, err::Users},
    {EDQUOT, err::DQuot},
    {ESTALE, err::Stale},
    {EREMOTE, err::Remote},
};

// Sets the last error from errno and returns SocketError.
int failFromErrno()
{
    lastErrorValue = errorFromErrno(errno);
    return SocketError;
}

int fail(int16_t error)
{
    lastErrorValue = error;
    return SocketError;
}

void copyText(char* field, std::size_t size, const char* text)
{
    std::strncpy(field, text, size - 1);
    field[size - 1] = '\0';
}

// A stream socket's send or receive has failed with the last error: the connection is
// over, unless the call only could not go on at once.
void endConnectionOnFailure(int16_t handle)
{
    if (handles[std::size_t(handle)].stream && lastErrorValue != err::WouldBlock) {
        connectionFailed(handle, lastErrorValue);
    }
}

// A send has failed (errno tells why): sets the last error and returns SocketError. After
// WouldBlock, WRITE may be reported again.
int sendFailed(int16_t handle)
{
    failFromErrno();
    if (lastErrorValue == err::WouldBlock) {
        selectAfterWouldBlock(handle);
    }
    endConnectionOnFailure(handle);
    return SocketError;
}

// Runs a call that moves data; in blocking mode, a call that would block waits until the
// descriptor is ready for `direction` (POLLIN or POLLOUT) and is made again.
template <typename Call> ssize_t moveData(int16_t handle, short direction, Call call)
{
    for (;;) {
        const ssize_t result = retryOnInterrupt(call);
        if (result >= 0 || errno != EAGAIN || handles[std::size_t(handle)].nonBlocking) {
            return result;
        }
        pollfd wait{handle, direction, 0};
        if (retryOnInterrupt([&] { return ssize_t(::poll(&wait, 1, -1)); }) < 0) {
            return -1;
        }
    }
}

// Refuses a destination that a socket cannot take: none at all (which connect() would
// take as the end of a datagram socket's association), or one of the other family (which
// an IPv6 socket would reach through a mapped address, its replies then not matching
// it). 0 when `to` may go to the system.
int16_t destinationRefusal(int16_t handle, const SocketAddress& to)
{
    if (familyOf(to) == AF_UNSPEC) {
        return err::DestAddrReq;
    }
    return familyOf(to) == handles[std::size_t(handle)].family ? 0 : int16_t(err::AfNoSupport);
}

uint16_t descriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > 65535) {
        return 65535;
    }
    return uint16_t(limit.rlim_cur);
}

} // namespace

int16_t errorFromErrno(int errnoValue)
{
    for (const ErrnoEntry& entry : errnoTable) {
        if (entry.errnoValue == errnoValue) {
            return entry.code;
        }
    }
    // Any other failure of the system: the network subsystem is not usable.
    return err::NetDown;
}

int16_t lastError()
{
    return lastErrorValue;
}

void setLastError(int16_t error)
{
    lastErrorValue = error;
}

int16_t startup(uint16_t version, StartupData& data)
{
    data = StartupData{};
    copyText(data.description, sizeof data.description, "Linux sockets");
    copyText(data.systemStatus, sizeof data.systemStatus, "Running");
    data.maxSockets = descriptorLimit();
    data.maxUdpDatagram = MaxUdpDatagram;
    const uint8_t major = uint8_t(version & 0xFF);
    const uint8_t minor = uint8_t(version >> 8);
    if (major < 1 || (major == 1 && minor < 1)) {
        return err::VerNotSupported;
    }
    data.version = Version11;
    running = true;
    return 0;
}

int cleanup()
{
    if (!running) {
        return fail(err::NotInitialised);
    }
    cancelAllHostLookups();
    dropAllSelections();
    for (std::size_t handle = 0; handle < handlesInUse; ++handle) {
        if (handles[handle].open) {
            ::close(int(handle));
        }
        handles[handle] = HandleState{};
    }
    handlesInUse = 0;
    running = false;
    return 0;
}

bool started()
{
    return running;
}

int16_t openSocket(int type, int family)
{
    if (!running) {
        fail(err::NotInitialised);
        return InvalidSocket;
    }
    const int fd = ::socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        failFromErrno();
        return InvalidSocket;
    }
    if (fd > INT16_MAX) {
        // A handle is 16 bits wide; a descriptor beyond that cannot be named.
        ::close(fd);
        fail(err::MFile);
        return InvalidSocket;
    }
    handles[std::size_t(fd)] =
        HandleState{.open = true, .stream = type == SOCK_STREAM, .family = family};
    handlesInUse = std::max(handlesInUse, std::size_t(fd) + 1);
    return int16_t(fd);
}

bool isStream(int16_t handle)
{
    return isOpen(handle) && handles[std::size_t(handle)].stream;
}

int closeSocket(int16_t handle)
{
    if (!isOpen(handle)) {
        return SocketError;
    }
    dropSelection(handle);
    handles[std::size_t(handle)] = HandleState{};
    // The descriptor is gone after close() even when it reports an error.
    return ::close(handle) == 0 ? 0 : failFromErrno();
}

bool isOpen(int16_t handle)
{
    if (!running) {
        lastErrorValue = err::NotInitialised;
        return false;
    }
    if (handle < 0 || !handles[std::size_t(handle)].open) {
        lastErrorValue = err::NotSock;
        return false;
    }
    return true;
}

bool isFresh(int16_t handle)
{
    if (!running || handle < 0) {
        return false;
    }
    const HandleState& state = handles[std::size_t(handle)];
    return state.open && !state.stream && !state.addressed;
}

int connectTo(int16_t handle, const SocketAddress& to)
{
    if (!isOpen(handle)) {
        return SocketError;
    }
    if (const int16_t refusal = destinationRefusal(handle, to); refusal != 0) {
        return fail(refusal);
    }
    // A failed connect may leave a datagram socket connected nowhere.
    HandleState& state = handles[std::size_t(handle)];
    state.addressed = true;
    state.peer = SocketAddress{};
    // The descriptor is non-blocking: a signal cannot interrupt this call.
    if (::connect(handle, &to.any, addressLength(to)) != 0 && errno != EINPROGRESS) {
        return failFromErrno();
    }
    if (state.stream) {
        connectStarted(handle);
    } else {
        state.peer = to;
    }
    return 0;
}

int sendTo(int16_t handle, const void* data, int length, const SocketAddress& to)
{
    if (!isOpen(handle)) {
        return SocketError;
    }
    if (length < 0) {
        return fail(err::Inval);
    }
    if (const int16_t refusal = destinationRefusal(handle, to); refusal != 0) {
        return fail(refusal);
    }
    const SendToFunction send = seams.sendTo != nullptr ? seams.sendTo : ::sendto;
    HandleState& state = handles[std::size_t(handle)];
    state.addressed = true;
    // To the peer a datagram socket is connected to, the datagram goes without the address,
    // so the system takes the route it found at the connect instead of looking it up again.
    const bool connectedPeer = !state.stream && sameEndpoint(state.peer, to);
    const ssize_t sent = moveData(handle, POLLOUT, [&] {
        return connectedPeer ? send(handle, data, std::size_t(length), MSG_NOSIGNAL, nullptr, 0)
                             : send(handle, data, std::size_t(length), MSG_NOSIGNAL, &to.any,
                                    addressLength(to));
    });
    return sent < 0 ? sendFailed(handle) : int(sent);
}

int send(int16_t handle, const void* data, int length)
{
    if (!isOpen(handle)) {
        return SocketError;
    }
    if (length < 0) {
        return fail(err::Inval);
    }
    const SendFunction call = seams.send != nullptr ? seams.send : ::send;
    handles[std::size_t(handle)].addressed = true;
    const ssize_t sent = moveData(
        handle, POLLOUT, [&] { return call(handle, data, std::size_t(length), MSG_NOSIGNAL); });
    return sent < 0 ? sendFailed(handle) : int(sent);
}

int recvFrom(int16_t handle, void* buffer, int size, SocketAddress& from)
{
    if (!isOpen(handle)) {
        return SocketError;
    }
    if (size < 0) {
        return fail(err::Inval);
    }
    iovec part{buffer, std::size_t(size)};
    msghdr header{};
    header.msg_name = &from;
    header.msg_namelen = sizeof from;
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    // MSG_TRUNC makes the call report the datagram's full length, so a datagram longer
    // than the buffer is seen as such rather than silently cut.
    const ssize_t length =
        moveData(handle, POLLIN, [&] { return ::recvmsg(handle, &header, MSG_TRUNC); });
    const int result = length < 0      ? failFromErrno()
                       : length > size ? fail(err::MsgSize)
                                       : int(length);
    selectAfterReceive(handle);
    return result;
}

int receive(int16_t handle, void* buffer, int size)
{
    if (!isOpen(handle)) {
        return SocketError;
    }
    if (size < 0) {
        return fail(err::Inval);
    }
    const ssize_t length =
        moveData(handle, POLLIN, [&] { return ::recv(handle, buffer, std::size_t(size), 0); });
    if (length < 0) {
        failFromErrno();
        endConnectionOnFailure(handle);
    }
    selectAfterReceive(handle);
    return length < 0 ? SocketError : int(length);
}

int setNonBlocking(int16_t handle, int nonBlocking)
{
    if (!isOpen(handle)) {
        return SocketError;
    }
    if (nonBlocking == 0 && isSelected(handle)) {
        return fail(err::Inval);
    }
    handles[std::size_t(handle)].nonBlocking = nonBlocking != 0;
    return 0;
}

void installSockApiSeams(const SockApiSeams& replacement)
{
    seams = replacement;
}

} // namespace sock
