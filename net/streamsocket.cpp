#include "net/streamsocket.h"

#include "core/errcodes.h"
#include "core/sinks.h"
#include "net/platform/sockapi.h"

StreamSocket::StreamSocket(int family) : SocketBase(0, family)
{
    trace([&](TraceStream& line) { line << id << " StreamSocket::Construct"; });
}

StreamSocket::~StreamSocket()
{
    release();
}

void StreamSocket::complete(int16_t error, uint16_t event)
{
    int filteredError = error;
    unsigned filteredEvent = event;
    SocketBase::complete(filteredError, filteredEvent);
    const int16_t code = int16_t(filteredError);
    // Each branch is the last thing done with the object: a hook may destroy it.
    switch (filteredEvent) {
    case ev::Connect:
        connected(code);
        break;
    case ev::Write:
        writeOK(code);
        break;
    case ev::Read:
        readReady(code);
        break;
    case ev::RComplete:
        readComplete(code, m_received);
        break;
    case ev::WComplete:
        writeComplete(code, written);
        break;
    default:
        break;
    }
}

void StreamSocket::connectComplete(int16_t) {}

int StreamSocket::connect(const SocketAddress& to, uint16_t port, int16_t seconds)
{
    traceCall(" StreamSocket::connect(", seconds);
    peer = to;
    setPort(peer, port);
    m_connected = false;
    m_left = seconds > 0 ? seconds : 0;
    if (select(ev::Connect | ev::Close, m_left) != 0 && sock::connectTo(handle, peer) == 0) {
        return 1;
    }
    // Failed at once: only CONNECT stays selected, without a time-out, so that the posted
    // failure reaches connected() and nothing else can end the connect first.
    const int16_t error = sock::lastError();
    deselect();
    selected = ev::Connect;
    return postEvent(ev::Connect, error);
}

void StreamSocket::connected(int16_t error)
{
    traceError(" StreamSocket::connected ", error);
    m_connected = error == 0;
    finish(error);
    connectComplete(error);
}

int StreamSocket::write(const void* data, int length)
{
    traceCall(" StreamSocket::write(", m_left);
    written = 0;
    const int16_t error = !m_connected ? int16_t(err::NotConn)
                          : m_left == TimeUsedUp
                              ? int16_t(err::Timeout)
                              : startWrite(data, length, ev::Write | ev::Close, m_left);
    if (error != 0) {
        return postEvent(ev::WComplete, error);
    }
    // The first attempt to send is made at once, not on a WRITE notification.
    writeOK(0);
    return 1;
}

void StreamSocket::writeOK(int16_t error)
{
    traceError(" StreamSocket::writeOK ", error);
    // A partial send means the queue is full: sending again meets WouldBlock, after
    // which the next WRITE goes on.
    while (error == 0 && output.sent < output.length) {
        const int sent = sock::send(handle, output.data + output.sent, output.length - output.sent);
        if (sent >= 0) {
            output.sent = uint16_t(output.sent + sent);
        } else if (error = sock::lastError(); error == err::WouldBlock) {
            return; // still selected, the rest waits in the send buffer
        }
    }
    written = int16_t(output.sent);
    output.length = 0;
    output.sent = 0;
    finish(error);
    postEvent(ev::WComplete, error);
}

int StreamSocket::read(void* buffer, int size)
{
    traceCall(" StreamSocket::read(", m_left);
    readBuffer = buffer;
    m_readSize = 0;
    m_received = 0;
    int16_t error = err::NotConn;
    if (m_connected) {
        if (size <= 0 || buffer == nullptr) {
            error = err::Inval;
        } else if (m_left == TimeUsedUp) {
            error = err::Timeout;
        } else if (select(ev::Read | ev::Close, m_left) != 0) {
            m_readSize = size;
            return 1;
        } else {
            error = sock::lastError();
        }
    }
    return postEvent(ev::RComplete, error);
}

void StreamSocket::readReady(int16_t error)
{
    traceError(" StreamSocket::readReady ", error);
    if (error == 0) {
        const int length = sock::receive(handle, readBuffer, m_readSize);
        if (length > 0) {
            m_received = length;
        } else if (length == 0) {
            error = err::NotConn; // the end of the stream: the peer has closed
        } else if (error = sock::lastError(); error == err::WouldBlock) {
            return; // nothing after all: wait for the next READ
        }
    }
    m_readSize = 0;
    finish(error);
    postEvent(ev::RComplete, error);
}

void StreamSocket::finish(int16_t error)
{
    if (error == 0) {
        m_left = countdown;
    } else if (error == err::Timeout) {
        m_left = TimeUsedUp;
    }
    deselect();
}
