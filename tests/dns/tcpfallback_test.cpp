// A question whose answer did not fit a datagram goes again over TCP: the scripted name
// server answers over UDP with TC set and then, over TCP at the same port, as each case
// says; and a question to a port where nothing listens ends at once.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/errcodes.h"
#include "core/services.h"
#include "dns/engineseams.h"
#include "net/sockets.h"
#include "tests/dns/engineharness.h"
#include "tests/support/answer.h"
#include "tests/support/loopback.h"
#include "tests/support/streamresponder.h"

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using Codes = std::vector<int16_t>;

constexpr const char* TruncatedLine = "Reply truncated, asking again over TCP";
constexpr uint8_t Addresses = 40; // 24 + 40 * 16 bytes: more than a datagram holds

// The whole answer: AA set, 40 A records 10.2.0.1 to 10.2.0.40 owned by the question's name.
DnsMessage fullAnswerTo(const Bytes& question)
{
    DnsMessage reply = serverReplyTo(question).aa();
    for (int i = 1; i <= Addresses; ++i) {
        reply.answer(
            DnsRecord(DnsName::pointer(12), 1, DnsRdata().ipv4("10.2.0." + std::to_string(i))));
    }
    return reply;
}

Lines fullAnswerLines(const std::string& name)
{
    Lines lines = {TruncatedLine, "Authoritative Answer"};
    for (int i = 1; i <= Addresses; ++i) {
        lines.push_back(name + "\tA\t10.2.0." + std::to_string(i));
    }
    return lines;
}

// The UDP server answers every question with TC set; the TCP server listens at the same
// port and answers each whole question it receives with `answer`.
class StreamEngineTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        responder.script = [this](const Responder::Datagram& question) {
            responder.reply(question, truncatedReplyTo(question.data));
        };
        stream = listenBeside(responder, [this] { server.port = responder.port(); });
        ASSERT_TRUE(stream) << "no port of 127.0.0.1 was free for both UDP and TCP";
        stream->script = [this](StreamResponder::Connection& connection) {
            const Bytes question = framedQuestion(connection);
            if (!question.empty() && answer) {
                answer(connection, question);
            }
        };
    }

    bool completed() const { return !completions.empty(); }
    // The TCP server has received one whole question.
    bool questionArrived() const
    {
        return stream->accepted() == 1 && !framedQuestion(stream->connection(0)).empty();
    }

    std::unique_ptr<StreamResponder> stream;
    std::function<void(StreamResponder::Connection&, const Bytes& question)> answer;
};

TEST_F(StreamEngineTest, AnAnswerThatDidNotFitIsAskedAgainOverTcpAndShownWhole)
{
    useEngine({}, {.now = scriptedNow});
    // Each server takes its time: the answer's time covers both legs.
    responder.script = [this](const Responder::Datagram& question) {
        advanceScriptedClock(100ms);
        responder.reply(question, truncatedReplyTo(question.data));
    };
    answer = [](StreamResponder::Connection& connection, const Bytes& question) {
        advanceScriptedClock(150ms);
        connection.send(framed(fullAnswerTo(question).wire()));
    };
    ask("big.example", 1);
    ASSERT_TRUE(pumpUntil([&] { return completed(); }));
    EXPECT_EQ(codes(), Codes{0});
    EXPECT_EQ(lines(), fullAnswerLines("big.example"));

    // The answer names the server that answered, now over TCP.
    expectServer(completions[0].server, responder, Transport::Tcp);
    EXPECT_EQ(completions[0].elapsed, 250ms);

    // The same question over TCP, with a fresh ID, framed with its length.
    ASSERT_EQ(responder.received.size(), 1u);
    ASSERT_EQ(stream->accepted(), 1u);
    const Bytes& udp = responder.received[0].data;
    const Bytes tcp = framedQuestion(stream->connection(0));
    EXPECT_EQ(stream->connection(0).received(), framed(tcp)) << "nothing after the question";
    EXPECT_NE(idOf(tcp), idOf(udp));
    EXPECT_EQ(Bytes(tcp.begin() + 2, tcp.end()), Bytes(udp.begin() + 2, udp.end()));

    // The question is gone with both of its sockets.
    EXPECT_EQ(engine->inFlight(), 0);
    EXPECT_EQ(socketRegistry.count, 0);
}

TEST_F(StreamEngineTest, APooledQuestionGoesOverTcpAndIsNoLongerTimedByTheEngine)
{
    useEngine({.inFlight = 5, .seconds = 10, .tries = 3, .pooled = true}, {.now = scriptedNow});
    answer = [](StreamResponder::Connection& connection, const Bytes& question) {
        connection.send(framed(fullAnswerTo(question).wire()));
    };
    ask("big.example", 1);
    ASSERT_TRUE(pumpUntil([&] { return questionArrived(); }));
    // Over TCP the try is the stream's: the engine's clock sends nothing again.
    EXPECT_FALSE(engine->needsRetryTicks());
    ASSERT_TRUE(pumpUntil([&] { return completed(); }));
    EXPECT_EQ(codes(), Codes{0});
    EXPECT_EQ(lines(), fullAnswerLines("big.example"));
    expectServer(completions[0].server, responder, Transport::Tcp);
    EXPECT_EQ(completions[0].tries, 1);
    advanceScriptedClock(std::chrono::seconds(30));
    engine->retryTick();
    EXPECT_TRUE(pumpUntilIdle());
    EXPECT_EQ(responder.received.size(), 1u);
}

TEST_F(StreamEngineTest, AQuestionCountsOnceAgainstTheLimitOverEitherTransport)
{
    engine->configure({.inFlight = 1});
    ask("first.example", 1);
    ask("second.example", 1);
    // The first is over TCP now, its server silent: the second still waits.
    ASSERT_TRUE(pumpUntil([&] { return questionArrived(); }));
    ASSERT_TRUE(pumpUntilIdle());
    EXPECT_EQ(engine->inFlight(), 1);
    EXPECT_EQ(engine->waiting(), 1);
    EXPECT_EQ(responder.received.size(), 1u);

    // Once the first has its answer, the second goes out.
    stream->connection(0).send(framed(fullAnswerTo(framedQuestion(stream->connection(0))).wire()));
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 2; }));
    EXPECT_EQ(codes(), Codes{0});
    EXPECT_EQ(askedName(responder.received[1].data), "second.example");
}

// What the TCP server does once the whole question has come, and how the question ends.
struct FailureCase {
    const char* what;
    void (*act)(StreamResponder::Connection& connection, const Bytes& question);
    int16_t code;
    const char* line = nullptr; // how the line after TruncatedLine begins; null: no line
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.what;
}

// The whole answer with the ID of another question, framed.
Bytes framedAnswerToAnother(const Bytes& question)
{
    return framed(fullAnswerTo(question).id(uint16_t(idOf(question) + 1)).wire());
}

const FailureCase failures[] = {
    {"reset", [](StreamResponder::Connection& c, const Bytes&) { c.reset(); }, err::ConnReset},
    {"closed before the reply", [](StreamResponder::Connection& c, const Bytes&) { c.close(); },
     err::NotConn},
    {"closed half-way through the reply",
     [](StreamResponder::Connection& c, const Bytes& q) {
         const Bytes whole = framed(fullAnswerTo(q).wire());
         c.send(Bytes(whole.begin(), whole.begin() + long(whole.size() / 2)));
         c.close();
     },
     err::NotConn},
    {"closed within the length",
     [](StreamResponder::Connection& c, const Bytes&) {
         c.send({0x02});
         c.close();
     },
     err::NotConn},
    {"a length of 0",
     [](StreamResponder::Connection& c, const Bytes&) {
         c.send({0x00, 0x00});
     },
     err::MsgSize},
    {"a reply to another question",
     [](StreamResponder::Connection& c, const Bytes& q) { c.send(framedAnswerToAnother(q)); },
     err::TryAgain, "Unexpected reply : id="},
};

class StreamFailureTest : public StreamEngineTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StreamFailureTest, EndsTheQuestionWithTheErrorThatSaysWhatHappened)
{
    answer = GetParam().act;
    ask("big.example", 1);
    ASSERT_TRUE(pumpUntil([&] { return completed(); }));
    EXPECT_EQ(codes(), Codes{GetParam().code});
    const Lines shown = lines();
    ASSERT_GE(shown.size(), 1u);
    EXPECT_EQ(shown[0], TruncatedLine);
    if (GetParam().line != nullptr) {
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1].rfind(GetParam().line, 0), 0u) << shown[1];
    } else {
        EXPECT_EQ(shown.size(), 1u) << "nothing of a broken reply is shown";
    }
    EXPECT_EQ(completions[0].server.transport, Transport::Tcp);
    EXPECT_EQ(engine->inFlight(), 0);
    EXPECT_EQ(socketRegistry.count, 0);
}

INSTANTIATE_TEST_SUITE_P(Tcp, StreamFailureTest, ::testing::ValuesIn(failures));

// How a server sends its reply and what follows it on the same connection.
struct TrailingCase {
    const char* what;
    bool apart; // the reply first, what follows once Dromble has read it; else one segment
};

void PrintTo(const TrailingCase& c, std::ostream* out)
{
    *out << c.what;
}

const TrailingCase trailing[] = {{"in one segment", false}, {"apart", true}};

class StreamTrailingTest : public StreamEngineTest,
                           public ::testing::WithParamInterface<TrailingCase> {};

TEST_P(StreamTrailingTest, WhatFollowsTheReplyOnTheConnectionIsIgnored)
{
    // After the reply: another whole message (a reply to another question), or one stray
    // byte, however the network cuts the stream.
    const struct {
        const char* what;
        Bytes (*after)(const Bytes& question);
    } afters[] = {
        {"another message", framedAnswerToAnother},
        {"a stray byte", [](const Bytes&) { return Bytes{0x00}; }},
    };
    for (const auto& after : afters) {
        SCOPED_TRACE(after.what);
        answer = [&after](StreamResponder::Connection& connection, const Bytes& question) {
            const Bytes reply = framed(fullAnswerTo(question).wire());
            Bytes both = reply;
            const Bytes more = after.after(question);
            both.insert(both.end(), more.begin(), more.end());
            if (GetParam().apart) {
                connection.sendInPieces(both, reply.size());
            } else {
                connection.send(both);
            }
        };
        completions.clear();
        ask("big.example", 1);
        ASSERT_TRUE(pumpUntil([&] { return completed(); }));
        EXPECT_EQ(codes(), Codes{0});
        EXPECT_EQ(lines(), fullAnswerLines("big.example"));
        ASSERT_TRUE(pumpUntilIdle());
        EXPECT_EQ(engine->inFlight(), 0);
        EXPECT_EQ(socketRegistry.count, 0);
    }
    // Each question had a connection of its own, which Dromble closed once it had the reply.
    ASSERT_EQ(stream->accepted(), std::size(afters));
    for (std::size_t i = 0; i < stream->accepted(); ++i) {
        EXPECT_TRUE(stream->connection(i).peerClosed()) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Tcp, StreamTrailingTest, ::testing::ValuesIn(trailing));

TEST_F(StreamEngineTest, AReplyThatComesInPiecesIsReadWhole)
{
    // A short reply byte by byte, so that even its length comes in two pieces.
    answer = [](StreamResponder::Connection& connection, const Bytes& question) {
        connection.sendInPieces(framed(answerTo(question)), 1);
    };
    ask("small.example", 1);
    ASSERT_TRUE(pumpUntil([&] { return completed(); }));
    EXPECT_EQ(codes(), Codes{0});
    EXPECT_EQ(lines(), (Lines{TruncatedLine, answerLine("small.example")}));

    // A long one in pieces of 100 bytes, and byte by byte: hundreds of pieces.
    for (const std::size_t piece : {100, 1}) {
        answer = [piece](StreamResponder::Connection& connection, const Bytes& question) {
            connection.sendInPieces(framed(fullAnswerTo(question).wire()), piece);
        };
        completions.clear();
        ask("big.example", 1);
        ASSERT_TRUE(pumpUntil([&] { return completed(); })) << piece;
        EXPECT_EQ(codes(), Codes{0}) << piece;
        EXPECT_EQ(lines(), fullAnswerLines("big.example")) << piece;
    }
}

TEST_F(StreamEngineTest, TheTcpLegGoesToTheServerThatSentTheTruncatedReplyWhenTheServerChanges)
{
    // A second name server at 127.0.0.2, at the port of the first, over UDP and TCP.
    // Every test that holds such a pair holds its port on 127.0.0.1 for UDP first, so this
    // port of 127.0.0.2 is no other's.
    Responder otherUdp("127.0.0.2", responder.port());
    StreamResponder otherTcp("127.0.0.2", responder.port());
    ASSERT_TRUE(otherTcp.listening()) << "port " << responder.port() << " of 127.0.0.2";
    // Both would answer the question over TCP.
    answer = [](StreamResponder::Connection& connection, const Bytes& question) {
        connection.send(framed(fullAnswerTo(question).wire()));
    };
    otherTcp.script = [this](StreamResponder::Connection& connection) {
        if (const Bytes question = framedQuestion(connection); !question.empty()) {
            answer(connection, question);
        }
    };
    // The first server holds its truncated reply back until the server has changed.
    responder.script = nullptr;
    ask("big.example", 1);
    ASSERT_TRUE(pumpUntil([&] { return responder.received.size() == 1; }));
    server = serverAt(otherUdp.bound());
    responder.reply(responder.received[0], truncatedReplyTo(responder.received[0].data));

    ASSERT_TRUE(pumpUntil([&] { return completed(); }));
    EXPECT_EQ(codes(), Codes{0});
    EXPECT_EQ(lines(), fullAnswerLines("big.example"));
    EXPECT_EQ(ipv4Of(completions[0].server.address), responder.address());
    EXPECT_EQ(stream->accepted(), 1u);
    EXPECT_EQ(otherTcp.accepted(), 0u) << "the new server got a connection";
    EXPECT_TRUE(otherUdp.received.empty());
}

TEST_F(StreamEngineTest, NoListenerOverTcpIsAConnectionRefused)
{
    stream.reset();
    ask("big.example", 1);
    ASSERT_TRUE(pumpUntil([&] { return completed(); }));
    EXPECT_EQ(codes(), Codes{err::ConnRefused});
    EXPECT_EQ(lines(), Lines{TruncatedLine});
}

TEST_F(StreamEngineTest, ASilentTcpServerTimesOutOnTheClientTimeoutThTickFromTheExchangesStart)
{
    engine->configure({.seconds = 3});
    ask("big.example", 1);
    ASSERT_TRUE(pumpUntil([&] { return questionArrived(); }));
    for (int i = 0; i < 2; ++i) {
        tick();
        ASSERT_TRUE(pumpUntilIdle());
    }
    EXPECT_FALSE(completed());
    tick();
    ASSERT_TRUE(pumpUntil([&] { return completed(); }));
    EXPECT_EQ(codes(), Codes{err::Timeout});
    EXPECT_EQ(lines(), Lines{TruncatedLine});
}

TEST_F(EngineTest, AServerWithNothingListeningIsAConnectionRefusedAtOnce)
{
    server.port = silentPort();
    ask("www.example", 1);
    // No tick: the port-unreachable message ends the question, not its time-out.
    ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); }));
    EXPECT_EQ(codes(), Codes{err::ConnRefused});
    EXPECT_TRUE(lines().empty());
}

// The same exchanges with a server on ::1: its sockets, UDP and TCP, are IPv6 ones.
class Ipv6EngineTest : public EngineTest {
protected:
    void SetUp() override
    {
        if (!hasIpv6Loopback()) {
            GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
        }
        EngineTest::SetUp();
        v6 = std::make_unique<Responder>("::1");
        server = serverAt(v6->bound());
    }

    std::unique_ptr<Responder> v6;
};

TEST_F(Ipv6EngineTest, AServerAtAnIpv6AddressIsAskedOverUdpAndTcpAlike)
{
    const auto stream = listenBeside(*v6, [this] { server.port = v6->port(); });
    ASSERT_TRUE(stream) << "no port of ::1 was free for both UDP and TCP";
    v6->script = [this](const Responder::Datagram& question) {
        v6->reply(question, truncatedReplyTo(question.data));
    };
    stream->script = [](StreamResponder::Connection& connection) {
        if (const Bytes question = framedQuestion(connection); !question.empty()) {
            connection.send(framed(fullAnswerTo(question).wire()));
        }
    };
    ask("big.example", 1);
    ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); }));
    EXPECT_EQ(codes(), Codes{0});
    EXPECT_EQ(lines(), fullAnswerLines("big.example"));
    EXPECT_EQ(v6->received.size(), 1u);
    EXPECT_EQ(stream->accepted(), 1u);
    EXPECT_TRUE(responder.received.empty()) << "nothing went to the IPv4 server";
}

TEST_F(Ipv6EngineTest, NothingListeningAtAnIpv6ServerIsAConnectionRefusedAtOnce)
{
    const uint16_t port = v6->port();
    v6.reset(); // the port is free again: nothing listens there
    server.port = port;
    ask("www.example", 1);
    ASSERT_TRUE(pumpUntil([&] { return !completions.empty(); }));
    EXPECT_EQ(codes(), Codes{err::ConnRefused});
}

} // namespace
