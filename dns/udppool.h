#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/settings.h"
#include "dns/exchange.h"
#include "dns/retrytiming.h"
#include "wire/codec.h"

class NameQuery;
class PoolSocket;
class PooledExchange;

// The questions over UDP to one server, carried by a few connected sockets that each serve
// many questions at once: a question costs a send, and its reply a share of a batched
// receive, where a socket of its own would cost a socket, a connect, a close and the
// readiness checks of each.
//
// Each socket is connected to the server, so that the system drops datagrams from anyone
// else, from a source port the system draws at random when it connects (RFC 5452 section
// 4); it carries at most QuestionsPerSocket questions at once, takes no new question once
// it has served SocketQuestionBound, and is closed when its last question has ended, so
// that no port serves long enough to be learnt. A reply counts only when it came to the
// socket its question went out on and replies to its question (repliesToQuestion: the DNS
// ID, QR, the question repeated; RFC 5452 section 9.1). The system counts the datagrams that a full
// receive buffer drops (SO_RXQ_OVFL): they are dropped() here, and their questions go again when
// their tries allow.
//
// Made and owned by the engine, one for each server its pooled questions go to.
class UdpPool {
public:
    static constexpr uint16_t QuestionsPerSocket = 64;
    static constexpr uint32_t SocketQuestionBound = 256;

    explicit UdpPool(const QueryServer& server);
    ~UdpPool();
    UdpPool(const UdpPool&) = delete;
    UdpPool& operator=(const UdpPool&) = delete;

    const QueryServer& server() const { return m_server; }
    // The round trips of the server, which time the tries of its questions.
    RoundTrips& roundTrips() { return m_roundTrips; }

    // A new exchange through the pool; null without memory for one.
    std::unique_ptr<PooledExchange> exchange();

    // Hands the failures that the exchanges met when asked (no socket, a send refused by
    // the system) to their clients, which may end their questions: the engine calls it
    // from its tick, never from inside an exchange's own call.
    void deliverFailures();
    // Closes the sockets that take no new question and carry none any more; never from
    // inside a socket's own notification.
    void sweep();

    // Takes the replies that wait in the sockets now, as their notifications would.
    void receiveWaiting();
    // A reply to one of the pool's questions was taken at `now`.
    void answered(std::chrono::steady_clock::time_point now) { m_lastReply = now; }
    // True once a reply has been taken after `moment`: the server still answers.
    bool answeredAfter(std::chrono::steady_clock::time_point moment) const
    {
        return m_lastReply > moment;
    }
    // True while failures wait for deliverFailures().
    bool failuresWaiting() const { return !m_failed.empty(); }
    // True while no exchange of the pool is alive.
    bool idle() const { return m_live == 0; }
    // The datagrams the system dropped for want of room in a socket's receive buffer.
    uint64_t dropped() const { return m_dropped; }

    // The engine's lists of the pool's questions by their latest try (the list of try k+1
    // holds those whose latest try is the k+1st), each in the order its tries went out:
    // the tries of one server wait alike, so the first of a list is the first whose wait
    // ends.
    struct TimedQuestions {
        NameQuery* first = nullptr;
        NameQuery* last = nullptr;
    };
    std::array<TimedQuestions, MaxTries> timed{};

private:
    friend class PoolSocket;
    friend class PooledExchange;

    // The socket for the next question: one that takes questions and has room, else a
    // new one (or the last one made, when the system refused it); null without memory.
    PoolSocket* socketForNext();
    // A datagram that `socket` received: handed to the question it answers, or dropped.
    void received(PoolSocket& socket, uint8_t* bytes, uint16_t length);
    // The system reported `error` for `socket` (ConnRefused for an ICMP port unreachable,
    // HostUnreach...), which belongs to no datagram in particular: every question on it
    // hears so.
    void failed(PoolSocket& socket, int16_t error);
    void failLater(PooledExchange& exchange, int16_t error);

    const QueryServer m_server;
    RoundTrips m_roundTrips;
    std::vector<std::unique_ptr<PoolSocket>> m_sockets;
    std::size_t m_cursor = 0; // where the search for a socket with room begins
    // The exchange that carries each DNS ID, null where none does; the engine keeps the
    // IDs in flight distinct, so one table serves every socket.
    std::vector<PooledExchange*> m_byIdentifier;
    std::vector<PooledExchange*> m_failed; // asked, failed, not yet told
    uint32_t m_live = 0;
    uint64_t m_dropped = 0;
    // None yet: earlier than any moment.
    std::chrono::steady_clock::time_point m_lastReply =
        std::chrono::steady_clock::time_point::min();
};

// One question's exchange through a UdpPool: ask() sends it, resend() sends it again with
// the same bytes and DNS ID, and a reply to any of its tries ends it. Its waits are timed
// by the engine, not by the exchange: it reports a reply, a refusal by the server
// (ConnRefused, after which it may be sent again) or a failure to send, never a time-out.
class PooledExchange final : public Exchange {
public:
    explicit PooledExchange(UdpPool& pool);
    ~PooledExchange() override;

    // `seconds` is not used: the engine times the tries.
    void ask(ExchangeClient& client, uint16_t identifier, const uint8_t* question, uint16_t length,
             int16_t seconds) override;
    // Sends the question again; a failure reaches the client later, as for ask().
    void resend();
    Transport transport() const override { return Transport::Udp; }
    const QueryServer& server() const override { return m_pool.server(); }

private:
    friend class UdpPool;

    // Sends the question on its socket: a datagram the system could not queue is a lost
    // try, which the engine's timing sends again; any other failure reaches the client.
    void send();
    // Takes the reply: the question's buffer receives it, as a datagram always did.
    void deliver(const uint8_t* bytes, uint16_t length);

    UdpPool& m_pool;
    PoolSocket* m_socket = nullptr;
    ExchangeClient* m_client = nullptr;
    uint16_t m_identifier = 0;
    bool m_registered = false;
    bool m_failing = false; // waits in the pool's list of failures
    int16_t m_failure = 0;
    uint16_t m_length = 0;
    // The exchanges of the same socket, for a refusal that the socket reports.
    PooledExchange* m_previous = nullptr;
    PooledExchange* m_next = nullptr;
    uint8_t m_datagram[DatagramSize]; // the question, then the reply
};

// The descriptors the pooled questions of `inFlight` hold at most: sockets that take
// questions, and as many that still drain their last ones.
constexpr uint32_t pooledSocketsFor(uint32_t inFlight)
{
    return 2 * (inFlight / UdpPool::QuestionsPerSocket + 1);
}
