#pragma once

#include <cstdint>

#include "net/sockets.h"

// A TCP socket with three asynchronous operations, each ending in exactly one completion
// hook, always called later from the message queue, never inside the call that started
// it, also when the operation fails at once: connect opens the connection
// (connectComplete), write sends every byte of the data (writeComplete), read takes what
// has arrived, at least one byte (readComplete). The time-out given to connect covers the
// whole conversation: write and read go on with what was left of it when the operation
// before them ended; once it has run out, they end at once with Timeout. A peer that
// closes ends the operation in progress with NotConn, a reset with ConnReset, a refused
// connection ends connect with ConnRefused; write and read before a connection end with
// NotConn. A hook may destroy the socket.
class StreamSocket : public SocketBase {
public:
    // A socket of `family` (AF_INET or AF_INET6): that of the peer it connects to.
    explicit StreamSocket(int family = AF_INET);
    // Releases the socket, then leaves the registries.
    ~StreamSocket() override;

    // The filter of SocketBase, then CONNECT to connected, WRITE to writeOK, READ to
    // readReady, RCOMPLETE and WCOMPLETE to their hooks; anything else is ignored.
    void complete(int16_t error, uint16_t event) override;
    // The owner's hook for a finished connect: 0 once connected (does nothing here).
    virtual void connectComplete(int16_t error);

    // Connects to `to` with `port` (host order) in place of its own, with a time-out of
    // `seconds` (0 or less: none) for the whole conversation. 1 while connecting, else the
    // result of posting the failure (AfNoSupport for a peer of the other family).
    int connect(const SocketAddress& to, uint16_t port, int16_t seconds);
    // Sends `length` bytes of `data` (copied; 1 to 32767) on the connection; writeComplete
    // reports the bytes sent once all have gone, or the error with the bytes that went out
    // before it. 1 while sending, else the result of posting the failure.
    int write(const void* data, int length);
    // Takes at most `size` bytes of what has arrived into `buffer`, which must stay valid
    // until readComplete. 1 while waiting, else the result of posting the failure.
    int read(void* buffer, int size);

private:
    // The connection is made or the attempt has failed, or the time-out or the peer's
    // close stands in for that.
    void connected(int16_t error);
    // The socket takes more of the write's data, or an error stands in for that.
    void writeOK(int16_t error);
    // Data has arrived, or an error stands in for that.
    void readReady(int16_t error);
    // Ends the operation in progress with `error`: keeps what is left of the time-out and
    // stops the notifications.
    void finish(int16_t error);

    // m_left once the conversation's time-out has run out.
    static constexpr int16_t TimeUsedUp = -1;

    int16_t m_left = 0;       // seconds left for the conversation; 0: no time-out
    bool m_connected = false; // the last connect succeeded
    int m_readSize = 0;       // size of the caller's buffer for the read in progress
    int m_received = 0;       // the count the last finished read reports
};
