// The files of questions of -f: the lines that ask, the lines skipped, the bad lines with
// their file and line number, and the reading of the file itself.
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
#include "tests/app/appdatatestsupport.h"
#include "wire/recordtypes.h"

namespace {

using namespace std::string_literals;

using Asked = std::vector<std::tuple<std::string, uint16_t, uint16_t>>; // name, QTYPE, QCLASS
using Lines = std::vector<std::string>;

Asked askedOf(const FileQuestions& read)
{
    Asked asked;
    for (const AskedQuestion& question : read.questions) {
        asked.emplace_back(question.name, question.typeCode, question.qclass);
    }
    return asked;
}

// 254 characters: 256 bytes on the wire, one more than RFC 1035 section 3.1 allows.
const std::string LongName = std::string(63, 'n') + "." + std::string(63, 'n') + "." +
                             std::string(63, 'n') + "." + std::string(62, 'n');
const std::string LongLabel = std::string(64, 'x') + ".test"; // one byte over RFC 1035's 63

TEST(QuestionLines, AskEachNameWithItsTypeAndNameEveryBadLineByFileAndNumber)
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
    FileQuestions read;
    readQuestionLines(text, "q.txt", 15, read);
    EXPECT_EQ(
        askedOf(read),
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
        read.problems,
        (Lines{"q.txt:7: unknown type or class word: FOO",
               "q.txt:8: more than a name, a type and a class", "q.txt:9: holds a zero byte",
               "q.txt:10: Cannot ask for \"" + LongName + "\": the name is longer than 255 bytes",
               "q.txt:14: Cannot ask for \"a..test\": a label is empty",
               "q.txt:15: Cannot ask for \"" + LongLabel +
                   "\": a label is longer than 63 characters",
               "q.txt:19: more than one class: CH", "q.txt:20: more than one type: type16"}));
}

TEST(QuestionLines, AnotherFileAddsItsQuestionsAndCountsItsOwnLines)
{
    FileQuestions read;
    readQuestionLines("a.test\nbad.test FOO\n", "first.txt", 1, read);
    readQuestionLines("b.test\nc.test d.test e.test f.test\n", questionFileName("-"), 2, read, 4);
    // Without a type of the file's own: A for a name, PTR for an address.
    readQuestionLines("c.test\n192.0.2.1\n192.0.2.2 TXT\n", "third.txt", std::nullopt, read);
    // As the dialog asks an address: for all records.
    readQuestionLines("192.0.2.3 TXT\nd.test\n", "fourth.txt", std::nullopt, read, 1,
                      AddressQuestion::Dialog);
    EXPECT_EQ(askedOf(read), (Asked{{"a.test", 1, 1},
                                    {"b.test", 2, 4},
                                    {"c.test", 1, 1},
                                    {"1.2.0.192.in-addr.arpa", 12, 1},
                                    {"2.2.0.192.in-addr.arpa", 16, 1},
                                    {"3.2.0.192.in-addr.arpa", 255, 1},
                                    {"d.test", 1, 1}}));
    EXPECT_EQ(read.problems, (Lines{"first.txt:2: unknown type or class word: FOO",
                                    "standard input:2: more than a name, a type and a class"}));
}

TEST(QuestionLines, AnEmptyTextAsksNothing)
{
    FileQuestions read;
    readQuestionLines("", "q.txt", 0, read);
    readQuestionLines("\n\n# only\n", "q.txt", 0, read);
    EXPECT_TRUE(read.questions.empty());
    EXPECT_TRUE(read.problems.empty());
}

TEST(QuestionFileName, IsThePathOrStandardInput)
{
    EXPECT_EQ(questionFileName("-"), "standard input");
    EXPECT_EQ(questionFileName("dir/q.txt"), "dir/q.txt");
}

class QuestionFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.valid()); }

    // Reads `path`: its bytes, or the reason it could not be read.
    static std::pair<std::optional<std::string>, std::string> read(const std::string& path)
    {
        std::string reason;
        std::optional<std::string> bytes = readQuestionFile(path, reason);
        return {std::move(bytes), reason};
    }

    testsupport::TempDir folder;
};

TEST_F(QuestionFileTest, ReadsEveryByteOfTheFile)
{
    const std::string bytes = "one.test\r\nzero\0byte\n\xff tail"s;
    testsupport::writeBytes(folder.path() / "q.txt", bytes);
    const auto [text, reason] = read((folder.path() / "q.txt").string());
    EXPECT_EQ(text, bytes);
    EXPECT_EQ(reason, "");
}

TEST_F(QuestionFileTest, AFileThatCannotBeReadGivesTheSystemsReason)
{
    const std::pair<std::filesystem::path, int> cases[] = {
        {folder.path() / "missing.txt", ENOENT},
        {folder.path(), EISDIR},
        {folder.path() / "plain" / "q.txt", ENOTDIR},
    };
    testsupport::writeBytes(folder.path() / "plain", "a.test\n");
    for (const auto& [path, error] : cases) {
        const auto [text, reason] = read(path.string());
        EXPECT_EQ(text, std::nullopt) << path;
        EXPECT_EQ(reason, std::strerror(error)) << path;
    }
}

TEST_F(QuestionFileTest, ReadsUpTo64MiBAndRefusesALargerFile)
{
    // Sparse files: nothing is written but their length.
    const std::pair<std::size_t, bool> cases[] = {
        {MaxQuestionFileSize, true},
        {MaxQuestionFileSize + 1, false},
    };
    for (const auto& [size, fits] : cases) {
        const std::filesystem::path path = folder.path() / "big.txt";
        testsupport::writeBytes(path, "");
        std::filesystem::resize_file(path, size);
        const auto [text, reason] = read(path.string());
        EXPECT_EQ(text.has_value(), fits) << size;
        EXPECT_EQ(text ? text->size() : 0, fits ? size : 0) << size;
        EXPECT_EQ(reason, fits ? "" : "larger than 64 MiB") << size;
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

// Standard input stands in for "-" and stays open after it has been read.
TEST_F(QuestionFileTest, ReadsStandardInputForADashAndLeavesItOpen)
{
    const std::filesystem::path path = folder.path() / "stdin.txt";
    testsupport::writeBytes(path, "from.stdin MX\n");
    bool stillOpen = false;
    std::pair<std::optional<std::string>, std::string> outcome;
    {
        const StdinFrom input(path);
        ASSERT_TRUE(input.redirected());
        outcome = read("-");
        stillOpen = ::fcntl(STDIN_FILENO, F_GETFD) != -1;
    }
    EXPECT_EQ(outcome.first, "from.stdin MX\n");
    EXPECT_EQ(outcome.second, "");
    EXPECT_TRUE(stillOpen);
}

// A regular file is judged by its size before it is read: standard input's offset shows
// that nothing of it was taken. A sparse file costs no disk.
TEST_F(QuestionFileTest, AFileLargerThan64MiBIsRefusedUnread)
{
    const std::filesystem::path path = folder.path() / "huge.txt";
    testsupport::writeBytes(path, "");
    std::filesystem::resize_file(path, 70'000'000);
    off_t offset = -1;
    std::pair<std::optional<std::string>, std::string> outcome;
    {
        const StdinFrom input(path);
        ASSERT_TRUE(input.redirected());
        outcome = read("-");
        offset = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    }
    EXPECT_EQ(outcome.first, std::nullopt);
    EXPECT_EQ(outcome.second, "larger than 64 MiB");
    EXPECT_EQ(offset, 0);
}

// What is left of a file after its offset is what counts: here, 64 MiB of 70 MB.
TEST_F(QuestionFileTest, StandardInputReadFromAlreadyCountsWhatIsLeft)
{
    const std::filesystem::path path = folder.path() / "tail.txt";
    testsupport::writeBytes(path, "");
    std::filesystem::resize_file(path, 70'000'000);
    std::pair<std::optional<std::string>, std::string> outcome;
    {
        const StdinFrom input(path);
        ASSERT_TRUE(input.redirected());
        ASSERT_EQ(::lseek(STDIN_FILENO, off_t(70'000'000 - MaxQuestionFileSize), SEEK_SET),
                  off_t(70'000'000 - MaxQuestionFileSize));
        outcome = read("-");
    }
    EXPECT_EQ(outcome.second, "");
    EXPECT_EQ(outcome.first ? outcome.first->size() : 0, MaxQuestionFileSize);
}

// A stream that never ends is refused once it passes the bound.
TEST_F(QuestionFileTest, AnEndlessStreamIsRefusedAtTheBound)
{
    const auto [text, reason] = read("/dev/zero");
    EXPECT_EQ(text, std::nullopt);
    EXPECT_EQ(reason, "larger than 64 MiB");
}

} // namespace
