// The files of questions of -f: the lines that ask, the lines skipped, the bad lines with
// their file and line number, and the reading of the file itself.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "app/querytypes.h"
#include "app/terminal/questionfile.h"
#include "app/terminal/typewords.h"
#include "tests/app/appdatatestsupport.h"

namespace {

using namespace std::string_literals;

using Asked = std::vector<std::pair<std::string, uint16_t>>; // name, QTYPE
using Lines = std::vector<std::string>;

Asked askedOf(const FileQuestions& read)
{
    Asked asked;
    for (const AskedQuestion& question : read.questions) {
        asked.emplace_back(question.name, queryTypes[question.typeRow].code);
    }
    return asked;
}

const std::string LongName = std::string(63, 'n') + "." + std::string(63, 'n') + ".nn"; // 130

TEST(QuestionLines, AskEachNameWithItsTypeAndNameEveryBadLineByFileAndNumber)
{
    const std::string text = "one.test\n"                   // 1: the file's type, MX
                             "\n"                           // 2
                             "# a comment\n"                // 3
                             "   \t# an indented comment\n" // 4
                             "two.test txt\r\n"             // 5: CR LF
                             "\tthree.test \t AAAA\t \n"    // 6: tabs and blanks
                             "four.test FOO\n"              // 7
                             "five.test A extra\n"          // 8
                             "six\0.test\n"s                // 9
                             + LongName + "\n" +            // 10
                             "192.0.2.1 MX\n"               // 11: all records, reversed
                             " \t \r\n"                     // 12
                             "\r\n"                         // 13
                             "seven.test any";              // 14: no line end
    FileQuestions read;
    readQuestionLines(text, "q.txt", typeRowOfWord("MX"), read);
    EXPECT_EQ(askedOf(read), (Asked{{"one.test", 15},
                                    {"two.test", 16},
                                    {"three.test", 28},
                                    {"1.2.0.192.in-addr.arpa", 255},
                                    {"seven.test", 255}}));
    EXPECT_EQ(
        read.problems,
        (Lines{"q.txt:7: unknown type word: FOO", "q.txt:8: more than a name and a type",
               "q.txt:9: holds a zero byte", "q.txt:10: name too long: 130 bytes, at most 129"}));
}

TEST(QuestionLines, AnotherFileAddsItsQuestionsAndCountsItsOwnLines)
{
    FileQuestions read;
    readQuestionLines("a.test\nbad.test FOO\n", "first.txt", typeRowOfWord("A"), read);
    readQuestionLines("b.test\nc.test d.test e.test\n", questionFileName("-"), typeRowOfWord("NS"),
                      read);
    EXPECT_EQ(askedOf(read), (Asked{{"a.test", 1}, {"b.test", 2}}));
    EXPECT_EQ(read.problems, (Lines{"first.txt:2: unknown type word: FOO",
                                    "standard input:2: more than a name and a type"}));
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

// Standard input stands in for "-" and stays open after it has been read.
TEST_F(QuestionFileTest, ReadsStandardInputForADashAndLeavesItOpen)
{
    const std::filesystem::path path = folder.path() / "stdin.txt";
    testsupport::writeBytes(path, "from.stdin MX\n");
    const int saved = ::dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    const int file = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::dup2(file, STDIN_FILENO), STDIN_FILENO);
    ::close(file);

    const auto [text, reason] = read("-");
    const bool stillOpen = ::fcntl(STDIN_FILENO, F_GETFD) != -1;
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);

    EXPECT_EQ(text, "from.stdin MX\n");
    EXPECT_EQ(reason, "");
    EXPECT_TRUE(stillOpen);
}

} // namespace
