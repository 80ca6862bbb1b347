// Where a terminal run's output goes and when (terminalrunfixture.h): a pipe gets each block
// while the run still waits for other answers, a signal ends the run with the blocks that
// completed and one line that says so, and a pipe that nobody reads ends it at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "tests/app/terminal/terminalrunfixture.h"
#include "tests/support/answer.h"
#include "tests/support/question.h"

namespace {

using namespace terminaltest;

class RunOutputTest : public TerminalRunTest {
protected:
    void SetUp() override
    {
        TerminalRunTest::SetUp();
        freezeClockAndIds();
    }
};

// The two ends of a pipe, closed at the end of the test unless closed before.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
    ~Pipe()
    {
        for (int end : ends) {
            if (end >= 0) {
                ::close(end);
            }
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    void closeReadEnd()
    {
        ::close(ends[0]);
        ends[0] = -1;
    }

    int ends[2] = {-1, -1};
};

// The first block goes down the pipe while the second question still waits for its reply:
// that reply is sent only once the test has read the first block from the pipe.
TEST_F(RunOutputTest, APipeGetsEachBlockWhileTheRunStillWaitsForOthers)
{
    Pipe pipe;
    ASSERT_EQ(::fcntl(pipe.ends[0], F_SETFL, O_NONBLOCK), 0);
    std::FILE* const out = ::fdopen(::dup(pipe.ends[1]), "w");
    ASSERT_NE(out, nullptr);
    const std::string first = fullAnsweredBlock("one.test", FirstId, responder.port());
    std::string arrived;
    std::string beforeSecondReply;
    std::optional<Datagram> second;
    const auto replyToSecond = [&] {
        if (second && arrived == first && beforeSecondReply.empty()) {
            beforeSecondReply = arrived;
            responder.reply(*second, answerTo(second->data));
        }
    };
    QSocketNotifier readable(pipe.ends[0], QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [&] {
        char bytes[4096];
        for (ssize_t got; (got = ::read(pipe.ends[0], bytes, sizeof bytes)) > 0;) {
            arrived.append(bytes, std::size_t(got));
        }
        replyToSecond();
    });
    responder.script = [&](const Datagram& question) {
        if (askedName(question.data) == "one.test") {
            responder.reply(question, answerTo(question.data));
        } else {
            second = question;
            replyToSecond();
        }
    };
    const Outcome outcome = run({"-j", "2", "@127.0.0.1", "one.test", "two.test"}, false, out);
    std::fclose(out);
    ::close(pipe.ends[1]);
    pipe.ends[1] = -1;
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(beforeSecondReply, first);
    char bytes[4096];
    for (ssize_t got; (got = ::read(pipe.ends[0], bytes, sizeof bytes)) > 0;) {
        arrived.append(bytes, std::size_t(got));
    }
    EXPECT_EQ(arrived, first + fullAnsweredBlock("two.test", FirstId + 1, responder.port()));
}

struct SignalCase {
    int signal;
    int status;
};

void PrintTo(const SignalCase& c, std::ostream* out)
{
    *out << "signal " << c.signal;
}

class StopSignalTest : public RunOutputTest, public ::testing::WithParamInterface<SignalCase> {};

// The signal comes while two questions wait for replies that never come: the run prints
// the block that completed, takes the progress count away, says how far it got and ends.
TEST_P(StopSignalTest, EndsTheRunWithTheBlocksThatCompletedAndOneLine)
{
    responder.script = [&](const Datagram& question) {
        const std::string name = askedName(question.data);
        if (name == "one.test") {
            responder.reply(question, answerTo(question.data));
        } else if (name == "three.test") {
            std::raise(GetParam().signal);
        }
    };
    const Outcome outcome =
        run({"-j", "2", "@127.0.0.1", "one.test", "two.test", "three.test"}, true);
    EXPECT_EQ(outcome.status, GetParam().status);
    EXPECT_EQ(outcome.out, fullAnsweredBlock("one.test", FirstId, responder.port()));
    // The count erased, the run's summary (the three sent, the one answered; its rate and
    // round trips vary), then the line of the signal.
    const std::string summaryStart = "\r1/3 answered, 0 failed\033[K\r\033[K"
                                     "dromble: 3 asked, 1 answered, no failures, no retries, ";
    const std::string end = " ms\ndromble: interrupted: 1 of 3 answered\n";
    EXPECT_EQ(outcome.err.substr(0, summaryStart.size()), summaryStart) << outcome.err;
    ASSERT_GE(outcome.err.size(), end.size());
    EXPECT_EQ(outcome.err.substr(outcome.err.size() - end.size()), end) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 2) << outcome.err;
    // The signal has its own action again.
    struct sigaction action = {};
    ASSERT_EQ(::sigaction(GetParam().signal, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest,
                         ::testing::Values(SignalCase{SIGINT, 130}, SignalCase{SIGTERM, 143},
                                           SignalCase{SIGHUP, 129}));

// Standard output is a pipe whose reader has gone: the first block's write fails, the run
// ends at once without a word, and no further question is sent.
TEST_F(RunOutputTest, APipeThatNobodyReadsEndsTheRunAtOnceAndSilently)
{
    answerEverything(responder);
    Pipe pipe;
    pipe.closeReadEnd();
    std::FILE* const out = ::fdopen(::dup(pipe.ends[1]), "w");
    ASSERT_NE(out, nullptr);
    const Outcome outcome =
        run({"-j", "1", "@127.0.0.1", "one.test", "two.test", "three.test"}, false, out);
    std::fclose(out);
    EXPECT_EQ(outcome.status, 141);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(responder.received.size(), 1u);
    // SIGPIPE has its own action again.
    struct sigaction action = {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
}

} // namespace
