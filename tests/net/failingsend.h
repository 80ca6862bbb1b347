#pragma once

#include <cstddef>

#include <sys/socket.h>
#include <sys/types.h>

// Loopback never fills a send queue, and no signal interrupts a send on it; installed as
// the sendTo seam of sock::SockApiSeams, this stands in for both: the next `failingSends` sends
// fail with `failingSendErrno` (EAGAIN, a full queue, unless a test says EINTR), the rest go out.
extern int failingSends;
extern int failingSendErrno;
ssize_t sendThatFailsFirst(int fd, const void* data, size_t length, int flags, const sockaddr* to,
                           socklen_t toLength);
