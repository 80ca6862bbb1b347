#include "dns/query.h"

#include <memory>
#include <new>
#include <utility>

#include "core/errcodes.h"
#include "core/sanitizers.h"
#include "core/settings.h"
#include "dns/queryid.h"
#include "wire/decode.h"

namespace {

// Under AddressSanitizer every question has memory of its own, so that any use of a
// question after its end is still caught.
#if defined(DROMBLE_ADDRESS_SANITIZER)
constexpr bool ReuseQueryBlocks = false;
#else
constexpr bool ReuseQueryBlocks = true;
#endif

// An answer that carries only the code a question ends with.
QueryAnswer failed(int16_t code)
{
    QueryAnswer answer;
    answer.code = code;
    return answer;
}

// Ends a request that no question can serve. The request may release itself: the last
// thing done with it.
void completeUnserved(QueryRequest& request)
{
    QueryAnswer answer = failed(err::NoBufs);
    request.complete(answer);
}

} // namespace

// One question in flight: its exchange with the server over UDP and, when the reply says
// the answer did not fit, its exchange over TCP with the server that said so. Made and
// ended by its engine alone.
class NameQuery final : private ExchangeClient {
public:
    NameQuery(QueryEngine& engine, QueryRequest& request, std::unique_ptr<Exchange> exchange);
    // Both exchanges close their sockets: the TCP leg's first, then the UDP leg's.
    ~NameQuery() = default;
    NameQuery(const NameQuery&) = delete;
    NameQuery& operator=(const NameQuery&) = delete;

    // Sends the question over its first exchange.
    void send();

    QueryRequest& request;
    uint16_t identifier; // the question's DNS ID (a fresh one over TCP)
    NameQuery* previous = nullptr;
    NameQuery* next = nullptr;

private:
    // Takes the reply, or the exchange's error, and ends the question; a datagram reply
    // with TC set sends the question again over TCP instead.
    void replied(int16_t error, const uint8_t* bytes, uint16_t received,
                 const MessageLimits& limits) override;
    // Says that the answer did not fit and asks the question again, with a fresh ID, over
    // TCP to the server that sent the truncated reply.
    void askOverStream();
    // Asks the question over `exchange`, built afresh with the current identifier.
    void askOver(Exchange& exchange);
    // Reports the answer to the request, then ends the question.
    void finish(QueryAnswer& answer);

    QueryEngine& m_engine;
    const std::chrono::steady_clock::time_point m_started;
    std::unique_ptr<Exchange> m_first;    // the first try's exchange (UDP)
    std::unique_ptr<Exchange> m_fallback; // the TCP leg, once the answer did not fit
};

NameQuery::NameQuery(QueryEngine& engine, QueryRequest& served, std::unique_ptr<Exchange> exchange)
    : request(served), identifier(engine.freshIdentifier()), m_engine(engine),
      m_started(engine.now()), m_first(std::move(exchange))
{
}

void NameQuery::send()
{
    askOver(*m_first);
}

void NameQuery::askOver(Exchange& exchange)
{
    // A name too long for the datagram leaves a length of 0, which the exchange refuses
    // with Inval: the question then ends with that error and nothing is sent.
    uint8_t question[DatagramSize];
    const uint16_t length = buildQuestion(question, DatagramSize, identifier, request.name,
                                          request.typeCode, request.qclass, request.recursion);
    exchange.ask(*this, identifier, question, length, m_engine.m_limits.seconds);
}

void NameQuery::replied(int16_t error, const uint8_t* bytes, uint16_t received,
                        const MessageLimits& limits)
{
    Exchange& exchange = m_fallback != nullptr ? *m_fallback : *m_first;
    if (error == 0 && exchange.transport() == Transport::Udp) {
        const Header header = decodeHeader(bytes, limits.size);
        if (answersQuestion(header, identifier) && header.tc) {
            askOverStream();
            return;
        }
    }
    QueryAnswer answer = failed(error);
    answer.server = exchange.server();
    if (error == 0) {
        answer.replied = true;
        answer.reply.assign(bytes, bytes + limits.size);
        answer.message = decodeMessage(answer.reply.data(), received, limits);
        answer.classic = classicLines(answer.message, identifier);
        answer.code = answer.classic.code;
    }
    finish(answer);
}

void NameQuery::askOverStream()
{
    request.note("Reply truncated, asking again over TCP");
    // The question keeps its slot: over either transport it counts once.
    const uint16_t truncated = identifier;
    identifier = m_engine.freshIdentifier();
    m_engine.freeIdentifier(truncated);
    // The truncated reply came from the server the question went to (the socket is
    // connected to it), wherever the front end points now; it is asked over TCP.
    QueryServer sender = m_first->server();
    sender.transport = Transport::Tcp;
    m_fallback = makeExchange(sender);
    if (m_fallback == nullptr) {
        QueryAnswer answer = failed(err::NoBufs);
        answer.server = sender;
        finish(answer);
        return;
    }
    askOver(*m_fallback);
}

void NameQuery::finish(QueryAnswer& answer)
{
    answer.elapsed = m_engine.now() - m_started;
    answer.identifier = identifier;
    // The request may release itself in complete(); it is not touched afterwards.
    request.complete(answer);
    m_engine.release(this);
}

QueryRequest::QueryRequest(const char* requestName, uint16_t requestType)
    : name(requestName), typeCode(requestType)
{
}

void QueryRequest::note(const char*) {}

void QueryRequest::abandoned() {}

EngineLimits engineLimits(const Settings& settings)
{
    const uint16_t tries = settings.Tries != 0 ? settings.Tries : 1;
    return {settings.MaxResolvers, clientTimeoutSeconds(settings.ClientTimeout), tries, tries > 1};
}

void QueryEngine::retryTick() {}

bool QueryEngine::needsRetryTicks() const
{
    return false;
}

uint64_t QueryEngine::droppedReplies() const
{
    return 0;
}

QueryEngine::QueryEngine(EngineLimits limits, EngineSeams seams) : m_limits(limits), m_seams(seams)
{
}

QueryEngine::~QueryEngine()
{
    // Waiting requests first, so that no question that ends starts one of them.
    while (void* waiting = m_waiting.removeFirst()) {
        static_cast<QueryRequest*>(waiting)->abandoned();
    }
    while (NameQuery* query = m_first) {
        m_first = query->next;
        query->request.abandoned();
        query->~NameQuery();
        ::operator delete(query);
    }
    while (SpareBlock* block = m_spareBlocks) {
        m_spareBlocks = block->next;
        ::operator delete(block);
    }
}

void QueryEngine::configure(EngineLimits limits)
{
    m_limits = limits;
    // A higher limit frees slots for the requests that wait.
    startWaiting();
}

uint16_t QueryEngine::limit() const
{
    // The limit is unsigned: one above 32767 is a large limit, not a negative one.
    return m_limits.inFlight < MaxQueries ? m_limits.inFlight : MaxQueries;
}

std::chrono::steady_clock::time_point QueryEngine::now() const
{
    return m_seams.now != nullptr ? m_seams.now() : std::chrono::steady_clock::now();
}

uint16_t QueryEngine::freshIdentifier()
{
    // At most MaxQueries are in flight, so a free identifier always exists.
    uint16_t identifier = 0;
    do {
        identifier = m_seams.queryId != nullptr ? m_seams.queryId() : newQueryId();
    } while (m_identifiers.test(identifier));
    m_identifiers.set(identifier);
    return identifier;
}

void QueryEngine::submit(QueryRequest& request)
{
    if (request.name == nullptr) {
        QueryAnswer answer = failed(err::Fault);
        request.complete(answer); // may release the request: the last thing done with it
        return;
    }
    if (m_inFlight < limit()) {
        start(request);
    } else if (m_waiting.insert(&request, -1) < 0) {
        // A request that cannot wait ends now, rather than be forgotten.
        completeUnserved(request);
    }
}

void QueryEngine::start(QueryRequest& request)
{
    void* block = nullptr;
    if (m_seams.refuseQueryMemory == nullptr || !m_seams.refuseQueryMemory()) {
        if (ReuseQueryBlocks && m_spareBlocks != nullptr) {
            block = m_spareBlocks;
            m_spareBlocks = m_spareBlocks->next;
        } else {
            block = ::operator new(sizeof(NameQuery), std::nothrow);
        }
    }
    if (block == nullptr) {
        completeUnserved(request);
        return;
    }
    // The server is read now, when the question actually goes out.
    QueryServer server = request.server();
    if (m_seams.questionPort != 0) {
        server.port = m_seams.questionPort;
    }
    std::unique_ptr<Exchange> exchange = makeExchange(server);
    if (exchange == nullptr) {
        ::operator delete(block);
        completeUnserved(request);
        return;
    }
    NameQuery* query = new (block) NameQuery(*this, request, std::move(exchange));
    query->previous = m_last;
    (m_last != nullptr ? m_last->next : m_first) = query;
    m_last = query;
    ++m_inFlight;
    // The outcome always arrives through the exchange, from the message queue.
    query->send();
}

void QueryEngine::startWaiting()
{
    // The count is read again after each start: a request that could not start has
    // completed, and its completion may have started a question of its own.
    while (m_inFlight < limit()) {
        void* next = m_waiting.removeFirst();
        if (next == nullptr) {
            return;
        }
        start(*static_cast<QueryRequest*>(next));
    }
}

void QueryEngine::release(NameQuery* query)
{
    (query->previous != nullptr ? query->previous->next : m_first) = query->next;
    (query->next != nullptr ? query->next->previous : m_last) = query->previous;
    --m_inFlight;
    freeIdentifier(query->identifier);
    // The oldest waiting request takes the slot and its question goes out before this
    // question's sockets are closed.
    startWaiting();
    query->~NameQuery();
    if (ReuseQueryBlocks) {
        static_assert(sizeof(NameQuery) >= sizeof(SpareBlock));
        m_spareBlocks = new (static_cast<void*>(query)) SpareBlock{m_spareBlocks};
    } else {
        ::operator delete(query);
    }
}
