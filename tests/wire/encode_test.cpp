#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/wire/bytes.h"
#include "wire/classiclines.h"
#include "wire/decode.h"
#include "wire/encode.h"
#include "wire/recordtypes.h"

namespace {

constexpr uint16_t Id = 0x1234;

// [0:12) a reply's header: ID 0x1234, QR and RD, RA, the four counts.
Bytes header(uint16_t qd, uint16_t an, uint16_t ns = 0, uint16_t ar = 0)
{
    return {
        0x12,
        0x34, // [0:2) ID
        0x81, // [2] QR, RD
        0x80, // [3] RA, RCODE 0
        uint8_t(qd >> 8),
        uint8_t(qd), // [4:6) QDCOUNT
        uint8_t(an >> 8),
        uint8_t(an), // [6:8) ANCOUNT
        uint8_t(ns >> 8),
        uint8_t(ns), // [8:10) NSCOUNT
        uint8_t(ar >> 8),
        uint8_t(ar), // [10:12) ARCOUNT
    };
}

// [12:24) the question: ab.cde, type A, class IN; the root byte of its name is at 19.
const Bytes question = {
    0x02, 'a',  'b', 0x03, 'c', 'd', 'e', 0x00, // [12:20) QNAME
    0x00, 0x01,                                 // [20:22) QTYPE A
    0x00, 0x01,                                 // [22:24) QCLASS IN
};
const Bytes toQuestion = {0xc0, 0x0c}; // a pointer to ab.cde

// A record: owner, type, class IN, TTL 300, RDLENGTH, data.
Bytes record(const Bytes& owner, uint16_t type, const Bytes& rdata)
{
    const auto length = uint16_t(rdata.size());
    return join({owner,
                 {
                     uint8_t(type >> 8), uint8_t(type),     // TYPE
                     0x00, 0x01,                            // CLASS IN
                     0x00, 0x00, 0x01, 0x2c,                // TTL 300
                     uint8_t(length >> 8), uint8_t(length), // RDLENGTH
                 },
                 rdata});
}

Message decoded(const Bytes& bytes)
{
    const auto size = uint16_t(bytes.size());
    return decodeMessage(bytes.data(), size, streamLimits(size));
}

// Decodes `reply`, writes the message again and decodes what was written: the same
// message, with the same classic lines.
void expectRoundTrip(const std::string& what, const Bytes& reply)
{
    const Message first = decoded(reply);
    ASSERT_EQ(first.failure.kind, FailureKind::None) << what;
    const Bytes written = encodeMessage(first);
    ASSERT_FALSE(written.empty()) << what;
    const Message second = decoded(written);
    EXPECT_TRUE(sameMessage(first, second)) << what;
    EXPECT_EQ(classicLines(second, Id).lines, classicLines(first, Id).lines) << what;
}

// One record of every layout, and of types without one; some written with more bytes
// than the model keeps (names not compressed, bytes after the last field of a type read
// loosely).
const Bytes everyLayout = join({
    header(1, 18),
    question,
    record(toQuestion, 1, {0x0a, 0x01, 0x02, 0x03}), // A 10.1.2.3
    record(toQuestion, 28,                           // AAAA 2001:db8::1
           {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}),
    record(toQuestion, 2, join({label("ns"), toQuestion})),                         // NS
    record(toQuestion, 14, join({label("r"), toQuestion, label("e"), toQuestion})), // MINFO
    record(toQuestion, 15,
           join({{0x00, 0x0a}, label("m"), toQuestion, {0xee}})),       // MX, 1 byte after
    record(toQuestion, 16, join({label("one"), {0x00}, label("two")})), // TXT
    record(toQuestion, 6,                                               // SOA
           join({label("ns"),
                 toQuestion,
                 label("host"),
                 label("ab"),
                 label("cde"),
                 {0x00},
                 {0,    0,    0, 1,    0,    0,    0x0e, 0x10, 0,    0,
                  0x02, 0x58, 0, 0x09, 0x3a, 0x80, 0,    0,    0x01, 0x2c}})),
    record(toQuestion, 33, // SRV 1 2 53 srv.ab.cde, written whole
           join({{0x00, 0x01, 0x00, 0x02, 0x00, 0x35},
                 label("srv"),
                 label("ab"),
                 label("cde"),
                 {0x00}})),
    record(toQuestion, 35, // NAPTR 100 10 "S" "SIP+D2U" "" _sip._udp.ab.cde
           join({{0x00, 0x64, 0x00, 0x0a},
                 label("S"),
                 label("SIP+D2U"),
                 {0x00},
                 label("_sip"),
                 label("_udp"),
                 toQuestion})),
    record(toQuestion, 43, {0x12, 0x34, 0x08, 0x02, 0xde, 0xad, 0xbe, 0xef}),           // DS
    record(toQuestion, 44, {0x01, 0x02, 0x0f, 0xf0}),                                   // SSHFP
    record(toQuestion, 48, {0x01, 0x01, 0x03, 0x08, 'k', 'e', 'y'}),                    // DNSKEY
    record(toQuestion, 52, {0x03, 0x01, 0x01, 0xab, 0xcd}),                             // TLSA
    record(toQuestion, 64, {0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x03, 0x02, 'h', '2'}), // SVCB
    record(toQuestion, 65,
           join({{0x00, 0x00}, label("alias"), toQuestion})), // HTTPS, no parameters
    record(toQuestion, 257, join({{0x80}, label("issue"), text("ca.example")})), // CAA
    record(toQuestion, 10, {0xc0, 0x0c, 0x00, 0xff}), // NULL: its bytes as they are
    record(toQuestion, 200, {0x01, 0x02, 0x03}),      // a type the table does not hold
});

TEST(EncodeMessage, EveryLayoutComesBackAsTheSameMessage)
{
    // Every field of every record is decoded, so none is merely copied.
    for (const Record& record : decoded(everyLayout).records) {
        EXPECT_EQ(record.fault, DataFault::None) << typeName(record.type);
    }
    expectRoundTrip("every layout", everyLayout);
}

TEST(EncodeMessage, DataReadLooselyAndFaultsComeBack)
{
    const struct {
        const char* what;
        Bytes reply;
    } cases[] = {
        // A name read loosely where it lies, past its RDATA: here the next record's owner.
        {"CNAME with no RDATA",
         join({header(1, 2), question, record(toQuestion, 5, {}),
               record(join({label("next"), toQuestion}), 1, {0x0a, 0, 0, 1})})},
        // A record whose data has a fault keeps its bytes as they were, and so its fault.
        {"A of three bytes", join({header(1, 1), question, record(toQuestion, 1, {1, 2, 3})})},
        {"TXT whose string runs past its RDATA",
         join({header(1, 1), question, record(toQuestion, 16, {0x05, 'a', 'b'})})},
        {"two questions, no records", join({header(2, 0), question, question})},
    };
    for (const auto& c : cases) {
        expectRoundTrip(c.what, c.reply);
    }
}

TEST(EncodeMessage, WritesTheHeaderBitForBit)
{
    // Each bit of the flags and codes alone, then all of them, with counts of no records.
    for (int bit = 0; bit <= 16; ++bit) {
        const uint16_t flags = bit < 16 ? uint16_t(1u << bit) : uint16_t(0xffff);
        const Bytes bytes = {
            0xab,
            0xcd, // [0:2) ID
            uint8_t(flags >> 8),
            uint8_t(flags), // [2:4) QR OPCODE AA TC RD, RA Z AD CD RCODE
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0, // [4:12) four counts of 0
        };
        EXPECT_EQ(encodeMessage(decoded(bytes)), bytes) << "flags " << flags;
    }
}

TEST(EncodeMessage, CompressesNamesAndPointsTrailingDotsAtARootByte)
{
    const struct {
        const char* what;
        Bytes reply; // as the encoder writes it
    } cases[] = {
        {"owners and data compressed; a trailing dot reaches the question's root byte",
         join({
             header(1, 2),
             question,   // [0:24) the root byte of ab.cde at 19
             toQuestion, // [24:26) owner ab.cde
             {0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x01, 0x2c, 0x00, 0x04}, // [26:36) CNAME
             label("x"),
             {0xc0, 0x13}, // [36:40) x. : label x, pointer to the root byte
             {0xc0, 0x24}, // [40:42) owner x., the CNAME's name at 36
             {0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x01, 0x2c, 0x00, 0x04}, // [42:52) A
             {0x0a, 0x00, 0x00, 0x01},                                     // [52:56) 10.0.0.1
         })},
        {"a trailing dot and no name written whole: one root byte after the records",
         join({
             header(1, 0),
             label("a"),
             {0xc0, 0x14},             // [12:16) a. : label a, pointer to 20
             {0x00, 0x01, 0x00, 0x01}, // [16:20) QTYPE A, QCLASS IN
             {0x00},                   // [20] the root byte
         })},
        {"labels holding dots, escaped bytes and a backslash",
         join({
             header(1, 0),
             label("a"),
             label(".b"), // [12:17) a..b: split at the first dot that allows it
             {0x05, 0x07, '\\', '0', '6', '5'}, // [17:23) \007\065: only 7 is shown escaped
             {0x01, 0x7f, 0x00},                // [23:26) \127, the root
             {0x00, 0x01, 0x00, 0x01},          // [26:30) QTYPE A, QCLASS IN
         })},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeMessage(decoded(c.reply)), c.reply) << c.what;
    }
}

// A message asking for the name of `labels`, ended by the root or, with `pointerToRoot`, by
// a pointer to a root byte after the question.
Bytes asking(const Bytes& labels, bool pointerToRoot)
{
    const Bytes fixed = {0x00, 0x01, 0x00, 0x01}; // QTYPE A, QCLASS IN
    if (!pointerToRoot) {
        return join({header(1, 0), labels, {0x00}, fixed});
    }
    const auto root = uint16_t(HeaderSize + labels.size() + 2 + fixed.size());
    return join({header(1, 0), labels, {uint8_t(0xc0 | root >> 8), uint8_t(root)}, fixed, {0x00}});
}

TEST(EncodeMessage, NameTextsComeBackWhateverTheirLabels)
{
    const std::string b63(63, 'b');
    const Bytes fourLabels =
        join({label(b63), label(b63), label(b63), label(std::string(62, 'c'))});
    const struct {
        const char* what;
        Bytes labels;
        bool pointerToRoot;
        std::string text; // what the decoder shows, before and after
    } cases[] = {
        {"the root", {}, false, ""},
        {"a label that is one dot", label("."), false, "."},
        {"a label of two dots", label(".."), false, ".."},
        {"a dot label after another", join({label("a"), label(".")}), false, "a.."},
        {"a dot label before 63 bytes", join({label("a."), label(b63)}), false, "a.." + b63},
        {"63 dots", label(std::string(63, '.')), false, std::string(63, '.')},
        {"a label ending in a dot, then the root pointer", label("a."), true, "a.."},
        {"the characters of an escape", label("\\013"), false, "\\013"},
        {"a backslash before an escaped byte", label("\\\x01"), false, "\\\\001"},
        {"the characters of an escape beside an escaped byte", label("\\013\x7f"), false,
         "\\013\\127"},
        {"255 characters and a pointer to the root leave the dot out",
         join({label(b63), label(b63), label(b63), label(std::string(63, 'c'))}), true,
         b63 + "." + b63 + "." + b63 + "." + std::string(63, 'c')},
        {"254 characters and a pointer to the root end in the dot", fourLabels, true,
         b63 + "." + b63 + "." + b63 + "." + std::string(62, 'c') + "."},
    };
    for (const auto& c : cases) {
        const Message first = decoded(asking(c.labels, c.pointerToRoot));
        ASSERT_EQ(first.failure.kind, FailureKind::None) << c.what;
        ASSERT_EQ(first.records.size(), 1u) << c.what;
        EXPECT_EQ(first.records[0].owner.text, c.text) << c.what;
        const Bytes written = encodeMessage(first);
        ASSERT_FALSE(written.empty()) << c.what;
        const Message second = decoded(written);
        ASSERT_EQ(second.records.size(), 1u) << c.what;
        EXPECT_EQ(second.records[0].owner.text, c.text) << c.what;
        EXPECT_EQ(second.records[0].owner.escaped, first.records[0].owner.escaped) << c.what;
    }
}

// A hand-made message of one question named `owner`.
Message questionFor(const std::string& owner)
{
    Message message;
    message.header.questionCount = 1;
    Record& entry = message.records.emplace_back();
    std::memcpy(entry.owner.text, owner.c_str(), owner.size() + 1);
    return message;
}

// A hand-made record of type NULL owned by `owner`, whose `length` bytes of data lie at 0
// of the message's bytes.
Record nullRecord(const char* owner, uint16_t length)
{
    Record record;
    record.section = Section::Answer;
    std::strcpy(record.owner.text, owner);
    record.type = 10;
    record.rrClass = ClassIn;
    record.dataLength = length;
    return record;
}

TEST(EncodeMessage, WritesNothingForWhatCannotBeWritten)
{
    const Bytes data(40000, 0x00);
    const Bytes string(256, 's');

    Message longLabel = questionFor(std::string(64, 'x'));

    Message longString = questionFor("");
    Record naptr = nullRecord("", 0);
    naptr.type = 35;
    naptr.fieldCount = 1;
    naptr.fields[0] = {FieldKind::String, 0, 0, uint16_t(string.size()), 0};
    longString.records.push_back(naptr);
    longString.bytes = string.data();

    // Every name ends in a pointer; the root byte after 16400 bytes of data is out of reach.
    Message farRoot = questionFor("a.");
    farRoot.records.push_back(nullRecord("a.", 16400));
    farRoot.bytes = data.data();

    Message tooLong = questionFor("");
    tooLong.records.push_back(nullRecord("", 40000));
    tooLong.records.push_back(nullRecord("", 40000));
    tooLong.bytes = data.data();

    const struct {
        const char* what;
        const Message& message;
    } cases[] = {
        {"a label of 64 bytes", longLabel},
        {"a character-string of 256 bytes", longString},
        {"a root byte beyond 14 bits", farRoot},
        {"more than 65535 bytes", tooLong},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(encodeMessage(c.message).empty()) << c.what;
    }
    // Within the bounds, the same messages are written.
    farRoot.records.back().dataLength = 16000;
    tooLong.records.pop_back();
    EXPECT_FALSE(encodeMessage(farRoot).empty());
    EXPECT_FALSE(encodeMessage(tooLong).empty());
}

TEST(SameMessage, TellsEveryChangeAUserWouldSee)
{
    const Message message = decoded(everyLayout);
    ASSERT_EQ(message.records.size(), 19u);
    // Records of everyLayout by index: 0 the question, 1 A, 5 MX, 6 TXT, 7 SOA.
    Bytes otherBytes = everyLayout;
    const struct {
        const char* what;
        std::function<void(Message&)> change;
    } cases[] = {
        {"the ID", [](Message& m) { m.header.id++; }},
        {"a flag", [](Message& m) { m.header.cd = true; }},
        {"the code", [](Message& m) { m.header.rcode = 2; }},
        {"a count", [](Message& m) { m.header.additionalCount++; }},
        {"a record fewer", [](Message& m) { m.records.pop_back(); }},
        {"a section", [](Message& m) { m.records.back().section = Section::Additional; }},
        {"an owner", [](Message& m) { m.records[1].owner.text[0] = 'x'; }},
        {"a type", [](Message& m) { m.records[1].type = 28; }},
        {"a class", [](Message& m) { m.records[1].rrClass = 3; }},
        {"a TTL", [](Message& m) { m.records[1].ttl++; }},
        {"a fault", [](Message& m) { m.records[1].fault = DataFault::Misfit; }},
        {"a number", [](Message& m) { m.records[5].fields[0].number = 20; }},
        {"a name field", [](Message& m) { m.records[5].names[0].text[0] = 'n'; }},
        {"fields fewer", [](Message& m) { m.records[7].fieldCount = 6; }},
        {"a byte field's length", [](Message& m) { m.records[6].fields[0].length--; }},
        {"a byte of an address",
         [&otherBytes](Message& m) {
             otherBytes[m.records[1].fields[0].offset + 3] ^= 1;
             m.bytes = otherBytes.data();
         }},
        {"the failure", [](Message& m) { m.failure.kind = FailureKind::DataOverflow; }},
    };
    EXPECT_TRUE(sameMessage(message, message));
    for (const auto& c : cases) {
        otherBytes = everyLayout;
        Message changed = message;
        c.change(changed);
        EXPECT_FALSE(sameMessage(message, changed)) << c.what;
        EXPECT_FALSE(sameMessage(changed, message)) << c.what;
    }
    // Where fields lie, and RDLENGTH, are not the message a user sees: the same bytes four
    // places further on, and a longer RDLENGTH.
    const Bytes moved = join({Bytes(4, 0xff), everyLayout});
    Message shifted = message;
    shifted.bytes = moved.data();
    for (Record& record : shifted.records) {
        record.rdata = uint16_t(record.rdata + 4);
        record.dataLength++;
        for (Field& field : record.fields) {
            field.offset = uint16_t(field.offset + 4);
        }
    }
    EXPECT_TRUE(sameMessage(message, shifted));
}

} // namespace
