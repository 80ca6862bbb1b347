// The program started with standard streams closed: a closed standard input is an empty
// one, and closed output streams take nothing of the program's own. The program runs as a
// child process with a configuration folder of its own; it sends nothing (its questions
// come from the closed standard input).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/app/appdatatestsupport.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string drain(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, std::size_t(got));
    }
    ::close(fd);
    return text;
}

// Runs `dromble @127.0.0.1 -f -` with the descriptors of `closing` closed (bit 0 for
// standard input, ...) and the others on pipes, Dromble.ini looked for in `config`.
Outcome runClosing(unsigned closing, const std::string& config)
{
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (int fd : {out[0], out[1], err[0], err[1]}) {
            ::close(fd);
        }
        for (int fd = 0; fd <= 2; ++fd) {
            if ((closing & (1u << fd)) != 0) {
                ::close(fd);
            }
        }
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::execl(DROMBLE_PROGRAM, "dromble", "@127.0.0.1", "-f", "-", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    Outcome outcome;
    outcome.out = drain(out[0]);
    outcome.err = drain(err[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

TEST(ClosedStandardStreams, AClosedStandardInputIsAnEmptyOneWhateverElseIsClosed)
{
    const testsupport::TempDir config;
    ASSERT_TRUE(config.valid());
    // An empty input asks nothing, writes nothing and ends with status 0: as from /dev/null.
    for (const unsigned closing : {0b001u, 0b011u, 0b101u, 0b111u}) {
        const Outcome outcome = runClosing(closing, config.path().string());
        EXPECT_EQ(outcome.status, 0) << "closing " << closing;
        EXPECT_EQ(outcome.out, "") << "closing " << closing;
        EXPECT_EQ(outcome.err, "") << "closing " << closing;
    }
}

} // namespace
