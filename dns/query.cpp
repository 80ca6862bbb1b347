#include "dns/query.h"

#include <new>

#include <netinet/in.h>

#include "core/errcodes.h"
#include "core/sanitizers.h"
#include "core/settings.h"
#include "core/sinks.h"
#include "dns/engineseams.h"
#include "dns/queryid.h"
#include "dns/streamquery.h"
#include "net/platform/socketaddress.h"
#include "net/platform/socketevents.h"
#include "net/resolver.h"
#include "wire/reply.h"

Resolver* resolvedServer = nullptr;

// Constructed in this order at start-up and destroyed in reverse order at exit (the
// waiting list first); destroying a list destroys none of its members.
PointerList activeQueries;
PointerList waitingRequests;

namespace {

constexpr uint16_t DnsPort = 53; // RFC 1035 section 4.2.1

EngineSeams installed;

QueryRequest* answered = nullptr;

// The port a question goes to: the installed seam's, else 53.
uint16_t questionPort()
{
    return installed.questionPort != 0 ? installed.questionPort : DnsPort;
}

// The next identifier drawn: from the installed seam, else from newQueryId().
uint16_t drawQueryId()
{
    return installed.queryId != nullptr ? installed.queryId() : newQueryId();
}

// True when a question in flight carries this identifier.
bool identifierInUse(uint16_t identifier)
{
    for (int16_t i = 0; i < activeQueries.count; ++i) {
        if (static_cast<const NameQuery*>(activeQueries.items[i])->identifier == identifier) {
            return true;
        }
    }
    return false;
}

// A fresh random identifier (RFC 5452 section 9.2) that no question in flight carries,
// so that a reply can match one question only. At most MaxQueries are in flight, so a
// free identifier always exists.
uint16_t freshIdentifier()
{
    uint16_t identifier = drawQueryId();
    while (identifierInUse(identifier)) {
        identifier = drawQueryId();
    }
    return identifier;
}

// The memory of a query that has ended, waiting for the next one.
struct SpareBlock {
    SpareBlock* next;
};
// The newest first; as many as were ever destroyed without a new query taking their place,
// so at most as many as were in flight at once. They stay until the program ends.
SpareBlock* spareBlocks = nullptr;
// Under AddressSanitizer every query has memory of its own, so that any use of a query
// after its end is still caught.
#if defined(DROMBLE_ADDRESS_SANITIZER)
constexpr bool ReuseQueryBlocks = false;
#else
constexpr bool ReuseQueryBlocks = true;
#endif

// The seconds the send of a question, and then its reply, may take.
int16_t questionSeconds()
{
    return clientTimeoutSeconds(settings.ClientTimeout);
}

// Ends a request that no query can serve with NoBufs. Any line written meanwhile is its
// own, not that of the question whose end may have freed the slot (and may be released).
// The request may release itself: the last thing done with it.
void completeUnserved(QueryRequest* request)
{
    const AnswerScope scope(request);
    request->complete(err::NoBufs);
}

// The address family of the server a question goes to now: its socket must be of it.
int serverFamily()
{
    const int family =
        resolvedServer != nullptr ? familyOf(resolvedServer->socketAddress) : AF_UNSPEC;
    return family == AF_INET6 ? AF_INET6 : AF_INET;
}

} // namespace

QueryRequest* requestBeingAnswered()
{
    return answered;
}

AnswerScope::AnswerScope(QueryRequest* request) : m_outer(answered)
{
    answered = request;
}

AnswerScope::~AnswerScope()
{
    answered = m_outer;
}

void installEngineSeams(const EngineSeams& seams)
{
    installed = seams;
}

QueryRequest::QueryRequest(const char* requestName, uint16_t requestType)
    : name(requestName), typeCode(requestType)
{
}

void QueryRequest::start(const char* newName)
{
    if (newName != nullptr) {
        name = newName;
    }
    if (name == nullptr) {
        complete(err::Fault); // may release the request: the last thing done with it
        return;
    }
    NameQuery::submit(this);
}

void QueryRequest::complete(int16_t) {}

uint16_t queryLimit()
{
    // MaxResolvers is unsigned: a limit above 32767 is a large limit, not a negative one.
    return settings.MaxResolvers < MaxQueries ? settings.MaxResolvers : MaxQueries;
}

void NameQuery::submit(QueryRequest* request)
{
    if (uint16_t(activeQueries.count) < queryLimit()) {
        startQuery(request);
    } else if (waitingRequests.insert(request, -1) < 0) {
        // A request that cannot wait ends now, rather than be forgotten.
        completeUnserved(request);
    }
}

void NameQuery::startQuery(QueryRequest* request)
{
    if (new (std::nothrow) NameQuery(request) == nullptr) {
        completeUnserved(request);
    }
}

void NameQuery::startWaiting()
{
    // The count is read again after each start: a request that could not start has
    // completed, and its completion may have started a query of its own.
    while (uint16_t(activeQueries.count) < queryLimit()) {
        void* next = waitingRequests.removeFirst();
        if (next == nullptr) {
            return;
        }
        startQuery(static_cast<QueryRequest*>(next));
    }
}

void* NameQuery::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (installed.refuseQueryMemory != nullptr && installed.refuseQueryMemory()) {
        return nullptr;
    }
    if (!ReuseQueryBlocks || spareBlocks == nullptr) {
        return ::operator new(size, std::nothrow);
    }
    SpareBlock* block = spareBlocks;
    spareBlocks = block->next;
    return block;
}

void NameQuery::operator delete(void* block) noexcept
{
    if (block == nullptr) {
        return;
    }
    if (!ReuseQueryBlocks) {
        ::operator delete(block);
        return;
    }
    spareBlocks = new (block) SpareBlock{spareBlocks};
}

void NameQuery::operator delete(void* block, const std::nothrow_t&) noexcept
{
    operator delete(block);
}

NameQuery::NameQuery(QueryRequest* served)
    : DatagramSocket(serverFamily()), request(served), datagram{}
{
    identifier = freshIdentifier();
    if (activeQueries.insert(this, -1) < 0) {
        // No memory to grow the list (queryLimit() keeps it below its capacity): a query
        // that is not counted must not send. It finishes like a failed write, from the
        // message queue, never inside the call that made it.
        postEvent(ev::WComplete, err::NoBufs);
        return;
    }

    // A name too long for the datagram leaves a length of 0, which the write refuses
    // with Inval: the request then completes with that error and nothing is sent.
    questionLength =
        buildQuestion(datagram, DatagramSize, identifier, request->name, request->typeCode);
    flush();
    // The server is read now, when the question actually goes out: a request that
    // waited for a slot goes to the server resolved at this moment.
    const Resolver* server = resolvedServer;
    if (server == nullptr || familyOf(server->socketAddress) == AF_UNSPEC) {
        // No server to ask (none resolved yet, or the one current when the request
        // was made has been discarded). The failure takes the path of a failed write:
        // writeComplete finishes the query later, from the message queue, never inside
        // this constructor or the destruction of the query that freed the slot.
        postEvent(ev::WComplete, err::DestAddrReq);
        return;
    }
    // The outcome always arrives through writeComplete.
    write(datagram, questionLength, server->socketAddress, questionPort(), questionSeconds(), 0);
}

NameQuery::~NameQuery()
{
    activeQueries.remove(this);
    // The oldest waiting request takes the slot and its question goes out before this
    // query's socket is closed (by the DatagramSocket destructor, which runs next).
    startWaiting();
    delete m_stream;
}

void NameQuery::writeComplete(int16_t error, int length)
{
    if (error == 0 && length == questionLength) {
        // A failure to start the read arrives through readComplete.
        read(datagram, DatagramSize, questionSeconds());
        return;
    }
    // A send that reports no error but not the whole question went out short.
    finish(error != 0 ? error : int16_t(err::NoBufs));
}

void NameQuery::readComplete(int16_t error, int length)
{
    const AnswerScope scope(request);
    if (error == 0 && replyTruncated(datagram, identifier)) {
        askOverStream();
        return;
    }
    // The read asked for at most DatagramSize bytes, so length never exceeds the
    // buffer; interpretReply bounds every read by DatagramSize as well.
    finish(interpretReply(error, uint16_t(length), datagram, identifier));
}

void NameQuery::askOverStream()
{
    transcriptLine("Reply truncated, asking again over TCP");
    // The question keeps its slot: over either transport it counts once.
    identifier = freshIdentifier();
    questionLength =
        buildQuestion(datagram, DatagramSize, identifier, request->name, request->typeCode);
    m_stream = new (std::nothrow) StreamQuery(*this, familyOf(peer));
    if (m_stream == nullptr) {
        finish(err::NoBufs);
        return;
    }
    // The truncated reply came from the server the question went to (the socket is
    // connected to it), whichever server is current now.
    m_stream->start(peer, portOf(peer), datagram, questionLength, questionSeconds());
}

void NameQuery::finish(int16_t code)
{
    // The request may release itself in complete(); it is not touched afterwards.
    request->complete(code);
    delete this;
}
