/*
 * Fails sends with EAGAIN while a global counter is above zero, counting it down, then passes them
 * to sendto.
 */
#include "tests/net/fullsendqueue.h"

#include <cerrno>

int failingSends = 0;

ssize_t sendThatMeetsAFullQueue(int fd, const void* data, size_t length, int flags,
                                const sockaddr* to, socklen_t toLength)
{
    if (failingSends > 0) {
        --failingSends;
        errno = EAGAIN;
        return -1;
    }
    return ::sendto(fd, data, length, flags, to, toLength);
}
