#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/socket.h>
#include <sys/types.h>

#include "net/platform/socketaddress.h"

// Loopback never fills a send queue, and no signal interrupts a send on it; installed as
// the sendTo seam of sock::SockApiSeams, this stands in for both: the next `failingSends` sends
// fail with `failingSendErrno` (EAGAIN, a full queue, unless a test says EINTR), the rest go out.
extern int failingSends;
extern int failingSendErrno;
ssize_t sendThatFailsFirst(int fd, const void* data, size_t length, int flags, const sockaddr* to,
                           socklen_t toLength);

// True when the socket is in blocking mode, as a sender sees it: a send that meets a full
// queue waits for room and goes out, where in non-blocking mode it fails with WouldBlock.
// Sends one byte to `to` through a send that fails once, then restores the system's send.
bool sendWaitsForRoom(int16_t handle, const SocketAddress& to);
