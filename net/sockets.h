#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/socket.h>

#include "core/pointerlist.h"
#include "core/services.h"
#include "net/platform/socketaddress.h"
#include "net/platform/socketevents.h"

class QObject;

// The names of the set bits of an event set, from bit 0 up, joined by "|" (bit 6 has
// the empty name; bits 10 and up have none). The text lives in one static buffer that
// every call overwrites.
const char* eventNames(uint32_t mask);

// Every live SocketBase, in order of construction; dispatch() walks it for
// SocketMessage (stored as TimedService pointers).
extern PointerList socketRegistry;

// The window to which the platform's notifications and the layer's own postings go.
// Set once the sockets interface has started; null until then.
void setNotificationWindow(QObject* window);
QObject* notificationWindow();

// Test seam: an exhausted heap, which a test cannot bring about otherwise, comes from
// here; the program never installs one.
struct SocketSeams {
    // Allocates a send buffer's block in place of malloc() (same contract); null: malloc().
    void* (*allocate)(std::size_t bytes) = nullptr;
};
// Replaces every seam of the socket objects; installSocketSeams({}) restores malloc().
void installSocketSeams(const SocketSeams& seams);

// The data of the write in progress. The socket owns `data` and frees it.
struct SendBuffer {
    // Prepares the buffer to take `size` bytes, which the caller then copies in: 1, or 0
    // with the last error set (Inval for a size of 0 or below, MsgSize above 32767,
    // WouldBlock while earlier data is still waiting, NoBufs without memory). The block
    // never shrinks.
    int reserve(int size);

    char* data = nullptr; // heap block, null at first
    int16_t capacity = 0; // size of the block in bytes
    uint16_t length = 0;  // bytes waiting to be sent; 0 when no write is in progress
    uint16_t sent = 0;    // how many of those have gone out
};

// The base of the socket objects: owns one socket, selects the readiness events it
// wants with a time-out, and turns notifications, its time-out and the completions it
// posts to itself into calls on the derived class. Completions always travel through
// the message queue, so a completion hook never runs inside the call that started the
// operation.
class SocketBase : public TimedService {
public:
    // Opens a datagram socket when `datagram` is non-zero, else a stream socket, of
    // `family` (AF_INET or AF_INET6). A failure is not reported here: the handle is all
    // ones and the first select fails with the system's reason for refusing the socket
    // (AfNoSupport when it lacks the family, MFile when the process may open no more
    // files, NoBufs...), or with NotSock when the layer was not running.
    explicit SocketBase(int datagram, int family = AF_INET);
    ~SocketBase() override;

    // Stops the notifications and closes the socket; reports no completion.
    void release() override;
    using TimedService::complete;
    // The owner's hook for a finished read (does nothing here).
    virtual void readComplete(int16_t error, int length);
    // The owner's hook for a finished write (does nothing here).
    virtual void writeComplete(int16_t error, int length);
    // Throws away whatever input is queued: 0, or the failing call's result.
    virtual int flush();

    // Selects `events` (CONVERSE is kept here, not handed on) with a time-out of
    // `seconds` (0: none): 1, or 0 with the last error telling why.
    int select(uint16_t events, int16_t seconds);
    // Stops the notifications and the time-out.
    void deselect();
    // Posts a completion event for this socket: non-zero when it was queued. Makes the
    // socket active, so that the completion reaches it even when no select ever
    // succeeded.
    int postEvent(uint16_t event, int16_t error);
    // The filter every concrete complete() applies first: turns a time-out, an error
    // without an event or CLOSE into the pending operation carrying the error, drops
    // notifications for events no longer selected, and stops the time-out on an error.
    void complete(int& error, unsigned& event);

    uint16_t selected = 0;      // the events last selected, CONVERSE included; 0: none
    void* readBuffer = nullptr; // the caller's receive buffer, never owned
    int16_t type;               // 1 stream, 2 datagram
    SocketAddress peer;         // destination of writes, sender of the last read
    SendBuffer output;          // the write in progress
    int16_t written = 0;        // the count the last finished write reports

protected:
    // The trace line of a call with its time-out: "<id><operation><seconds>)".
    void traceCall(const char* operation, int16_t seconds) const;
    // The trace line of a readiness handler: "<id><operation><error's name>".
    void traceError(const char* operation, int16_t error) const;
    // Starts a write: copies `length` bytes of `data` into the send buffer and selects
    // `events` with a time-out of `seconds`. 0, or the error that stops the write: Fault
    // for missing data, the send buffer's error (WouldBlock while a write is still in
    // progress, which goes on) or the selection's, after which nothing waits to be sent.
    int16_t startWrite(const void* data, int length, uint16_t events, int16_t seconds);

private:
    int16_t m_openError; // no socket: why the system refused it; 0 otherwise
};
