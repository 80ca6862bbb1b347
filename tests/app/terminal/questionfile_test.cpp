// The files of questions of -f, read as a run reads them, line by line through a buffer of
// a fixed size: the lines that ask, the lines skipped, the bad lines with their file and
// line number, lines too long, and the opening of the file itself.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "app/terminal/questionfile.h"
#include "app/terminal/questionstream.h"
#include "tests/app/appdatatestsupport.h"
#include "wire/recordtypes.h"

namespace {

using namespace std::string_literals;

using Asked = std::vector<std::tuple<std::string, uint16_t, uint16_t>>; // name, QTYPE, QCLASS
using Lines = std::vector<std::string>;

// What a stream gave, in the order it gave it.
struct Read {
    Asked asked;
    Lines problems;
};

// Reads every line of `stream` to its end.
Read readAll(QuestionStream& stream)
{
    Read read;
    AskedQuestion question;
    std::string problem;
    for (QuestionStream::Step step;
         (step = stream.next(question, problem)) != QuestionStream::Step::End;) {
        if (step == QuestionStream::Step::Question) {
            read.asked.emplace_back(question.name, question.typeCode, question.qclass);
        } else {
            read.problems.push_back(problem);
        }
    }
    return read;
}

class QuestionStreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.valid()); }

    // The lines of `text`, written to a file and read as `fileName` with `defaults`.
    Read read(const std::string& text, LineDefaults defaults, const std::string& fileName = "q.txt")
    {
        const std::filesystem::path path = folder.path() / "q.txt";
        testsupport::writeBytes(path, text);
        QuestionStream stream(::open(path.c_str(), O_RDONLY | O_CLOEXEC), true, fileName, defaults);
        return readAll(stream);
    }

    testsupport::TempDir folder;
};

// 254 characters: 256 bytes on the wire, one more than RFC 1035 section 3.1 allows.
const std::string LongName = std::string(63, 'n') + "." + std::string(63, 'n') + "." +
                             std::string(63, 'n') + "." + std::string(62, 'n');
const std::string LongLabel = std::string(64, 'x') + ".test"; // one byte over RFC 1035's 63

TEST_F(QuestionStreamTest, AsksEachNameWithItsTypeAndNamesEveryBadLineByFileAndNumber)
{
    const std::string text = "one.test\n"                   // 1: the file's type, MX
                             "\n"                           // 2
                             "# a comment\n"                // 3
                             "   \t# an indented comment\n" // 4
                             "two.test txt\r\n"             // 5: CR LF
                             "\tthree.test \t AAAA\t \n"    // 6: tabs and blanks
                             "four.test FOO\n"              // 7
                             "five.test A IN extra\n"       // 8
                             "six\0.test\n"s                // 9
                             + LongName + "\n" +            // 10
                             "192.0.2.1 MX\n"               // 11: reversed, for its type
                             " \t \r\n"                     // 12
                             "\r\n"                         // 13
                             "a..test\n"                    // 14
                             + LongLabel + " MX\n" +        // 15
                             "seven.test any\n"             // 16: the type ALL
                             "version.bind CH TXT\n"        // 17: the class first
                             "eight.test ch\n"              // 18: the file's type
                             "nine.test IN CH\n"            // 19
                             "ten.test TXT type16\n"        // 20
                             "2001:db8::1\n"                // 21: reversed, the file's type
                             "eleven.test type65 CLASS255"; // 22: no line end
    const Read lines = read(text, {15});
    EXPECT_EQ(
        lines.asked,
        (Asked{{"one.test", 15, 1},
               {"two.test", 16, 1},
               {"three.test", 28, 1},
               {"1.2.0.192.in-addr.arpa", 15, 1},
               {"seven.test", 255, 1},
               {"version.bind", 16, 3},
               {"eight.test", 15, 3},
               {"1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa", 15, 1},
               {"eleven.test", 65, 255}}));
    EXPECT_EQ(
        lines.problems,
        (Lines{"q.txt:7: unknown type or class word: FOO",
               "q.txt:8: more than a name, a type and a class", "q.txt:9: holds a zero byte",
               "q.txt:10: Cannot ask for \"" + LongName + "\": the name is longer than 255 bytes",
               "q.txt:14: Cannot ask for \"a..test\": a label is empty",
               "q.txt:15: Cannot ask for \"" + LongLabel +
                   "\": a label is longer than 63 characters",
               "q.txt:19: more than one class: CH", "q.txt:20: more than one type: type16"}));
}

// Each file counts its own lines, with its own defaults.
TEST_F(QuestionStreamTest, EachFileAsksWithItsDefaultsAndCountsItsOwnLines)
{
    struct Case {
        std::string text;
        LineDefaults defaults;
        std::string fileName;
        Asked asked;
        Lines problems;
    };
    const Case cases[] = {
        {"a.test\nbad.test FOO\n",
         {1},
         "first.txt",
         {{"a.test", 1, 1}},
         {"first.txt:2: unknown type or class word: FOO"}},
        {"b.test\nc.test d.test e.test f.test\n",
         {2, 4},
         questionFileName("-"),
         {{"b.test", 2, 4}},
         {"standard input:2: more than a name, a type and a class"}},
        // Without a type of the file's own: A for a name, PTR for an address.
        {"c.test\n192.0.2.1\n192.0.2.2 TXT\n",
         {std::nullopt},
         "third.txt",
         {{"c.test", 1, 1}, {"1.2.0.192.in-addr.arpa", 12, 1}, {"2.2.0.192.in-addr.arpa", 16, 1}},
         {}},
        // As the dialog asks an address: for all records.
        {"192.0.2.3 TXT\nd.test\n",
         {std::nullopt, 1, AddressQuestion::Dialog},
         "fourth.txt",
         {{"3.2.0.192.in-addr.arpa", 255, 1}, {"d.test", 1, 1}},
         {}},
        {"", {}, "empty.txt", {}, {}},
        {"\n\n# only\n", {}, "comments.txt", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        const Read lines = read(c.text, c.defaults, c.fileName);
        EXPECT_EQ(lines.asked, c.asked);
        EXPECT_EQ(lines.problems, c.problems);
    }
}

// A line is too long past MaxQuestionLine bytes before its LF (its CR counts), wherever
// the buffer cuts it, and told once however long it is; the lines after it keep their
// numbers. Many buffers' worth of lines lose none and keep their order.
TEST_F(QuestionStreamTest, ALineTooLongIsOneBadLineAndNoLineIsLostAcrossTheBuffer)
{
    const std::string fits = "fits.test" + std::string(MaxQuestionLine - 9, ' ');
    const std::string over = "over.test" + std::string(MaxQuestionLine - 8, ' ');
    const std::string overByCr = "cr.test" + std::string(MaxQuestionLine - 7, ' ') + "\r";
    std::string text = fits + "\n" + over + "\n" + overByCr + "\n";
    Asked expected = {{"fits.test", 1, 1}};
    for (int i = 0; i < 20000; ++i) {
        const std::string name = "n" + std::to_string(i) + ".test";
        text += name + (i % 2 == 0 ? "\n" : "\r\n");
        expected.emplace_back(name, 1, 1);
    }
    text += std::string(200000, 'z'); // 200 kB of a last line without an LF
    const Read lines = read(text, {});
    EXPECT_EQ(lines.asked, expected);
    EXPECT_EQ(lines.problems,
              (Lines{"q.txt:2: longer than 4096 bytes", "q.txt:3: longer than 4096 bytes",
                     "q.txt:20004: longer than 4096 bytes"}));
}

// A file has no bound of size: 70 MB of one line (a sparse file: nothing written but its
// length), then a question, read through the same buffer.
TEST_F(QuestionStreamTest, AFileOfAnySizeIsReadThroughTheBuffer)
{
    const std::filesystem::path path = folder.path() / "huge.txt";
    testsupport::writeBytes(path, "");
    std::filesystem::resize_file(path, 70'000'000);
    {
        const int append = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(append, 0);
        const std::string tail = "\nlast.test MX\n";
        ASSERT_EQ(::write(append, tail.data(), tail.size()), ssize_t(tail.size()));
        ::close(append);
    }
    std::string reason;
    std::optional<QuestionStream> stream = openQuestionStream(path.string(), {}, reason);
    ASSERT_TRUE(stream) << reason;
    const Read lines = readAll(*stream);
    EXPECT_EQ(lines.asked, (Asked{{"last.test", 15, 1}}));
    EXPECT_EQ(lines.problems, (Lines{path.string() + ":1: longer than 4096 bytes"}));
}

// A read that fails is one problem, and the file ends there.
TEST_F(QuestionStreamTest, AReadThatFailsIsOneProblemAndEndsTheFile)
{
    const std::filesystem::path path = folder.path() / "q.txt";
    testsupport::writeBytes(path, "a.test\n");
    QuestionStream stream(::open(path.c_str(), O_WRONLY | O_CLOEXEC), true, "q.txt", {});
    const Read lines = readAll(stream);
    EXPECT_EQ(lines.asked, Asked{});
    EXPECT_EQ(lines.problems, Lines{"cannot read q.txt: "s + std::strerror(EBADF)});
}

TEST(QuestionFileName, IsThePathOrStandardInput)
{
    EXPECT_EQ(questionFileName("-"), "standard input");
    EXPECT_EQ(questionFileName("dir/q.txt"), "dir/q.txt");
}

TEST_F(QuestionStreamTest, AFileThatCannotBeOpenedGivesTheSystemsReason)
{
    const std::pair<std::filesystem::path, int> cases[] = {
        {folder.path() / "missing.txt", ENOENT},
        {folder.path(), EISDIR},
        {folder.path() / "plain" / "q.txt", ENOTDIR},
    };
    testsupport::writeBytes(folder.path() / "plain", "a.test\n");
    for (const auto& [path, error] : cases) {
        std::string reason;
        EXPECT_FALSE(openQuestionStream(path.string(), {}, reason)) << path;
        EXPECT_EQ(reason, std::strerror(error)) << path;
    }
}

// Standard input is the file at `path` for as long as this exists.
class StdinFrom {
public:
    explicit StdinFrom(const std::filesystem::path& path) : m_saved(::dup(STDIN_FILENO))
    {
        const int file = ::open(path.c_str(), O_RDONLY);
        m_redirected = m_saved >= 0 && file >= 0 && ::dup2(file, STDIN_FILENO) == STDIN_FILENO;
        if (file >= 0) {
            ::close(file);
        }
    }
    ~StdinFrom()
    {
        ::dup2(m_saved, STDIN_FILENO);
        ::close(m_saved);
    }
    StdinFrom(const StdinFrom&) = delete;
    StdinFrom& operator=(const StdinFrom&) = delete;

    bool redirected() const { return m_redirected; }

private:
    int m_saved;
    bool m_redirected = false;
};

// Standard input stands in for "-", is read from where it stands, and stays open after it
// has been read.
TEST_F(QuestionStreamTest, ReadsStandardInputForADashFromItsOffsetAndLeavesItOpen)
{
    const std::filesystem::path path = folder.path() / "stdin.txt";
    testsupport::writeBytes(path, "skipped.test\nfrom.stdin MX\nbad.test FOO\n");
    bool stillOpen = false;
    Read lines;
    {
        const StdinFrom input(path);
        ASSERT_TRUE(input.redirected());
        ASSERT_EQ(::lseek(STDIN_FILENO, 13, SEEK_SET), 13);
        {
            std::string reason;
            std::optional<QuestionStream> stream = openQuestionStream("-", {}, reason);
            ASSERT_TRUE(stream) << reason;
            lines = readAll(*stream);
        }
        stillOpen = ::fcntl(STDIN_FILENO, F_GETFD) != -1;
    }
    EXPECT_EQ(lines.asked, (Asked{{"from.stdin", 15, 1}}));
    EXPECT_EQ(lines.problems, Lines{"standard input:2: unknown type or class word: FOO"});
    EXPECT_TRUE(stillOpen);
}

} // namespace
