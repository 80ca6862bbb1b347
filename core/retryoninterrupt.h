#pragma once

#include <cerrno>

#include <sys/types.h>

// Makes a system call that moves data (send, receive, read, write) again while a signal
// interrupts it: the signal is no failure of the descriptor, and the interrupted call has
// moved nothing. Returns the call's last result; errno is the call's own.
template <typename Call> ssize_t retryOnInterrupt(Call call)
{
    ssize_t result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}
