#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include "core/errcodes.h"
#include "core/pointerlist.h"
#include "core/services.h"
#include "dns/engineseams.h"
#include "net/sockets.h"
#include "tests/dns/engineharness.h"
#include "wire/codec.h"

namespace {

using Lines = std::vector<std::string>;
using Codes = std::vector<int16_t>;

// Answers every question at once.
void answerEverything(Responder& responder)
{
    responder.script = [&responder](const Responder::Datagram& question) {
        responder.reply(question, answerTo(question.data));
    };
}

// ---------------------------------------------------------------- one exchange

TEST_F(EngineTest, AWholeExchangeWritesTheRecordLinesAndCompletesWithZero)
{
    answerEverything(responder);
    TestRequest& asked = ask("www.example", 15);
    ASSERT_EQ(activeQueries.count, 1);
    const uint16_t identifier = query(0)->identifier;
    EXPECT_TRUE(completions.empty()) << "completed inside start";

    ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); }));
    EXPECT_EQ(codes(), Codes{0});
    EXPECT_EQ(completions[0].request, &asked);
    EXPECT_EQ(sinks.lines, Lines{answerLine("www.example")});

    // Exactly the question went out: its identifier, name and type, nothing more.
    ASSERT_EQ(responder.received.size(), 1u);
    uint8_t expected[DatagramSize];
    const uint16_t length = buildQuestion(expected, DatagramSize, identifier, "www.example", 15);
    EXPECT_EQ(responder.received[0].data, Bytes(expected, expected + length));

    // The query is gone and its socket closed.
    EXPECT_EQ(activeQueries.count, 0);
    EXPECT_EQ(socketRegistry.count, 0);
}

// ---------------------------------------------------------------- replies

struct ReplyCase {
    const char* what;
    Bytes (*reply)(const Bytes& question);
    int16_t code;
    Lines (*lines)(uint16_t identifier, const std::string& name);
};

Bytes withWrongId(const Bytes& question)
{
    return serverReplyTo(question).id(uint16_t(idOf(question) + 1)).answer(addressRecord()).wire();
}

Bytes nameError(const Bytes& question)
{
    return serverReplyTo(question).rcode(3).wire(); // the name does not exist
}

Bytes oversized(const Bytes& question)
{
    // More than the query's 512-byte buffer.
    return serverReplyTo(question).answer(addressRecord()).resizeTo(600).wire();
}

const ReplyCase replyCases[] = {
    {"answer", answerTo, 0,
     [](uint16_t, const std::string& name) { return Lines{answerLine(name)}; }},
    {"wrong ID", withWrongId, err::TryAgain,
     [](uint16_t identifier, const std::string&) {
         return Lines{"Unexpected reply : id=" + std::to_string(uint16_t(identifier + 1)) + ":" +
                      std::to_string(identifier) + " qdcount=1 qr=128"};
     }},
    {"name error", nameError, err::NoData,
     [](uint16_t, const std::string&) { return Lines{"Name does not exist"}; }},
    {"longer than the buffer", oversized, err::MsgSize,
     [](uint16_t, const std::string&) { return Lines{}; }},
};

void PrintTo(const ReplyCase& c, std::ostream* out)
{
    *out << c.what;
}

class EngineReplyTest : public EngineTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(EngineReplyTest, TheReplyDecidesTheCompletionCode)
{
    const ReplyCase& c = GetParam();
    responder.script = [&](const Responder::Datagram& question) {
        responder.reply(question, c.reply(question.data));
    };
    ask("reply.example");
    const uint16_t identifier = query(0)->identifier;
    ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); }));
    EXPECT_EQ(codes(), Codes{c.code});
    EXPECT_EQ(sinks.lines, c.lines(identifier, "reply.example"));
    EXPECT_EQ(activeQueries.count, 0);
}

INSTANTIATE_TEST_SUITE_P(Replies, EngineReplyTest, ::testing::ValuesIn(replyCases),
                         [](const auto& info) {
                             std::string name = info.param.what;
                             for (char& ch : name) {
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

TEST_F(EngineTest, RepliesThatComeAfterTheQuestionFinishedAreDropped)
{
    settings.MaxResolvers = 1;
    // Every question is answered twice: the second copy comes after the question ended.
    responder.script = [this](const Responder::Datagram& question) {
        responder.reply(question, answerTo(question.data));
        responder.reply(question, answerTo(question.data));
    };
    ask("first.example");
    ask("second.example");
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 2; }));

    // And one more, long after, to where the first question came from.
    responder.reply(responder.received[0], answerTo(responder.received[0].data));
    pumpUntilIdle();

    EXPECT_EQ(codes(), (Codes{0, 0}));
    EXPECT_EQ(sinks.lines, (Lines{answerLine("first.example"), answerLine("second.example")}));
    EXPECT_EQ(responder.received.size(), 2u);
}

// ---------------------------------------------------------------- slots and waiting

TEST_F(EngineTest, ASixthLookupWaitsForAFreeSlotAndGoesOutBeforeTheFreedSocketCloses)
{
    settings.MaxResolvers = 5;
    const char* const names[] = {"n1.example", "n2.example", "n3.example",
                                 "n4.example", "n5.example", "n6.example"};
    std::vector<TestRequest*> requests;
    for (const char* name : names) {
        requests.push_back(&ask(name));
    }
    ASSERT_EQ(activeQueries.count, 5);
    ASSERT_EQ(waitingRequests.count, 1);

    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 5; }));
    ASSERT_EQ(responder.received.size(), 5u) << "the sixth went out without a free slot";
    std::set<uint16_t> identifiers;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(askedName(responder.received[i].data), names[i]);
        EXPECT_EQ(idOf(responder.received[i].data), query(i)->identifier);
        identifiers.insert(query(i)->identifier);
    }
    EXPECT_EQ(identifiers.size(), 5u) << "two questions in flight share an identifier";

    const int16_t firstId = query(0)->id;
    identifiers.erase(query(0)->identifier);
    responder.reply(responder.received[0], answerTo(responder.received[0].data));
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 6; }));

    ASSERT_EQ(codes(), Codes{0});
    EXPECT_EQ(completions[0].request, requests[0]);
    EXPECT_EQ(askedName(responder.received[5].data), "n6.example");
    ASSERT_EQ(activeQueries.count, 5);
    EXPECT_EQ(waitingRequests.count, 0);
    const NameQuery* sixth = query(4);
    EXPECT_EQ(sixth->request, requests[5]);
    EXPECT_EQ(idOf(responder.received[5].data), sixth->identifier);
    EXPECT_EQ(identifiers.count(sixth->identifier), 0u) << "shares an identifier in flight";

    // The sixth was created once the first had completed, and its question was handed
    // to the socket before the first query's socket was released.
    const std::size_t created = sinks.traceIndex(sixth->id, " SocketBase::Construct");
    const std::size_t written = sinks.traceIndex(sixth->id, " DatagramSocket::write(");
    const std::size_t released = sinks.traceIndex(firstId, " SocketBase::release");
    ASSERT_NE(created, std::string::npos);
    ASSERT_NE(written, std::string::npos);
    ASSERT_NE(released, std::string::npos);
    EXPECT_GE(created, completions[0].tracesBefore);
    EXPECT_LT(written, released);
}

TEST_F(EngineTest, WaitingRequestsStartInTheOrderTheyWereStarted)
{
    settings.MaxResolvers = 1;
    answerEverything(responder);
    const char* const names[] = {"a.example", "b.example", "c.example", "d.example"};
    std::vector<TestRequest*> requests;
    for (const char* name : names) {
        requests.push_back(&ask(name));
    }
    EXPECT_EQ(activeQueries.count, 1);
    EXPECT_EQ(waitingRequests.count, 3);

    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 4; }));
    ASSERT_EQ(responder.received.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(askedName(responder.received[i].data), names[i]);
        EXPECT_EQ(completions[i].request, requests[i]);
        EXPECT_EQ(completions[i].code, 0);
    }
    EXPECT_EQ(activeQueries.count, 0);
}

struct LimitCase {
    uint16_t maxResolvers;
    int requests;
    int inFlight; // questions sent at once; the others wait
};

void PrintTo(const LimitCase& c, std::ostream* out)
{
    *out << "MaxResolvers " << c.maxResolvers << ", " << c.requests << " requests";
}

class EngineLimitTest : public EngineTest, public ::testing::WithParamInterface<LimitCase> {};

// Limits above 32767 are large limits, not negative ones; 0 sends nothing at all.
TEST_P(EngineLimitTest, MaxResolversBoundsTheQuestionsInFlight)
{
    const LimitCase& c = GetParam();
    settings.MaxResolvers = c.maxResolvers;
    for (int i = 0; i < c.requests; ++i) {
        ask("limit.example");
    }
    EXPECT_EQ(activeQueries.count, c.inFlight);
    EXPECT_EQ(waitingRequests.count, c.requests - c.inFlight);

    pumpUntil([&] { return responder.received.size() == std::size_t(c.inFlight); });
    EXPECT_EQ(responder.received.size(), std::size_t(c.inFlight));
    EXPECT_TRUE(completions.empty());
}

INSTANTIATE_TEST_SUITE_P(Limits, EngineLimitTest,
                         ::testing::Values(LimitCase{0, 2, 0}, LimitCase{1, 3, 1},
                                           LimitCase{40000, 3, 3}, LimitCase{65535, 2, 2}),
                         [](const auto& info) {
                             return "Max" + std::to_string(info.param.maxResolvers);
                         });

// ---------------------------------------------------------------- without memory

bool refuseMemory()
{
    return true;
}

// Fails the growth of one list's element array, as an exhausted heap would.
PointerList* starvedList = nullptr;

void* starveOneList(void* block, std::size_t bytes)
{
    const bool starved = starvedList != nullptr && block != nullptr && block == starvedList->items;
    return starved ? nullptr : std::realloc(block, bytes);
}

struct MemoryCase {
    const char* what;
    uint16_t maxResolvers;
    bool (*refuseQueryMemory)();
    PointerList* starved; // the list whose array cannot grow, or null
    bool atOnce;          // completes inside start
};

void PrintTo(const MemoryCase& c, std::ostream* out)
{
    *out << c.what;
}

class EngineMemoryTest : public EngineTest, public ::testing::WithParamInterface<MemoryCase> {};

// A request that the engine cannot take (no memory for its query, no room to wait)
// completes with NoBufs at once, inside start; a query that cannot join activeQueries
// completes with NoBufs later, from the message queue. None sends anything.
TEST_P(EngineMemoryTest, ARequestTheEngineCannotTakeCompletesWithNoBufs)
{
    const MemoryCase& c = GetParam();
    settings.MaxResolvers = c.maxResolvers;
    // The starved list starts again without an array; the requests before fill its first
    // one (one at least, so that it has one), and one more must grow it.
    if (c.starved != nullptr) {
        ASSERT_EQ(c.starved->count, 0);
        c.starved->assign(PointerList());
        do {
            ask("before.example");
        } while (c.starved->count < c.starved->capacity);
    }
    ASSERT_TRUE(pumpUntilIdle());
    const std::size_t sent = responder.received.size();
    installEngineSeams(
        {.questionPort = responder.port(), .refuseQueryMemory = c.refuseQueryMemory});
    starvedList = c.starved;
    installCollectSeams({starveOneList});
    const TestRequest& refused = ask("refused.example");
    installCollectSeams({});
    starvedList = nullptr;
    installEngineSeams({.questionPort = responder.port()});

    EXPECT_EQ(completions.size(), c.atOnce ? 1u : 0u);
    ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); }));
    EXPECT_EQ(codes(), Codes{err::NoBufs});
    EXPECT_EQ(completions[0].request, &refused);
    pumpUntilIdle();
    EXPECT_EQ(responder.received.size(), sent) << "the refused question went out";
}

INSTANTIATE_TEST_SUITE_P(
    Memory, EngineMemoryTest,
    ::testing::Values(MemoryCase{"NoMemoryForTheQuery", 5, refuseMemory, nullptr, true},
                      MemoryCase{"NoRoomToWait", 0, nullptr, &waitingRequests, true},
                      MemoryCase{"NoRoomInFlight", 65535, nullptr, &activeQueries, false}),
    [](const auto& info) { return std::string(info.param.what); });

// A waiting request that cannot get a query when a slot frees completes with NoBufs, and
// so does the next one: none is left waiting for a slot that no query will free.
TEST_F(EngineTest, WaitingRequestsThatFindNoMemoryCompleteAndLeaveTheSlotFree)
{
    settings.MaxResolvers = 1;
    const TestRequest& first = ask("first.example");
    const TestRequest& second = ask("second.example");
    const TestRequest& third = ask("third.example");
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 1; }));

    installEngineSeams({.questionPort = responder.port(), .refuseQueryMemory = refuseMemory});
    responder.reply(responder.received[0], answerTo(responder.received[0].data));
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 3; }));
    installEngineSeams({.questionPort = responder.port()});
    EXPECT_EQ(codes(), (Codes{0, err::NoBufs, err::NoBufs}));
    EXPECT_EQ(completions[1].request, &second);
    EXPECT_EQ(completions[2].request, &third);
    EXPECT_EQ(completions[0].request, &first);
    EXPECT_EQ(activeQueries.count, 0);
    EXPECT_EQ(waitingRequests.count, 0);

    answerEverything(responder);
    ask("fourth.example");
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 4; }));
    EXPECT_EQ(completions[3].code, 0);
    EXPECT_EQ(responder.received.size(), 2u);
}

// ---------------------------------------------------------------- identifiers

uint16_t scriptedIds[] = {7, 7, 7, 9, 7};
std::size_t scriptedDraws = 0;

uint16_t nextScriptedId()
{
    return scriptedIds[scriptedDraws++ % std::size(scriptedIds)];
}

TEST_F(EngineTest, AnIdentifierInFlightIsDrawnAgainAndFreeOnceItsQueryIsGone)
{
    scriptedDraws = 0;
    installEngineSeams({.questionPort = responder.port(), .queryId = nextScriptedId});
    ask("first.example");
    ask("second.example");
    ASSERT_EQ(activeQueries.count, 2);
    EXPECT_EQ(query(0)->identifier, 7);
    EXPECT_EQ(query(1)->identifier, 9); // 7 twice more, then 9
    EXPECT_EQ(scriptedDraws, 4u);

    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 2; }));
    EXPECT_EQ(idOf(responder.received[0].data), 7);
    EXPECT_EQ(idOf(responder.received[1].data), 9);

    responder.reply(responder.received[0], answerTo(responder.received[0].data));
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 1; }));
    ask("third.example");
    ASSERT_EQ(activeQueries.count, 2);
    EXPECT_EQ(query(1)->identifier, 7);
}

// ---------------------------------------------------------------- time-outs

struct TimeoutCase {
    uint16_t clientTimeout;
    int16_t seconds; // what the read is given, and the tick on which it expires
};

void PrintTo(const TimeoutCase& c, std::ostream* out)
{
    *out << "ClientTimeout " << c.clientTimeout;
}

class EngineTimeoutTest : public EngineTest, public ::testing::WithParamInterface<TimeoutCase> {};

// A setting above 32767 holds at 32767 seconds rather than wrapping to an idle
// countdown; 0 counts as 1, so that no silent server holds a slot for ever.
TEST_P(EngineTimeoutTest, ASilentServerTimesOutOnTheClientTimeoutThTickAfterTheReadBegan)
{
    const TimeoutCase& c = GetParam();
    settings.ClientTimeout = c.clientTimeout;
    settings.MaxResolvers = 1;
    ask("silent.example");
    ask("next.example");
    const int16_t id = query(0)->id;
    const std::string readLine = " DatagramSocket::read(" + std::to_string(c.seconds) + ")";
    ASSERT_TRUE(pumpUntil([&] { return sinks.traceIndex(id, readLine) != std::string::npos; }));

    for (int i = 0; i < c.seconds - 1; ++i) {
        tick();
    }
    pumpUntilIdle();
    EXPECT_TRUE(completions.empty()) << "expired early";

    tick();
    ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); }));
    EXPECT_EQ(codes(), Codes{err::Timeout});
    EXPECT_TRUE(pumpUntil([&] { return responder.received.size() == 2; }))
        << "the freed slot did not go to the waiting request";
}

INSTANTIATE_TEST_SUITE_P(Timeouts, EngineTimeoutTest,
                         ::testing::Values(TimeoutCase{1, 1}, TimeoutCase{10, 10},
                                           TimeoutCase{40000, 32767}, TimeoutCase{0, 1}),
                         [](const auto& info) {
                             return "Timeout" + std::to_string(info.param.clientTimeout);
                         });

// ---------------------------------------------------------------- failures before a reply

ssize_t shortSend(int fd, const void* data, size_t length, int flags, const sockaddr* to,
                  socklen_t toLength)
{
    return ::sendto(fd, data, length - 1, flags, to, toLength);
}

ssize_t unreachableSend(int, const void*, size_t, int, const sockaddr*, socklen_t)
{
    errno = ENETUNREACH;
    return -1;
}

TEST_F(EngineTest, ASendThatFailsOrGoesOutShortEndsTheQuestion)
{
    const struct {
        sock::SendToFunction send;
        int16_t code;
    } cases[] = {
        {shortSend, err::NoBufs},
        {unreachableSend, err::NetUnreach},
    };
    for (const auto& c : cases) {
        completions.clear();
        sock::installSockApiSeams({c.send});
        ask("send.example");
        EXPECT_TRUE(completions.empty()) << c.code << ": completed inside start";
        ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); })) << c.code;
        EXPECT_EQ(codes(), Codes{c.code});
        EXPECT_EQ(activeQueries.count, 0);
    }
    EXPECT_TRUE(sinks.lines.empty());
}

TEST_F(EngineTest, ANameIsTakenFromStartOrFromTheRequestAndWithoutOneNothingIsSent)
{
    const struct {
        const char* constructed;
        const char* started;
        const char* asked; // null: no name, completes with Fault
    } cases[] = {
        {nullptr, nullptr, nullptr},
        {nullptr, "b.example", "b.example"},
        {"a.example", nullptr, "a.example"},
        {"a.example", "b.example", "b.example"},
    };
    std::size_t sent = 0;
    for (const auto& c : cases) {
        completions.clear();
        TestRequest& made = request(c.constructed);
        made.start(c.started);
        if (c.asked == nullptr) {
            // At once, before start returned, with no socket opened.
            EXPECT_EQ(codes(), Codes{err::Fault});
            EXPECT_EQ(socketRegistry.count, int16_t(sent));
        } else {
            EXPECT_TRUE(completions.empty());
            ++sent;
            ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == sent; }));
            EXPECT_EQ(askedName(responder.received.back().data), c.asked);
        }
    }
    pumpUntilIdle();
    EXPECT_EQ(responder.received.size(), sent);
    EXPECT_EQ(waitingRequests.count, 0);
}

TEST_F(EngineTest, ANameTooLongForTheDatagramCompletesWithInvalAndSendsNothing)
{
    const std::string label(63, 'a');
    std::string name = label;
    for (int i = 0; i < 7; ++i) {
        name += "." + label;
    }
    ASSERT_FALSE(questionFits(name.c_str()));
    ask(name.c_str());
    ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); }));
    EXPECT_EQ(codes(), Codes{err::Inval});
    pumpUntilIdle();
    EXPECT_TRUE(responder.received.empty());
}

// ---------------------------------------------------------------- the name server

TEST_F(EngineTest, WithoutAResolvedServerAtSendTimeTheQuestionCompletesWithDestAddrReq)
{
    for (const bool none : {true, false}) {
        completions.clear();
        if (none) {
            discardServer();
        } else {
            resolveServer(INADDR_NONE); // a resolver that holds no address
        }
        ask("nowhere.example");
        EXPECT_TRUE(completions.empty()) << none << ": completed inside start";
        ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); })) << none;
        EXPECT_EQ(codes(), Codes{err::DestAddrReq}) << none;
        EXPECT_EQ(activeQueries.count, 0);
    }
    pumpUntilIdle();
    EXPECT_TRUE(responder.received.empty());
}

TEST_F(EngineTest, AWaitingQuestionWhoseServerWasDiscardedCompletesLaterFromTheQueue)
{
    settings.MaxResolvers = 1;
    ask("first.example");
    TestRequest& second = ask("second.example");
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 1; }));
    const int16_t firstId = query(0)->id;

    discardServer();
    responder.reply(responder.received[0], answerTo(responder.received[0].data));
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 2; }));
    EXPECT_EQ(codes(), (Codes{0, err::DestAddrReq}));
    EXPECT_EQ(completions[1].request, &second);
    // Not inside the first query's destruction: that had ended before.
    const std::size_t destroyed = sinks.traceIndex(firstId, " SocketBase::Destroy");
    ASSERT_NE(destroyed, std::string::npos);
    EXPECT_LT(destroyed, completions[1].tracesBefore);
    EXPECT_EQ(responder.received.size(), 1u);
}

TEST_F(EngineTest, AWaitingQuestionGoesToTheServerResolvedWhenItIsSent)
{
    // The replacement listens on another loopback address at the same port, since the
    // question port is one for all servers.
    Responder replacement("127.0.0.2", responder.port());
    answerEverything(replacement);
    settings.MaxResolvers = 1;
    ask("first.example");
    ask("second.example");
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 1; }));

    resolveServer(replacement.address());
    responder.reply(responder.received[0], answerTo(responder.received[0].data));
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 2; }));

    EXPECT_EQ(codes(), (Codes{0, 0}));
    EXPECT_EQ(responder.received.size(), 1u);
    ASSERT_EQ(replacement.received.size(), 1u);
    EXPECT_EQ(askedName(replacement.received[0].data), "second.example");
    EXPECT_EQ(sinks.lines, (Lines{answerLine("first.example"), answerLine("second.example")}));
}

// ---------------------------------------------------------------- shutdown

TEST_F(EngineTest, AtShutdownQuestionsInFlightAndWaitingStayAndNeverComplete)
{
    settings.MaxResolvers = 1;
    ask("flight.example");
    ask("waiting.example");
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 1; }));
    const NameQuery* inFlight = query(0);

    closeAll();
    EXPECT_EQ(inFlight->handle, sock::InvalidSocket);
    responder.reply(responder.received[0], answerTo(responder.received[0].data));
    for (int i = 0; i < 20; ++i) {
        tick();
    }
    pumpUntilIdle();

    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(sinks.lines.empty());
    ASSERT_EQ(activeQueries.count, 1);
    EXPECT_EQ(query(0), inFlight);
    EXPECT_EQ(waitingRequests.count, 1);
    EXPECT_EQ(responder.received.size(), 1u);
}

// ---------------------------------------------------------------- the engine's capacity

// Raises the soft limit of descriptors to at least `wanted` (within the hard limit) for as
// long as it exists.
class DescriptorRoom {
public:
    explicit DescriptorRoom(rlim_t wanted)
    {
        if (::getrlimit(RLIMIT_NOFILE, &m_saved) != 0) {
            return;
        }
        rlimit raised = m_saved;
        if (raised.rlim_cur < wanted && wanted <= raised.rlim_max) {
            raised.rlim_cur = wanted;
        }
        m_enough = raised.rlim_cur >= wanted && ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
    }
    ~DescriptorRoom() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    DescriptorRoom(const DescriptorRoom&) = delete;
    DescriptorRoom& operator=(const DescriptorRoom&) = delete;

    bool enough() const { return m_enough; }

private:
    rlimit m_saved{};
    bool m_enough = false;
};

// A limit above what the engine can hold (the lists hold 32767 entries each) is held at
// MaxQueries: that many questions go out and the rest wait, as many as the waiting list
// holds. A request beyond that completes at once with NoBufs. Every request completes
// once; none is lost. The server is silent, so the questions end by time-outs.
TEST_F(EngineTest, ALimitAboveWhatTheEngineHoldsLosesNoQuestion)
{
    const DescriptorRoom room(MaxQueries + 256);
    if (!room.enough()) {
        GTEST_SKIP() << "needs " << MaxQueries + 256 << " descriptors";
    }
    sinks.takingTraces = false;
    settings.MaxResolvers = 65535;
    settings.ClientTimeout = 2;
    const int waiting = PointerList::MaxEntries;
    const int requests = MaxQueries + waiting + 2;
    for (int i = 0; i < requests; ++i) {
        ask("bulk.example");
    }
    EXPECT_EQ(activeQueries.count, MaxQueries);
    EXPECT_EQ(waitingRequests.count, waiting);
    EXPECT_EQ(codes(), (Codes{err::NoBufs, err::NoBufs})) << "the two beyond the waiting list";

    for (int round = 0; round < 20 && completions.size() < std::size_t(requests); ++round) {
        pumpUntilIdle();
        tick();
    }
    pumpUntilIdle();
    ASSERT_EQ(completions.size(), std::size_t(requests));
    std::set<const TestRequest*> completed;
    int timeouts = 0;
    int refusedSends = 0;
    for (const TestRequest::Completion& c : completions) {
        completed.insert(c.request);
        timeouts += c.code == err::Timeout ? 1 : 0;
        refusedSends += c.code == err::WouldBlock ? 1 : 0;
    }
    EXPECT_EQ(completed.size(), std::size_t(requests)) << "a request completed twice";
    // The silent server times every question out, but for those whose datagram the system
    // refused: the memory all UDP sockets of the machine share may run out while other
    // programs send many datagrams too. Either way each question ends once, with its code.
    EXPECT_EQ(timeouts + refusedSends, requests - 2);
    EXPECT_GT(timeouts, 0);
    EXPECT_EQ(activeQueries.count, 0);
    EXPECT_EQ(waitingRequests.count, 0);
    EXPECT_EQ(socketRegistry.count, 0);
}

} // namespace
