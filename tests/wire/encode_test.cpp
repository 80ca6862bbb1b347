#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dnsmessage.h"
#include "tests/wire/bytes.h"
#include "wire/classiclines.h"
#include "wire/decode.h"
#include "wire/encode.h"
#include "wire/recordtypes.h"

namespace {

constexpr uint16_t Id = 0x1234;

// A reply's header: ID 0x1234, QR and RD, RA; counts as its pieces say.
DnsMessage reply()
{
    return DnsMessage().id(Id).qr().rd().ra();
}

// The question ab.cde, type A, class IN at [12:24); the root byte of its name is at 19.
DnsMessage asked()
{
    return reply().question("ab.cde", 1);
}
const DnsName toQuestion = DnsName::pointer(12); // ab.cde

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
const Bytes everyLayout =
    asked()
        .answer(DnsRecord(toQuestion, 1, DnsRdata().ipv4("10.1.2.3")))
        .answer(DnsRecord(toQuestion, 28, DnsRdata().ipv6("2001:db8::1")))
        .answer(DnsRecord(toQuestion, 2, DnsRdata().name(DnsName("ns").pointingTo(12))))
        .answer(DnsRecord(
            toQuestion, 14, // MINFO
            DnsRdata().name(DnsName("r").pointingTo(12)).name(DnsName("e").pointingTo(12))))
        .answer(DnsRecord(toQuestion, 15, // MX, 1 byte after
                          DnsRdata().u16(10).name(DnsName("m").pointingTo(12)).u8(0xee)))
        .answer(DnsRecord(toQuestion, 16, DnsRdata().string("one").string("").string("two")))
        .answer(DnsRecord(toQuestion, 6, // SOA
                          DnsRdata()
                              .name(DnsName("ns").pointingTo(12))
                              .name("host.ab.cde")
                              .u32(1)
                              .u32(3600)
                              .u32(600)
                              .u32(604800)
                              .u32(300)))
        .answer(DnsRecord(toQuestion, 33, // SRV 1 2 53 srv.ab.cde, written whole
                          DnsRdata().u16(1).u16(2).u16(53).name("srv.ab.cde")))
        .answer(DnsRecord(toQuestion, 35, // NAPTR 100 10 "S" "SIP+D2U" "" _sip._udp.ab.cde
                          DnsRdata().u16(100).u16(10).string("S").string("SIP+D2U").string("").name(
                              DnsName("_sip._udp").pointingTo(12))))
        .answer(
            DnsRecord(toQuestion, 43, DnsRdata({0x12, 0x34, 0x08, 0x02, 0xde, 0xad, 0xbe, 0xef})))
        .answer(DnsRecord(toQuestion, 44, DnsRdata({0x01, 0x02, 0x0f, 0xf0}))) // SSHFP
        .answer(
            DnsRecord(toQuestion, 48, DnsRdata({0x01, 0x01, 0x03, 0x08, 'k', 'e', 'y'}))) // DNSKEY
        .answer(DnsRecord(toQuestion, 52, DnsRdata({0x03, 0x01, 0x01, 0xab, 0xcd})))      // TLSA
        .answer(DnsRecord(toQuestion, 64, // SVCB 1 . alpn=h2
                          DnsRdata().u16(1).name("").parameter(1, DnsRdata().string("h2"))))
        .answer(DnsRecord(toQuestion, 65, // HTTPS, no parameters
                          DnsRdata().u16(0).name(DnsName("alias").pointingTo(12))))
        .answer(
            DnsRecord(toQuestion, 257, DnsRdata().u8(0x80).string("issue").raw(text("ca.example"))))
        .answer(DnsRecord(toQuestion, 10, DnsRdata({0xc0, 0x0c, 0x00, 0xff}))) // NULL: as they are
        .answer(DnsRecord(toQuestion, 200, DnsRdata({0x01, 0x02, 0x03}))) // a type not in the table
        .wire();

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
         asked()
             .answer(DnsRecord(toQuestion, 5))
             .answer(DnsRecord(DnsName("next").pointingTo(12), 1, DnsRdata().ipv4("10.0.0.1")))
             .wire()},
        // A record whose data has a fault keeps its bytes as they were, and so its fault.
        {"A of three bytes", asked().answer(DnsRecord(toQuestion, 1, DnsRdata({1, 2, 3}))).wire()},
        {"TXT whose string runs past its RDATA",
         asked().answer(DnsRecord(toQuestion, 16, DnsRdata({0x05, 'a', 'b'}))).wire()},
        {"two questions, no records", asked().question("ab.cde", 1).wire()},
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
         asked() // [0:24) the root byte of ab.cde at 19
                 // [24:40) owner ab.cde, CNAME x. : label x, pointer to the root byte
             .answer(DnsRecord(toQuestion, 5, DnsRdata().name(DnsName("x").pointingTo(19))))
             // [40:56) owner x., the CNAME's name at 36: A 10.0.0.1
             .answer(DnsRecord(DnsName::pointer(36), 1, DnsRdata().ipv4("10.0.0.1")))
             .wire()},
        {"a trailing dot and no name written whole: one root byte after the records",
         reply()
             .question(DnsName("a").pointingTo(20), 1) // [12:20) a. : label a, pointer to 20
             .raw({0x00})                              // [20] the root byte
             .wire()},
        {"labels holding dots, escaped bytes and a backslash",
         reply()
             // [12:26) a..b (split at the first dot that allows it), \007\065 (only 7 is
             // shown escaped), \127, the root
             .question(DnsName::labels({"a", ".b", "\x07\\065", "\x7f"}), 1)
             .wire()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeMessage(decoded(c.reply)), c.reply) << c.what;
    }
}

// A message asking for the name of `labels`, ended by the root or, with `pointerToRoot`, by
// a pointer to a root byte after the question.
Bytes asking(const std::vector<std::string>& labels, bool pointerToRoot)
{
    if (!pointerToRoot) {
        return reply().question(DnsName::labels(labels), 1).wire();
    }
    // After the header, the labels, the pointer, QTYPE and QCLASS.
    const auto root =
        uint16_t(reply().size() + DnsName::labels(labels).pointingTo(0).wire().size() + 4);
    return reply().question(DnsName::labels(labels).pointingTo(root), 1).raw({0x00}).wire();
}

TEST(EncodeMessage, NameTextsComeBackWhateverTheirLabels)
{
    const std::string b63(63, 'b');
    const std::vector<std::string> fourLabels = {b63, b63, b63, std::string(62, 'c')};
    const struct {
        const char* what;
        std::vector<std::string> labels;
        bool pointerToRoot;
        std::string text; // what the decoder shows, before and after
    } cases[] = {
        {"the root", {}, false, ""},
        {"a label that is one dot", {"."}, false, "."},
        {"a label of two dots", {".."}, false, ".."},
        {"a dot label after another", {"a", "."}, false, "a.."},
        {"a dot label before 63 bytes", {"a.", b63}, false, "a.." + b63},
        {"63 dots", {std::string(63, '.')}, false, std::string(63, '.')},
        {"a label ending in a dot, then the root pointer", {"a."}, true, "a.."},
        {"the characters of an escape", {"\\013"}, false, "\\013"},
        {"a backslash before an escaped byte", {"\\\x01"}, false, "\\\\001"},
        {"the characters of an escape beside an escaped byte", {"\\013\x7f"}, false, "\\013\\127"},
        {"255 characters and a pointer to the root leave the dot out",
         {b63, b63, b63, std::string(63, 'c')},
         true,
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
