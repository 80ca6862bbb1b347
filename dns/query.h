#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/pointerlist.h"
#include "net/datagramsocket.h"
#include "wire/codec.h"

class Resolver;
class StreamQuery;

// The name server that questions go to, or null while none is resolved. Owned and
// replaced by the application, which deletes the old resolver before pointing this
// elsewhere or to null. The engine reads its address only at the moment a question is
// sent, so a question that waited for a free slot never reads a discarded server.
extern Resolver* resolvedServer;

// A request for one question, handed in by the application, which creates, owns and
// releases it. It learns the outcome only through complete(), called exactly once
// (unless the program ends first); the engine never touches it afterwards.
class QueryRequest {
public:
    // Keeps both; `name` belongs to the creator and must outlive the request.
    QueryRequest(const char* name, uint16_t typeCode);
    QueryRequest(const QueryRequest&) = delete;
    QueryRequest& operator=(const QueryRequest&) = delete;

    // Asks the question: `name`, when given, replaces the stored one. Without any
    // name, complete(Fault) runs before start returns and nothing is sent.
    void start(const char* name = nullptr);
    // Called once when the request ends, with 0 or an error code; may release the
    // request. Does nothing here.
    virtual void complete(int16_t code);

    const char* name;  // the name to ask for, zero-terminated; not owned
    uint16_t typeCode; // QTYPE

protected:
    // Released by its creator only, never through the engine.
    ~QueryRequest() = default;
};

// The request whose reply the engine is taking right now, or null. Every transcript line
// the engine writes for a question (its verdict, its records, the word that it goes again
// over TCP) is written while this names that question's request, so a front end with many
// questions in flight can tell whose line it is.
QueryRequest* requestBeingAnswered();

// Names `request` as the one being answered for as long as it exists.
class AnswerScope {
public:
    explicit AnswerScope(QueryRequest* request);
    ~AnswerScope();
    AnswerScope(const AnswerScope&) = delete;
    AnswerScope& operator=(const AnswerScope&) = delete;

private:
    QueryRequest* m_outer;
};

// Every live query, in order of creation (stored as NameQuery pointers).
extern PointerList activeQueries;
// Requests waiting for a free slot, oldest first (stored as QueryRequest pointers).
extern PointerList waitingRequests;

// The most queries the engine keeps in flight at once, whatever MaxResolvers says. A query
// holds up to two sockets, its datagram socket and its TCP leg, and each socket takes an
// entry of the service registry, the timer list and the socket registry, which hold at
// most PointerList::MaxEntries each; while a query is destroyed, the next waiting one is
// made before the old one's sockets have left them. The rest is room for the services
// that are no question (the name-server lookups).
constexpr int16_t SocketsPerQuery = 2;
constexpr int16_t RoomForOtherServices = 64;
constexpr uint16_t MaxQueries =
    (PointerList::MaxEntries - RoomForOtherServices - 1) / SocketsPerQuery;

// The number of queries allowed in flight at once: MaxResolvers, at most MaxQueries.
uint16_t queryLimit();

// One question in flight: a UDP socket carrying one question to the resolved server
// and taking its one reply; when that reply says the answer did not fit, the question
// goes again over TCP to the same server, still as this one query. Created and
// destroyed by the engine alone: at most queryLimit() exist at once, and the destruction
// of one starts the oldest waiting request before its own socket is closed.
class NameQuery final : public DatagramSocket {
public:
    // Starts a query for the request now, or queues it while queryLimit() queries are in
    // flight. A request that can be neither (no memory for a query, or no room left in
    // waitingRequests) completes with NoBufs before submit returns.
    static void submit(QueryRequest* request);

    // Leaves activeQueries, starts the oldest waiting requests while a slot is free (one
    // that cannot start completes with NoBufs), then releases the socket.
    ~NameQuery() override;
    // Takes the reply (or the read's error) to interpretReply and finishes with its code;
    // a reply with TC set sends the question again over TCP instead.
    void readComplete(int16_t error, int length) override;
    // A whole question sent: waits for the reply; else finishes with the error (NoBufs
    // for a short send).
    void writeComplete(int16_t error, int length) override;

    // Reports `code` to the request, then destroys the query.
    void finish(int16_t code);

    // A query is made and destroyed for every question, thousands a second with many in
    // flight: the memory of those that have ended serves the next ones. No class derives
    // from it, so every block is of its size.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;

    QueryRequest* request;          // the request served; not owned
    uint8_t datagram[DatagramSize]; // the question, then the reply
    uint16_t questionLength = 0;    // bytes of the question
    uint16_t identifier = 0;        // the question's DNS ID (a fresh one over TCP)

private:
    // Registers the query and sends the question at once. Without room in activeQueries
    // it sends nothing and finishes with NoBufs later, from the message queue.
    explicit NameQuery(QueryRequest* request);
    // Creates a query for the request, which sends at once; without memory for one, the
    // request completes with NoBufs at once.
    static void startQuery(QueryRequest* request);
    // Starts waiting requests, oldest first, while fewer than queryLimit() queries are in
    // flight. A completion that runs meanwhile may submit requests of its own.
    static void startWaiting();
    // Says that the answer did not fit and asks the question again, with a fresh ID,
    // over TCP to the server that sent the truncated reply.
    void askOverStream();

    StreamQuery* m_stream = nullptr; // the TCP leg, once the question has gone over TCP
};
