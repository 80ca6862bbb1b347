// Whole runs of the terminal form in-process (terminalrunfixture.h), with the classic lines
// of the dialog: where the server comes from, the questions in flight and the limits that
// lower them, the blocks of truncated and failed questions, usage errors, question files,
// the progress count, Dromble.ini and the debug log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QObject>
#include <QTimer>

#include "app/inifile.h"
#include "app/systemnameserver.h"
#include "app/terminal/commandline.h"
#include "app/terminal/filelimit.h"
#include "app/terminal/terminalrun.h"
#include "app/terminal/usage.h"
#include "core/sanitizers.h"
#include "core/settings.h"
#include "dns/engineseams.h"
#include "dns/query.h"
#include "net/platform/hostlookup.h"
#include "tests/app/appdatatestsupport.h"
#include "tests/app/terminal/terminalrunfixture.h"
#include "tests/support/answer.h"
#include "tests/support/loopback.h"
#include "tests/support/pump.h"
#include "tests/support/question.h"
#include "tests/support/responder.h"
#include "tests/support/streamresponder.h"

namespace {

using namespace std::string_literals;
using namespace terminaltest;

constexpr const char* TruncatedLine = "Reply truncated, asking again over TCP";

// The lines of one question as standard output shows them: its Query line, its other
// lines, its Complete line and the empty line after it.
std::string block(const std::string& query, const Lines& lines, const std::string& complete)
{
    std::string text = query + "\n";
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text + complete + "\n\n";
}

// The block of an A question that answerTo answered.
std::string answeredBlock(const std::string& name)
{
    return block("Query:Address (A):" + name, {answerLine(name)}, "Complete: " + name);
}

// Standard output cut after each empty line: one piece per question when every block is
// whole.
Lines blocksOf(const std::string& out)
{
    Lines blocks;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find("\n\n", at);
        const std::size_t next = end == std::string::npos ? out.size() : end + 2;
        blocks.push_back(out.substr(at, next - at));
        at = next;
    }
    return blocks;
}

Lines sorted(Lines lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A reply to `question` that carries no records and RCODE `rcode`.
Bytes replyWithCode(const Bytes& question, uint8_t rcode)
{
    return serverReplyTo(question).rcode(rcode).wire();
}

// A UDP port on 127.0.0.1 where nothing listens, for as long as this exists: a socket
// holds it bound, connected to itself, so the system takes no datagram from any other
// sender there and answers each with port unreachable. No other socket can take the port
// meanwhile.
class ClosedUdpPort {
public:
    ClosedUdpPort() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in where = loopback(htonl(INADDR_LOOPBACK), 0);
        socklen_t length = sizeof where;
        const auto address = reinterpret_cast<sockaddr*>(&where);
        EXPECT_TRUE(m_fd >= 0 && ::bind(m_fd, address, sizeof where) == 0 &&
                    ::getsockname(m_fd, address, &length) == 0 &&
                    ::connect(m_fd, address, sizeof where) == 0)
            << "no port to hold closed";
        m_port = ntohs(where.sin_port);
    }
    ~ClosedUdpPort() { ::close(m_fd); }
    ClosedUdpPort(const ClosedUdpPort&) = delete;
    ClosedUdpPort& operator=(const ClosedUdpPort&) = delete;

    uint16_t port() const { return m_port; } // host order

private:
    int m_fd;
    uint16_t m_port = 0;
};

// The server at 127.0.0.1, or at ::1 written plain, in brackets or as a host name (ns6.test
// of the lookup seam).
class ThreeQuestionsTest : public TerminalRunTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(ThreeQuestionsTest, GiveThreeBlocksOfLfEndedLines)
{
    const std::string address = GetParam();
    std::unique_ptr<Responder> v6;
    Responder* server = &responder;
    if (address != "127.0.0.1") {
        if (!hasIpv6Loopback()) {
            GTEST_SKIP() << "this machine has no ::1";
        }
        v6 = std::make_unique<Responder>("::1");
        server = v6.get();
        seams.questionPort = server->port();
    }
    // The second is answered authoritatively: a verdict line stands before its record.
    server->script = [server](const Datagram& question) {
        const bool authoritative = askedName(question.data) == "two.test";
        server->reply(
            question,
            serverReplyTo(question.data).aa(authoritative).answer(addressRecord()).wire());
    };
    const Outcome outcome = run(
        {"--classic", "-j", "1", "@" + address, "one.test", "two.test", "MX", "three.test", "TXT"});
    EXPECT_TRUE(outcome.prepared);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out,
              answeredBlock("one.test") +
                  block("Query:Mail Exchange (MX):two.test",
                        {"Authoritative Answer", answerLine("two.test")}, "Complete: two.test") +
                  block("Query:Text (TXT):three.test", {answerLine("three.test")},
                        "Complete: three.test"));
    EXPECT_EQ(outcome.out.find('\r'), std::string::npos);
    ASSERT_EQ(server->received.size(), 3u);
    EXPECT_EQ(askedType(server->received[0].data), 1);
    EXPECT_EQ(askedType(server->received[1].data), 15);
    EXPECT_EQ(askedType(server->received[2].data), 16);
}

INSTANTIATE_TEST_SUITE_P(Servers, ThreeQuestionsTest,
                         ::testing::Values("127.0.0.1", "::1", "[::1]", "ns6.test"));

// How many questions fly at once: -j, else MaxResolvers of Dromble.ini. The limit is the
// run's own: MaxResolvers in the program's settings stays what Dromble.ini gave (or its
// default), whatever -j says and even where a limit of 0 runs one at a time.
struct InFlightCase {
    Words options;
    const char* ini;
    std::size_t limit;
    uint16_t maxResolvers; // settings.MaxResolvers after the run
};

void PrintTo(const InFlightCase& c, std::ostream* out)
{
    *out << c.limit << " in flight";
}

class InFlightTest : public TerminalRunTest, public ::testing::WithParamInterface<InFlightCase> {};

// The first `limit` questions are held until all of them have come, then answered one at
// a time, newest first: each reply only once the question that the previous completion
// let go has come. So the blocks stand in the order of the replies, never in that of the
// questions. The last `limit` questions are answered together once they are all in.
TEST_P(InFlightTest, HoldsTheLimitInFlightAndPrintsEachBlockWholeAsItCompletes)
{
    const std::size_t limit = GetParam().limit;
    writeIni(GetParam().ini);
    Words words = GetParam().options;
    words.insert(words.end(), {"--classic", "@127.0.0.1"});
    Lines held;
    Lines later;
    for (std::size_t i = 0; i < limit; ++i) {
        held.push_back("held" + std::to_string(i) + ".test");
        later.push_back("later" + std::to_string(i) + ".test");
    }
    words.insert(words.end(), held.begin(), held.end());
    words.insert(words.end(), later.begin(), later.end());

    std::set<std::string> replied;
    std::size_t most = 0;
    auto replyTo = [&](const std::string& name) {
        for (const Datagram& question : responder.received) {
            if (askedName(question.data) == name && replied.insert(name).second) {
                responder.reply(question, answerTo(question.data));
            }
        }
    };
    // Only a guard against a hang: a run that keeps the limit in flight has every reply
    // within milliseconds. One that keeps fewer would leave the window unfilled until its
    // questions timed out; the guard answers everything instead.
    bool rescued = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        rescued = true;
        for (const Datagram& question : responder.received) {
            replyTo(askedName(question.data));
        }
    });
    guard.start(std::chrono::seconds(5));
    responder.script = [&](const Datagram& question) {
        const std::size_t arrived = responder.received.size();
        most = std::max(most, arrived - replied.size());
        if (rescued) {
            replyTo(askedName(question.data));
        } else if (arrived >= limit && arrived < 2 * limit) {
            replyTo(held[2 * limit - 1 - arrived]);
        } else if (arrived == 2 * limit) {
            for (const std::string& name : later) {
                replyTo(name);
            }
        }
    };
    const Outcome outcome = run(words);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_FALSE(rescued) << "fewer than " << limit << " questions were ever in flight";
    EXPECT_EQ(most, limit);
    EXPECT_EQ(responder.received.size(), 2 * limit);
    EXPECT_EQ(settings.MaxResolvers, GetParam().maxResolvers);

    Lines expected;
    for (auto name = held.rbegin(); name != held.rend(); ++name) {
        expected.push_back(answeredBlock(*name));
    }
    Lines blocks = blocksOf(outcome.out);
    ASSERT_EQ(blocks.size(), 2 * limit) << outcome.out;
    EXPECT_EQ(Lines(blocks.begin(), blocks.begin() + long(limit)), expected);
    Lines laterBlocks;
    for (const std::string& name : later) {
        laterBlocks.push_back(answeredBlock(name));
    }
    EXPECT_EQ(sorted(Lines(blocks.begin() + long(limit), blocks.end())), sorted(laterBlocks));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, InFlightTest,
    ::testing::Values(InFlightCase{{"-j", "3"}, "[Settings]\nMaxResolvers=5\n", 3, 5},
                      InFlightCase{{"-j64"}, "[Settings]\nMaxResolvers=2\n", 64, 2},
                      // Without MaxResolvers in Dromble.ini the setting keeps its default.
                      InFlightCase{{"-j", "7"}, "", 7, 5},
                      InFlightCase{{}, "[Settings]\nMaxResolvers=4\n", 4, 4},
                      // 0 would start nothing: one at a time, then.
                      InFlightCase{{}, "[Settings]\nMaxResolvers=0\n", 1, 0},
                      InFlightCase{{}, "", 5, 5}));

// One question's answer does not fit a datagram and comes over TCP; the others' UDP
// replies are held until that TCP question has come, then sent just before its answer.
TEST_F(TerminalRunTest, TheTruncatedLineStandsInTheBlockOfItsQuestionOnly)
{
    const auto stream = listenBeside(responder, [this] { seams.questionPort = responder.port(); });
    ASSERT_TRUE(stream) << "no port of 127.0.0.1 was free for both UDP and TCP";
    std::vector<Datagram> held;
    bool tcpAnswered = false;
    responder.script = [&](const Datagram& question) {
        if (askedName(question.data) == "big.test") {
            responder.reply(question, truncatedReplyTo(question.data));
        } else if (tcpAnswered) {
            responder.reply(question, answerTo(question.data));
        } else {
            held.push_back(question);
        }
    };
    stream->script = [&](StreamResponder::Connection& connection) {
        const Bytes question = framedQuestion(connection);
        if (question.empty() || tcpAnswered) {
            return;
        }
        tcpAnswered = true;
        for (const Datagram& waiting : held) {
            responder.reply(waiting, answerTo(waiting.data));
        }
        connection.send(framed(answerTo(question)));
    };
    const Outcome outcome =
        run({"--classic", "@127.0.0.1", "one.test", "big.test", "two.test", "three.test"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(stream->accepted(), 1u);
    EXPECT_EQ(sorted(blocksOf(outcome.out)),
              sorted({answeredBlock("one.test"),
                      block("Query:Address (A):big.test", {TruncatedLine, answerLine("big.test")},
                            "Complete: big.test"),
                      answeredBlock("two.test"), answeredBlock("three.test")}));
}

// A reply that ends a question with an error; the other question is answered.
struct FailureCase {
    const char* what;
    uint8_t rcode;
    const char* verdict;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.what;
}

class FailureTest : public TerminalRunTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, AFailedQuestionEndsWithItsCodeAndStatusOne)
{
    responder.script = [&](const Datagram& question) {
        responder.reply(question, askedName(question.data) == "bad.test"
                                      ? replyWithCode(question.data, GetParam().rcode)
                                      : answerTo(question.data));
    };
    const Outcome outcome = run({"--classic", "-j", "1", "@127.0.0.1", "ok.test", "bad.test"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out,
              answeredBlock("ok.test") + block("Query:Address (A):bad.test", {GetParam().verdict},
                                               "Complete:NO_DATA bad.test"));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FailureTest,
    ::testing::Values(FailureCase{"no such name", 3, "Name does not exist"},
                      FailureCase{"refused", 5, "Query refused due to local policy"},
                      FailureCase{"no data", 0, "Server has no data for this query"}));

// Each refusal sends the question again at once while it has tries (three unless +tries
// says), so it still ends at once.
TEST_F(TerminalRunTest, AQuestionToAPortWhereNothingListensEndsAtOnceRefused)
{
    const ClosedUdpPort closed;
    seams.questionPort = closed.port();
    const std::pair<Words, Lines> cases[] = {
        {{},
         {"Connection refused, asking again (try 2 of 3)",
          "Connection refused, asking again (try 3 of 3)"}},
        {{"+tries=1"}, {}},
    };
    for (const auto& [options, notes] : cases) {
        SCOPED_TRACE(notes.size() + 1);
        Words words = options;
        words.insert(words.end(), {"--classic", "@127.0.0.1", "gone.test"});
        const Outcome outcome = run(words);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.out,
                  block("Query:Address (A):gone.test", notes, "Complete:ECONNREFUSED gone.test"));
    }
}

// A limit of open files too low for -j: fewer questions go at once, which one line says,
// and every question is answered.
TEST_F(TerminalRunTest, AFileLimitTooLowForTheQuestionsInFlightLowersThemOnceAndSaysSo)
{
    answerEverything(responder);
    Words words = {"--classic", "-j", "1024", "@127.0.0.1"};
    Lines expected;
    for (int i = 0; i < 300; ++i) {
        words.push_back("q" + std::to_string(i) + ".test");
        expected.push_back(answeredBlock(words.back()));
    }
    // Room for the descriptors of 20 questions beside those held.
    const auto room20 = [] {
        return rlim_t(openDescriptors() + SpareDescriptors + questionDescriptors(20));
    };
    rlim_t files = 0;
    const Outcome outcome = runWithFileLimit(words, room20, files);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "dromble: at most 20 questions in flight, not the 1024 of -j: the "
                           "process may open " +
                               std::to_string(files) + " files (ulimit -n)\n");
    EXPECT_EQ(sorted(blocksOf(outcome.out)), sorted(expected));
}

// A MaxResolvers beyond what the engine keeps in flight is lowered to that, which one line
// says, and no question is lost to the engine's full lists. (The limit of open files may
// lower it further; the line then names that reason instead.)
TEST_F(TerminalRunTest, AMaxResolversAboveTheEnginesCeilingIsLoweredAndSaidAndEveryQuestionAnswered)
{
    answerEverything(responder);
    writeIni("[Settings]\nMaxResolvers=40000\n");
    Words words = {"--classic", "@127.0.0.1"};
    Lines expected;
    for (int i = 0; i < 50; ++i) {
        words.push_back("q" + std::to_string(i) + ".test");
        expected.push_back(answeredBlock(words.back()));
    }
    const Outcome outcome = run(words);
    EXPECT_EQ(outcome.status, 0);
    const std::string ceiling = "dromble: at most " + std::to_string(MaxQueries) +
                                " questions in flight, not the 40000 of MaxResolvers: the most "
                                "the engine keeps in flight\n";
    if (outcome.err != ceiling) {
        // Too few descriptors for the ceiling's sockets: the file limit is the reason.
        EXPECT_EQ(outcome.err.rfind("dromble: at most ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(" not the 40000 of MaxResolvers: the process may open "),
                  std::string::npos)
            << outcome.err;
    }
    EXPECT_EQ(sorted(blocksOf(outcome.out)), sorted(expected));
    // The run lowered its own limit, not the setting.
    EXPECT_EQ(settings.MaxResolvers, 40000);
}

// No descriptor left for even one socket: the question ends with the system's reason.
TEST_F(TerminalRunTest, AQuestionWhoseSocketCannotOpenEndsWithEmfile)
{
#if defined(DROMBLE_UNDEFINED_SANITIZER)
    // UndefinedBehaviorSanitizer checks the dynamic type of a new object through a pipe of
    // its own; with no descriptor free it takes every such object for a bad one. The normal
    // build runs this test, and the socket layer's tests of EMFILE run in both.
    GTEST_SKIP() << "UndefinedBehaviorSanitizer needs free descriptors for its own checks";
#endif
    answerEverything(responder);
    rlim_t files = 0;
    // Every descriptor below the limit is taken.
    const auto lowestFree = [] {
        const int free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(free);
        return rlim_t(std::max(free, 0));
    };
    const Outcome outcome =
        runWithFileLimit({"--classic", "@127.0.0.1", "a.test"}, lowestFree, files);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "dromble: at most 1 question in flight, not the 5 of MaxResolvers: "
                           "the process may open " +
                               std::to_string(files) + " files (ulimit -n)\n");
    EXPECT_EQ(outcome.out, block("Query:Address (A):a.test", {}, "Complete:EMFILE a.test"));
}

// How many questions fit: a descriptor each for its TCP leg and two for each 64 (or part
// of 64) for the sockets of the pool, beside what is held and kept spare; at least one,
// never more than wanted.
TEST(QuestionsWithin, FitTheDescriptorsOfTheQuestionsBesideTheHeldAndSpareDescriptors)
{
    struct Case {
        rlim_t files;
        std::size_t held;
        uint16_t wanted;
        uint16_t fit;
    };
    const rlim_t room = SpareDescriptors + 10;
    const Case cases[] = {
        {room + 2, 10, 1024, 1},     // too few even for one: 1 + 2
        {room + 3, 10, 1024, 1},     // 1 + 2
        {room + 66, 10, 1024, 63},   // 63 + 2
        {room + 67, 10, 1024, 63},   // 64 would need 64 + 4
        {room + 68, 10, 1024, 64},   // 64 + 4
        {room + 200, 10, 1024, 192}, // 192 + 8
        {room + 200, 10, 64, 64},
        {room + 200, 10, 100, 100},
        {room, 10, 1024, 1},
        {5, 10, 1024, 1},
        {RLIM_INFINITY, 10, 10000, 10000},
        {1048576, 10, 65535, 65535},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(questionsWithin(c.files, c.held, c.wanted), c.fit)
            << c.files << " files, " << c.held << " held, " << c.wanted << " wanted";
    }
}

TEST(OpenDescriptors, CountsEveryDescriptorTheProcessHolds)
{
    const std::size_t before = openDescriptors();
    const int one = ::dup(STDERR_FILENO);
    const int two = ::dup(STDERR_FILENO);
    const std::size_t during = openDescriptors();
    ::close(one);
    ::close(two);
    EXPECT_EQ(during, before + 2);
    EXPECT_EQ(openDescriptors(), before);
}

// A usage error: one line on standard error, nothing on standard output, nothing sent.
struct UsageCase {
    Words words;
    std::string line; // without "dromble: "
};

TEST_F(TerminalRunTest, AUsageErrorWritesOneLineAndSendsNothing)
{
    answerEverything(responder);
    writeIni("[Settings]\nNameserver=\n");
    const std::string missing = (work.path() / "missing.txt").string();
    // 256 bytes on the wire, one more than RFC 1035 section 3.1 allows.
    const std::string name254 = std::string(63, 'n') + "." + std::string(63, 'n') + "." +
                                std::string(63, 'n') + "." + std::string(62, 'n');
    // A file whose bad line is not told when the run stops before anything is sent.
    const std::string badLines = (work.path() / "bad.txt").string();
    testsupport::writeBytes(badLines, "a.test FOO\n");
    const UsageCase cases[] = {
        {{"-z", "@127.0.0.1", "a.test"}, "unknown option: -z"},
        {{"@127.0.0.1", "a.test", "+dnssec"}, "unknown option: +dnssec"},
        {{"@127.0.0.1", "-j", "0", "a.test"},
         "-j takes a number from 1 to " + std::to_string(MaxInFlight) + ", not: 0"},
        {{"@127.0.0.1", "-t", "FOO", "a.test"},
         "-t takes a record type (A, MX, TYPE65, ...), not: FOO"},
        {{"@127.0.0.1"}, "no name to look up (dromble --help)"},
        {{"@127.0.0.1", "a.test", "MX", "TXT"}, "no name to look up for TXT (dromble --help)"},
        {{"@127.0.0.1", name254},
         "Cannot ask for \"" + name254 + "\": the name is longer than 255 bytes"},
        {{"@127.0.0.1", "a.test", "b..test"}, "Cannot ask for \"b..test\": a label is empty"},
        {{"@", "a.test"}, "@ needs a name server"},
        // Neither Dromble.ini nor the resolver configuration names a server.
        {{"a.test"},
         "no name server: give @SERVER, set Nameserver in " + iniPath().string() +
             ", or list one in " + resolvConf()},
        {{"@2001:db8::zz", "a.test"}, "Not a valid IPv6 address: 2001:db8::zz"},
        {{"@fe80::1%nosuchif0", "a.test"},
         "No such network interface in IPv6 address: fe80::1%nosuchif0"},
        // The port written with the server, and the family the server must have.
        {{"@127.0.0.1:0", "a.test"}, "Not a valid port (1 to 65535) in name server: 127.0.0.1:0"},
        {{"@[::1]x", "a.test"},
         "Not a valid name server (HOST, HOST:PORT, [IPV6]:PORT or HOST#PORT): [::1]x"},
        {{"-4", "@::1", "a.test"}, "the name server has no IPv4 address (-4): ::1"},
        {{"-6", "@[127.0.0.1]:53", "a.test"},
         "the name server has no IPv6 address (-6): 127.0.0.1"},
        {{"-4", "@ns6.test", "a.test"}, "the name server has no IPv4 address (-4): ns6.test"},
        {{"@ns.invalid", "a.test"}, "name server not found: ns.invalid: HOST_NOT_FOUND"},
        {{"@ns.invalid", "-f", badLines}, "name server not found: ns.invalid: HOST_NOT_FOUND"},
        {{"@127.0.0.1", "a.test", "-f", missing},
         "cannot read " + missing + ": No such file or directory"},
        {{"@127.0.0.1", "-f", work.path().string()},
         "cannot read " + work.path().string() + ": Is a directory"},
    };
    for (const UsageCase& c : cases) {
        const Outcome outcome = run(c.words);
        SCOPED_TRACE(c.line);
        EXPECT_FALSE(outcome.prepared);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, "dromble: " + c.line + "\n");
        EXPECT_EQ(outcome.out, "");
    }
    ASSERT_TRUE(pumpUntilIdle());
    EXPECT_TRUE(responder.received.empty());
}

TEST_F(TerminalRunTest, HelpAndVersionGoToStandardOutputWithStatusZero)
{
    answerEverything(responder);
    const std::pair<Words, std::string> cases[] = {
        {{"@127.0.0.1", "a.test", "--help"}, usageText()},
        {{"-h"}, usageText()},
        {{"--version", "@127.0.0.1", "a.test"}, "dromble " DROMBLE_VERSION "\n"},
    };
    for (const auto& [words, text] : cases) {
        const Outcome outcome = run(words);
        EXPECT_FALSE(outcome.prepared);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, text);
        EXPECT_EQ(outcome.err, "");
    }
    EXPECT_EQ(usageText().rfind("Usage: dromble", 0), 0u);
    ASSERT_TRUE(pumpUntilIdle());
    EXPECT_TRUE(responder.received.empty());
}

// Where the name server comes from: @SERVER, else Nameserver of Dromble.ini, else the
// first nameserver line of the resolver configuration. Two servers at the same port tell
// which one was asked.
struct ServerCase {
    const char* what;
    Words servers;          // the @SERVER words given
    const char* nameserver; // Nameserver in Dromble.ini
    const char* resolvConf;
    bool second; // 127.0.0.2 is asked, else 127.0.0.1
};

TEST_F(TerminalRunTest, TheServerIsTheLastAtElseTheIniElseTheSystems)
{
    Responder other("127.0.0.2", responder.port());
    answerEverything(responder);
    answerEverything(other);
    const ServerCase cases[] = {
        {"the system's", {}, "", "search test\nnameserver 127.0.0.2\nnameserver 127.0.0.1\n", true},
        {"the system's", {}, "", "nameserver 127.0.0.1\n", false},
        {"Dromble.ini's", {}, "127.0.0.2", "nameserver 127.0.0.1\n", true},
        {"Dromble.ini's", {}, "  127.0.0.1  ", "nameserver 127.0.0.2\n", false},
        {"@", {"@127.0.0.2"}, "127.0.0.1", "nameserver 127.0.0.1\n", true},
        {"@", {"@127.0.0.1"}, "127.0.0.2", "nameserver 127.0.0.2\n", false},
        {"the last @", {"@127.0.0.1", "@127.0.0.2"}, "", "# none\n", true},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.what + std::string(" -> ") + (c.second ? "127.0.0.2" : "127.0.0.1"));
        writeIni("[Settings]\nNameserver=" + std::string(c.nameserver) + "\n");
        writeResolvConf(c.resolvConf);
        responder.received.clear();
        other.received.clear();
        Words words = c.servers;
        words.insert(words.end(), {"--classic", "a.test"});
        const Outcome outcome = run(words);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, answeredBlock("a.test"));
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(responder.received.size(), c.second ? 0u : 1u);
        EXPECT_EQ(other.received.size(), c.second ? 1u : 0u);
    }
}

TEST_F(TerminalRunTest, BadLinesOfAFileAreNamedAndTheOtherQuestionsStillGo)
{
    answerEverything(responder);
    const std::string file = (work.path() / "q.txt").string();
    testsupport::writeBytes(
        file, "good.test\nbad.test FOO\none two three four\nother..test\nother.test MX\n");
    const Outcome outcome = run({"--classic", "-j", "1", "@127.0.0.1", "first.test", "-f", file});
    EXPECT_TRUE(outcome.prepared);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "dromble: " + file + ":2: unknown type or class word: FOO\n" +
                               "dromble: " + file + ":3: more than a name, a type and a class\n" +
                               "dromble: " + file +
                               ":4: Cannot ask for \"other..test\": a label is empty\n");
    // The command line's names first, then the file's lines.
    EXPECT_EQ(outcome.out, answeredBlock("first.test") + answeredBlock("good.test") +
                               block("Query:Mail Exchange (MX):other.test",
                                     {answerLine("other.test")}, "Complete: other.test"));
}

TEST_F(TerminalRunTest, AFileOfBadLinesOnlyAsksNothingAndEndsWithStatusOne)
{
    answerEverything(responder);
    const std::string file = (work.path() / "q.txt").string();
    testsupport::writeBytes(file, "# nothing good\nbad.test FOO\n");
    const Outcome outcome = run({"@127.0.0.1", "-f", file});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "dromble: " + file + ":2: unknown type or class word: FOO\n");
    ASSERT_TRUE(pumpUntilIdle());
    EXPECT_TRUE(responder.received.empty());
}

// Where standard error is a terminal, the count is drawn there as the questions complete
// (the first and the last always) and erased at the end, where the run's summary stands
// then; standard output keeps the blocks.
TEST_F(TerminalRunTest, TheProgressCountGoesToStandardErrorAndIsErasedAtTheEnd)
{
    answerEverything(responder);
    const Outcome outcome =
        run({"--classic", "-j", "1", "@127.0.0.1", "one.test", "two.test"}, true);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, answeredBlock("one.test") + answeredBlock("two.test"));
    const std::string counts = "\r1/2 answered, 0 failed\033[K\r2/2 answered, 0 failed\033[K"
                               "\r\033[K"
                               "dromble: 2 asked, 2 answered, no failures, no retries, ";
    EXPECT_EQ(outcome.err.substr(0, counts.size()), counts);
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(outcome.err.back(), '\n');
}

// While a file is read, the count has no total.
TEST_F(TerminalRunTest, TheProgressCountOfAFileHasNoTotalWhileItIsRead)
{
    answerEverything(responder);
    const std::string file = (work.path() / "q.txt").string();
    testsupport::writeBytes(file, "two.test\nthree.test\n");
    const Outcome outcome =
        run({"--classic", "-j", "1", "@127.0.0.1", "one.test", "-f", file}, true);
    EXPECT_EQ(outcome.status, 0);
    const std::string first = "\r1 answered, 0 failed\033[K";
    EXPECT_EQ(outcome.err.substr(0, first.size()), first);
    EXPECT_NE(outcome.err.find("\r\033[Kdromble: 3 asked, 3 answered, "), std::string::npos)
        << outcome.err;
}

// Answers that cannot be written are no success: a full device takes nothing.
TEST_F(TerminalRunTest, OutputThatCannotBeWrittenIsNamedWithStatusOne)
{
    answerEverything(responder);
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr) << "no /dev/full";
    const Outcome outcome = run({"@127.0.0.1", "a.test"}, false, full);
    std::fclose(full);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "dromble: cannot write the output: " + std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_EQ(responder.received.size(), 1u);
}

// Dromble.ini is read, never written: not even created when there is none.
TEST_F(TerminalRunTest, DrombleIniIsNeverWritten)
{
    answerEverything(responder);
    const std::optional<std::string> cases[] = {
        std::nullopt,
        "[Settings]\r\nMaxResolvers=2\r\nNameserver=127.0.0.1\r\n[NameServers]\r\n"
        "Nameserver-1=192.0.2.9\r\n",
        "no section\n[Unknown]\nkey=value\n=\n[Settings\n\0\xff tail"s,
    };
    for (const std::optional<std::string>& ini : cases) {
        SCOPED_TRACE(ini ? *ini : "no Dromble.ini");
        std::filesystem::remove(iniPath());
        const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30);
        if (ini) {
            writeIni(*ini);
            std::filesystem::last_write_time(iniPath(), past);
        }
        const Outcome outcome = run({"--classic", "@127.0.0.1", "a.test"});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, answeredBlock("a.test"));
        if (ini) {
            EXPECT_EQ(testsupport::readBytes(iniPath()), *ini);
            EXPECT_EQ(std::filesystem::last_write_time(iniPath()), past);
            EXPECT_EQ(testsupport::entriesIn(config.path()), Lines{"Dromble.ini"});
        } else {
            EXPECT_EQ(testsupport::entriesIn(config.path()), Lines{});
        }
    }
}

TEST_F(TerminalRunTest, ASettingsFileThatCannotBeReadIsNamedAndTheRunGoesOn)
{
    answerEverything(responder);
    std::filesystem::create_directory(iniPath());
    const Outcome outcome = run({"--classic", "@127.0.0.1", "a.test"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, answeredBlock("a.test"));
    const std::string said = "dromble: Settings not read, defaults in use: " + iniPath().string();
    EXPECT_EQ(outcome.err.rfind(said, 0), 0u) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_TRUE(std::filesystem::is_directory(iniPath()));
}

// With FileDebug=1 the lines also go to DROMBLE.LOG in the current directory, the classic
// lines whatever the presentation; with 0 no log is made.
TEST_F(TerminalRunTest, FileDebugLogsTheLinesInTheCurrentDirectory)
{
    answerEverything(responder);
    const testsupport::ScopedCwd inWork(work.path());
    for (const int fileDebug : {1, 0}) {
        SCOPED_TRACE("FileDebug=" + std::to_string(fileDebug));
        std::filesystem::remove(work.path() / "DROMBLE.LOG");
        writeIni("[Settings]\nFileDebug=" + std::to_string(fileDebug) + "\n");
        const Outcome outcome = run({"@127.0.0.1", "log.test"});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out.rfind(";; status: NOERROR, ", 0), 0u) << outcome.out;
        if (fileDebug == 0) {
            EXPECT_FALSE(std::filesystem::exists(work.path() / "DROMBLE.LOG"));
            continue;
        }
        const std::string log = testsupport::readBytes(work.path() / "DROMBLE.LOG");
        const std::size_t query = log.find("Query:Address (A):log.test\n");
        const std::size_t record = log.find(answerLine("log.test") + "\n");
        const std::size_t complete = log.find("Complete: log.test\r\n\n");
        EXPECT_NE(query, std::string::npos) << log;
        EXPECT_NE(record, std::string::npos) << log;
        EXPECT_NE(complete, std::string::npos) << log;
        EXPECT_LT(query, record);
        EXPECT_LT(record, complete);
    }
}

} // namespace
