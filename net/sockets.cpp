#include "net/sockets.h"

#include <cstdlib>
#include <cstring>

#include <QObject>
#include <QPointer>

#include "core/errcodes.h"
#include "core/sinks.h"
#include "net/platform/asyncselect.h"
#include "net/platform/message.h"
#include "net/platform/sockapi.h"

PointerList socketRegistry;

namespace {

// The names of the event bits, in bit order, closed by a null entry.
constexpr const char* eventNameTable[] = {
    "READ", "WRITE",    "OOB",       "ACCEPT",    "CONNECT", "CLOSE",
    "",     "CONVERSE", "RCOMPLETE", "WCOMPLETE", nullptr,
};

SocketSeams seams;
char eventNamesText[100];
char flushScratch[128];
QPointer<QObject> window;

// What a time-out, an error without an event or CLOSE stands in for: the pending
// operation among READ, WRITE, ACCEPT and CONNECT (27).
constexpr unsigned PendingOperations = ev::Read | ev::Write | ev::Accept | ev::Connect;

} // namespace

const char* eventNames(uint32_t mask)
{
    // The longest text, all ten names, takes 65 characters.
    std::size_t length = 0;
    eventNamesText[0] = '\0';
    for (int bit = 0; eventNameTable[bit] != nullptr; ++bit) {
        if ((mask & (uint32_t(1) << bit)) == 0) {
            continue;
        }
        if (length != 0) {
            eventNamesText[length++] = '|';
        }
        const std::size_t nameLength = std::strlen(eventNameTable[bit]);
        std::memcpy(eventNamesText + length, eventNameTable[bit], nameLength);
        length += nameLength;
        eventNamesText[length] = '\0';
    }
    return eventNamesText;
}

void setNotificationWindow(QObject* notification)
{
    window = notification;
}

QObject* notificationWindow()
{
    return window;
}

void installSocketSeams(const SocketSeams& replacement)
{
    seams = replacement;
}

int SendBuffer::reserve(int size)
{
    // A negative size would copy past the block; more than 32767 bytes cannot be counted
    // in the socket's signed 16-bit fields.
    if (size <= 0) {
        sock::setLastError(err::Inval);
        return 0;
    }
    if (size > INT16_MAX) {
        sock::setLastError(err::MsgSize);
        return 0;
    }
    if (length != 0 && length > sent) {
        sock::setLastError(err::WouldBlock);
        return 0;
    }
    if (capacity < size) {
        void* (*const allocate)(std::size_t) =
            seams.allocate != nullptr ? seams.allocate : std::malloc;
        char* block = static_cast<char*>(allocate(std::size_t(size)));
        if (block == nullptr) {
            sock::setLastError(err::NoBufs);
            return 0;
        }
        std::free(data);
        data = block;
        capacity = int16_t(size);
    }
    length = uint16_t(size);
    return 1;
}

SocketBase::SocketBase(int datagram, int family)
    : TimedService(sock::openSocket(datagram != 0 ? SOCK_DGRAM : SOCK_STREAM, family), 0),
      type(datagram != 0 ? 2 : 1), peer(ipv4Address(INADDR_NONE, 0)),
      m_openError(handle == sock::InvalidSocket && sock::lastError() != err::NotInitialised
                      ? sock::lastError()
                      : int16_t(0))
{
    trace([&](TraceStream& line) { line << id << " SocketBase::Construct"; });
    socketRegistry.insert(static_cast<TimedService*>(this), -1);
}

SocketBase::~SocketBase()
{
    trace([&](TraceStream& line) { line << id << " SocketBase::Destroy"; });
    socketRegistry.remove(static_cast<TimedService*>(this));
    std::free(output.data);
}

void SocketBase::release()
{
    trace([&](TraceStream& line) { line << id << " SocketBase::release"; });
    deselect();
    if (handle != sock::InvalidSocket) {
        sock::closeSocket(handle);
        handle = sock::InvalidSocket;
    }
}

void SocketBase::readComplete(int16_t, int) {}

void SocketBase::writeComplete(int16_t, int) {}

int SocketBase::flush()
{
    trace([&](TraceStream& line) { line << id << " SocketBase::flush"; });
    if (const int result = sock::setNonBlocking(handle, 1); result != 0) {
        return result;
    }
    // A fresh socket has nothing to drain. Each call takes at most 128 bytes: the rest of
    // a longer datagram is lost.
    if (!sock::isFresh(handle)) {
        while (sock::receive(handle, flushScratch, sizeof flushScratch) > 0) {
        }
    }
    return sock::setNonBlocking(handle, 0);
}

int SocketBase::select(uint16_t events, int16_t seconds)
{
    trace([&](TraceStream& line) {
        line << id << " SocketBase::select " << events << "=" << eventNames(events) << "("
             << seconds << ")";
    });
    countdown = 0;
    if (sock::asyncSelect(handle, window, SocketMessage, uint16_t(events & ~ev::Converse)) != 0) {
        selected = 0;
        if (m_openError != 0) {
            // Why there is no socket says more than that there is none.
            sock::setLastError(m_openError);
        }
        const int16_t error = sock::lastError();
        trace([&](TraceStream& line) {
            line << id << " select failed " << error << "=" << errorName(error);
        });
        return 0;
    }
    selected = events;
    countdown = seconds;
    active = 1;
    return 1;
}

void SocketBase::traceCall(const char* operation, int16_t seconds) const
{
    trace([&](TraceStream& line) { line << id << operation << seconds << ")"; });
}

void SocketBase::traceError(const char* operation, int16_t error) const
{
    trace([&](TraceStream& line) { line << id << operation << errorName(error); });
}

int16_t SocketBase::startWrite(const void* data, int length, uint16_t events, int16_t seconds)
{
    if (data == nullptr && length > 0) {
        return err::Fault;
    }
    if (output.reserve(length) == 0) {
        return sock::lastError();
    }
    std::memcpy(output.data, data, std::size_t(length));
    if (select(events, seconds) == 0) {
        output.length = 0; // never to be sent
        return sock::lastError();
    }
    return 0;
}

void SocketBase::deselect()
{
    if (handle != sock::InvalidSocket) {
        sock::asyncSelect(handle, window, SocketMessage, 0);
    }
    selected = 0;
    countdown = 0;
}

int SocketBase::postEvent(uint16_t event, int16_t error)
{
    trace([&](TraceStream& line) {
        line << "postEvent(" << eventNames(event) << "," << errorName(error) << ")";
    });
    // Without this, a socket whose first select failed would never be active, and
    // dispatch would drop the completion that reports the failure.
    active = 1;
    return postMessage(window, {SocketMessage, uint16_t(handle), makeLParam(event, error)}) ? 1 : 0;
}

void SocketBase::complete(int& error, unsigned& event)
{
    trace([&](TraceStream& line) {
        line << id << " SocketBase::complete error = " << errorName(int16_t(error))
             << " event = " << uint16_t(event) << " " << eventNames(event)
             << " flags = " << selected << " " << eventNames(selected);
    });
    if ((error != 0 && event == 0) || event == ev::Close) {
        // A time-out, an error without an event, or the peer's close: it ends whatever
        // operation is pending, with the error.
        if (handle != sock::InvalidSocket) {
            sock::asyncSelect(handle, window, SocketMessage, 0);
        }
        if (event == ev::Close && error == 0) {
            error = err::NotConn;
        }
        event = (selected & 0xFF) & PendingOperations;
    } else if ((event & (ev::RComplete | ev::WComplete)) == 0) {
        // A platform notification for an event no longer selected becomes 0.
        event &= selected;
    }
    if (error != 0) {
        countdown = 0;
    }
}
