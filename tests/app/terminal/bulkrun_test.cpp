// Runs of many questions in-process (terminalrunfixture.h): --ordered against replies that
// come last first, a streamed file of 100,000 questions, --rate against the engine's
// clock, and the summary line of --stats.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/app/terminal/terminalrunfixture.h"
#include "tests/support/answer.h"
#include "tests/support/question.h"

namespace {

using namespace terminaltest;
using std::chrono::milliseconds;

// The classic block of an A question that answerTo answered.
std::string answeredBlock(const std::string& name)
{
    return "Query:Address (A):" + name + "\n" + answerLine(name) + "\nComplete: " + name + "\n\n";
}

std::string nameOf(std::size_t number)
{
    return "q" + std::to_string(number) + ".test";
}

// The questions arrive four at a time (-j 4) and each four are answered last first: with
// --ordered the blocks still stand in the order of the questions, three windows of them;
// without it, the fourth question's block comes first.
TEST_F(TerminalRunTest, OrderedPrintsTheBlocksInTheOrderOfTheQuestions)
{
    std::vector<Datagram> held;
    responder.script = [&](const Datagram& question) {
        held.push_back(question);
        if (held.size() == 4) {
            for (auto last = held.rbegin(); last != held.rend(); ++last) {
                responder.reply(*last, answerTo(last->data));
            }
            held.clear();
        }
    };
    Words words = {"--classic", "-j", "4", "+tries=1", "@127.0.0.1"};
    std::string inOrder;
    for (std::size_t i = 0; i < 12; ++i) {
        words.push_back(nameOf(i));
        inOrder += answeredBlock(nameOf(i));
    }
    const Outcome unordered = run(words);
    EXPECT_EQ(unordered.status, 0);
    EXPECT_EQ(unordered.out.rfind(answeredBlock(nameOf(3)), 0), 0u) << unordered.out;

    words.insert(words.begin(), "--ordered");
    const Outcome ordered = run(words);
    EXPECT_EQ(ordered.status, 0);
    EXPECT_EQ(ordered.err, "");
    EXPECT_EQ(ordered.out, inOrder);
}

// Questions from a pipe whose writer is slow: the first is answered and printed while the
// pipe has nothing more, and the writer adds the second only once the first was answered. A
// run that waited on the pipe would never see that answer, and never end.
TEST_F(TerminalRunTest, APipeWithNothingToReadYetLeavesTheRunAnswering)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const std::string first = "first.test\n";
    ASSERT_EQ(::write(pipeEnds[1], first.data(), first.size()), ssize_t(first.size()));
    responder.script = [&](const Datagram& question) {
        responder.reply(question, answerTo(question.data));
        if (askedName(question.data) == "first.test") {
            const std::string second = "second.test\n";
            EXPECT_EQ(::write(pipeEnds[1], second.data(), second.size()), ssize_t(second.size()));
            ::close(pipeEnds[1]);
        }
    };
    // A run that waits on the pipe hangs: the alarm ends the test process instead.
    ::alarm(60);
    const Outcome outcome = run({"--classic", "--ordered", "+tries=1", "@127.0.0.1", "-f",
                                 "/dev/fd/" + std::to_string(pipeEnds[0])});
    ::alarm(0);
    ::close(pipeEnds[0]);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, answeredBlock("first.test") + answeredBlock("second.test"));
}

// A file of 100,000 questions, read as slots free: every name is printed exactly once,
// whatever tries the load makes the engine send again.
TEST_F(TerminalRunTest, AStreamedFileOf100000QuestionsPrintsEachNameOnce)
{
    constexpr std::size_t Count = 100'000;
    answerEverything(responder);
    std::string lines;
    for (std::size_t i = 0; i < Count; ++i) {
        lines += nameOf(i) + "\n";
    }
    const std::string file = (work.path() / "many.txt").string();
    testsupport::writeBytes(file, lines);
    const Outcome outcome = run({"--classic", "-j", "256", "@127.0.0.1", "-f", file});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    std::vector<int> printed(Count);
    std::size_t others = 0;
    const std::string complete = "\nComplete: q";
    for (std::size_t at = outcome.out.find(complete); at != std::string::npos;
         at = outcome.out.find(complete, at + 1)) {
        const std::size_t number = std::stoul(outcome.out.substr(at + complete.size(), 7));
        if (number < Count) {
            ++printed[number];
        } else {
            ++others;
        }
    }
    EXPECT_EQ(others, 0u);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), 1), std::ptrdiff_t(Count));
}

// The engine's clock moves a millisecond each time it is read, so time passes only as
// the run works; each question's start is taken when it draws its DNS ID.
std::vector<std::chrono::steady_clock::duration> starts;
std::chrono::steady_clock::time_point movingClock()
{
    scriptedTime += milliseconds(1);
    return scriptedClock();
}
uint16_t idAtStart()
{
    starts.push_back(scriptedTime);
    return sequentialId();
}

// --rate 100 starts a question at most every 10 ms of the engine's clock: the bucket holds
// one question's worth, so the k-th question after the first waits k * 10 ms. Every
// question is still asked and answered.
TEST_F(TerminalRunTest, RateStartsNoMoreQuestionsThanTheClockAllows)
{
    answerEverything(responder);
    scriptedTime = {};
    starts.clear();
    nextId = FirstId;
    seams.now = movingClock;
    seams.queryId = idAtStart;
    Words words = {"--rate", "100", "-j", "8", "--short", "@127.0.0.1"};
    for (std::size_t i = 0; i < 8; ++i) {
        words.push_back(nameOf(i));
    }
    const Outcome outcome = run(words);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(responder.received.size(), 8u);
    ASSERT_EQ(starts.size(), 8u);
    for (std::size_t k = 1; k < starts.size(); ++k) {
        EXPECT_GE(starts[k] - starts[0], milliseconds(10) * k) << "question " << k;
    }
}

// --stats writes the summary even when standard error is no terminal, and only for a run
// of more than one question: one at a time, one answered at once, one the server says
// does not exist, one whose first try is lost (the engine's clock then moves on a second,
// and the retry tick sends it again).
TEST_F(TerminalRunTest, StatsSummarisesTheRunInOneLine)
{
    scriptedTime = {};
    seams.now = scriptedClock;
    bool lost = false;
    responder.script = [&](const Datagram& question) {
        const std::string name = askedName(question.data);
        if (name == "retry.test" && !lost) {
            lost = true;
            scriptedTime += std::chrono::seconds(1);
        } else if (name == "nx.test") {
            responder.reply(question, serverReplyTo(question.data).rcode(3).wire());
        } else {
            responder.reply(question, answerTo(question.data));
        }
    };
    const Outcome outcome =
        run({"--stats", "--short", "-j", "1", "@127.0.0.1", "ok.test", "nx.test", "retry.test"});
    EXPECT_EQ(outcome.status, 1);
    const std::string line = "dromble: 3 asked, 3 answered, 1 failed (NO_DATA 1), 1 retry, ";
    EXPECT_EQ(outcome.err.substr(0, line.size()), line) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;

    const Outcome single = run({"--stats", "--short", "@127.0.0.1", "ok.test"});
    EXPECT_EQ(single.status, 0);
    EXPECT_EQ(single.err, "");
}

} // namespace
