#include "dns/udppool.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include <netinet/in.h>
#include <sys/socket.h>

#include "core/errcodes.h"
#include "net/platform/asyncselect.h"
#include "net/platform/sockapi.h"
#include "net/platform/socketevents.h"
#include "net/sockets.h"

namespace {

// The datagrams one receive call takes at most, and those one notification takes before
// the socket is checked again, so that one busy socket does not hold up the others.
constexpr unsigned ReceiveBatch = 32;
constexpr unsigned ReceivesPerNotification = 8;

uint16_t read16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

// The socket's family: that of the server, AF_INET when it has none.
int familyFor(const QueryServer& server)
{
    return familyOf(server.address) == AF_INET6 ? AF_INET6 : AF_INET;
}

} // namespace

// One socket of a pool, connected to its server, that takes every datagram it receives in
// batches and hands each to the pool.
class PoolSocket final : public SocketBase {
public:
    PoolSocket(UdpPool& pool, const QueryServer& server)
        : SocketBase(1, familyFor(server)), m_pool(pool)
    {
        SocketAddress to = server.address;
        setPort(to, server.port);
        if (familyOf(to) == AF_UNSPEC) {
            m_error = err::DestAddrReq;
            return;
        }
        if (handle == sock::InvalidSocket) {
            m_error = sock::lastError();
            return;
        }
        // The system counts what a full receive buffer drops; a socket that cannot say so
        // still serves.
        const int on = 1;
        ::setsockopt(handle, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
        if (sock::connectTo(handle, to) != 0 || select(ev::Read, 0) == 0) {
            m_error = sock::lastError();
        }
    }
    ~PoolSocket() override { release(); }

    void complete(int16_t, uint16_t) override { drain(); }
    // Takes every datagram that waits, in batches, and hands each to the pool.
    void drain();

    // 0 when the socket serves, else why it cannot.
    int16_t error() const { return m_error; }
    bool takesQuestions() const { return m_error == 0 && m_served < UdpPool::SocketQuestionBound; }
    bool hasRoom() const { return takesQuestions() && m_carried < UdpPool::QuestionsPerSocket; }

    uint32_t m_served = 0;  // questions given to it, ever
    uint32_t m_carried = 0; // questions on it now
    PooledExchange* m_exchanges = nullptr;

private:
    UdpPool& m_pool;
    int16_t m_error = 0;
    uint32_t m_droppedSoFar = 0; // the system's count of drops at the last receive
};

void PoolSocket::drain()
{
    if (handle == sock::InvalidSocket) {
        return;
    }
    uint8_t buffers[ReceiveBatch][DatagramSize];
    alignas(cmsghdr) uint8_t controls[ReceiveBatch][CMSG_SPACE(sizeof(uint32_t))];
    for (unsigned round = 0; round < ReceivesPerNotification; ++round) {
        mmsghdr messages[ReceiveBatch]{};
        iovec parts[ReceiveBatch];
        for (unsigned i = 0; i < ReceiveBatch; ++i) {
            parts[i] = {buffers[i], DatagramSize};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_control = controls[i];
            messages[i].msg_hdr.msg_controllen = sizeof controls[i];
        }
        const int count = ::recvmmsg(handle, messages, ReceiveBatch, MSG_DONTWAIT, nullptr);
        if (count < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            }
            if (errno != EINTR) {
                // An error the system had for the socket (an ICMP refusal or unreachable
                // host): reporting it cleared it, and the socket still serves.
                m_pool.failed(*this, sock::errorFromErrno(errno));
            }
            continue;
        }
        for (int i = 0; i < count; ++i) {
            msghdr& header = messages[i].msg_hdr;
            for (cmsghdr* control = CMSG_FIRSTHDR(&header); control != nullptr;
                 control = CMSG_NXTHDR(&header, control)) {
                if (control->cmsg_level == SOL_SOCKET && control->cmsg_type == SO_RXQ_OVFL) {
                    uint32_t drops = 0;
                    std::memcpy(&drops, CMSG_DATA(control), sizeof drops);
                    m_pool.m_dropped += uint32_t(drops - m_droppedSoFar);
                    m_droppedSoFar = drops;
                }
            }
            m_pool.received(*this, buffers[i],
                            uint16_t(std::min(messages[i].msg_len, unsigned(DatagramSize))));
        }
        if (count < int(ReceiveBatch)) {
            break;
        }
    }
    // READ is reported again once more datagrams wait.
    sock::selectAfterReceive(handle);
}

UdpPool::UdpPool(const QueryServer& server)
    : m_server(server), m_byIdentifier(std::size_t(UINT16_MAX) + 1, nullptr)
{
}

UdpPool::~UdpPool() = default;

std::unique_ptr<PooledExchange> UdpPool::exchange()
{
    return std::unique_ptr<PooledExchange>(new (std::nothrow) PooledExchange(*this));
}

PoolSocket* UdpPool::socketForNext()
{
    for (std::size_t looked = 0; looked < m_sockets.size(); ++looked) {
        m_cursor = m_cursor + 1 < m_sockets.size() ? m_cursor + 1 : 0;
        if (m_sockets[m_cursor]->hasRoom()) {
            return m_sockets[m_cursor].get();
        }
    }
    // A socket the system refused serves the failures of the questions after it until the
    // next sweep, rather than one refused socket being made for each of them.
    if (!m_sockets.empty() && m_sockets.back()->error() != 0) {
        return m_sockets.back().get();
    }
    PoolSocket* socket = new (std::nothrow) PoolSocket(*this, m_server);
    if (socket == nullptr) {
        return nullptr;
    }
    m_sockets.emplace_back(socket);
    m_cursor = m_sockets.size() - 1;
    return socket;
}

void UdpPool::received(PoolSocket& socket, uint8_t* bytes, uint16_t length)
{
    if (length < 2) {
        return;
    }
    PooledExchange* exchange = m_byIdentifier[read16(bytes)];
    if (exchange == nullptr || exchange->m_socket != &socket || exchange->m_client == nullptr ||
        !repliesToQuestion(exchange->m_datagram, exchange->m_length, bytes, length)) {
        return; // no question of this socket is answered
    }
    exchange->deliver(bytes, length);
}

void UdpPool::failed(PoolSocket& socket, int16_t error)
{
    // Each client may end its question, and so its exchange, or send it again: the IDs
    // are gathered first, and each is looked up again before it is told.
    std::vector<uint16_t> identifiers;
    for (PooledExchange* exchange = socket.m_exchanges; exchange != nullptr;
         exchange = exchange->m_next) {
        identifiers.push_back(exchange->m_identifier);
    }
    for (const uint16_t identifier : identifiers) {
        PooledExchange* exchange = m_byIdentifier[identifier];
        if (exchange != nullptr && exchange->m_socket == &socket && exchange->m_client != nullptr) {
            exchange->m_client->replied(error, nullptr, 0, DatagramLimits);
        }
    }
}

void UdpPool::receiveWaiting()
{
    // A reply may end questions and start others, which may open sockets: each is looked
    // up by its place, and the list only grows until the next sweep.
    for (std::size_t i = 0; i < m_sockets.size(); ++i) {
        if (m_sockets[i]->m_carried != 0) {
            m_sockets[i]->drain();
        }
    }
}

void UdpPool::failLater(PooledExchange& exchange, int16_t error)
{
    exchange.m_failure = error;
    if (!exchange.m_failing) {
        exchange.m_failing = true;
        m_failed.push_back(&exchange);
    }
}

void UdpPool::deliverFailures()
{
    // A client told may end its question (or another), whose exchange then clears its entry
    // in the list, or fail another, which joins the list's end and is told in this walk too.
    for (std::size_t i = 0; i < m_failed.size(); ++i) {
        PooledExchange* exchange = std::exchange(m_failed[i], nullptr);
        if (exchange == nullptr) {
            continue; // ended while it waited
        }
        exchange->m_failing = false;
        exchange->m_client->replied(exchange->m_failure, nullptr, 0, DatagramLimits);
    }
    m_failed.clear();
}

void UdpPool::sweep()
{
    std::erase_if(m_sockets, [](const std::unique_ptr<PoolSocket>& socket) {
        return socket->m_carried == 0 && !socket->takesQuestions();
    });
    m_cursor = 0;
}

PooledExchange::PooledExchange(UdpPool& pool) : m_pool(pool), m_datagram{}
{
    ++m_pool.m_live;
}

PooledExchange::~PooledExchange()
{
    // The ID may carry another question by now, when this one went on over TCP.
    if (m_registered && m_pool.m_byIdentifier[m_identifier] == this) {
        m_pool.m_byIdentifier[m_identifier] = nullptr;
    }
    if (m_failing) {
        std::replace(m_pool.m_failed.begin(), m_pool.m_failed.end(), this,
                     static_cast<PooledExchange*>(nullptr));
    }
    if (m_socket != nullptr) {
        (m_previous != nullptr ? m_previous->m_next : m_socket->m_exchanges) = m_next;
        if (m_next != nullptr) {
            m_next->m_previous = m_previous;
        }
        --m_socket->m_carried;
    }
    --m_pool.m_live;
}

void PooledExchange::ask(ExchangeClient& client, uint16_t identifier, const uint8_t* question,
                         uint16_t length, int16_t)
{
    m_client = &client;
    m_identifier = identifier;
    m_length = std::min(length, DatagramSize);
    std::memcpy(m_datagram, question, m_length);
    if (m_length == 0) {
        m_pool.failLater(*this, err::Inval);
        return;
    }
    m_pool.m_byIdentifier[identifier] = this;
    m_registered = true;
    PoolSocket* socket = m_pool.socketForNext();
    if (socket == nullptr) {
        m_pool.failLater(*this, err::NoBufs);
        return;
    }
    m_socket = socket;
    ++socket->m_served;
    ++socket->m_carried;
    m_next = socket->m_exchanges;
    if (m_next != nullptr) {
        m_next->m_previous = this;
    }
    socket->m_exchanges = this;
    send();
}

void PooledExchange::resend()
{
    if (m_socket != nullptr && m_length != 0) {
        send();
    }
}

void PooledExchange::send()
{
    if (const int16_t error = m_socket->error(); error != 0) {
        m_pool.failLater(*this, error);
        return;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (sock::send(m_socket->handle, m_datagram, m_length) == m_length) {
            return;
        }
        const int16_t error = sock::lastError();
        if (error == err::WouldBlock || error == err::NoBufs) {
            return; // a lost try: the engine's timing sends it again
        }
        // An earlier datagram's refusal is reported by the next send: the one refused is
        // not this one, which goes again.
        if (error != err::ConnRefused) {
            m_pool.failLater(*this, error);
            return;
        }
    }
}

void PooledExchange::deliver(const uint8_t* bytes, uint16_t length)
{
    // The reply lands in the question's buffer: what lies past it is read as a datagram's
    // buffer always was.
    std::memcpy(m_datagram, bytes, length);
    ExchangeClient* client = m_client;
    client->replied(0, m_datagram, length, DatagramLimits);
}
