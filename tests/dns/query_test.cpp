#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include "core/errcodes.h"
#include "core/pointerlist.h"
#include "core/services.h"
#include "core/settings.h"
#include "dns/engineseams.h"
#include "net/sockets.h"
#include "tests/dns/engineharness.h"
#include "wire/codec.h"

namespace {

using namespace std::chrono_literals;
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

TEST_F(EngineTest, AWholeExchangeAnswersWithTheRecordLinesTheServerAndTheTimeItTook)
{
    useEngine({}, {.now = scriptedNow});
    TestRequest& asked = ask("www.example", 15);
    ASSERT_EQ(engine->inFlight(), 1);
    EXPECT_TRUE(completions.empty()) << "completed inside submit";

    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 1; }));
    advanceScriptedClock(250ms);
    responder.reply(responder.received[0], answerTo(responder.received[0].data));
    ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); }));
    EXPECT_EQ(codes(), Codes{0});
    EXPECT_EQ(completions[0].request, &asked);
    EXPECT_EQ(lines(), Lines{answerLine("www.example")});
    EXPECT_TRUE(sinks.lines.empty()) << "the engine wrote to the transcript itself";

    // The answer names the server that answered, over UDP, and the time from the send on.
    expectServer(completions[0].server, responder, Transport::Udp);
    EXPECT_EQ(completions[0].elapsed, 250ms);

    // Exactly the question went out: its identifier, name and type, nothing more.
    ASSERT_EQ(responder.received.size(), 1u);
    uint8_t expected[DatagramSize];
    const uint16_t length =
        buildQuestion(expected, DatagramSize, idOf(responder.received[0].data), "www.example", 15);
    EXPECT_EQ(responder.received[0].data, Bytes(expected, expected + length));

    // The question is gone and its socket closed.
    EXPECT_EQ(engine->inFlight(), 0);
    EXPECT_EQ(socketRegistry.count, 0);
}

TEST_F(EngineTest, TwoQuestionsInFlightToTwoServersEachReachTheirOwnAndTakeItsAnswer)
{
    Responder other("127.0.0.2");
    const QueryServer otherServer = serverAt(other.bound());
    const TestRequest& first = ask("first.example");
    const TestRequest& second = ask("second.example", 1, &otherServer);
    ASSERT_TRUE(
        pumpUntil([&] { return responder.received.size() == 1 && other.received.size() == 1; }));
    EXPECT_EQ(askedName(responder.received[0].data), "first.example");
    EXPECT_EQ(askedName(other.received[0].data), "second.example");
    EXPECT_EQ(engine->inFlight(), 2);

    // The second server answers first, with an address of its own.
    other.reply(other.received[0],
                serverReplyTo(other.received[0].data)
                    .answer(DnsRecord(DnsName::pointer(12), 1, DnsRdata().ipv4("10.9.8.7")))
                    .wire());
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 1; }));
    responder.reply(responder.received[0], answerTo(responder.received[0].data));
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 2; }));

    EXPECT_EQ(codes(), (Codes{0, 0}));
    EXPECT_EQ(completions[0].request, &second);
    EXPECT_EQ(completions[0].lines, Lines{"second.example\tA\t10.9.8.7"});
    EXPECT_EQ(ipv4Of(completions[0].server.address), other.address());
    EXPECT_EQ(completions[0].server.port, other.port());
    EXPECT_EQ(completions[1].request, &first);
    EXPECT_EQ(completions[1].lines, Lines{answerLine("first.example")});
    EXPECT_EQ(ipv4Of(completions[1].server.address), responder.address());
    EXPECT_EQ(completions[1].server.port, responder.port());
    EXPECT_EQ(responder.received.size(), 1u);
    EXPECT_EQ(other.received.size(), 1u);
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
    ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); }));
    ASSERT_EQ(responder.received.size(), 1u);
    EXPECT_EQ(codes(), Codes{c.code});
    EXPECT_EQ(lines(), c.lines(idOf(responder.received[0].data), "reply.example"));
    EXPECT_EQ(engine->inFlight(), 0);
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
    engine->configure({.inFlight = 1});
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
    EXPECT_EQ(lines(), (Lines{answerLine("first.example"), answerLine("second.example")}));
    EXPECT_EQ(responder.received.size(), 2u);
}

// ---------------------------------------------------------------- slots and waiting

TEST_F(EngineTest, ASixthLookupWaitsForAFreeSlotAndGoesOutBeforeTheFreedSocketCloses)
{
    ASSERT_EQ(engine->limit(), 5);
    const char* const names[] = {"n1.example", "n2.example", "n3.example",
                                 "n4.example", "n5.example", "n6.example"};
    std::vector<TestRequest*> requests;
    for (const char* name : names) {
        requests.push_back(&ask(name));
    }
    ASSERT_EQ(engine->inFlight(), 5);
    ASSERT_EQ(engine->waiting(), 1);

    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 5; }));
    ASSERT_EQ(responder.received.size(), 5u) << "the sixth went out without a free slot";
    std::set<uint16_t> identifiers;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(askedName(responder.received[i].data), names[i]);
        identifiers.insert(idOf(responder.received[i].data));
    }
    EXPECT_EQ(identifiers.size(), 5u) << "two questions in flight share an identifier";

    identifiers.erase(idOf(responder.received[0].data));
    responder.reply(responder.received[0], answerTo(responder.received[0].data));
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 6; }));

    ASSERT_EQ(codes(), Codes{0});
    EXPECT_EQ(completions[0].request, requests[0]);
    EXPECT_EQ(askedName(responder.received[5].data), "n6.example");
    ASSERT_EQ(engine->inFlight(), 5);
    EXPECT_EQ(engine->waiting(), 0);
    EXPECT_EQ(identifiers.count(idOf(responder.received[5].data)), 0u)
        << "shares an identifier in flight";

    // Each question has a socket of its own, made in the order the questions went out.
    const std::vector<int16_t> sockets = tracedIds(sinks, " DatagramSocket::Construct");
    ASSERT_EQ(sockets.size(), 6u);
    const int16_t firstId = sockets[0];
    const int16_t sixthId = sockets[5];
    // The sixth was created once the first had completed, and its question was handed
    // to the socket before the first question's socket was released.
    const std::size_t created = sinks.traceIndex(sixthId, " SocketBase::Construct");
    const std::size_t written = sinks.traceIndex(sixthId, " DatagramSocket::write(");
    const std::size_t released = sinks.traceIndex(firstId, " SocketBase::release");
    ASSERT_NE(created, std::string::npos);
    ASSERT_NE(written, std::string::npos);
    ASSERT_NE(released, std::string::npos);
    EXPECT_GE(created, completions[0].tracesBefore);
    EXPECT_LT(written, released);
}

TEST_F(EngineTest, WaitingRequestsStartInTheOrderTheyWereSubmitted)
{
    engine->configure({.inFlight = 1});
    answerEverything(responder);
    const char* const names[] = {"a.example", "b.example", "c.example", "d.example"};
    std::vector<TestRequest*> requests;
    for (const char* name : names) {
        requests.push_back(&ask(name));
    }
    EXPECT_EQ(engine->inFlight(), 1);
    EXPECT_EQ(engine->waiting(), 3);

    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 4; }));
    ASSERT_EQ(responder.received.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(askedName(responder.received[i].data), names[i]);
        EXPECT_EQ(completions[i].request, requests[i]);
        EXPECT_EQ(completions[i].code, 0);
    }
    EXPECT_EQ(engine->inFlight(), 0);
}

// A higher limit frees slots at once: the requests that waited go out, oldest first, ahead of
// any submitted later.
TEST_F(EngineTest, AHigherLimitStartsTheWaitingRequests)
{
    engine->configure({.inFlight = 0});
    ask("a.example");
    ask("b.example");
    ask("c.example");
    EXPECT_EQ(engine->waiting(), 3);

    engine->configure({.inFlight = 2});
    EXPECT_EQ(engine->inFlight(), 2);
    EXPECT_EQ(engine->waiting(), 1);
    ask("d.example");
    EXPECT_EQ(engine->waiting(), 2);
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 2; }));
    EXPECT_EQ(askedName(responder.received[0].data), "a.example");
    EXPECT_EQ(askedName(responder.received[1].data), "b.example");
}

struct LimitCase {
    uint16_t limit;
    int requests;
    int inFlight; // questions sent at once; the others wait
};

void PrintTo(const LimitCase& c, std::ostream* out)
{
    *out << "a limit of " << c.limit << ", " << c.requests << " requests";
}

class EngineLimitTest : public EngineTest, public ::testing::WithParamInterface<LimitCase> {};

// Limits above 32767 are large limits, not negative ones; 0 sends nothing at all.
TEST_P(EngineLimitTest, TheLimitBoundsTheQuestionsInFlight)
{
    const LimitCase& c = GetParam();
    engine->configure({.inFlight = c.limit});
    for (int i = 0; i < c.requests; ++i) {
        ask("limit.example");
    }
    EXPECT_EQ(engine->inFlight(), c.inFlight);
    EXPECT_EQ(engine->waiting(), c.requests - c.inFlight);

    pumpUntil([&] { return responder.received.size() == std::size_t(c.inFlight); });
    EXPECT_EQ(responder.received.size(), std::size_t(c.inFlight));
    EXPECT_TRUE(completions.empty());
}

INSTANTIATE_TEST_SUITE_P(Limits, EngineLimitTest,
                         ::testing::Values(LimitCase{0, 2, 0}, LimitCase{1, 3, 1},
                                           LimitCase{40000, 3, 3}, LimitCase{65535, 2, 2}),
                         [](const auto& info) { return "Max" + std::to_string(info.param.limit); });

// ---------------------------------------------------------------- without memory

// The engine's memory for new questions is refused while this is set.
bool refusingMemory = false;

bool refuseWhenAsked()
{
    return refusingMemory;
}

// Fails the growth of every list's element array, as an exhausted heap would.
void* starveEveryList(void*, std::size_t)
{
    return nullptr;
}

struct MemoryCase {
    const char* what;
    uint16_t limit;
    bool refuseQuestions; // no memory for a question
    bool starveLists;     // no list can grow
};

void PrintTo(const MemoryCase& c, std::ostream* out)
{
    *out << c.what;
}

// Gives the engine and the lists their memory back, whatever a test left.
class EngineMemoryTest : public EngineTest {
protected:
    void TearDown() override
    {
        refusingMemory = false;
        installCollectSeams({});
        EngineTest::TearDown();
    }
};

class EngineMemoryCaseTest : public EngineMemoryTest,
                             public ::testing::WithParamInterface<MemoryCase> {};

// A request that the engine cannot take (no memory for its question, no room to wait)
// completes with NoBufs at once, inside submit, and sends nothing.
TEST_P(EngineMemoryCaseTest, ARequestTheEngineCannotTakeCompletesWithNoBufsAtOnce)
{
    const MemoryCase& c = GetParam();
    useEngine({.inFlight = c.limit}, {.refuseQueryMemory = refuseWhenAsked});
    refusingMemory = c.refuseQuestions;
    if (c.starveLists) {
        installCollectSeams({starveEveryList});
    }
    const TestRequest& refused = ask("refused.example");
    installCollectSeams({});
    refusingMemory = false;

    ASSERT_EQ(codes(), Codes{err::NoBufs});
    EXPECT_EQ(completions[0].request, &refused);
    EXPECT_EQ(engine->inFlight() + engine->waiting(), 0);
    pumpUntilIdle();
    EXPECT_TRUE(responder.received.empty()) << "the refused question went out";
}

// With a limit of 0 the request can only wait, and nothing but the waiting list grows.
INSTANTIATE_TEST_SUITE_P(Memory, EngineMemoryCaseTest,
                         ::testing::Values(MemoryCase{"NoMemoryForTheQuestion", 5, true, false},
                                           MemoryCase{"NoRoomToWait", 0, false, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// A waiting request that cannot get a question when a slot frees completes with NoBufs,
// and so does the next one: none is left waiting for a slot that no question will free.
TEST_F(EngineMemoryTest, WaitingRequestsThatFindNoMemoryCompleteAndLeaveTheSlotFree)
{
    useEngine({.inFlight = 1}, {.refuseQueryMemory = refuseWhenAsked});
    const TestRequest& first = ask("first.example");
    const TestRequest& second = ask("second.example");
    const TestRequest& third = ask("third.example");
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 1; }));

    refusingMemory = true;
    responder.reply(responder.received[0], answerTo(responder.received[0].data));
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 3; }));
    refusingMemory = false;
    EXPECT_EQ(codes(), (Codes{0, err::NoBufs, err::NoBufs}));
    EXPECT_EQ(completions[1].request, &second);
    EXPECT_EQ(completions[2].request, &third);
    EXPECT_EQ(completions[0].request, &first);
    EXPECT_EQ(engine->inFlight(), 0);
    EXPECT_EQ(engine->waiting(), 0);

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

TEST_F(EngineTest, AnIdentifierInFlightIsDrawnAgainAndFreeOnceItsQuestionIsGone)
{
    scriptedDraws = 0;
    useEngine({}, {.queryId = nextScriptedId});
    ask("first.example");
    ask("second.example");
    ASSERT_EQ(engine->inFlight(), 2);
    EXPECT_EQ(scriptedDraws, 4u); // 7, then 7 twice more, then 9

    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 2; }));
    EXPECT_EQ(idOf(responder.received[0].data), 7);
    EXPECT_EQ(idOf(responder.received[1].data), 9);

    responder.reply(responder.received[0], answerTo(responder.received[0].data));
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 1; }));
    ask("third.example");
    ASSERT_EQ(engine->inFlight(), 2);
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 3; }));
    EXPECT_EQ(idOf(responder.received[2].data), 7);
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
    Settings chosen;
    chosen.ClientTimeout = c.clientTimeout;
    chosen.MaxResolvers = 1;
    engine->configure(engineLimits(chosen));
    ask("silent.example");
    ask("next.example");
    const std::string readLine = " DatagramSocket::read(" + std::to_string(c.seconds) + ")";
    ASSERT_TRUE(pumpUntil([&] { return tracedIds(sinks, readLine).size() == 1; }));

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
        EXPECT_EQ(engine->inFlight(), 0);
    }
    EXPECT_TRUE(lines().empty());
}

TEST_F(EngineTest, ARequestWithoutANameCompletesWithFaultAtOnceAndNothingIsSent)
{
    // Whether or not a slot is free: the request neither goes out nor waits.
    for (const uint16_t limit : {5, 0}) {
        completions.clear();
        engine->configure({.inFlight = limit});
        ask(nullptr);
        EXPECT_EQ(codes(), Codes{err::Fault}) << limit;
        EXPECT_EQ(engine->inFlight() + engine->waiting(), 0) << limit;
        EXPECT_EQ(socketRegistry.count, 0) << limit;
    }
    pumpUntilIdle();
    EXPECT_TRUE(responder.received.empty());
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

TEST_F(EngineTest, WithoutAServerAddressAtSendTimeTheQuestionCompletesWithDestAddrReq)
{
    server.address = noAddress();
    ask("nowhere.example");
    EXPECT_TRUE(completions.empty()) << "completed inside submit";
    ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); }));
    EXPECT_EQ(codes(), Codes{err::DestAddrReq});
    EXPECT_EQ(engine->inFlight(), 0);
    pumpUntilIdle();
    EXPECT_TRUE(responder.received.empty());
}

TEST_F(EngineTest, AWaitingQuestionWhoseServerWasDiscardedCompletesLaterFromTheQueue)
{
    engine->configure({.inFlight = 1});
    ask("first.example");
    TestRequest& second = ask("second.example");
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 1; }));
    const std::vector<int16_t> sockets = tracedIds(sinks, " DatagramSocket::Construct");
    ASSERT_EQ(sockets.size(), 1u);
    const int16_t firstId = sockets[0];

    server.address = noAddress();
    responder.reply(responder.received[0], answerTo(responder.received[0].data));
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 2; }));
    EXPECT_EQ(codes(), (Codes{0, err::DestAddrReq}));
    EXPECT_EQ(completions[1].request, &second);
    // Not inside the first question's end: that had ended before.
    const std::size_t destroyed = sinks.traceIndex(firstId, " SocketBase::Destroy");
    ASSERT_NE(destroyed, std::string::npos);
    EXPECT_LT(destroyed, completions[1].tracesBefore);
    EXPECT_EQ(responder.received.size(), 1u);
}

TEST_F(EngineTest, AWaitingQuestionGoesToTheServerItsRequestNamesWhenItIsSent)
{
    Responder replacement("127.0.0.2");
    answerEverything(replacement);
    engine->configure({.inFlight = 1});
    ask("first.example");
    ask("second.example");
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 1; }));

    server = serverAt(replacement.bound());
    responder.reply(responder.received[0], answerTo(responder.received[0].data));
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 2; }));

    EXPECT_EQ(codes(), (Codes{0, 0}));
    EXPECT_EQ(responder.received.size(), 1u);
    ASSERT_EQ(replacement.received.size(), 1u);
    EXPECT_EQ(askedName(replacement.received[0].data), "second.example");
    EXPECT_EQ(lines(), (Lines{answerLine("first.example"), answerLine("second.example")}));
}

// A seam that the front ends' tests use: every question goes to its port instead.
TEST_F(EngineTest, TheQuestionPortSeamTakesThePlaceOfTheServersPort)
{
    useEngine({}, {.questionPort = responder.port()});
    answerEverything(responder);
    server.port = silentPort();
    ask("seam.example");
    ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); }));
    EXPECT_EQ(codes(), Codes{0});
    EXPECT_EQ(responder.received.size(), 1u);
    EXPECT_EQ(completions[0].server.port, responder.port());
}

// ---------------------------------------------------------------- shutdown

// Answers the question that came first, then lets every time-out run out and the event
// loop fall quiet: whatever could still end a question has had its chance.
void answerAndWaitOut(Responder& responder)
{
    responder.reply(responder.received[0], answerTo(responder.received[0].data));
    for (int i = 0; i < 20; ++i) {
        tick();
    }
    pumpUntilIdle();
}

TEST_F(EngineTest, AtShutdownQuestionsInFlightAndWaitingStayAndNeverComplete)
{
    engine->configure({.inFlight = 1});
    ask("flight.example");
    ask("waiting.example");
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 1; }));
    ASSERT_EQ(socketRegistry.count, 1);
    const TimedService* socket = static_cast<TimedService*>(socketRegistry.items[0]);

    closeAll();
    EXPECT_EQ(socket->handle, sock::InvalidSocket);
    answerAndWaitOut(responder);

    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(abandoned.empty());
    EXPECT_EQ(engine->inFlight(), 1);
    EXPECT_EQ(engine->waiting(), 1);
    EXPECT_EQ(socketRegistry.count, 1);
    EXPECT_EQ(responder.received.size(), 1u);
}

TEST_F(EngineTest, AnEngineDestroyedAbandonsTheWaitingThenThoseInFlightOnceAndNeverCompletes)
{
    engine->configure({.inFlight = 2});
    const TestRequest& first = ask("first.example");
    const TestRequest& second = ask("second.example");
    const TestRequest& third = ask("third.example");
    const TestRequest& fourth = ask("fourth.example");
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 2; }));

    engine.reset();
    EXPECT_EQ(abandoned, (std::vector<const TestRequest*>{&third, &fourth, &first, &second}));
    EXPECT_EQ(socketRegistry.count, 0);
    answerAndWaitOut(responder);
    EXPECT_TRUE(completions.empty());
    EXPECT_EQ(abandoned.size(), 4u);
    EXPECT_EQ(responder.received.size(), 2u);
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
    engine->configure({.inFlight = 65535, .seconds = 2});
    EXPECT_EQ(engine->limit(), MaxQueries);
    const int waiting = PointerList::MaxEntries;
    const int requests = MaxQueries + waiting + 2;
    for (int i = 0; i < requests; ++i) {
        ask("bulk.example");
    }
    EXPECT_EQ(engine->inFlight(), MaxQueries);
    EXPECT_EQ(engine->waiting(), waiting);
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
    EXPECT_EQ(engine->inFlight(), 0);
    EXPECT_EQ(engine->waiting(), 0);
    EXPECT_EQ(socketRegistry.count, 0);
}

} // namespace
