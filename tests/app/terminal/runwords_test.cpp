// What the words of the command line make of the questions on the wire
// (terminalrunfixture.h): their names, types, classes and RD; the server's port, address
// family and transport; the time a question may wait for its answer.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include <QObject>
#include <QTimer>

#include "app/sockethost.h"
#include "core/services.h"
#include "tests/app/terminal/terminalrunfixture.h"
#include "tests/support/answer.h"
#include "tests/support/question.h"
#include "tests/support/streamresponder.h"

namespace {

using namespace terminaltest;

// The QCLASS of a question datagram: the two bytes after its name and QTYPE (0 when the
// datagram ends before).
uint16_t askedClass(const Bytes& question)
{
    std::size_t at = 12;
    while (at < question.size() && question[at] != 0) {
        at += question[at] + 1u;
    }
    at += 3; // the root label and QTYPE
    return at + 1 < question.size() ? uint16_t(question[at] << 8 | question[at + 1]) : 0;
}

// RD: the lowest bit of the header's third byte (RFC 1035 section 4.1.1).
bool askedRecursion(const Bytes& question)
{
    return question.size() > 2 && (question[2] & 1) != 0;
}

struct WireCase {
    Words words; // after "@127.0.0.1"
    std::string name;
    uint16_t type;
    uint16_t qclass;
    bool recursion;
};

TEST_F(TerminalRunTest, TheWordsAskTheQuestionsTheySayOnTheWire)
{
    answerEverything(responder);
    const std::string reversed = "1.2.0.192.in-addr.arpa";
    const WireCase cases[] = {
        {{"version.bind", "TXT", "CH"}, "version.bind", 16, 3, true},
        {{"-c", "HS", "-t", "NAPTR", "a.test"}, "a.test", 35, 4, true},
        {{"a.test", "TYPE65", "CLASS254"}, "a.test", 65, 254, true},
        {{"+norecurse", "a.test"}, "a.test", 1, 1, false},
        {{"+norecurse", "+recurse", "a.test", "any"}, "a.test", 255, 1, true},
        {{"-x", "192.0.2.1"}, reversed, 12, 1, true},
        {{"192.0.2.1"}, reversed, 12, 1, true},
        {{"192.0.2.1", "NS"}, reversed, 2, 1, true},
        {{"--", "MX"}, "MX", 1, 1, true},
        {{"-q", "ns", "ns"}, "ns", 2, 1, true},
    };
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        responder.received.clear();
        Words words = {"@127.0.0.1"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const Outcome outcome = run(words);
        EXPECT_TRUE(outcome.prepared) << outcome.err;
        ASSERT_EQ(responder.received.size(), 1u);
        const Bytes& question = responder.received[0].data;
        EXPECT_EQ(askedName(question), c.name);
        EXPECT_EQ(askedType(question), c.type);
        EXPECT_EQ(askedClass(question), c.qclass);
        EXPECT_EQ(askedRecursion(question), c.recursion);
    }
}

// The port written with the server, else -p, else 53: no port seam here, so the question
// goes where the words say.
TEST_F(TerminalRunTest, TheServersPortIsTheOneWrittenWithItElseThatOfMinusP)
{
    answerEverything(responder);
    seams.questionPort = 0;
    const std::string port = std::to_string(responder.port());
    const Words cases[] = {
        {"@127.0.0.1:" + port},     {"@127.0.0.1#" + port},      {"@[127.0.0.1]:" + port},
        {"-p", port, "@127.0.0.1"}, {"@127.0.0.1", "-p" + port}, {"-p", "1", "@127.0.0.1:" + port},
    };
    for (const Words& servers : cases) {
        SCOPED_TRACE(servers.front());
        responder.received.clear();
        Words words = servers;
        words.push_back("a.test");
        const Outcome outcome = run(words);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(responder.received.size(), 1u);
        EXPECT_NE(outcome.out.find(";; SERVER: 127.0.0.1 port " + port + " (UDP), "),
                  std::string::npos)
            << outcome.out;
    }
}

// -4 and -6 pick the first address of their family from what the host's lookup found
// (ns46.test: ::1, then 127.0.0.1); without them the first address counts.
TEST_F(TerminalRunTest, MinusFourAndSixReachTheServerOverTheirFamily)
{
    if (!hasIpv6Loopback()) {
        GTEST_SKIP() << "this machine has no ::1";
    }
    Responder v6("::1", responder.port());
    answerEverything(responder);
    answerEverything(v6);
    const std::pair<Words, bool> cases[] = {
        {{"@ns46.test"}, true},      {{"-6", "@ns46.test"}, true},  {{"-4", "@ns46.test"}, false},
        {{"-6", "@ns6.test"}, true}, {{"-4", "@127.0.0.1"}, false}, {{"-6", "@[::1]"}, true},
    };
    for (const auto& [servers, overIpv6] : cases) {
        SCOPED_TRACE(servers.back() + (servers.size() > 1 ? " " + servers.front() : ""));
        responder.received.clear();
        v6.received.clear();
        Words words = servers;
        words.push_back("a.test");
        const Outcome outcome = run(words);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(v6.received.size(), overIpv6 ? 1u : 0u);
        EXPECT_EQ(responder.received.size(), overIpv6 ? 0u : 1u);
    }
}

TEST_F(TerminalRunTest, PlusTcpAsksOverTcpFromTheStart)
{
    const auto stream = listenBeside(responder, [this] { seams.questionPort = responder.port(); });
    ASSERT_TRUE(stream) << "no port of 127.0.0.1 was free for both UDP and TCP";
    answerEverything(responder);
    stream->script = [](StreamResponder::Connection& connection) {
        if (const Bytes question = framedQuestion(connection); !question.empty()) {
            connection.send(framed(answerTo(question)));
        }
    };
    const Outcome outcome = run({"+tcp", "@127.0.0.1", "a.test"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(responder.received.empty());
    EXPECT_EQ(stream->accepted(), 1u);
    EXPECT_NE(outcome.out.find(" (TCP), "), std::string::npos) << outcome.out;
}

// A timer that never starts: the one-second tick counts no time, only the engine's clock.
int noTimer(QObject&, int)
{
    return 1;
}

class PlusTimeTest : public TerminalRunTest {
protected:
    void SetUp() override
    {
        TerminalRunTest::SetUp();
        installStartupSeams({noTimer, nullptr});
        seams.now = scriptedClock;
    }
    void TearDown() override
    {
        installStartupSeams({});
        TerminalRunTest::TearDown();
    }

    // Runs a question that is never answered, with `words` and Dromble.ini `ini` and two
    // tries, and checks that it ends with TIMEOUT after `seconds` of the engine's clock and
    // not a millisecond before: once its first try has come, the clock stands 1 ms short
    // of them, so the retry tick sends the second try instead, which says how long the
    // first waited; once the second has come, the clock stands at them, and the next tick
    // ends it.
    void expectTimeoutAfter(Words words, const std::string& ini, int seconds)
    {
        writeIni(ini);
        scriptedTime = {};
        const std::chrono::milliseconds bound = std::chrono::seconds(seconds);
        std::size_t tries = 0;
        // Only a guard against a hang, should the question wait longer: the clock jumps on.
        bool rescued = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            rescued = true;
            scriptedTime = std::chrono::hours(1);
        });
        responder.script = [&](const Datagram&) {
            scriptedTime = ++tries == 1 ? bound - std::chrono::milliseconds(1) : bound;
            if (tries == 2) {
                guard.start(std::chrono::seconds(5));
            }
        };
        words.insert(words.end(), {"+tries=2", "@127.0.0.1", "a.test"});
        const Outcome outcome = run(words);
        EXPECT_FALSE(rescued) << "no TIMEOUT at " << seconds << " s";
        EXPECT_EQ(tries, 2u);
        EXPECT_EQ(outcome.status, 1);
        const std::string retried = ";; No reply in " + std::to_string(bound.count() - 1) +
                                    " ms, asking again (try 2 of 2)\n";
        EXPECT_NE(outcome.out.find(retried), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.out.find(";; no reply: TIMEOUT\n"), std::string::npos) << outcome.out;
    }
};

// +time=N bounds a question as ClientTimeout=N would, whatever ClientTimeout says.
TEST_F(PlusTimeTest, PlusTimeIsTheTimeAQuestionWaitsForItsAnswer)
{
    const std::string tenSeconds = "[Settings]\nClientTimeout=10\n";
    expectTimeoutAfter({}, tenSeconds, 10);
    for (const int seconds : {1, 3}) {
        SCOPED_TRACE(seconds);
        expectTimeoutAfter({}, "[Settings]\nClientTimeout=" + std::to_string(seconds) + "\n",
                           seconds);
        expectTimeoutAfter({"+time=" + std::to_string(seconds)}, tenSeconds, seconds);
    }
}

} // namespace
