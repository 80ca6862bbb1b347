// Pooled questions: many questions on a few shared sockets, and the tries the engine times.
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/errcodes.h"
#include "dns/retrytiming.h"
#include "dns/udppool.h"
#include "tests/dns/engineharness.h"
#include "tests/support/dnsmessage.h"

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using Codes = std::vector<int16_t>;
using Datagram = Responder::Datagram;

constexpr auto FirstWait = RoundTrips::InitialRetryWait;

EngineLimits pooled(uint16_t tries, uint16_t inFlight = 5, int16_t seconds = 10)
{
    return {inFlight, seconds, tries, true};
}

class PooledEngineTest : public EngineTest {
protected:
    // Moves the engine's clock on by `by` and lets it act on the time, then on whatever
    // reaches the responder.
    void advance(std::chrono::steady_clock::duration by)
    {
        advanceScriptedClock(by);
        engine->retryTick();
        pumpUntilIdle();
    }
    std::chrono::milliseconds untilCompleted(std::chrono::milliseconds limit);
};

TEST_F(PooledEngineTest, AQuestionWhoseTriesAreLostIsAskedAgainUntilItIsAnswered)
{
    useEngine(pooled(3), {.now = scriptedNow});
    responder.script = [this](const Datagram& question) {
        if (responder.received.size() == 3) {
            responder.reply(question, answerTo(question.data));
        }
    };
    ask("www.example");
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 1; }));
    EXPECT_TRUE(engine->needsRetryTicks());

    // The first try waits its whole wait, and not a moment longer.
    advance(FirstWait - 1ms);
    EXPECT_EQ(responder.received.size(), 1u);
    advance(1ms);
    ASSERT_EQ(responder.received.size(), 2u);
    // The second waits twice as long.
    advance(2 * FirstWait - 1ms);
    EXPECT_EQ(responder.received.size(), 2u);
    advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); }));

    EXPECT_EQ(codes(), Codes{0});
    EXPECT_EQ(completions[0].tries, 3);
    EXPECT_EQ(lines(),
              (Lines{"No reply in 400 ms, asking again (try 2 of 3)",
                     "No reply in 800 ms, asking again (try 3 of 3)", answerLine("www.example")}));
    EXPECT_EQ(completions[0].elapsed, 3 * FirstWait);
    // Each try is the same datagram, ID and all, from the same port.
    for (const Datagram& again : responder.received) {
        EXPECT_EQ(again.data, responder.received[0].data);
        EXPECT_TRUE(sameEndpoint(again.from, responder.received[0].from));
    }
    EXPECT_FALSE(engine->needsRetryTicks());
}

TEST_F(PooledEngineTest, AReplyToAnEarlierTryStillCounts)
{
    useEngine(pooled(3), {.now = scriptedNow});
    ask("late.example");
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 1; }));
    advance(FirstWait);
    ASSERT_EQ(responder.received.size(), 2u);
    // The first try's reply comes after the second try went out.
    responder.reply(responder.received[0], answerTo(responder.received[0].data));
    ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); }));
    EXPECT_EQ(codes(), Codes{0});
    EXPECT_EQ(completions[0].tries, 2);
    // The reply to the second try finds no question any more.
    responder.reply(responder.received[1], answerTo(responder.received[1].data));
    EXPECT_TRUE(pumpUntilIdle());
    EXPECT_EQ(completions.size(), 1u);
}

// Moves the clock on 10 ms at a time until a question has completed or `limit` has
// passed: how long it took.
std::chrono::milliseconds PooledEngineTest::untilCompleted(std::chrono::milliseconds limit)
{
    std::chrono::milliseconds at{0};
    while (completions.empty() && at < limit) {
        advance(10ms);
        at += 10ms;
    }
    return at;
}

TEST_F(PooledEngineTest, ALoneQuestionWithoutAReplyWaitsForItsBound)
{
    struct Case {
        uint16_t tries;
        int16_t seconds;
        std::size_t sent; // tries 400 ms, then 800 ms apart; the third would pass 1 s
    };
    for (const Case& c : {Case{1, 2, 1}, Case{2, 2, 2}, Case{3, 1, 2}}) {
        SCOPED_TRACE(c.tries);
        completions.clear();
        responder.received.clear();
        useEngine(pooled(c.tries, 5, c.seconds), {.now = scriptedNow});
        ask("silent.example");
        ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 1; }));
        // Its tries are spent long before: the server answered nothing meanwhile, which
        // a stall would look like too.
        EXPECT_EQ(untilCompleted(20s), std::chrono::seconds(c.seconds));
        EXPECT_EQ(codes(), Codes{int16_t(err::Timeout)});
        EXPECT_EQ(responder.received.size(), c.sent);
        ASSERT_FALSE(completions.empty());
        expectServer(completions[0].server, responder, Transport::Udp);
    }
}

TEST_F(PooledEngineTest, ALastTryIsLostOnceTheServerAnswersAQuestionSentAfterIt)
{
    useEngine(pooled(2), {.now = scriptedNow});
    ask("lost.example");
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 1; }));
    advance(FirstWait);
    ASSERT_EQ(responder.received.size(), 2u);
    // A question sent after the last try is answered (at once: it takes the slowest reply
    // down by 1/32). The last try waits twice the slowest reply, then counts as lost.
    responder.script = [this](const Datagram& question) {
        responder.reply(question, answerTo(question.data));
    };
    advance(10ms);
    ask("answered.example");
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 1; }));
    const auto lastEnds = FirstWait + 2 * (FirstWait - FirstWait / 32); // 1175 ms
    advance(lastEnds - FirstWait - 15ms);
    EXPECT_EQ(completions.size(), 1u);
    advance(10ms);
    ASSERT_EQ(completions.size(), 2u);
    EXPECT_EQ(completions[1].code, int16_t(err::Timeout));
    EXPECT_EQ(completions[1].elapsed, lastEnds + 5ms);
    EXPECT_EQ(completions[1].tries, 2);
}

TEST_F(PooledEngineTest, AReplyThatWaitsInItsSocketIsTakenBeforeATryIsJudgedLost)
{
    useEngine(pooled(3), {.now = scriptedNow});
    ask("waiting.example");
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 1; }));
    // The reply is in the socket when the clock has passed the first try's wait, and the
    // engine ticks before the loop has seen the socket.
    responder.reply(responder.received[0], answerTo(responder.received[0].data));
    advanceScriptedClock(FirstWait);
    engine->retryTick();
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].tries, 1);
    EXPECT_EQ(completions[0].lines, Lines{answerLine("waiting.example")});
    EXPECT_TRUE(pumpUntilIdle());
    EXPECT_EQ(responder.received.size(), 1u);
}

TEST_F(PooledEngineTest, TheWaitFollowsTheServersRoundTrips)
{
    useEngine(pooled(3), {.now = scriptedNow});
    // A server 10 ms away: SRTT 10 ms, RTTVAR 5 ms, so a retry after 30 ms.
    responder.script = [this](const Datagram& question) {
        advanceScriptedClock(10ms);
        responder.reply(question, answerTo(question.data));
    };
    ask("first.example");
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 1; }));
    responder.script = nullptr;
    ask("second.example");
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 2; }));
    advance(29ms);
    EXPECT_EQ(responder.received.size(), 2u);
    advance(1ms);
    EXPECT_EQ(responder.received.size(), 3u);
}

TEST_F(PooledEngineTest, OnlyTheServersReplyToTheQuestionCounts)
{
    useEngine(pooled(1), {.now = scriptedNow});
    Responder other{"127.0.0.1"};
    ask("www.example", 1);
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 1; }));
    const Datagram& question = responder.received[0];
    const Bytes good = answerTo(question.data);
    Bytes otherName = good;
    otherName[13] ^= 0x01; // "vww"
    responder.reply(question, otherName);
    // The right reply from another port: the connected socket never takes it.
    other.send(question.from, good);
    EXPECT_TRUE(pumpUntilIdle());
    EXPECT_TRUE(completions.empty());
    responder.reply(question, good);
    ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); }));
    EXPECT_EQ(codes(), Codes{0});
}

TEST_F(PooledEngineTest, ARefusingServerIsAskedAgainAtOnceAndRefusesEachTry)
{
    useEngine(pooled(3), {.now = scriptedNow});
    QueryServer closed = server;
    setPort(closed.address, silentPort());
    closed.port = portOf(closed.address);
    ask("www.example", 1, &closed);
    ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); }));
    EXPECT_EQ(codes(), Codes{int16_t(err::ConnRefused)});
    EXPECT_EQ(completions[0].tries, 3);
    EXPECT_EQ(lines(), (Lines{"Connection refused, asking again (try 2 of 3)",
                              "Connection refused, asking again (try 3 of 3)"}));
}

TEST_F(PooledEngineTest, QuestionsThatCannotGoEndWithTheirErrorAtTheNextTick)
{
    useEngine(pooled(3), {.now = scriptedNow});
    QueryServer nowhere;
    std::string tooLong;
    for (int label = 0; label < 5; ++label) {
        tooLong += std::string(60, 'a') + ".";
    }
    ask("www.example", 1, &nowhere);
    ask(tooLong.c_str());
    EXPECT_TRUE(pumpUntilIdle());
    EXPECT_TRUE(completions.empty()) << "a failure arrives later than the call";
    engine->retryTick();
    EXPECT_EQ(codes(), (Codes{int16_t(err::DestAddrReq), int16_t(err::Inval)}));
    EXPECT_TRUE(responder.received.empty());
}

TEST_F(PooledEngineTest, ManyQuestionsShareAFewSocketsThatRetireAfterAWhile)
{
    // All at once (as many as the responder's receive buffer holds before it reads): each
    // socket carries at most QuestionsPerSocket of them.
    constexpr int Together = 200;
    useEngine(pooled(1, Together), {.now = scriptedNow});
    std::vector<Datagram> held;
    responder.script = [&](const Datagram& question) { held.push_back(question); };
    std::vector<std::string> names;
    for (int i = 0; i < Together; ++i) {
        names.push_back("n" + std::to_string(i) + ".example");
    }
    for (const std::string& name : names) {
        ask(name.c_str());
    }
    ASSERT_TRUE(pumpUntil([&] { return held.size() == Together; }));
    std::map<uint16_t, int> perPort;
    for (const Datagram& question : held) {
        ++perPort[portOf(question.from)];
    }
    EXPECT_GE(perPort.size(), std::size_t(Together / UdpPool::QuestionsPerSocket + 1));
    for (const auto& [port, count] : perPort) {
        EXPECT_LE(count, UdpPool::QuestionsPerSocket) << port;
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        responder.reply(*it, answerTo(it->data));
    }
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == Together; }));
    EXPECT_EQ(codes(), Codes(Together, 0));

    // One at a time, through a pool of its own: a socket serves at most SocketQuestionBound
    // questions, then another port takes over.
    completions.clear();
    responder.received.clear();
    useEngine(pooled(1, 1), {.now = scriptedNow});
    responder.script = [this](const Datagram& question) {
        responder.reply(question, answerTo(question.data));
    };
    const int Serial = int(UdpPool::SocketQuestionBound) * 2 + 1;
    for (int i = 0; i < Serial; ++i) {
        ask(names[std::size_t(i % Together)].c_str());
        ASSERT_TRUE(pumpUntil([&] { return completions.size() == std::size_t(i + 1); }));
        engine->retryTick(); // closes the sockets that have retired
    }
    std::set<uint16_t> ports;
    for (const Datagram& question : responder.received) {
        ports.insert(portOf(question.from));
    }
    EXPECT_GE(ports.size(), 3u);
}

} // namespace

namespace {

// Each server's tries wait by its own round trips: a question to a slow or new server
// holds back no retry of a fast one.
TEST_F(PooledEngineTest, EachServersTriesWaitByItsOwnRoundTrips)
{
    useEngine(pooled(3), {.now = scriptedNow});
    Responder fast{"127.0.0.1"};
    const QueryServer fastServer = serverAt(fast.bound());
    // The fast server answers in 10 ms once: its retries come after 30 ms.
    fast.script = [&fast](const Datagram& question) {
        advanceScriptedClock(10ms);
        fast.reply(question, answerTo(question.data));
    };
    ask("sample.example", 1, &fastServer);
    ASSERT_TRUE(pumpUntil([&] { return completions.size() == 1; }));
    fast.script = nullptr;
    // The fixture's server has answered nothing yet (0.4 s), and is asked first.
    ask("new.example");
    ask("fast.example", 1, &fastServer);
    ASSERT_TRUE(
        pumpUntil([&] { return fast.received.size() == 2 && responder.received.size() == 1; }));
    advance(30ms);
    EXPECT_EQ(fast.received.size(), 3u) << "the fast server's retry waited for the other's";
    EXPECT_EQ(responder.received.size(), 1u);
}

} // namespace
