// The bounded reading of a descriptor: what it takes from a file, a stream that never ends
// and a pipe, and the memory it holds for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "core/boundedread.h"

namespace {

// A descriptor closed with this object.
struct Descriptor {
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

// A temporary file holding `bytes`, open for reading at its start.
Descriptor fileOf(const std::string& bytes)
{
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        ADD_FAILURE() << "no temporary file";
        return Descriptor(-1);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
    const int fd = ::dup(::fileno(file));
    std::fclose(file);
    ::lseek(fd, 0, SEEK_SET);
    return Descriptor(fd);
}

TEST(ReadAtMost, AnEndlessStreamStopsOneByteBeyondTheBoundAndHoldsNoMore)
{
    // Bounds that a doubling from one chunk meets exactly and that it overshoots.
    for (const std::size_t limit : {std::size_t(1) << 20, (std::size_t(1) << 20) + 3}) {
        const Descriptor zero(::open("/dev/zero", O_RDONLY | O_CLOEXEC));
        ASSERT_GE(zero.fd, 0);
        std::string bytes;
        EXPECT_EQ(readAtMost(zero.fd, limit, bytes), 0) << limit;
        EXPECT_EQ(bytes.size(), limit + 1) << limit;
        EXPECT_EQ(bytes.find_first_not_of('\0'), std::string::npos) << limit;
        EXPECT_LE(bytes.capacity(), limit + 1) << limit;
    }
}

TEST(ReadAtMost, ReadsAFileToItsEndAndAFileBeyondTheBoundToOneByteMore)
{
    std::string text(200000, 'x');
    text[0] = 'a';
    text.back() = 'z';
    // The bound counts what `bytes` held before: four bytes.
    struct Case {
        std::size_t limit;
        std::size_t taken; // of the file
    };
    const Case cases[] = {{300000, 200000}, {200004, 200000}, {200003, 200000}, {1000, 997}};
    for (const Case& c : cases) {
        const Descriptor file = fileOf(text);
        std::string bytes = "kept";
        EXPECT_EQ(readAtMost(file.fd, c.limit, bytes), 0) << c.limit;
        EXPECT_EQ(bytes, "kept" + text.substr(0, c.taken)) << c.limit;
    }
}

TEST(ReadAtMost, RoomReservedForTheWholeFileIsAllItTakes)
{
    const std::string text(300000, 'r');
    const Descriptor file = fileOf(text);
    std::string bytes;
    bytes.reserve(text.size());
    const std::size_t reserved = bytes.capacity();
    EXPECT_EQ(readAtMost(file.fd, std::size_t(1) << 20, bytes), 0);
    EXPECT_EQ(bytes, text);
    EXPECT_EQ(bytes.capacity(), reserved);
}

TEST(ReadAtMost, APipeIsReadToItsEndAndAFailedReadGivesItsErrno)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const Descriptor readEnd(ends[0]);
    {
        const Descriptor writeEnd(ends[1]);
        ASSERT_EQ(::write(writeEnd.fd, "a.test\nb.test\n", 14), 14);
    }
    std::string bytes;
    EXPECT_EQ(readAtMost(readEnd.fd, 100, bytes), 0);
    EXPECT_EQ(bytes, "a.test\nb.test\n");

    const Descriptor writeOnly(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    ASSERT_GE(writeOnly.fd, 0);
    std::string none = "before";
    EXPECT_EQ(readAtMost(writeOnly.fd, 100, none), EBADF);
    EXPECT_EQ(none, "before");
}

} // namespace
