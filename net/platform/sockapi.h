#pragma once

#include <cstddef>
#include <cstdint>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include "net/platform/socketaddress.h"

// Dromble's sockets interface on POSIX sockets: the calls the socket layer makes, with
// one last-error value in the error numbers of core/errcodes.h. A socket is a 16-bit
// handle; the layer only acts on descriptors that it opened itself and has not closed.
// Everything here runs on the GUI thread.
namespace sock {

constexpr int16_t InvalidSocket = -1;      // all ones: no socket
constexpr int SocketError = -1;            // result of a failing call
constexpr uint16_t Version11 = 0x0101;     // version 1.1: major in the low byte
constexpr uint16_t MaxUdpDatagram = 65507; // 65535 less the IPv4 and UDP headers

// What starting the layer reports.
struct StartupData {
    uint16_t version = 0; // the version granted
    char description[257] = {};
    char systemStatus[129] = {};
    uint16_t maxSockets = 0;     // the descriptor limit of the process, at most 65535
    uint16_t maxUdpDatagram = 0; // 65507
};

// Starts the layer: 0, or VerNotSupported for a version below 1.1 (the record is
// filled in either way).
int16_t startup(uint16_t version, StartupData& data);
// Stops the layer: host lookups are forgotten, selections dropped and every socket it
// opened is closed. 0, or SocketError with NotInitialised when it was not running.
int cleanup();
// True between startup() and cleanup().
bool started();

// socket(family, type, 0), `family` AF_INET or AF_INET6: a handle, or InvalidSocket with
// the system's reason (AfNoSupport where the system has no IPv6, MFile where the process
// or the system may open no more files, NoBufs without memory). A descriptor that does not
// fit a signed 16-bit handle is closed again and the call fails with MFile.
int16_t openSocket(int type, int family = AF_INET);
// True for an open handle of a stream (SOCK_STREAM) socket.
bool isStream(int16_t handle);
// closesocket(): 0, or SocketError. Drops the socket's selection first.
int closeSocket(int16_t handle);
// True for a handle that this layer opened and has not closed, while it runs; otherwise
// false, with the last error NotInitialised (the layer is stopped) or NotSock.
bool isOpen(int16_t handle);

// True for an open datagram socket that no connect or send call has been made on: it has
// no address of its own, so nothing can have arrived for it, and its send queue is empty,
// so it has room to send. What a receive or a readiness check would only confirm.
bool isFresh(int16_t handle);

// connect(): 0, or SocketError. Never waits, whatever the blocking mode: a datagram
// socket is connected at once, and so is its destination the only sender it receives
// from; for a stream socket, a connection still being made (EINPROGRESS) is no failure,
// and the CONNECT event reports how the attempt ends. `to` must be of the socket's
// family (otherwise AfNoSupport); no address at all fails with DestAddrReq.
int connectTo(int16_t handle, const SocketAddress& to);
// sendto(): the bytes sent, or SocketError. WouldBlock lets WRITE be reported again.
// `to` as for connectTo.
int sendTo(int16_t handle, const void* data, int length, const SocketAddress& to);
// send() on a connection, without SIGPIPE: the bytes sent (maybe fewer than `length`),
// or SocketError. WouldBlock lets WRITE be reported again; any other failure ends the
// connection, which CLOSE then reports with that error.
int send(int16_t handle, const void* data, int length);
// recvfrom(): the datagram's length and its sender (of the socket's family), or
// SocketError. A datagram longer than `size` is consumed and fails with MsgSize.
int recvFrom(int16_t handle, void* buffer, int size, SocketAddress& from);
// recv(): the bytes taken (a longer datagram is cut; 0 at the end of a stream), or
// SocketError. On a stream socket, a failure other than WouldBlock ends the connection,
// which CLOSE then reports with that error.
int receive(int16_t handle, void* buffer, int size);
// ioctlsocket(FIONBIO): 0, or SocketError. A new socket is in blocking mode, where a send
// or receive that cannot go on at once waits for the socket; in non-blocking mode it fails
// with WouldBlock. The descriptor itself is always non-blocking: the mode is the layer's
// own, so switching it makes no system call. Blocking mode is refused with Inval while
// the socket is selected, so that no receive call can stall the GUI thread.
int setNonBlocking(int16_t handle, int nonBlocking);

int16_t lastError();
void setLastError(int16_t error);
// The error number that stands for a C library errno value.
int16_t errorFromErrno(int errnoValue);

// sendto()'s and send()'s contracts.
using SendToFunction = ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t);
using SendFunction = ssize_t (*)(int, const void*, size_t, int);
// Test seam: a full send queue, an interrupting signal or a failing send, which loopback
// never produces by itself, come from here; the program never installs one.
struct SockApiSeams {
    // Runs in place of the system's sendto(); null: sendto().
    SendToFunction sendTo = nullptr;
    // Runs in place of the system's send() on a connection; null: send().
    SendFunction send = nullptr;
};
// Replaces every seam of the layer; installSockApiSeams({}) restores the system's calls.
void installSockApiSeams(const SockApiSeams& seams);

} // namespace sock
