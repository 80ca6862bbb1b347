// The reopening of closed standard streams at start-up, in child processes that close
// some of descriptors 0, 1 and 2 first.
#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/standardstreams.h"

namespace {

// What descriptor `fd` is: "closed", "null for reading", "null for writing" or "the pipe".
const char* whatIs(int fd, const struct stat& null)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return "closed";
    }
    if (S_ISCHR(info.st_mode) && info.st_rdev == null.st_rdev) {
        return (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY ? "null for reading"
                                                              : "null for writing";
    }
    return "the pipe";
}

// In a child: makes descriptors 0, 1 and 2 ends of a pipe, closes those `closing` names
// (bit 0 for descriptor 0, ...), calls openClosedStandardStreams() and tells what each
// of them is then, one per line.
std::string childAfterClosing(unsigned closing)
{
    int report[2];
    int other[2];
    if (::pipe(report) != 0 || ::pipe(other) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        struct stat null {};
        ::stat("/dev/null", &null);
        for (int fd = 0; fd <= 2; ++fd) {
            ::dup2(fd == 0 ? other[0] : other[1], fd);
            if ((closing & (1u << fd)) != 0) {
                ::close(fd);
            }
        }
        openClosedStandardStreams();
        std::string text;
        for (int fd = 0; fd <= 2; ++fd) {
            text += whatIs(fd, null) + std::string("\n");
        }
        const bool written = ::write(report[1], text.data(), text.size()) == ssize_t(text.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(report[1]);
    ::close(other[0]);
    ::close(other[1]);
    std::string told;
    char buffer[256];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        told.append(buffer, std::size_t(got));
    }
    ::close(report[0]);
    int status = -1;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return told;
}

TEST(OpenClosedStandardStreams, OpensEachClosedOneOnDevNullAndLeavesTheOpenOnes)
{
    struct Case {
        unsigned closing;
        const char* after;
    };
    const Case cases[] = {
        {0b000, "the pipe\nthe pipe\nthe pipe\n"},
        {0b001, "null for reading\nthe pipe\nthe pipe\n"},
        {0b010, "the pipe\nnull for writing\nthe pipe\n"},
        {0b100, "the pipe\nthe pipe\nnull for writing\n"},
        {0b110, "the pipe\nnull for writing\nnull for writing\n"},
        {0b111, "null for reading\nnull for writing\nnull for writing\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(childAfterClosing(c.closing), c.after) << "closing " << c.closing;
    }
}

} // namespace
