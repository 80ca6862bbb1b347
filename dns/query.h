#pragma once

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/pointerlist.h"
#include "core/settings.h"
#include "dns/engineseams.h"
#include "dns/exchange.h"
#include "wire/classiclines.h"
#include "wire/message.h"

// What a question completes with: one value, whatever the outcome.
struct QueryAnswer {
    QueryAnswer() = default;
    // The message points into the reply's bytes, which move with it; a copy would not.
    QueryAnswer(QueryAnswer&&) = default;
    QueryAnswer& operator=(QueryAnswer&&) = default;
    QueryAnswer(const QueryAnswer&) = delete;
    QueryAnswer& operator=(const QueryAnswer&) = delete;

    // 0 or the error the question ends with: the code of its "Complete:" line.
    int16_t code = 0;
    // True when a reply was taken: then `message` is it, decoded, and `classic` its lines.
    bool replied = false;
    // The bytes the reply was decoded within (a datagram's whole buffer), and the message.
    std::vector<uint8_t> reply;
    Message message;
    // The classic lines of the reply, the code they give and its name servers (empty
    // without a reply).
    ClassicLines classic;
    // The server asked last, with the transport it answered over (or failed on).
    QueryServer server;
    // The DNS ID of the question asked last (a fresh one over TCP).
    uint16_t identifier = 0;
    // How many times the question went out over UDP: 1, or more when it was sent again
    // for want of a reply (0: it never went out).
    uint16_t tries = 0;
    // From the moment the question first went out to its end.
    std::chrono::steady_clock::duration elapsed{};
};

// A request for one question, handed to a QueryEngine by a front end, which creates, owns
// and releases it. It learns the outcome only through complete(), called exactly once,
// unless the engine goes first (abandoned()); the engine never touches it afterwards.
class QueryRequest {
public:
    // Keeps both; `name` belongs to the creator and must outlive the request.
    QueryRequest(const char* name, uint16_t typeCode);
    QueryRequest(const QueryRequest&) = delete;
    QueryRequest& operator=(const QueryRequest&) = delete;

    // The server the question goes to, asked at the moment it is sent: a question that
    // waited for a free slot goes where its front end points now.
    virtual QueryServer server() const = 0;
    // A line the question says while in flight, before its answer (that it goes again
    // over TCP). Does nothing here.
    virtual void note(const char* line);
    // Called once when the question ends; may release the request.
    virtual void complete(QueryAnswer& answer) = 0;
    // Called instead of complete() when the engine is destroyed first; may release the
    // request. Does nothing here.
    virtual void abandoned();

    const char* name;          // the name to ask for, zero-terminated; not owned
    uint16_t typeCode;         // QTYPE
    uint16_t qclass = ClassIn; // QCLASS
    bool recursion = true;     // RD: the server is asked to recurse

protected:
    // Released by its creator only, never through the engine.
    ~QueryRequest() = default;
};

// The most questions an engine keeps in flight at once, whatever its limits say. A
// question holds up to two sockets, its UDP leg and its TCP leg, and each socket takes an
// entry of the service registry, the timer list and the socket registry, which hold at
// most PointerList::MaxEntries each; while a question ends, the next waiting one starts
// before the old one's sockets have left them. The rest is room for the services that are
// no question (the name-server lookups).
constexpr int16_t SocketsPerQuery = 2;
constexpr int16_t RoomForOtherServices = 64;
constexpr uint16_t MaxQueries =
    (PointerList::MaxEntries - RoomForOtherServices - 1) / SocketsPerQuery;

// The limits an engine keeps.
struct EngineLimits {
    uint16_t inFlight = 5; // questions in flight at once (MaxResolvers); capped at MaxQueries
    // For a question's send, and again for its reply (ClientTimeout); for a pooled question,
    // the bound of the whole question, all its tries included.
    int16_t seconds = 10;
    // Tries of a question over UDP, 1 to MaxTries; beyond 1 only for pooled questions.
    uint16_t tries = 1;
    // The questions over UDP go through the engine's pool of sockets, shared by many
    // questions, and the engine times their tries (retryTick); otherwise each has a socket
    // of its own, timed by the one-second tick, and is sent once.
    bool pooled = false;
};
// The limits of `settings`: MaxResolvers, ClientTimeout as at least 1 second, and Tries
// (unset: 1); more than one try makes the questions pooled.
EngineLimits engineLimits(const Settings& settings);

// The longest a front end waits between two calls of retryTick() while needsRetryTicks()
// holds, whatever the engine's clock says is due next: a clock that tests move by hand is
// looked at again soon.
constexpr std::chrono::milliseconds RetryTickInterval{10};

class NameQuery;
class UdpPool;

// The question engine of a front end: it owns the questions waiting for a free slot and
// those in flight, its limits and its clock. Each question goes to the server its request
// names, over UDP first; when the reply says the answer did not fit, the question goes
// again over TCP to the server that said so, still as one question in flight.
class QueryEngine {
public:
    explicit QueryEngine(EngineLimits limits = {}, EngineSeams seams = {});
    // Abandons the waiting requests, then those in flight, oldest first; their questions
    // never complete.
    ~QueryEngine();
    QueryEngine(const QueryEngine&) = delete;
    QueryEngine& operator=(const QueryEngine&) = delete;

    // Takes new limits, and starts waiting requests in the slots a higher limit frees;
    // questions already in flight keep their time-outs.
    void configure(EngineLimits limits);

    // Asks the request's question now, or once a slot is free: the one admission control.
    // A request without a name completes with Fault, and one the engine cannot take (no
    // memory for its question, no room to wait) with NoBufs, before submit returns.
    void submit(QueryRequest& request);

    // The questions allowed in flight at once: the limits', at most MaxQueries.
    uint16_t limit() const;
    uint16_t inFlight() const { return m_inFlight; }
    uint16_t waiting() const { return uint16_t(m_waiting.count); }

    // Sends again each pooled question whose try has waited its time without a reply, and
    // ends with Timeout each one whose tries are spent or whose bound has passed; a front
    // end calls it when untilRetryTick() has passed (at most RetryTickInterval apart) while
    // needsRetryTicks(), tests when they move the engine's clock on. Completions run
    // inside it.
    void retryTick();
    // True while pooled questions are in flight.
    bool needsRetryTicks() const;
    // How long until retryTick() has something to do by the engine's clock: the earliest
    // wait of a try or bound that ends, zero when one has ended or a failure waits to be
    // told, RetryTickInterval at most.
    std::chrono::steady_clock::duration untilRetryTick() const;
    // Replies the pool's sockets could not keep (a full receive buffer), counted by the
    // system: their questions are sent again when their tries allow.
    uint64_t droppedReplies() const;

private:
    friend class NameQuery;

    // Starts a question for the request now; one that cannot start completes with NoBufs.
    void start(QueryRequest& request);
    // Starts waiting requests, oldest first, while fewer than limit() are in flight. A
    // completion that runs meanwhile may submit requests of its own.
    void startWaiting();
    // Ends a question: it leaves the questions in flight, the oldest waiting request takes
    // its slot and sends before the question's sockets close, and its memory serves the
    // next question.
    void release(NameQuery* query);

    // A DNS ID that no question in flight carries (RFC 5452 section 9.2): random, and
    // fresh, so that a reply can match one question only.
    uint16_t freshIdentifier();
    void freeIdentifier(uint16_t identifier) { m_identifiers.reset(identifier); }
    std::chrono::steady_clock::time_point now() const;
    // The pool of `server` (its address and port), made when none is; null without memory.
    UdpPool* poolFor(const QueryServer& server);
    // Puts the question on its pool's timed list `list` (its latest try's number less one),
    // at the end; takes it off its list.
    void enlist(NameQuery& query, int8_t list);
    void delist(NameQuery& query);
    // The oldest pooled question in flight, whose bound ends first; null for none.
    NameQuery* oldestTimed() const;
    // When the bound of the whole question ends: seconds after it started.
    std::chrono::steady_clock::time_point boundEnds(const NameQuery& query) const;

    EngineLimits m_limits;
    const EngineSeams m_seams;
    PointerList m_waiting; // QueryRequest pointers, oldest first
    // The questions in flight, oldest first, linked through the questions themselves.
    NameQuery* m_first = nullptr;
    NameQuery* m_last = nullptr;
    uint16_t m_inFlight = 0;
    std::bitset<65536> m_identifiers; // the DNS IDs in flight
    // The memory of questions that have ended, newest first, for the next ones: a question
    // is made for every question asked, thousands a second with many in flight. At most as
    // many as were ever in flight at once; they go with the engine.
    struct SpareBlock {
        SpareBlock* next;
    };
    SpareBlock* m_spareBlocks = nullptr;
    // The pools of the servers that pooled questions went to; beyond MaxPools, those idle
    // go at the end of a tick.
    static constexpr std::size_t MaxPools = 8;
    std::vector<std::unique_ptr<UdpPool>> m_pools;
    uint32_t m_timedCount = 0; // the pooled questions on their pools' timed lists
};
