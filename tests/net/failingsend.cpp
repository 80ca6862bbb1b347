#include "tests/net/failingsend.h"

#include <cerrno>

int failingSends = 0;
int failingSendErrno = EAGAIN;

ssize_t sendThatFailsFirst(int fd, const void* data, size_t length, int flags, const sockaddr* to,
                           socklen_t toLength)
{
    if (failingSends > 0) {
        --failingSends;
        errno = failingSendErrno;
        return -1;
    }
    return ::sendto(fd, data, length, flags, to, toLength);
}
