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
// A question as asked: its name, its QTYPE and its QCLASS.
struct Asked {
    std::string name;
    uint16_t type;
    // 1 is IN, so a row of the table names a class only where it differs from that.
    uint16_t qclass = 1;
    // Compares member by member, which is what lets EXPECT_EQ compare whole lists, order and
    // length included.
    bool operator==(const Asked&) const = default;
};
using AskedList = std::vector<Asked>;

// Lets GoogleTest print the elements of a list that differs as "name type class" instead of raw
// bytes.
void PrintTo(const Asked& asked, std::ostream* out)
{
    *out << asked.name << " " << asked.type << " " << asked.qclass;
}

// A -f file: its path, the QTYPE of its lines that give none (0: none given) and their
// QCLASS.
struct File {
    std::string path;
    // 0 is also the number of TYPE0, so a file explicitly given that type would look the same here
    // as one given none.
    uint16_t type;
    uint16_t qclass = 1;
    bool operator==(const File&) const = default;
};
using Files = std::vector<File>;

void PrintTo(const File& file, std::ostream* out)
{
    *out << file.path << " " << file.type << " " << file.qclass;
}

// The numbers are written out here rather than taken from wire/recordtypes.h, so a wrong entry in
// the parser's table cannot also change what the tests expect.
constexpr uint16_t A = 1, NS = 2, PTR = 12, MX = 15, TXT = 16, AAAA = 28, HTTPS = 65, ALL = 255;
// ANYCLASS and ALL are both 255. The word "any" is a class after -c and a type when it stands
// alone: "-c any one.test any" gives both.
constexpr uint16_t IN = 1, CH = 3, HS = 4, ANYCLASS = 255;

// A name of `length` bytes in labels of at most 63.
std::string nameOfLength(std::size_t length)
{
    // For 253 this builds labels of 63, 63, 63 and 61 bytes with three dots between them. A length
    // that is a multiple of 64 would end in a dot, because the dot is added before the room left
    // for the next label is known.
    std::string name;
    while (name.size() < length) {
        if (!name.empty()) {
            name += '.';
        }
        // The second bound stops the last label at the wanted length; the first keeps every label
        // legal, so that a name can only be wrong by its total length.
        name.append(std::min<std::size_t>(63, length - name.size()), 'n');
    }
    return name;
}

// As long as the wire allows (RFC 1035 section 3.1: 255 bytes on the wire), and one more.
const std::string Name253 = nameOfLength(253);
// On the wire a name takes two bytes more than its text without a final dot: the length byte of
// the first label and the root's zero byte. So 253 becomes 255, which fits, and 254 becomes 256,
// which does not.
const std::string Name254 = nameOfLength(254);
const std::string Label63 = std::string(63, 'x') + ".test";
// 69 bytes in all, far below the limit for a whole name, so only the label of 64 can be refused.
const std::string Label64 = std::string(64, 'x') + ".test";
// 2001:db8::1 under ip6.arpa.
const std::string Ip6Name =
    "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa";

// Reduces the parsed questions to the three members the tables compare, in the order they were
// parsed, so a question out of its place fails too.
AskedList askedOf(const CommandLine& line)
{
    AskedList asked;
    for (const AskedQuestion& question : line.questions) {
        asked.push_back({question.name, question.typeCode, question.qclass});
    }
    return asked;
}

Files filesOf(const CommandLine& line)
{
    Files files;
    for (const QuestionFile& file : line.files) {
        // A missing type becomes 0, as the tables write it: "-f first.txt" before any -t gives 0,
        // while "-t MX -f q.txt" gives 15.
        files.push_back({file.path, file.typeCode.value_or(0), file.qclass});
    }
    return files;
}

// The words as a shell would show them, for failure messages. The quotes keep an empty word
// visible: "" and "MX" become '' 'MX'.
std::string shown(const Words& words)
{
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + ("'" + word + "'");
    }
    return text;
}

// Rows fill the members by position and leave off the end. The defaults are therefore the values
// expected when the words say nothing of a server, of -j or of files.
struct ParseCase {
    Words words;
    AskedList asked;
    std::optional<std::string> server = std::nullopt;
    // 0 means that no -j was given; "-j 0" is a usage error, so the two cannot be confused.
    uint16_t inFlight = 0;
    Files files = {};
};

// Each row is a command line that must parse without an error, next to everything it is expected
// to ask.
TEST(CommandLine, ReadsOptionsServerNamesAndTypeWordsInAnyOrder)
{
    // How far -t and -c reach back: in "-tTXT -c CH one.test two.test -t MX -cIN three.test" the
    // later pair changes two.test, the latest name, and three.test after it, but one.test keeps
    // TXT and CH. A file is not reached back to: first.txt keeps 0 although -t MX follows it. Nor
    // does -t touch an address given with -x, which stays PTR, while a type word of its own right
    // after it does count. Where -j or @ is repeated, the last one wins, and empty words are
    // skipped.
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
        {{"-j10000", "host.test"}, {{"host.test", A}}, std::nullopt, 10000},
        // Every later -f takes the -t and the -c in effect; "-" is standard input.
        {{"-f", "first.txt", "-t", "MX", "-f", "q.txt", "-tTXT", "-fother.txt", "-c", "CH", "-f",
          "-"},
         {},
         std::nullopt,
         0,
         {{"first.txt", 0}, {"q.txt", MX}, {"other.txt", TXT}, {"-", TXT, CH}}},
        {{"-f", "q.txt", "x.test"}, {{"x.test", A}}, std::nullopt, 0, {{"q.txt", 0}}},
        // An address is asked under its reversed name: for the type given, else PTR.
        {{"192.0.2.1", "MX"}, {{"1.2.0.192.in-addr.arpa", MX}}},
        {{"MX", "192.0.2.1"}, {{"1.2.0.192.in-addr.arpa", MX}}},
        {{"-t", "TXT", "192.0.2.1"}, {{"1.2.0.192.in-addr.arpa", TXT}}},
        {{"192.0.2.1"}, {{"1.2.0.192.in-addr.arpa", PTR}}},
        {{"2001:db8::1", "AAAA"}, {{Ip6Name, AAAA}}},
        {{"NS", "2001:DB8::1"}, {{Ip6Name, NS}}},
        {{"2001:db8::1"}, {{Ip6Name, PTR}}},
        // With --classic, wherever it stands, an address is asked as the dialog asks it: for
        // all records; -x still asks PTR.
        {{"--classic", "192.0.2.1", "MX"}, {{"1.2.0.192.in-addr.arpa", ALL}}},
        {{"2001:db8::1", "--classic"}, {{Ip6Name, ALL}}},
        {{"--classic", "-tTXT", "-c", "CH", "one.test", "two.test", "-t", "MX", "-cIN",
          "three.test"},
         {{"one.test", TXT, CH}, {"two.test", MX, IN}, {"three.test", MX, IN}}},
        {{"-x", "192.0.2.1", "host.test", "MX", "--classic"},
         {{"1.2.0.192.in-addr.arpa", PTR}, {"host.test", MX}}},
        // -x asks PTR for an address, or the type word that comes with it, as dig does.
        {{"-x", "192.0.2.1"}, {{"1.2.0.192.in-addr.arpa", PTR}}},
        {{"-x", "192.0.2.1", "MX"}, {{"1.2.0.192.in-addr.arpa", MX}}},
        {{"-t", "MX", "-x2001:db8::1", "ns.test", "NS"}, {{Ip6Name, PTR}, {"ns.test", NS}}},
        // -t and -c after a name are its type and class when it has none of its own, as in
        // dig ("example.test -t MX"), and those of the names after it.
        {{"example.test", "-t", "MX"}, {{"example.test", MX}}},
        {{"example.test", "-c", "CH"}, {{"example.test", A, CH}}},
        {{"-t", "MX", "example.test", "-t", "TXT", "other.test"},
         {{"example.test", TXT}, {"other.test", TXT}}},
        {{"example.test", "NS", "-t", "MX"}, {{"example.test", NS}}},
        // Every type of the table by its mnemonic, in any case, and by its number.
        {{"host.test", "https"}, {{"host.test", HTTPS}}},
        {{"host.test", "TYPE65"}, {{"host.test", HTTPS}}},
        {{"-t", "type65535", "host.test"}, {{"host.test", 65535}}},
        {{"host.test", "NSAP-PTR", "TYPE0", "other.test"}, {{"host.test", 23}, {"other.test", 0}}},
        // Class words, in either order with the type; -c for every later name.
        {{"version.bind", "TXT", "CH"}, {{"version.bind", TXT, CH}}},
        {{"CH", "TXT", "version.bind"}, {{"version.bind", TXT, CH}}},
        {{"version.bind", "chaos", "TXT", "other.test"},
         {{"version.bind", TXT, CH}, {"other.test", A}}},
        {{"-c", "HS", "one.test", "two.test", "IN"}, {{"one.test", A, HS}, {"two.test", A, IN}}},
        {{"-cCLASS255", "one.test"}, {{"one.test", A, ANYCLASS}}},
        {{"-c", "any", "one.test", "any"}, {{"one.test", ALL, ANYCLASS}}},
        {{"one.test", "CLASS7"}, {{"one.test", A, 7}}},
        // -q and "--": the word is a name, whatever it looks like.
        {{"-q", "mx", "MX"}, {{"mx", MX}}},
        {{"-qch"}, {{"ch", A}}},
        {{"--", "MX", "-x", "+short", "@ns.test"},
         {{"MX", A}, {"-x", A}, {"+short", A}, {"@ns.test", A}}},
        {{"MX", "--", "a"}, {{"a", MX}}},
        {{"--", "host.test", "--help"}, {{"host.test", A}, {"--help", A}}},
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
        // Adds the words to the message of each check below that fails, and ends with this turn of
        // the loop.
        SCOPED_TRACE(shown(c.words));
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(line.action, CommandLine::Action::Lookup);
        EXPECT_EQ(askedOf(line), c.asked);
        // Compares optionals, so a line without "@" must leave the server unset; an empty string
        // would not match.
        EXPECT_EQ(line.server, c.server);
        EXPECT_EQ(line.inFlight, c.inFlight);
        EXPECT_EQ(filesOf(line), c.files);
    }
}

// What the words say of the whole run: the server's port and family, the transport, RD,
// the time-out, the presentation, the tries, the rate, the order of the blocks and the
// summary.
struct RunCase {
    // The loop adds the name after these words, so a row must not end in an option that is still
    // waiting for its value.
    Words words; // "host.test" follows them
    // 0 stands for no -p. It cannot be mistaken for a port that was given, because "-p 0" is
    // refused.
    uint16_t port = 0;
    ServerFamily family = ServerFamily::Any;
    Transport transport = Transport::Udp;
    bool recursion = true;
    // 0 when there is no +time; the values taken are 1 to 255.
    uint16_t seconds = 0;
    // Full is what is left when no word chooses. The "--" and "+" spellings of a choice are equal,
    // and repeating the same choice is no conflict, as "+short --short" shows.
    Presentation presentation = Presentation::Full;
    std::optional<std::string> server = std::nullopt;
    // Both +tries and +retry end up in this one member: "+tries=5 +retry=2" sets 5 and then 2 + 1
    // = 3. 0 means that neither was given, as "+retry=0" already makes 1.
    uint16_t tries = 0;
    // Wider than the other numbers because --rate goes up to 10,000,000, far past the 65,535 of 16
    // bits. 0 means no --rate.
    uint32_t rate = 0;
    bool ordered = false;
    bool stats = false;
};

// Each row checks every member, so a word that changes something besides its own setting fails as
// well.
TEST(CommandLine, ReadsTheWordsOfTheWholeRun)
{
    using enum Presentation;
    // The first row has no words at all and pins the defaults. Rows about the later members name
    // them with designated initialisers, where filling by position would mean repeating every
    // default before them.
    const RunCase cases[] = {
        {{}},
        {{"-p", "5353"}, 5353},
        {{"-p1", "-p65535"}, 65535},
        {{"-4"}, 0, ServerFamily::Ipv4},
        {{"-6", "-6"}, 0, ServerFamily::Ipv6},
        {{"+tcp"}, 0, ServerFamily::Any, Transport::Tcp},
        {{"+tcp", "+notcp"}, 0, ServerFamily::Any, Transport::Udp},
        {{"+norecurse"}, 0, ServerFamily::Any, Transport::Udp, false},
        {{"+norecurse", "+recurse"}, 0, ServerFamily::Any, Transport::Udp, true},
        {{"+time=1"}, 0, ServerFamily::Any, Transport::Udp, true, 1},
        {{"+time=255"}, 0, ServerFamily::Any, Transport::Udp, true, 255},
        {{"--classic"}, 0, ServerFamily::Any, Transport::Udp, true, 0, Classic},
        {{"--short"}, 0, ServerFamily::Any, Transport::Udp, true, 0, Short},
        {{"+short", "--short"}, 0, ServerFamily::Any, Transport::Udp, true, 0, Short},
        {{"--json"}, 0, ServerFamily::Any, Transport::Udp, true, 0, Json},
        {{"+json"}, 0, ServerFamily::Any, Transport::Udp, true, 0, Json},
        // The server's text is kept as written; the run reads its port and brackets.
        {{"@127.0.0.1:5353", "-p", "53"},
         53,
         ServerFamily::Any,
         Transport::Udp,
         true,
         0,
         Full,
         "127.0.0.1:5353"},
        {{"@[2001:db8::1]:53", "-6"},
         0,
         ServerFamily::Ipv6,
         Transport::Udp,
         true,
         0,
         Full,
         "[2001:db8::1]:53"},
        {{"@ns.test#5353"}, 0, ServerFamily::Any, Transport::Udp, true, 0, Full, "ns.test#5353"},
        // N retries are N + 1 tries; of +tries and +retry the last one counts.
        {.words = {"+tries=1"}, .tries = 1},
        {.words = {"+tries=10"}, .tries = 10},
        {.words = {"+retry=0"}, .tries = 1},
        {.words = {"+retry=9"}, .tries = 10},
        {.words = {"+tries=5", "+retry=2"}, .tries = 3},
        {.words = {"+retry=2", "+tries=5"}, .tries = 5},
        {.words = {"--rate", "1"}, .rate = 1},
        {.words = {"--rate=10000000"}, .rate = 10000000},
        {.words = {"--rate=50", "--rate", "70"}, .rate = 70},
        {.words = {"--ordered"}, .ordered = true},
        {.words = {"--stats", "--stats"}, .stats = true},
        {.words = {"--stats", "+tcp", "--ordered", "+tries=2", "--rate=9"},
         .transport = Transport::Tcp,
         .tries = 2,
         .rate = 9,
         .ordered = true,
         .stats = true},
    };
    for (const RunCase& c : cases) {
        // A copy, as the rows are const and the name still has to be added.
        Words words = c.words;
        words.push_back("host.test");
        const CommandLine line = parseCommandLine(words);
        SCOPED_TRACE(shown(words));
        EXPECT_EQ(line.error, "");
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments. The check itself shows that the words of the run leave the question as it
        // was: one name, type A, class IN.
        EXPECT_EQ(askedOf(line), (AskedList{{"host.test", A}}));
        EXPECT_EQ(line.port, c.port);
        EXPECT_EQ(line.family, c.family);
        EXPECT_EQ(line.transport, c.transport);
        EXPECT_EQ(line.recursion, c.recursion);
        EXPECT_EQ(line.seconds, c.seconds);
        EXPECT_EQ(line.presentation, c.presentation);
        EXPECT_EQ(line.server, c.server);
        EXPECT_EQ(line.tries, c.tries);
        EXPECT_EQ(line.rate, c.rate);
        EXPECT_EQ(line.ordered, c.ordered);
        EXPECT_EQ(line.stats, c.stats);
    }
}

// Parsing stops at the first word that cannot be right: "-z -y" complains of -z alone, and a
// --help after a wrong word no longer helps.
TEST(CommandLine, AUsageErrorIsOneLineAboutTheFirstWrongWord)
{
    // An option that needs a value takes the next word whatever it looks like, so "--rate --help"
    // is a bad number and not a call for help. Numbers must be whole: "8x" and "2s" are refused,
    // and the limits are tried just outside on both sides where there are two. A type word without
    // a name is reported by name: in "one.test MX TXT AAAA two.test" MX goes to one.test, TXT
    // waits for the next name, and AAAA arrives first, so TXT is the one named. A -t without a
    // name gets the plain message, being a setting and not a waiting word.
    const std::pair<Words, std::string> cases[] = {
        {{"-z", "host.test"}, "unknown option: -z"},
        {{"host.test", "-"}, "unknown option: -"},
        {{"--verbose", "host.test"}, "unknown option: --verbose"},
        {{"-z", "-y"}, "unknown option: -z"},
        {{"-z", "--help"}, "unknown option: -z"},
        {{"-46", "host.test"}, "unknown option: -46"},
        // The "+" words of other tools that this one does not take: never sent as names.
        {{"host.test", "+dnssec"}, "unknown option: +dnssec"},
        {{"+nsid", "host.test"}, "unknown option: +nsid"},
        {{"+bufsize=1232", "host.test"}, "unknown option: +bufsize=1232"},
        {{"+tls", "host.test"}, "unknown option: +tls"},
        {{"+https", "host.test"}, "unknown option: +https"},
        {{"+edns=0", "host.test"}, "unknown option: +edns=0"},
        {{"+cookie", "host.test"}, "unknown option: +cookie"},
        {{"+subnet=192.0.2.0/24", "host.test"}, "unknown option: +subnet=192.0.2.0/24"},
        {{"+padding=468", "host.test"}, "unknown option: +padding=468"},
        {{"+", "host.test"}, "unknown option: +"},
        {{"+short=yes", "host.test"}, "unknown option: +short=yes"},
        {{"+time", "host.test"}, "unknown option: +time"},
        {{"+time=0", "host.test"}, "+time takes a number of seconds from 1 to 255, not: 0"},
        {{"+time=256", "host.test"}, "+time takes a number of seconds from 1 to 255, not: 256"},
        {{"+time=", "host.test"}, "+time takes a number of seconds from 1 to 255, not: "},
        {{"+time=2s", "host.test"}, "+time takes a number of seconds from 1 to 255, not: 2s"},
        {{"+tries", "host.test"}, "unknown option: +tries"},
        {{"+tries=0", "host.test"}, "+tries takes a number from 1 to 10, not: 0"},
        {{"+tries=11", "host.test"}, "+tries takes a number from 1 to 10, not: 11"},
        {{"+tries=", "host.test"}, "+tries takes a number from 1 to 10, not: "},
        {{"+tries=3x", "host.test"}, "+tries takes a number from 1 to 10, not: 3x"},
        {{"+retry", "host.test"}, "unknown option: +retry"},
        {{"+retries=2", "host.test"}, "unknown option: +retries=2"},
        {{"+retry=10", "host.test"}, "+retry takes a number from 0 to 9, not: 10"},
        {{"+retry=-1", "host.test"}, "+retry takes a number from 0 to 9, not: -1"},
        {{"--rate", "0", "host.test"}, "--rate takes a number from 1 to 10000000, not: 0"},
        {{"--rate=10000001", "host.test"},
         "--rate takes a number from 1 to 10000000, not: 10000001"},
        {{"--rate=", "host.test"}, "--rate takes a number from 1 to 10000000, not: "},
        {{"--rate", "fast", "host.test"}, "--rate takes a number from 1 to 10000000, not: fast"},
        {{"--rate", "--help"}, "--rate takes a number from 1 to 10000000, not: --help"},
        {{"host.test", "--rate"}, "--rate needs a value"},
        {{"--rates=5", "host.test"}, "unknown option: --rates=5"},
        {{"--order", "host.test"}, "unknown option: --order"},
        {{"--stats=yes", "host.test"}, "unknown option: --stats=yes"},
        {{"-p", "0", "host.test"}, "-p takes a port from 1 to 65535, not: 0"},
        {{"-p65536", "host.test"}, "-p takes a port from 1 to 65535, not: 65536"},
        {{"-p", "domain", "host.test"}, "-p takes a port from 1 to 65535, not: domain"},
        {{"host.test", "-p"}, "-p needs a value"},
        {{"-x", "host.test"}, "-x takes an IPv4 or IPv6 address, not: host.test"},
        {{"-x", "1::2::3"}, "-x takes an IPv4 or IPv6 address, not: 1::2::3"},
        {{"-x"}, "-x needs a value"},
        {{"-q"}, "-q needs a value"},
        {{"-c", "XX", "host.test"}, "-c takes a class (IN, CH, HS, ANY, CLASS3, ...), not: XX"},
        {{"-c", "CLASS65536", "host.test"},
         "-c takes a class (IN, CH, HS, ANY, CLASS3, ...), not: CLASS65536"},
        {{"host.test", "CH", "HS"}, "no name to look up for HS (dromble --help)"},
        {{"CH", "HS", "host.test"}, "no name to look up for CH (dromble --help)"},
        {{"-4", "-6", "host.test"}, "-4 and -6 exclude each other"},
        {{"--short", "host.test", "--json"}, "--short and --json exclude each other"},
        {{"+json", "--classic", "host.test"}, "+json and --classic exclude each other"},
        {{"+short", "--json", "host.test"}, "+short and --json exclude each other"},
        {{"-j", "0", "host.test"}, "-j takes a number from 1 to 10000, not: 0"},
        {{"-j10001", "host.test"}, "-j takes a number from 1 to 10000, not: 10001"},
        {{"-j", "x", "host.test"}, "-j takes a number from 1 to 10000, not: x"},
        {{"-j", "-5", "host.test"}, "-j takes a number from 1 to 10000, not: -5"},
        {{"-j", "8x", "host.test"}, "-j takes a number from 1 to 10000, not: 8x"},
        {{"-j", "--help"}, "-j takes a number from 1 to 10000, not: --help"},
        {{"host.test", "-j"}, "-j needs a value"},
        {{"-t", "FOO", "host.test"}, "-t takes a record type (A, MX, TYPE65, ...), not: FOO"},
        {{"-t", "TYPE65536", "host.test"},
         "-t takes a record type (A, MX, TYPE65, ...), not: TYPE65536"},
        {{"-t", "IN", "host.test"}, "-t takes a record type (A, MX, TYPE65, ...), not: IN"},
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
        {{"-j", "0", "--version"}, "-j takes a number from 1 to 10000, not: 0"},
    };
    for (const auto& [words, error] : cases) {
        // Only the message is compared; what the other members hold after an error is left open.
        EXPECT_EQ(parseCommandLine(words).error, error) << shown(words);
    }
}

// The words are read from left to right and the first that settles the matter ends the reading.
// "host.test --help -j 0" is help because the bad -j is never reached, while "-j 0 --version" in
// the table above is an error.
TEST(CommandLine, HelpAndVersionWinWhenReachedBeforeAnyError)
{
    using Action = CommandLine::Action;
    // "--help -x" and "MX --version" would be errors if the line were read or checked to its end:
    // -x has no value and MX has no name.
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
        // Checked apart from the action, so that no message is left behind when help or the
        // version is chosen.
        EXPECT_EQ(line.error, "") << shown(words);
    }
}

} // namespace
