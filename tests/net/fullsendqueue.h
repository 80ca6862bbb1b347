#pragma once

#include <cstddef>

#include <sys/socket.h>
#include <sys/types.h>

// Loopback never fills a send queue; installed as sock::systemSendTo, this stands in for
// one that is full: the next `failingSends` sends fail with EAGAIN, the rest go out.
extern int failingSends;
ssize_t sendThatMeetsAFullQueue(int fd, const void* data, size_t length, int flags,
                                const sockaddr* to, socklen_t toLength);
