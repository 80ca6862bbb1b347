#pragma once

#include <cstdint>

#include "net/sockets.h"

// A TCP socket with three asynchronous operations, each ending in exactly one completion
// hook, always called later from the message queue, never inside the call that started
// it: connect opens the connection (connectComplete), write sends every byte of the data
// (writeComplete), read takes what has arrived, at least one byte (readComplete). The
// time-out given to connect covers the whole conversation: write and read go on with
// what is left of it. A peer that closes ends the operation in progress with NotConn, a
// reset with ConnReset, a refused connection ends connect with ConnRefused.
class StreamSocket : public SocketBase {
public:
    StreamSocket();
    // Releases the socket, then leaves the registries.
    ~StreamSocket() override;

    // The filter of SocketBase, then each event to the operation it belongs to, and
    // RCOMPLETE and WCOMPLETE to their hooks; anything else is ignored.
    void complete(int16_t error, uint16_t event) override;
    // The owner's hook for a finished connect: 0 once connected (does nothing here).
    virtual void connectComplete(int16_t error);

    // Connects to `address` (network order), `port` (host order), with a time-out of
    // `seconds` (0: none) for the whole conversation. 1 while connecting, else the result
    // of posting the failure.
    int connect(uint32_t address, uint16_t port, int16_t seconds);
    // Sends `length` bytes of `data` (copied) on the connection; writeComplete reports the
    // bytes sent once all have gone, or the error. 1 while sending, else the result of
    // posting the failure.
    int write(const void* data, int length);
    // Takes at most `size` bytes of what has arrived into `buffer`, which must stay valid
    // until readComplete. 1 while waiting, else the result of posting the failure.
    int read(void* buffer, int size);
};
