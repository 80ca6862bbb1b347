/*
 * Stands in for the system's send, with two globals that say how many sends fail and how, and uses
 * one forced failure to find out whether a socket's sender waits.
 */
#include "tests/net/failingsend.h"

#include <cerrno>

#include "net/platform/sockapi.h"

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

bool sendWaitsForRoom(int16_t handle, const SocketAddress& to)
{
    sock::installSockApiSeams({sendThatFailsFirst});
    // One failure is enough: a sender that waits succeeds on its next try and returns 1.
    failingSends = 1;
    failingSendErrno = EAGAIN;
    const int sent = sock::sendTo(handle, "w", 1, to);
    sock::installSockApiSeams({});
    failingSends = 0;
    return sent == 1;
}
