// The terminal's command line: the words in any order, what each asks, and the one line of
// each usage error.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/terminal/commandline.h"
#include "wire/recordtypes.h"

namespace {

using Words = std::vector<std::string>;
// A question as asked: its name and its QTYPE.
using Asked = std::pair<std::string, uint16_t>;
using AskedList = std::vector<Asked>;
// A -f file: its path and the QTYPE of its lines that give none.
using Files = std::vector<std::pair<std::string, uint16_t>>;

constexpr uint16_t A = 1, NS = 2, MX = 15, TXT = 16, AAAA = 28, ALL = 255;

// A name of `length` bytes in labels of at most 63.
std::string nameOfLength(std::size_t length)
{
    std::string name;
    while (name.size() < length) {
        if (!name.empty()) {
            name += '.';
        }
        name.append(std::min<std::size_t>(63, length - name.size()), 'n');
    }
    return name;
}

// As long as the wire allows (RFC 1035 section 3.1: 255 bytes on the wire), and one more.
const std::string Name253 = nameOfLength(253);
const std::string Name254 = nameOfLength(254);
const std::string Label63 = std::string(63, 'x') + ".test";
const std::string Label64 = std::string(64, 'x') + ".test";
// 2001:db8::1 under ip6.arpa.
const std::string Ip6Name =
    "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa";

AskedList askedOf(const CommandLine& line)
{
    AskedList asked;
    for (const AskedQuestion& question : line.questions) {
        asked.emplace_back(question.name, question.typeCode);
    }
    return asked;
}

Files filesOf(const CommandLine& line)
{
    Files files;
    for (const QuestionFile& file : line.files) {
        files.emplace_back(file.path, file.typeCode);
    }
    return files;
}

std::string shown(const Words& words)
{
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + ("'" + word + "'");
    }
    return text;
}

struct ParseCase {
    Words words;
    AskedList asked;
    std::optional<std::string> server = std::nullopt;
    uint16_t inFlight = 0;
    Files files = {};
};

TEST(CommandLine, ReadsOptionsServerNamesAndTypeWordsInAnyOrder)
{
    const ParseCase cases[] = {
        {{"host.test"}, {{"host.test", A}}},
        {{"@ns.test", "host.test", "MX"}, {{"host.test", MX}}, "ns.test"},
        {{"MX", "host.test"}, {{"host.test", MX}}},
        {{"host.test", "@ns.test", "MX"}, {{"host.test", MX}}, "ns.test"},
        {{"-t", "MX", "one.test", "two.test"}, {{"one.test", MX}, {"two.test", MX}}},
        // "a" is the type word A, for the name after it; "a." is the name.
        {{"-t", "MX", "a", "b"}, {{"b", A}}},
        {{"a.", "MX"}, {{"a.", MX}}},
        {{"-tmx", "host.test"}, {{"host.test", MX}}},
        {{"-t", "MX", "host.test", "TXT"}, {{"host.test", TXT}}},
        {{"-t", "Any", "host.test"}, {{"host.test", ALL}}},
        {{"host.test", "any"}, {{"host.test", ALL}}},
        {{"host.test", "aAaA"}, {{"host.test", AAAA}}},
        {{"-j8", "host.test"}, {{"host.test", A}}, std::nullopt, 8},
        {{"-j", "8", "host.test"}, {{"host.test", A}}, std::nullopt, 8},
        {{"-j", "1", "host.test", "-j1024"}, {{"host.test", A}}, std::nullopt, 1024},
        // Every later -f takes the -t in effect; "-" is standard input.
        {{"-f", "first.txt", "-t", "MX", "-f", "q.txt", "-tTXT", "-fother.txt", "-f", "-"},
         {},
         std::nullopt,
         0,
         {{"first.txt", A}, {"q.txt", MX}, {"other.txt", TXT}, {"-", TXT}}},
        {{"-f", "q.txt", "x.test"}, {{"x.test", A}}, std::nullopt, 0, {{"q.txt", A}}},
        // An address is asked for all records under its reversed name, whatever the type.
        {{"192.0.2.1", "MX"}, {{"1.2.0.192.in-addr.arpa", ALL}}},
        {{"MX", "192.0.2.1"}, {{"1.2.0.192.in-addr.arpa", ALL}}},
        {{"-t", "TXT", "192.0.2.1"}, {{"1.2.0.192.in-addr.arpa", ALL}}},
        {{"2001:db8::1", "AAAA"}, {{Ip6Name, ALL}}},
        {{"NS", "2001:DB8::1"}, {{Ip6Name, ALL}}},
        {{"@one.test", "host.test", "@two.test"}, {{"host.test", A}}, "two.test"},
        {{"@[::1]", "host.test"}, {{"host.test", A}}, "[::1]"},
        // A type word sets the latest name's type once; the next one is the next name's.
        {{"one.test", "MX", "TXT", "two.test"}, {{"one.test", MX}, {"two.test", TXT}}},
        {{"MX", "one.test", "TXT", "two.test"}, {{"one.test", MX}, {"two.test", TXT}}},
        {{"one.test", "two.test", "NS"}, {{"one.test", A}, {"two.test", NS}}},
        {{"", "host.test", "", "MX", ""}, {{"host.test", MX}}},
        {{Name253}, {{Name253, A}}},
        // Labels of 1 to 63 bytes, one dot at the end, the root.
        {{Label63, "MX"}, {{Label63, MX}}},
        {{"host.test."}, {{"host.test.", A}}},
        {{".", "NS"}, {{".", NS}}},
    };
    for (const ParseCase& c : cases) {
        const CommandLine line = parseCommandLine(c.words);
        SCOPED_TRACE(shown(c.words));
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(line.action, CommandLine::Action::Lookup);
        EXPECT_EQ(askedOf(line), c.asked);
        EXPECT_EQ(line.server, c.server);
        EXPECT_EQ(line.inFlight, c.inFlight);
        EXPECT_EQ(filesOf(line), c.files);
    }
}

TEST(CommandLine, AUsageErrorIsOneLineAboutTheFirstWrongWord)
{
    const std::pair<Words, std::string> cases[] = {
        {{"-x", "host.test"}, "unknown option: -x"},
        {{"host.test", "-"}, "unknown option: -"},
        {{"--", "host.test"}, "unknown option: --"},
        {{"--verbose", "host.test"}, "unknown option: --verbose"},
        {{"-x", "-y"}, "unknown option: -x"},
        {{"-x", "--help"}, "unknown option: -x"},
        {{"-j", "0", "host.test"}, "-j takes a number from 1 to 1024, not: 0"},
        {{"-j1025", "host.test"}, "-j takes a number from 1 to 1024, not: 1025"},
        {{"-j", "x", "host.test"}, "-j takes a number from 1 to 1024, not: x"},
        {{"-j", "-5", "host.test"}, "-j takes a number from 1 to 1024, not: -5"},
        {{"-j", "8x", "host.test"}, "-j takes a number from 1 to 1024, not: 8x"},
        {{"-j", "--help"}, "-j takes a number from 1 to 1024, not: --help"},
        {{"host.test", "-j"}, "-j needs a value"},
        {{"-t", "FOO", "host.test"},
         "-t takes a type word (A CNAME HINFO MB MG MINFO MR MX NS AAAA PTR TXT SOA SRV CAA ALL "
         "ANY), not: FOO"},
        {{"host.test", "-t"}, "-t needs a value"},
        {{"host.test", "-f"}, "-f needs a value"},
        {{}, "no name to look up (dromble --help)"},
        {{"@ns.test", "-t", "MX", "-j", "4"}, "no name to look up (dromble --help)"},
        {{"host.test", "A", "MX"}, "no name to look up for MX (dromble --help)"},
        {{"MX"}, "no name to look up for MX (dromble --help)"},
        {{"one.test", "MX", "TXT", "AAAA", "two.test"},
         "no name to look up for TXT (dromble --help)"},
        {{"@", "host.test"}, "@ needs a name server"},
        {{Name254}, "Cannot ask for \"" + Name254 + "\": the name is longer than 255 bytes"},
        // A name the wire cannot carry (RFC 1035 section 2.3.4), quoted.
        {{"host.test", "a..test", "MX"}, "Cannot ask for \"a..test\": a label is empty"},
        {{".test"}, "Cannot ask for \".test\": a label is empty"},
        {{"-t", "MX", "host.test.."}, "Cannot ask for \"host.test..\": a label is empty"},
        {{Label64}, "Cannot ask for \"" + Label64 + "\": a label is longer than 63 characters"},
        {{"-j", "0", "--version"}, "-j takes a number from 1 to 1024, not: 0"},
    };
    for (const auto& [words, error] : cases) {
        EXPECT_EQ(parseCommandLine(words).error, error) << shown(words);
    }
}

TEST(CommandLine, HelpAndVersionWinWhenReachedBeforeAnyError)
{
    using Action = CommandLine::Action;
    const std::pair<Words, Action> cases[] = {
        {{"-h"}, Action::Help},
        {{"--help", "-x"}, Action::Help},
        {{"host.test", "--help", "-j", "0"}, Action::Help},
        {{"--version", "host.test"}, Action::Version},
        {{"--version", "--help"}, Action::Version},
        {{"MX", "--version"}, Action::Version},
    };
    for (const auto& [words, action] : cases) {
        const CommandLine line = parseCommandLine(words);
        EXPECT_EQ(line.action, action) << shown(words);
        EXPECT_EQ(line.error, "") << shown(words);
    }
}

} // namespace
