#pragma once

#include <cstdint>

#include "net/sockets.h"

// A UDP socket with two asynchronous operations, each ending in exactly one completion
// hook, always called later from the message queue: write sends one datagram
// (writeComplete), read receives one datagram into the caller's buffer (readComplete).
// A write with CONVERSE goes on to read once the datagram has gone out, so the exchange
// ends in one readComplete; one time-out then covers the whole exchange. A write connects
// the socket to its destination first, so that the system drops datagrams from anyone
// else, and a destination with nothing listening ends the read at once with ConnRefused.
class DatagramSocket : public SocketBase {
public:
    // A socket of `family` (AF_INET or AF_INET6): that of the destinations it writes to.
    explicit DatagramSocket(int family = AF_INET);
    // Releases the socket, then leaves the registries.
    ~DatagramSocket() override;

    // The filter of SocketBase, then READ/OOB to readReady, WRITE to writeOK, RCOMPLETE
    // and WCOMPLETE to their hooks; anything else is ignored.
    void complete(int16_t error, uint16_t event) override;
    // Forgets the requested read, then drains the input.
    int flush() override;

    // Sends `length` bytes of `data` (-1: a zero-terminated text, terminator not sent)
    // to `to` with `port` (host order) in place of its own, with a time-out of `seconds`
    // (0: none); `flags` are added to the selection (CONVERSE). The data is copied. The
    // socket is connected to the destination first, unless it is connected there
    // already; a failing connect is the write's error (AfNoSupport for a destination of
    // the other family). 1 when the write is over or has turned into the read, 0 while
    // the datagram waits for the socket to become writable.
    int write(const void* data, int length, const SocketAddress& to, uint16_t port, int16_t seconds,
              uint16_t flags);
    // Waits for one datagram of at most `size` bytes into `buffer`, which must stay
    // valid until readComplete. 1 while waiting, else the result of posting the failure.
    int read(void* buffer, int size, int16_t seconds);
    // The socket is writable, or an error or the time-out stands in for that.
    int writeOK(int16_t error);
    // The socket is readable, or an error or the time-out stands in for that.
    void readReady(int16_t error);

    uint16_t readSize = 0; // size of the caller's buffer for the read in progress; 0: none
    uint16_t received = 0; // the count the last finished read reports

private:
    // Connects the socket to `peer` unless it is connected there already: 0, or the error.
    int16_t connectToPeer();

    // A datagram has gone out: replies must come from `peer`. The connection makes the
    // system drop the others, but not those already queued before it was made.
    bool m_hasSent = false;
    bool m_connected = false;                  // connected to m_destination
    SocketAddress m_destination = noAddress(); // where the socket is connected
};
