#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/recordingsinks.h"
#include "tests/wire/bytes.h"
#include "wire/codec.h"
#include "wire/recordtypes.h"

namespace {

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------- encodeName

struct EncodeCase {
    const char* name;
    Bytes encoded;
};

TEST(EncodeName, LaysOutLabelsAsTheDottedTextSays)
{
    const EncodeCase cases[] = {
        {"ab.cde", {0x02, 'a', 'b', 0x03, 'c', 'd', 'e', 0x00}},
        {"ab.cde.", {0x02, 'a', 'b', 0x03, 'c', 'd', 'e', 0x00}}, // trailing dot adds nothing
        {"", {0x00}},
        {".", {0x00}},                                // one empty label, no second zero
        {"a..", {0x01, 'a', 0x00}},                   // the empty last label is the terminator
        {"a..b", {0x01, 'a', 0x00, 0x01, 'b', 0x00}}, // two dots in a row: an empty label
        {"a b\xc3\xa9", {0x05, 'a', ' ', 'b', 0xc3, 0xa9, 0x00}}, // bytes go out as they are
        // Escapes (RFC 1035 section 5.1): the byte each stands for.
        {"a\\.b.c", {0x03, 'a', '.', 'b', 0x01, 'c', 0x00}}, // an escaped dot is in its label
        {"a\\\\b", {0x03, 'a', '\\', 'b', 0x00}},
        {"a\\ b\\c", {0x04, 'a', ' ', 'b', 'c', 0x00}}, // any other character is itself
        {"\\000\\255\\065\\0100", {0x05, 0x00, 0xff, 'A', 0x0a, '0', 0x00}}, // three digits
        {"a.\\.", {0x01, 'a', 0x01, '.', 0x00}}, // an escaped dot at the end is a label
        {"\\.\\..", {0x02, '.', '.', 0x00}},     // ...and the dot after it the trailing one
        {"\\\\.", {0x01, '\\', 0x00}},           // an escaped backslash escapes no dot
        // A backslash that starts no escape is a byte, as are the characters after it.
        {"a\\", {0x02, 'a', '\\', 0x00}},
        {"\\12x", {0x04, '\\', '1', '2', 'x', 0x00}},
        {"\\1", {0x02, '\\', '1', 0x00}},
        {"\\256", {0x04, '\\', '2', '5', '6', 0x00}},
    };
    for (const EncodeCase& c : cases) {
        uint8_t out[64];
        std::memset(out, 0xee, sizeof out);
        const uint16_t n = encodeName(out, c.name);
        EXPECT_EQ(Bytes(out, out + n), c.encoded) << '"' << c.name << '"';
        EXPECT_EQ(out[n], 0xee) << '"' << c.name << "\": wrote past its count";
        // The question's check counts the same bytes.
        EXPECT_TRUE(questionFits(c.name, HeaderSize + n + 4)) << '"' << c.name << '"';
        EXPECT_FALSE(questionFits(c.name, HeaderSize + n + 3)) << '"' << c.name << '"';
    }
}

TEST(EncodeName, LongLabelKeepsTheLowEightBitsOfItsLength)
{
    const std::string name(300, 'x'); // no limit is enforced: 300 = 0x12c
    std::vector<uint8_t> out(name.size() + 2);
    ASSERT_EQ(encodeName(out.data(), name.c_str()), 302);
    EXPECT_EQ(out[0], 0x2c);
    EXPECT_EQ(out[301], 0x00);
}

// ---------------------------------------------------------------- buildQuestion

TEST(BuildQuestion, StandardQueryWithRecursionDesired)
{
    uint8_t buffer[DatagramSize];
    std::memset(buffer, 0xee, sizeof buffer);
    const Bytes expected = {
        0x00, 0x01,                                 // [0:2) ID 1
        0x01,                                       // [2] RD set, everything else 0
        0x00,                                       // [3] RA, Z, RCODE 0
        0x00, 0x01,                                 // [4:6) QDCOUNT 1
        0x00, 0x00,                                 // [6:8) ANCOUNT
        0x00, 0x00,                                 // [8:10) NSCOUNT
        0x00, 0x00,                                 // [10:12) ARCOUNT
        0x02, 'a',  'b', 0x03, 'c', 'd', 'e', 0x00, // [12:20) QNAME ab.cde
        0x00, 0x01,                                 // [20:22) QTYPE A
        0x00, 0x01,                                 // [22:24) QCLASS IN
    };
    ASSERT_EQ(buildQuestion(buffer, sizeof buffer, 1, "ab.cde", 1), 24);
    EXPECT_EQ(Bytes(buffer, buffer + 24), expected);
    EXPECT_EQ(buffer[24], 0xee) << "nothing follows the question";
}

// ---------------------------------------------------------------- repliesToQuestion

TEST(RepliesToQuestion, OnlyAReplyWithTheIdQrAndTheQuestionRepeatedAnswersIt)
{
    uint8_t question[DatagramSize];
    const uint16_t length = buildQuestion(question, sizeof question, 0x1234, "ab.cde", 1);
    ASSERT_EQ(length, 24);
    // The question turned into its reply: QR set, one answer record after the question.
    Bytes reply(question, question + length);
    reply[2] |= 0x80;
    reply[7] = 1;
    reply.insert(reply.end(), {0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 10, 1, 2, 3});
    const auto answers = [&](const Bytes& bytes) {
        return repliesToQuestion(question, length, bytes.data(), uint16_t(bytes.size()));
    };
    struct Case {
        const char* what;
        std::size_t at; // the byte changed
        uint8_t value;
        bool answers;
    };
    for (const Case& c : {
             Case{"the reply", 0, 0x12, true},
             Case{"the name in another case", 13, 'A', true},
             Case{"another ID", 1, 0x35, false},
             Case{"QR clear", 2, 0x01, false},
             Case{"another name", 14, 'c', false},
             Case{"another type", 21, 28, false},
             Case{"another class", 23, 3, false},
             Case{"two questions", 5, 2, false},
             Case{"no question, NOERROR", 5, 0, false},
         }) {
        SCOPED_TRACE(c.what);
        Bytes changed = reply;
        changed[c.at] = c.value;
        EXPECT_EQ(answers(changed), c.answers);
    }
    // Without a question section, an error is taken: a server that cannot parse a question
    // may not repeat it.
    Bytes formErr(reply.begin(), reply.begin() + 12);
    formErr[3] = 0x01;
    formErr[5] = 0;
    formErr[7] = 0;
    EXPECT_TRUE(answers(formErr));
    // Shorter than its question, or than a header: never read past its end.
    EXPECT_FALSE(answers(Bytes(reply.begin(), reply.begin() + length - 1)));
    EXPECT_FALSE(answers(Bytes(reply.begin(), reply.begin() + 11)));
}

TEST(BuildQuestion, IdentifierAndTypeAreBigEndianAndTheEmptyNameIsOneZero)
{
    uint8_t buffer[DatagramSize];
    ASSERT_EQ(buildQuestion(buffer, sizeof buffer, 0xabcd, "", 0x01ff), 17);
    EXPECT_EQ(buffer[0], 0xab);
    EXPECT_EQ(buffer[1], 0xcd);
    EXPECT_EQ(Bytes(buffer + 12, buffer + 17), (Bytes{0x00, 0x01, 0xff, 0x00, 0x01}));
}

TEST(BuildQuestion, ClassAndRecursionAreTheAskersChoice)
{
    uint8_t buffer[DatagramSize];
    // version.bind TXT CH, recursion not desired: RD clear, QCLASS 3 (RFC 1035 section 3.2.4).
    ASSERT_EQ(buildQuestion(buffer, sizeof buffer, 9, "version.bind", 16, 3, false), 30);
    EXPECT_EQ(buffer[2], 0x00);
    EXPECT_EQ(Bytes(buffer + 26, buffer + 30), (Bytes{0x00, 0x10, 0x00, 0x03}));
}

// `part` written `count` times.
std::string repeated(const std::string& part, size_t count)
{
    std::string s;
    for (size_t i = 0; i < count; ++i) {
        s += part;
    }
    return s;
}

// A name of exactly 255 bytes on the wire: three labels of 63 and one of 61.
const std::string LongestName = std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                                std::string(63, 'c') + "." + std::string(61, 'd');

TEST(BuildQuestion, NeverWritesPastItsBuffer)
{
    // 12 + (k + 2) + 4 bytes for a name of k characters: the longest name needs 271.
    constexpr uint16_t Needed = 271;
    EXPECT_TRUE(questionFits(LongestName.c_str(), Needed));
    EXPECT_FALSE(questionFits(LongestName.c_str(), Needed - 1));
    EXPECT_FALSE(questionFits(nullptr));

    std::vector<uint8_t> buffer(DatagramSize + 16, 0xee);
    EXPECT_EQ(buildQuestion(buffer.data(), Needed, 7, LongestName.c_str(), 1), Needed);
    EXPECT_EQ(buffer[Needed], 0xee);

    std::fill(buffer.begin(), buffer.end(), 0xee);
    EXPECT_EQ(buildQuestion(buffer.data(), Needed - 1, 7, LongestName.c_str(), 1), 0);
    EXPECT_EQ(buildQuestion(buffer.data(), DatagramSize, 7, nullptr, 1), 0);
    EXPECT_EQ(buildQuestion(buffer.data(), 23, 7, "ab.cde", 1), 0); // needs 24
    EXPECT_EQ(buildQuestion(buffer.data(), 10, 7, "", 1), 0);
    for (uint8_t b : buffer) {
        ASSERT_EQ(b, 0xee) << "a question that does not fit wrote into the buffer";
    }
    EXPECT_EQ(buildQuestion(buffer.data(), 24, 7, "ab.cde", 1), 24);
}

TEST(BuildQuestion, RefusesANameThatCannotBeAskedAndSaysWhy)
{
    const struct {
        std::string name;
        QuestionNameFault fault;
        const char* line; // after the quoted name
    } cases[] = {
        {"", QuestionNameFault::None, nullptr},
        {".", QuestionNameFault::None, nullptr},
        {"ab.cde.", QuestionNameFault::None, nullptr},
        {LongestName, QuestionNameFault::None, nullptr},
        {std::string(63, 'x') + ".test", QuestionNameFault::None, nullptr},
        {"a..b", QuestionNameFault::EmptyLabel, ": a label is empty"},
        {".a", QuestionNameFault::EmptyLabel, ": a label is empty"},
        {"a.b..", QuestionNameFault::EmptyLabel, ": a label is empty"},
        {"..", QuestionNameFault::EmptyLabel, ": a label is empty"},
        {std::string(64, 'x') + ".test", QuestionNameFault::LongLabel,
         ": a label is longer than 63 characters"},
        {LongestName + "d", QuestionNameFault::LongName, ": the name is longer than 255 bytes"},
        {LongestName + ".e", QuestionNameFault::LongName, ": the name is longer than 255 bytes"},
        // Lengths count the bytes escapes stand for, not the characters typed.
        {"\\.", QuestionNameFault::None, nullptr}, // a label of one dot, not the root
        {"a\\..", QuestionNameFault::None, nullptr},
        {"a\\255.b\\000", QuestionNameFault::None, nullptr},
        {repeated("\\120", 63) + ".test", QuestionNameFault::None, nullptr},
        {LongestName.substr(0, 192) + repeated("\\100", 61), QuestionNameFault::None, nullptr},
        {repeated("\\120", 64), QuestionNameFault::LongLabel,
         ": a label is longer than 63 characters"},
        {std::string(63, 'x') + "\\.", QuestionNameFault::LongLabel,
         ": a label is longer than 63 characters"},
        {LongestName.substr(0, 192) + std::string(58, 'd') + repeated("\\.", 4),
         QuestionNameFault::LongName, ": the name is longer than 255 bytes"},
        {"a\\...b", QuestionNameFault::EmptyLabel, ": a label is empty"},
        // Every backslash starts an escape.
        {"\\", QuestionNameFault::TrailingBackslash, ": a backslash at the end escapes nothing"},
        {"a.b\\\\\\", QuestionNameFault::TrailingBackslash,
         ": a backslash at the end escapes nothing"},
        {"a\\12", QuestionNameFault::ShortEscape, ": a \\DDD escape needs three digits"},
        {"a\\1x.b", QuestionNameFault::ShortEscape, ": a \\DDD escape needs three digits"},
        {"a\\2.5", QuestionNameFault::ShortEscape, ": a \\DDD escape needs three digits"},
        {"a\\256", QuestionNameFault::EscapeAbove255, ": a \\DDD escape is above 255"},
        {"\\999.b", QuestionNameFault::EscapeAbove255, ": a \\DDD escape is above 255"},
        // The first fault is the one given; a long name with a bad escape has that.
        {"a..b\\", QuestionNameFault::EmptyLabel, ": a label is empty"},
        {"a\\1..b", QuestionNameFault::ShortEscape, ": a \\DDD escape needs three digits"},
        {LongestName + "\\", QuestionNameFault::TrailingBackslash,
         ": a backslash at the end escapes nothing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkQuestionName(c.name.c_str()), c.fault) << c.name;
        uint8_t buffer[DatagramSize];
        const uint16_t length = buildQuestion(buffer, DatagramSize, 7, c.name.c_str(), 1);
        EXPECT_EQ(length == 0, c.fault != QuestionNameFault::None) << c.name;
        if (c.line != nullptr) {
            EXPECT_EQ(questionNameFaultLine(c.name.c_str(), c.fault),
                      "Cannot ask for \"" + c.name + "\"" + c.line);
        }
    }
}

TEST(BuildQuestion, TheRefusalQuotesAShownNameAndOnlyTheStartOfALongOne)
{
    EXPECT_EQ(questionNameFaultLine("a\nb..c", QuestionNameFault::EmptyLabel),
              "Cannot ask for \"a\\010b..c\": a label is empty");
    const std::string huge(100000, 'x');
    EXPECT_EQ(questionNameFaultLine(huge.c_str(), QuestionNameFault::LongLabel),
              "Cannot ask for \"" + std::string(300, 'x') +
                  "...\": a label is longer than 63 characters");
}

// ---------------------------------------------------------------- decodeName

struct DecodeCase {
    const char* what;
    Bytes message;
    uint16_t position;
    int16_t result;
    const char* text; // expected text, also after a failure (what was decoded so far)
    Lines lines;
    bool escaped = false;
};

// A message whose offset 12 holds the name cde (a pointer target like a question's).
Bytes withCdeAt12(Bytes first)
{
    first.resize(12, 0xee);
    return join({first, Bytes{0x03, 'c', 'd', 'e', 0x00}});
}

// A message of 500 bytes that ends in the root name at offset 499.
Bytes rootAt499(Bytes first)
{
    first.resize(499, 0xee);
    first.push_back(0x00);
    return first;
}

// Twelve pointers at offsets 0 to 22, each to the next, the last to offset 24; `tail`
// follows at offset 24. Longer than the chain of a usual name.
Bytes pointerChainThen(Bytes tail)
{
    Bytes chain;
    for (uint8_t next = 2; next <= 24; next = uint8_t(next + 2)) {
        chain.insert(chain.end(), {0xc0, next});
    }
    return join({chain, tail});
}

std::string labels(std::initializer_list<size_t> lengths)
{
    std::string s;
    for (size_t length : lengths) {
        s += std::string(1, char(length)) + std::string(length, 'x');
    }
    return s;
}

std::string dotted(std::initializer_list<size_t> lengths)
{
    std::string s;
    for (size_t length : lengths) {
        s += (s.empty() ? "" : ".") + std::string(length, 'x');
    }
    return s;
}

TEST(DecodeName, ResultsTextsAndLines)
{
    const DecodeCase cases[] = {
        {"plain name", {0x02, 'a', 'b', 0x00}, 0, 4, "ab", {}},
        {"root name", {0x00}, 0, 1, "", {}},
        {"label then pointer: the count stops at the pointer",
         withCdeAt12({0x02, 'a', 'b', 0xc0, 0x0c}),
         0,
         5,
         "ab.cde",
         {}},
        {"pointer first", withCdeAt12({0xc0, 0x0c}), 0, 2, "cde", {}},
        {"a second pointer keeps the count of the first",
         join({withCdeAt12({0x01, 'a', 0xc0, 0x11}), Bytes{0x01, 'z', 0xc0, 0x0c}}),
         0,
         4,
         "a.z.cde",
         {}},
        {"label then pointer to the root leaves a trailing dot",
         {0x02, 'a', 'b', 0xc0, 0x05, 0x00},
         0,
         5,
         "ab.",
         {}},
        {"pointer ahead of the name, just below 500", rootAt499({0xc1, 0xf3}), 0, 2, "", {}},
        {"dots, spaces, backslashes and bytes >= 128 stay",
         {0x04, 'a', '.', ' ', '\\', 0x02, 0xc3, 0xa9, 0x00},
         0,
         9,
         "a. \\.\xc3\xa9",
         {}},
        {"control bytes are shown escaped",
         {0x05, 'a', 0x0d, 0x0a, 0x7f, 'b', 0x01, 0x00, 0x00},
         0,
         9,
         "a\\013\\010\\127b.\\000",
         {},
         true},
        {"flag 01", {0x40}, 0, 0, "", {"Unexpected flag in name 64"}},
        {"flag 10 after a label", {0x01, 'a', 0xbf}, 0, 0, "a.", {"Unexpected flag in name 191"}},
        {"pointer to 500", {0xc1, 0xf4}, 0, 0, "", {"Unexpected length in name 500"}},
        {"pointer to itself", {0xc0, 0x00}, 0, 0, "", {"Name pointer loop at 0"}},
        {"two pointers pointing at each other",
         {0xc0, 0x02, 0xc0, 0x00},
         0,
         0,
         "",
         {"Name pointer loop at 2"}},
        {"long chain back to a late target",
         pointerChainThen({0xc0, 0x12}),
         0,
         0,
         "",
         {"Name pointer loop at 18"}},
        {"long chain back to an early target",
         pointerChainThen({0xc0, 0x04}),
         0,
         0,
         "",
         {"Name pointer loop at 4"}},
        {"long chain to a name", pointerChainThen({0x01, 'a', 0x00}), 0, 2, "a", {}},
        {"label and a pointer back to it",
         {0x01, 'a', 0xc0, 0x00},
         0,
         0,
         "a.a.",
         {"Name pointer loop at 0"}},
        {"label cut by the end",
         {0x03, 'a', 'b'},
         0,
         0,
         "",
         {"Name runs past end of message at 1"}},
        {"no terminating zero", {0x01, 'a'}, 0, 0, "a", {"Name runs past end of message at 2"}},
        {"pointer cut by the end",
         {0x01, 'a', 0xc0},
         0,
         0,
         "a.",
         {"Name runs past end of message at 3"}},
        {"pointer beyond the message",
         {0xc0, 0x05},
         0,
         0,
         "",
         {"Name runs past end of message at 5"}},
        {"position beyond the message", {0x00}, 3, 0, "", {"Name runs past end of message at 3"}},
        {"empty message", {}, 0, 0, "", {"Name runs past end of message at 0"}},
    };
    for (const DecodeCase& c : cases) {
        RecordingSinks sinks;
        char out[NameTextSize + 8];
        std::memset(out, 0x55, sizeof out);
        bool escaped = !c.escaped;
        const int16_t result =
            decodeName(out, {c.message.data(), uint16_t(c.message.size()), PointerLimit},
                       c.position, &escaped);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(sinks.lines, c.lines) << c.what;
        ASSERT_NE(std::memchr(out, 0, NameTextSize), nullptr) << c.what << ": not terminated";
        EXPECT_STREQ(out, c.text) << c.what;
        if (result != 0) {
            EXPECT_EQ(escaped, c.escaped) << c.what;
        }
        for (size_t i = NameTextSize; i < sizeof out; ++i) {
            ASSERT_EQ(uint8_t(out[i]), 0x55) << c.what << ": wrote past 256 bytes";
        }
    }
}

TEST(DecodeName, LongNamesStopAt255Characters)
{
    RecordingSinks sinks;
    char out[NameTextSize];

    const Bytes four63 = text(labels({63, 63, 63, 63}) + '\0');
    ASSERT_EQ(decodeName(out, {four63.data(), uint16_t(four63.size()), PointerLimit}, 0), 257);
    EXPECT_EQ(std::string(out), dotted({63, 63, 63, 63}));

    const Bytes under = text(labels({63, 63, 63, 62}) + '\0');
    ASSERT_EQ(decodeName(out, {under.data(), uint16_t(under.size()), PointerLimit}, 0), 256);
    EXPECT_EQ(std::string(out), dotted({63, 63, 63, 62}));
    EXPECT_TRUE(sinks.lines.empty());

    // 255 characters, then a pointer to the root name: the dot has no room and is left
    // out, so the text ends with its 255th character.
    Bytes toRoot = text(labels({63, 63, 63, 63}));
    toRoot.insert(toRoot.end(), {0xc1, 0x02, 0x00}); // [256:258) pointer to 258, [258] root
    ASSERT_EQ(decodeName(out, {toRoot.data(), uint16_t(toRoot.size()), PointerLimit}, 0), 258);
    EXPECT_EQ(std::string(out), dotted({63, 63, 63, 63}));
    EXPECT_TRUE(sinks.lines.empty());

    const Bytes over = text(labels({63, 63, 63, 62, 1}) + '\0');
    EXPECT_EQ(decodeName(out, {over.data(), uint16_t(over.size()), PointerLimit}, 0), 0);
    const Bytes fifth = text(labels({63, 63, 63, 63, 63}) + '\0');
    EXPECT_EQ(decodeName(out, {fifth.data(), uint16_t(fifth.size()), PointerLimit}, 0), 0);
    // A label after 255 characters and a pointer overflows too.
    Bytes pointerThenLabel = text(labels({63, 63, 63, 63}));
    pointerThenLabel.insert(pointerThenLabel.end(), {0xc1, 0x02, 0x01, 'y', 0x00});
    EXPECT_EQ(decodeName(out,
                         {pointerThenLabel.data(), uint16_t(pointerThenLabel.size()), PointerLimit},
                         0),
              0);
    EXPECT_EQ(sinks.lines, (Lines{"Name overflow 1", "Name overflow 63", "Name overflow 1"}));
    sinks.lines.clear();

    // An escaped control byte takes four characters: the same length no longer fits.
    Bytes escaped = text(labels({63, 63, 63, 63}) + '\0');
    escaped[1] = 0x0a;
    EXPECT_EQ(decodeName(out, {escaped.data(), uint16_t(escaped.size()), PointerLimit}, 0), 0);
    EXPECT_EQ(sinks.lines, Lines{"Name overflow 63"});
    EXPECT_EQ(std::strlen(out), 66u + 63 + 63 + 3) << "the text so far, terminated";
}

TEST(DecodeName, OnlyTheGivenBytesAreRead)
{
    RecordingSinks sinks;
    char out[NameTextSize];
    // The length byte says three, the message holds two more bytes.
    const uint8_t storage[] = {0x03, 'a', 'b', 'c', 0x00};
    EXPECT_EQ(decodeName(out, {storage, 3, PointerLimit}, 0), 0);
    EXPECT_EQ(sinks.lines, Lines{"Name runs past end of message at 1"});
    EXPECT_EQ(decodeName(out, {storage, 5, PointerLimit}, 0), 5);
    EXPECT_STREQ(out, "abc");
}

// ---------------------------------------------------------------- typeName

TEST(TypeName, TableMnemonicsAndTheGenericForm)
{
    const struct {
        uint16_t code;
        const char* name;
    } cases[] = {
        {0, "??"},      {1, "A"},      {2, "NS"},       {5, "CNAME"},     {6, "SOA"},
        {10, "NULL"},   {11, "WKS"},   {12, "PTR"},     {13, "HINFO"},    {15, "MX"},
        {16, "TXT"},    {19, "X25"},   {23, "NSAPPTR"}, {24, "SIG"},      {28, "AAAA"},
        {33, "SRV"},    {41, "OPT"},   {46, "RRSIG"},   {52, "TLSA"},     {53, "SMIMEA"},
        {54, "TYPE54"}, {55, "HIP"},   {64, "SVCB"},    {65, "HTTPS"},    {66, "TYPE66"},
        {98, "TYPE98"}, {99, "SPF"},   {109, "EUI64"},  {110, "TYPE110"}, {248, "TYPE248"},
        {249, "TKEY"},  {251, "IXFR"}, {252, "NSAXFR"}, {253, "NSMAILB"}, {254, "NSMAILA"},
        {255, "ALL"},   {256, "URI"},  {257, "CAA"},    {258, "TYPE258"}, {65535, "TYPE65535"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(typeName(c.code), c.name) << c.code;
    }
}

} // namespace
