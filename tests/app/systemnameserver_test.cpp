/*
 * Checks how a name server is picked out of resolver configuration text, both by
 * systemNameServer(), which reads a file, and by firstNameServer(), which takes text already in
 * memory. The fixture points the reader at a path in a temporary folder, so a test puts something
 * (or nothing) there and then asks. Two tables cover the contents and the kinds of file; the
 * single tests after them cover pipes, links, permissions, repeated calls and the choice of path.
 * An empty string is the answer that stands for "no server" throughout.
 */
#include "app/systemnameserver.h"

#include "app/settingsfile.h"
#include "appdatatestsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using testsupport::writeBytes;

namespace fs = std::filesystem;

namespace {

using namespace std::string_literals;

// A resolver configuration file in a fresh folder, read through the seam in place of
// /etc/resolv.conf (which no test reads).
class SystemNameServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failure here returns from SetUp; GoogleTest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(m_dir.valid());
        // The seam gets a bare pointer into m_path, so m_path must neither change nor go away
        // while the seam is installed.
        installSystemNameServerSeams({.resolvConfPath = m_path.c_str()});
    }
    // Runs before the members are destroyed, so the pointer into m_path is withdrawn while the
    // text is still alive.
    void TearDown() override { installSystemNameServerSeams({}); }

    const fs::path& file() const { return m_file; }

    testsupport::TempDir m_dir;
    // m_file is built from m_dir and m_path from m_file. Members are initialised in the order of
    // their declaration, so these three must keep theirs.
    fs::path m_file = m_dir.path() / "resolv.conf";
    std::string m_path = m_file.string();
};

// Where the first line of `later` starts at `offset` of the file: a comment line of the
// right length before it.
std::string placedAt(std::size_t offset, const std::string& later)
{
    // One byte for "#", offset - 2 of filler and one line end make exactly `offset` bytes. The
    // offset must be at least 2, or the unsigned subtraction wraps around.
    return "#" + std::string(offset - 2, 'c') + "\n" + later;
}

// 65,536 bytes: the boundary cases below count back from this to place a line just inside, across
// or just past the end of what is read from a file.
constexpr std::size_t ReadBound = 64 * 1024;

struct ContentCase {
    // Becomes part of the test's name, so it must be unique within its table and made of letters,
    // digits and underscores.
    const char* name;
    // May hold NUL bytes. The binary case is an `s` literal because a plain one would end at its
    // first \0, and it is split after the \0 that a digit follows, as the two would otherwise be
    // read as one octal escape.
    std::string file;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and shows a case by its name instead of
// dumping the bytes of the object.
void PrintTo(const ContentCase& c, std::ostream* out)
{
    *out << c.name;
}

class ResolvConfContent : public SystemNameServer,
                          public ::testing::WithParamInterface<ContentCase> {};

} // namespace

TEST_P(ResolvConfContent, GivesTheFirstNameServerLinesValue)
{
    writeBytes(file(), GetParam().file);
    EXPECT_EQ(systemNameServer(), GetParam().expected);
    // The same text in memory gives the same server, when no read bound cut it.
    if (GetParam().file.size() <= ReadBound) {
        // Longer texts are left out because their expected value can depend on the cut: a server
        // line at offset 65,536 gives "" from the file but is found in memory.
        EXPECT_EQ(firstNameServer(GetParam().file), GetParam().expected) << "from memory";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ResolvConfContent,
    ::testing::Values(
        ContentCase{"FirstOfSeveral",
                    "nameserver 192.0.2.1\nnameserver 192.0.2.2\nnameserver 192.0.2.3\n",
                    "192.0.2.1"},
        ContentCase{"AfterOtherKeywords",
                    "domain example.test\nsearch example.test\noptions ndots:2 timeout:1\n"
                    "nameserver 192.0.2.4\n",
                    "192.0.2.4"},
        ContentCase{"CommentsAreNotRead",
                    "# nameserver 192.0.2.90\n; nameserver 192.0.2.91\n#nameserver 192.0.2.92\n"
                    ";nameserver 192.0.2.93\n  # nameserver 192.0.2.94\nnameserver 192.0.2.5\n",
                    "192.0.2.5"},
        ContentCase{"LeadingBlanks", "  \t nameserver 192.0.2.6\n", "192.0.2.6"},
        ContentCase{"TabsAroundTheValueAndWordsAfterIt",
                    "nameserver\t\t192.0.2.7\t192.0.2.8 # the office\n", "192.0.2.7"},
        ContentCase{"ALineWithoutAValueIsPassedOver",
                    "nameserver\nnameserver \t \nnameserver 192.0.2.9\n", "192.0.2.9"},
        ContentCase{"TheKeywordIsAWholeWordInLowerCase",
                    "nameservers 192.0.2.90\nxnameserver 192.0.2.91\nNameserver 192.0.2.92\n"
                    "nameserver=192.0.2.93\nnameserver 192.0.2.10\n",
                    "192.0.2.10"},
        ContentCase{"IPv6WithZone", "nameserver fe80::1%eth0\nnameserver 192.0.2.11\n",
                    "fe80::1%eth0"},
        ContentCase{"IPv6", "nameserver 2001:db8::53\n", "2001:db8::53"},
        ContentCase{"LastLineWithoutLineEnd", "search example.test\nnameserver 192.0.2.12",
                    "192.0.2.12"},
        ContentCase{
            "CrLfLineEnds",
            "# generated\r\nnameserver\r\nnameserver 192.0.2.13\r\nnameserver 192.0.2.14\r\n",
            "192.0.2.13"},
        ContentCase{"EmptyFile", "", ""},
        ContentCase{"OnlyCommentsAndBlankLines", "# nothing here\n\n   \n;\n", ""},
        ContentCase{"ValueOfTheLongestSavedLength",
                    "nameserver " + std::string(SavedNameServerMax, 'a') + "\n",
                    std::string(SavedNameServerMax, 'a')},
        ContentCase{"AnOverLongValueIsPassedOver",
                    "nameserver " + std::string(SavedNameServerMax + 1, 'a') +
                        "\nnameserver 192.0.2.15\n",
                    "192.0.2.15"},
        ContentCase{"AValueWithAControlByteIsPassedOver",
                    "nameserver 192.0.2.90\x01\nnameserver 192.0.2.91\x7f\n"
                    "nameserver 192.0.2.92\r\r\nnameserver 192.0.2.16\n",
                    "192.0.2.16"},
        ContentCase{"BinaryBytesBeforeAGoodLine",
                    "\0\xff\xfe\x01\x02nameserver 192.0.2.90\n\0nameserver 192.0.2.91\n"
                    "nameserver\0"
                    "192.0.2.92\nnameserver \0\n\xff\xff\xff\xff\n"
                    "nameserver 192.0.2.17\n"s,
                    "192.0.2.17"},
        ContentCase{"AServerEarlyInAHugeFile",
                    "nameserver 192.0.2.18\n" + std::string(1 << 20, '#') + "\n", "192.0.2.18"},
        ContentCase{"ALineBeyondTheReadBoundIsNotRead",
                    placedAt(ReadBound, "nameserver 192.0.2.19\n"), ""},
        ContentCase{"ALineCutAtTheReadBoundDoesNotCount",
                    placedAt(ReadBound - 13, "nameserver 192.0.2.20\n"), ""},
        ContentCase{"ALineEndingAtTheReadBoundCounts",
                    placedAt(ReadBound - 22, "nameserver 192.0.2.21\n# more\n"), "192.0.2.21"},
        ContentCase{"AHugeLineWithoutLineEnd", "nameserver 192.0.2.22" + std::string(1 << 20, 'x'),
                    ""}),
    [](const ::testing::TestParamInfo<ContentCase>& info) { return info.param.name; });

namespace {

struct FileKindCase {
    const char* name;
    // Puts something at `path` (or nothing).
    std::function<void(const fs::path& path)> make;
};

void PrintTo(const FileKindCase& c, std::ostream* out)
{
    *out << c.name;
}

class ResolvConfKind : public SystemNameServer,
                       public ::testing::WithParamInterface<FileKindCase> {};

} // namespace

TEST_P(ResolvConfKind, OnlyARegularFileIsRead)
{
    GetParam().make(file());
    // A pipe without a writer would hold up a read that waits for one.
    EXPECT_EQ(systemNameServer(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ResolvConfKind,
    ::testing::Values(FileKindCase{"Missing", [](const fs::path&) {}},
                      FileKindCase{"Directory",
                                   [](const fs::path& path) {
                                       fs::create_directory(path);
                                       // A file named like the keyword, with a valid line in it,
                                       // shows that nothing inside the folder is looked at.
                                       writeBytes(path / "nameserver", "nameserver 192.0.2.90\n");
                                   }},
                      FileKindCase{"Fifo",
                                   [](const fs::path& path) { ::mkfifo(path.c_str(), 0600); }},
                      FileKindCase{"LinkToNothing",
                                   [](const fs::path& path) {
                                       // The ".gone" target is never created, so the link dangles.
                                       fs::create_symlink(path.string() + ".gone", path);
                                   }}),
    [](const ::testing::TestParamInfo<FileKindCase>& info) { return info.param.name; });

TEST_F(SystemNameServer, APipeWithAWriterIsNotReadEither)
{
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    // Holding both ends open lets the text wait in the pipe without blocking anyone.
    const int pipe = ::open(file().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pipe, 0);
    const std::string text = "nameserver 192.0.2.90\n";
    ASSERT_EQ(::write(pipe, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // Text is waiting in the pipe, so the empty answer comes from refusing the pipe and not from
    // finding nothing to read.
    EXPECT_EQ(systemNameServer(), "");
    ::close(pipe);
}

TEST(FirstNameServer, TextInMemoryHasNoReadBound)
{
    // Only the file reader stops at 64 KiB; the text it hands on is read to its end.
    EXPECT_EQ(firstNameServer(placedAt(ReadBound, "nameserver 192.0.2.19\n")), "192.0.2.19");
    // This line straddles the 64 KiB mark and has no line end. In memory both are fine, while the
    // file case at the same offset gives "".
    EXPECT_EQ(firstNameServer(placedAt(ReadBound - 13, "nameserver 192.0.2.20")), "192.0.2.20");
}

TEST_F(SystemNameServer, ALinkToARegularFileIsFollowed)
{
    writeBytes(m_dir.path() / "real.conf", "nameserver 192.0.2.23\n");
    // The counterpart of LinkToNothing: what counts is the kind of the file behind the link, not
    // the link itself.
    fs::create_symlink(m_dir.path() / "real.conf", file());
    EXPECT_EQ(systemNameServer(), "192.0.2.23");
}

TEST_F(SystemNameServer, AFileThatCannotBeReadHasNone)
{
    if (!testsupport::permissionsBind()) {
        GTEST_SKIP() << "running as root: a file without read permission is still readable";
    }
    writeBytes(file(), "nameserver 192.0.2.90\n");
    // Replaces the whole mode, leaving write permission for the owner only. It has to come after
    // the text is written, so that the file holds a server that a successful read would give.
    fs::permissions(file(), fs::perms::owner_write);
    EXPECT_EQ(systemNameServer(), "");
}

TEST_F(SystemNameServer, TheFileIsReadAgainAtEveryCall)
{
    // Nothing exists at the path yet. If this first empty answer were kept, the call after the
    // write would still give it.
    EXPECT_EQ(systemNameServer(), "");
    writeBytes(file(), "nameserver 192.0.2.24\n");
    EXPECT_EQ(systemNameServer(), "192.0.2.24");
}

TEST_F(SystemNameServer, ThePathIsTheSeamsOrTheSystemsFile)
{
    EXPECT_EQ(resolvConfPath(), file().string());
    // Empty seams bring back the default path. Only the path is asked for here, so the system's
    // own file stays unread.
    installSystemNameServerSeams({});
    EXPECT_EQ(resolvConfPath(), "/etc/resolv.conf");
}
