#include "dns/query.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "core/errcodes.h"
#include "core/sanitizers.h"
#include "core/settings.h"
#include "dns/queryid.h"
#include "dns/udppool.h"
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
// ended by its engine alone. A pooled question's UDP exchange goes through the engine's
// pool for its server, and the engine times its tries: it is on its pool's list of the
// questions whose latest try is the same, in the order they were sent.
class NameQuery final : private ExchangeClient {
public:
    // `pool` is the pool that made `exchange`, null for an exchange of its own; `tries`
    // those a pooled question is given.
    NameQuery(QueryEngine& engine, QueryRequest& request, std::unique_ptr<Exchange> exchange,
              UdpPool* pool, uint16_t tries);
    // Both exchanges close their sockets: the TCP leg's first, then the UDP leg's.
    ~NameQuery() = default;
    NameQuery(const NameQuery&) = delete;
    NameQuery& operator=(const NameQuery&) = delete;

    // Sends the question over its first exchange.
    void send();
    // True while the engine times the question's tries.
    bool timed() const { return timedList >= 0; }
    // The try that went out last has waited its time at `now`: the question goes again,
    // or ends unanswered when its tries are spent.
    void tryTimedOut(std::chrono::steady_clock::time_point now);
    // Ends the question unanswered (Timeout): its bound has passed.
    void endUnanswered();
    // When the wait of the latest try ends: it began when the try went out, or when the
    // last try's wait was extended.
    std::chrono::steady_clock::time_point waitEnds() const { return m_waitFrom + tryWait(); }
    std::chrono::steady_clock::time_point started() const { return m_started; }
    // The pool of a pooled question; null otherwise.
    UdpPool* pool() const { return m_pool; }

    QueryRequest& request;
    uint16_t identifier; // the question's DNS ID (a fresh one over TCP)
    NameQuery* previous = nullptr;
    NameQuery* next = nullptr;
    // Its pool's list of timed questions this one is on (its latest try's number less
    // one), -1 for none, and its neighbours there.
    int8_t timedList = -1;
    NameQuery* timedPrevious = nullptr;
    NameQuery* timedNext = nullptr;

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
    // Sends the pooled question again, saying why in a note: its try number `m_tries`
    // after the one that went out last.
    void sendAgain(const std::string& why);
    // How long the latest try waits for its reply.
    std::chrono::steady_clock::duration tryWait() const;
    // Reports the answer to the request, then ends the question.
    void finish(QueryAnswer& answer);

    QueryEngine& m_engine;
    const std::chrono::steady_clock::time_point m_started;
    std::unique_ptr<Exchange> m_first;    // the first try's exchange (UDP)
    std::unique_ptr<Exchange> m_fallback; // the TCP leg, once the answer did not fit
    UdpPool* m_pool;                      // the pool of a pooled question; null otherwise
    PooledExchange* m_pooled = nullptr;   // m_first, when the pool made it
    const uint16_t m_maxTries;
    uint16_t m_tries = 0;                             // the tries sent over UDP
    std::chrono::steady_clock::time_point m_sentAt;   // when the latest try went out
    std::chrono::steady_clock::time_point m_waitFrom; // when its wait began
};

NameQuery::NameQuery(QueryEngine& engine, QueryRequest& served, std::unique_ptr<Exchange> exchange,
                     UdpPool* pool, uint16_t tries)
    : request(served), identifier(engine.freshIdentifier()), m_engine(engine),
      m_started(engine.now()), m_first(std::move(exchange)), m_pool(pool),
      m_maxTries(pool != nullptr ? tries : uint16_t(1)), m_sentAt(m_started), m_waitFrom(m_started)
{
    if (m_pool != nullptr) {
        m_pooled = static_cast<PooledExchange*>(m_first.get());
    }
}

void NameQuery::send()
{
    m_tries = 1;
    if (m_pooled != nullptr) {
        m_engine.enlist(*this, 0);
    }
    askOver(*m_first);
}

std::chrono::steady_clock::duration NameQuery::tryWait() const
{
    return m_pool->roundTrips().waitOf(uint16_t(m_tries - 1), m_tries >= m_maxTries);
}

void NameQuery::tryTimedOut(std::chrono::steady_clock::time_point now)
{
    if (m_tries >= m_maxTries) {
        // The last try is taken as lost only while the server answers: it has answered
        // since the try went out, or within as long again before (the last question of a
        // run has nothing answered after it). A server (or a host) that stalls answers
        // nothing meanwhile, and its questions wait on, up to their bound, as a lone
        // question does.
        if (m_pool->answeredAfter(m_sentAt - tryWait())) {
            endUnanswered();
        } else {
            m_waitFrom = now;
            m_engine.enlist(*this, timedList);
        }
        return;
    }
    if (m_tries == 1) {
        m_pool->roundTrips().firstTryLost();
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_sentAt);
    sendAgain("No reply in " + std::to_string(waited.count()) + " ms");
}

void NameQuery::sendAgain(const std::string& why)
{
    ++m_tries;
    m_sentAt = m_waitFrom = m_engine.now();
    m_engine.enlist(*this, int8_t(m_tries - 1));
    const std::string line = why + ", asking again (try " + std::to_string(m_tries) + " of " +
                             std::to_string(m_maxTries) + ")";
    request.note(line.c_str());
    m_pooled->resend();
}

void NameQuery::endUnanswered()
{
    m_engine.delist(*this);
    QueryAnswer answer = failed(err::Timeout);
    answer.server = m_first->server();
    finish(answer);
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
    if (m_pooled != nullptr) {
        // A server that refuses a datagram (nothing listens) is asked again at once while
        // tries are left: a refusing server still ends its questions within round trips.
        if (error == err::ConnRefused && m_tries < m_maxTries) {
            sendAgain("Connection refused");
            return;
        }
        m_engine.delist(*this);
        if (error == 0) {
            // Karn's rule: only the reply to a question sent once times the server.
            const auto now = m_engine.now();
            if (m_tries == 1) {
                m_pool->roundTrips().sample(now - m_sentAt);
            }
            m_pool->roundTrips().replied(now - m_started);
            m_pool->answered(now);
        }
    }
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
    if (m_pooled != nullptr) {
        // The pooled exchange stops listening for its ID, which the engine may give to
        // another question now; a reply to it goes nowhere. The last thing done with it.
        m_pooled = nullptr;
        m_first.reset();
    }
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
    answer.tries = m_tries;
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
    // The pools go after every exchange they made.
    m_pools.clear();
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
    UdpPool* pool = nullptr;
    std::unique_ptr<Exchange> exchange;
    if (m_limits.pooled && server.transport == Transport::Udp) {
        pool = poolFor(server);
        if (pool != nullptr) {
            exchange = pool->exchange();
        }
    } else {
        exchange = makeExchange(server);
    }
    if (exchange == nullptr) {
        ::operator delete(block);
        completeUnserved(request);
        return;
    }
    const uint16_t tries = std::clamp<uint16_t>(m_limits.tries, 1, MaxTries);
    NameQuery* query = new (block) NameQuery(*this, request, std::move(exchange), pool, tries);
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
    delist(*query);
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

UdpPool* QueryEngine::poolFor(const QueryServer& server)
{
    SocketAddress wanted = server.address;
    setPort(wanted, server.port);
    for (const std::unique_ptr<UdpPool>& pool : m_pools) {
        SocketAddress served = pool->server().address;
        setPort(served, pool->server().port);
        if (pool->server().port == server.port && familyOf(served) == familyOf(wanted) &&
            (familyOf(wanted) == AF_UNSPEC || sameEndpoint(served, wanted))) {
            return pool.get();
        }
    }
    UdpPool* pool = new (std::nothrow) UdpPool(server);
    if (pool != nullptr) {
        m_pools.emplace_back(pool);
    }
    return pool;
}

void QueryEngine::enlist(NameQuery& query, int8_t list)
{
    delist(query);
    UdpPool::TimedQuestions& into = query.pool()->timed[std::size_t(list)];
    query.timedList = list;
    query.timedPrevious = into.last;
    query.timedNext = nullptr;
    (into.last != nullptr ? into.last->timedNext : into.first) = &query;
    into.last = &query;
    ++m_timedCount;
}

void QueryEngine::delist(NameQuery& query)
{
    if (!query.timed()) {
        return;
    }
    UdpPool::TimedQuestions& from = query.pool()->timed[std::size_t(query.timedList)];
    (query.timedPrevious != nullptr ? query.timedPrevious->timedNext : from.first) =
        query.timedNext;
    (query.timedNext != nullptr ? query.timedNext->timedPrevious : from.last) = query.timedPrevious;
    query.timedList = -1;
    query.timedPrevious = query.timedNext = nullptr;
    --m_timedCount;
}

void QueryEngine::retryTick()
{
    // Completions run inside each step and may submit questions, or make pools: every walk
    // reads its list afresh after each call, and no pool is given up until the tick ends.
    for (std::size_t i = 0; i < m_pools.size(); ++i) {
        m_pools[i]->deliverFailures();
    }
    // A reply may wait in a socket while the timer comes first (a process that was not
    // scheduled for a while sees both at once): it is taken before any try is judged
    // lost.
    if (untilRetryTick() == std::chrono::steady_clock::duration::zero()) {
        for (std::size_t i = 0; i < m_pools.size(); ++i) {
            m_pools[i]->receiveWaiting();
        }
    }
    const auto now = this->now();
    // The bound of the whole question, oldest first.
    for (NameQuery* oldest = oldestTimed(); oldest != nullptr && boundEnds(*oldest) <= now;
         oldest = oldestTimed()) {
        oldest->endUnanswered();
    }
    // Each list is in the order its tries went out, and its tries wait alike: the first
    // whose wait has not passed ends the walk of its list. A question sent again joins
    // the next list, waiting from now. Pools made meanwhile are walked too.
    for (std::size_t i = 0; i < m_pools.size(); ++i) {
        for (UdpPool::TimedQuestions& list : m_pools[i]->timed) {
            while (NameQuery* query = list.first) {
                if (now < query->waitEnds()) {
                    break;
                }
                query->tryTimedOut(now);
            }
        }
    }
    for (std::size_t i = 0; i < m_pools.size(); ++i) {
        m_pools[i]->sweep();
    }
    // A front end that moves from server to server keeps the pools of the few it asked
    // last, with what they learnt of their round trips. A pool goes only here, where no
    // call of one of its own runs: a completion inside its socket's notification may be
    // the one that asks a new server.
    for (auto pool = m_pools.begin(); m_pools.size() > MaxPools && pool != m_pools.end();) {
        pool = (*pool)->idle() ? m_pools.erase(pool) : pool + 1;
    }
}

NameQuery* QueryEngine::oldestTimed() const
{
    // The questions in flight are in the order they started.
    for (NameQuery* query = m_first; query != nullptr; query = query->next) {
        if (query->timed()) {
            return query;
        }
    }
    return nullptr;
}

std::chrono::steady_clock::time_point QueryEngine::boundEnds(const NameQuery& query) const
{
    return query.started() + std::chrono::seconds(m_limits.seconds);
}

bool QueryEngine::needsRetryTicks() const
{
    return m_timedCount != 0;
}

std::chrono::steady_clock::duration QueryEngine::untilRetryTick() const
{
    const auto now = this->now();
    std::chrono::steady_clock::duration until = RetryTickInterval;
    for (const std::unique_ptr<UdpPool>& pool : m_pools) {
        if (pool->failuresWaiting()) {
            return {};
        }
    }
    // The heads of the lists are the tries that end first; the oldest timed question's
    // bound, the bound that ends first.
    for (const std::unique_ptr<UdpPool>& pool : m_pools) {
        for (const UdpPool::TimedQuestions& list : pool->timed) {
            if (list.first != nullptr) {
                until = std::min(until, list.first->waitEnds() - now);
            }
        }
    }
    if (const NameQuery* oldest = oldestTimed()) {
        until = std::min(until, boundEnds(*oldest) - now);
    }
    return std::max(until, std::chrono::steady_clock::duration::zero());
}

uint64_t QueryEngine::droppedReplies() const
{
    uint64_t dropped = 0;
    for (const std::unique_ptr<UdpPool>& pool : m_pools) {
        dropped += pool->dropped();
    }
    return dropped;
}
