#include "net/datagramsocket.h"

#include <cstring>

#include "core/errcodes.h"
#include "core/sinks.h"
#include "net/platform/sockapi.h"

DatagramSocket::DatagramSocket(int family) : SocketBase(1, family)
{
    trace([&](TraceStream& line) { line << id << " DatagramSocket::Construct"; });
}

DatagramSocket::~DatagramSocket()
{
    release();
}

void DatagramSocket::complete(int16_t error, uint16_t event)
{
    int filteredError = error;
    unsigned filteredEvent = event;
    SocketBase::complete(filteredError, filteredEvent);
    const int16_t code = int16_t(filteredError);
    // Each branch is the last thing done with the object: a hook may destroy it.
    switch (filteredEvent) {
    case ev::Read:
    case ev::Oob:
        readReady(code);
        break;
    case ev::Write:
        writeOK(code);
        break;
    case ev::RComplete:
        readComplete(code, received);
        break;
    case ev::WComplete:
        writeComplete(code, written);
        break;
    default:
        break;
    }
}

int DatagramSocket::flush()
{
    readSize = 0;
    return SocketBase::flush();
}

int DatagramSocket::write(const void* data, int length, const SocketAddress& to, uint16_t port,
                          int16_t seconds, uint16_t flags)
{
    if (length == -1) {
        const std::size_t textLength =
            data != nullptr ? std::strlen(static_cast<const char*>(data)) : 0;
        // A text too long for the send buffer fails its reservation below.
        length = textLength > INT16_MAX ? INT16_MAX + 1 : int(textLength);
    }
    traceCall(" DatagramSocket::write(", seconds);
    peer = to;
    setPort(peer, port);
    int16_t error = startWrite(data, length, uint16_t(flags | ev::Write | ev::Close), seconds);
    if (error == 0) {
        error = connectToPeer();
    }
    written = 0;
    received = 0;
    // The first attempt to send is made at once, not on a WRITE notification.
    return writeOK(error);
}

int16_t DatagramSocket::connectToPeer()
{
    if (m_connected && sameEndpoint(m_destination, peer)) {
        return 0;
    }
    m_connected = sock::connectTo(handle, peer) == 0;
    if (!m_connected) {
        return sock::lastError();
    }
    m_destination = peer;
    return 0;
}

int DatagramSocket::writeOK(int16_t error)
{
    traceError(" DatagramSocket::writeOK ", error);
    int sentCount = 0;
    if (error == 0 && output.length != 0) {
        sentCount = sock::sendTo(handle, output.data, output.length, peer);
        if (sentCount < 0) {
            error = sock::lastError();
            if (error == err::WouldBlock) {
                // Still selected, the datagram stays: the next WRITE tries again.
                return 0;
            }
        } else {
            m_hasSent = true;
        }
    }
    // The write is over, whether the datagram went out or not.
    output.length = 0;
    output.sent = 0;
    if ((selected & ev::Converse) != 0) {
        if (error != 0) {
            deselect();
            postEvent(ev::RComplete, error);
        } else if (select(ev::Read | ev::Close, countdown) != 0) {
            // The read runs with the readBuffer and readSize the socket holds, and
            // with what is left of the time-out.
            return 1;
        } else {
            postEvent(ev::RComplete, sock::lastError());
        }
    } else {
        deselect();
        written = int16_t(sentCount);
        postEvent(ev::WComplete, error);
    }
    return 1;
}

int DatagramSocket::read(void* buffer, int size, int16_t seconds)
{
    traceCall(" DatagramSocket::read(", seconds);
    readBuffer = buffer;
    received = 0;
    if (size < 0 || size > UINT16_MAX || (buffer == nullptr && size > 0)) {
        // A size the 16-bit field cannot hold, or no buffer: nothing may be received.
        readSize = 0;
        return postEvent(ev::RComplete, err::Inval);
    }
    readSize = uint16_t(size);
    if (select(ev::Read | ev::Close, seconds) != 0) {
        return 1;
    }
    return postEvent(ev::RComplete, sock::lastError());
}

void DatagramSocket::readReady(int16_t error)
{
    traceError(" DatagramSocket::readReady ", error);
    received = 0;
    if (error == 0 && readSize != 0) {
        SocketAddress sender = ipv4Address(INADDR_NONE, 0);
        const int length = sock::recvFrom(handle, readBuffer, readSize, sender);
        if (length < 0) {
            error = sock::lastError();
            if (error == err::WouldBlock) {
                return; // nothing after all: wait for the next READ
            }
        } else if (m_hasSent && !sameEndpoint(sender, peer)) {
            // Not from the address and port the question went to: discarded, and the
            // read goes on waiting with its time-out running.
            return;
        } else {
            received = uint16_t(length);
            peer = sender;
        }
    }
    deselect();
    readSize = 0;
    postEvent(ev::RComplete, error);
}
