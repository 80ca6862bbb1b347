// The test messages' builder against bytes written out by hand.
#include "tests/support/dnsmessage.h"

#include <gtest/gtest.h>

namespace {

TEST(DnsMessage, LaysOutHeaderSectionsAndCountsAsTheWireHasThem)
{
    const DnsMessage message =
        DnsMessage()
            .id(0xbeef)
            .qr()
            .opcode(2)
            .aa()
            .rd()
            .ad()
            .rcode(3)
            .ancount(3)
            .question("ab.cde.", 15)
            .answer(DnsRecord(DnsName::pointer(12), 15,
                              DnsRdata().u16(10).name(DnsName("m").pointingTo(12))))
            .authority(DnsRecord("x", 1, DnsRdata().ipv4("10.1.2.3")).rrClass(3).ttl(60))
            .additional(DnsRecord(DnsName::labels({"a.b"}), 28, DnsRdata().ipv6("2001:db8::1"))
                            .ttl(0x01020304))
            .additional(DnsRecord(DnsName::pointer(42), 65,
                                  DnsRdata().u16(1).name(".").parameter(3, DnsRdata().u16(443)))
                            .rdlength(12))
            .raw({0xde, 0xad});
    const Bytes fixture = {
        0xbe, 0xef,             // [0:2) ID
        0x95,                   // [2] QR 1, OPCODE 2, AA 1, TC 0, RD 1
        0x23,                   // [3] RA 0, Z 0, AD 1, CD 0, RCODE 3
        0x00, 0x01,             // [4:6) QDCOUNT
        0x00, 0x03,             // [6:8) ANCOUNT, set: one answer follows
        0x00, 0x01,             // [8:10) NSCOUNT
        0x00, 0x02,             // [10:12) ARCOUNT
        0x02, 'a',  'b',        // [12:15) QNAME: label ab
        0x03, 'c',  'd',  'e',  // [15:19) label cde
        0x00,                   // [19] the root
        0x00, 0x0f,             // [20:22) QTYPE MX
        0x00, 0x01,             // [22:24) QCLASS IN
        0xc0, 0x0c,             // [24:26) owner: a pointer to ab.cde at 12
        0x00, 0x0f,             // [26:28) TYPE MX
        0x00, 0x01,             // [28:30) CLASS IN
        0x00, 0x00, 0x01, 0x2c, // [30:34) TTL 300
        0x00, 0x06,             // [34:36) RDLENGTH
        0x00, 0x0a,             // [36:38) PREFERENCE 10
        0x01, 'm',              // [38:40) EXCHANGE: label m
        0xc0, 0x0c,             // [40:42) then a pointer to ab.cde
        0x01, 'x',  0x00,       // [42:45) owner x
        0x00, 0x01,             // [45:47) TYPE A
        0x00, 0x03,             // [47:49) CLASS CH
        0x00, 0x00, 0x00, 0x3c, // [49:53) TTL 60
        0x00, 0x04,             // [53:55) RDLENGTH
        0x0a, 0x01, 0x02, 0x03, // [55:59) ADDRESS 10.1.2.3
        0x03, 'a',  '.',  'b',  // [59:63) owner: one label a.b
        0x00,                   // [63] the root
        0x00, 0x1c,             // [64:66) TYPE AAAA
        0x00, 0x01,             // [66:68) CLASS IN
        0x01, 0x02, 0x03, 0x04, // [68:72) TTL
        0x00, 0x10,             // [72:74) RDLENGTH
        0x20, 0x01, 0x0d, 0xb8, // [74:78) ADDRESS 2001:db8::1
        0x00, 0x00, 0x00, 0x00, // [78:82)
        0x00, 0x00, 0x00, 0x00, // [82:86)
        0x00, 0x00, 0x00, 0x01, // [86:90)
        0xc0, 0x2a,             // [90:92) owner: a pointer to x at 42
        0x00, 0x41,             // [92:94) TYPE HTTPS
        0x00, 0x01,             // [94:96) CLASS IN
        0x00, 0x00, 0x01, 0x2c, // [96:100) TTL 300
        0x00, 0x0c,             // [100:102) RDLENGTH, set: 9 bytes follow
        0x00, 0x01,             // [102:104) SvcPriority 1
        0x00,                   // [104] TargetName: the root
        0x00, 0x03,             // [105:107) SvcParamKey port
        0x00, 0x02,             // [107:109) SvcParamValue's length
        0x01, 0xbb,             // [109:111) port 443
        0xde, 0xad,             // [111:113) raw bytes after the records
    };
    EXPECT_EQ(message.wire(), fixture);
    EXPECT_EQ(message.size(), fixture.size());

    // Cut short, or followed by zero bytes; what was built stays.
    EXPECT_EQ(DnsMessage(message).resizeTo(30).wire(),
              Bytes(fixture.begin(), fixture.begin() + 30));
    Bytes padded = fixture;
    padded.resize(120, 0x00);
    EXPECT_EQ(DnsMessage(message).resizeTo(120).wire(), padded);
    EXPECT_EQ(DnsMessage(message).resizeTo(30).size(), fixture.size());
}

TEST(DnsMessage, EachFlagIsItsOwnBitOfTheHeader)
{
    const struct {
        const char* what;
        DnsMessage message;
        uint8_t flags[2]; // [2:4) of the header
    } cases[] = {
        {"none", DnsMessage(), {0x00, 0x00}},
        {"QR", DnsMessage().qr(), {0x80, 0x00}},
        {"OPCODE 15", DnsMessage().opcode(15), {0x78, 0x00}},
        {"OPCODE keeps its low 4 bits", DnsMessage().opcode(0x12), {0x10, 0x00}},
        {"AA", DnsMessage().aa(), {0x04, 0x00}},
        {"TC", DnsMessage().tc(), {0x02, 0x00}},
        {"RD", DnsMessage().rd(), {0x01, 0x00}},
        {"RA", DnsMessage().ra(), {0x00, 0x80}},
        {"Z", DnsMessage().z(), {0x00, 0x40}},
        {"AD", DnsMessage().ad(), {0x00, 0x20}},
        {"CD", DnsMessage().cd(), {0x00, 0x10}},
        {"RCODE 15", DnsMessage().rcode(15), {0x00, 0x0f}},
        {"RCODE keeps its low 4 bits", DnsMessage().rcode(0x21), {0x00, 0x01}},
        {"a flag cleared again", DnsMessage().qr().rd().qr(false), {0x01, 0x00}},
        {"a second OPCODE replaces the first", DnsMessage().opcode(15).opcode(1), {0x08, 0x00}},
        {"a second RCODE replaces the first", DnsMessage().rcode(15).rcode(2), {0x00, 0x02}},
    };
    for (const auto& c : cases) {
        const Bytes bytes = c.message.wire();
        ASSERT_EQ(bytes.size(), 12u) << c.what;
        EXPECT_EQ(Bytes(bytes.begin() + 2, bytes.begin() + 4), Bytes(c.flags, c.flags + 2))
            << c.what;
    }
}

TEST(DnsMessage, NamesAndDataFieldsGiveTheirBytes)
{
    const struct {
        const char* what;
        DnsRdata data;
        Bytes bytes;
    } cases[] = {
        {"a dotted name", DnsRdata().name("a.bc"), {0x01, 'a', 0x02, 'b', 'c', 0x00}},
        {"one dot at the end adds nothing", DnsRdata().name("a."), {0x01, 'a', 0x00}},
        {"the empty name is the root", DnsRdata().name(""), {0x00}},
        {"so is the dot", DnsRdata().name("."), {0x00}},
        {"two dots in a row: an empty label",
         DnsRdata().name("a..b"),
         {0x01, 'a', 0x00, 0x01, 'b', 0x00}},
        {"two dots at the end: an empty last label",
         DnsRdata().name("a.."),
         {0x01, 'a', 0x00, 0x00}},
        {"any byte but the dot goes in a label",
         DnsRdata().name(std::string("\0\t", 2)),
         {0x02, 0x00, '\t', 0x00}},
        {"labels as they are",
         DnsRdata().name(DnsName::labels({"a.b", ""})),
         {0x03, 'a', '.', 'b', 0x00, 0x00}},
        {"a pointer", DnsRdata().name(DnsName::pointer(0x2a4)), {0xc2, 0xa4}},
        {"labels then a pointer",
         DnsRdata().name(DnsName("a").pointingTo(12)),
         {0x01, 'a', 0xc0, 0x0c}},
        {"a raw name", DnsRdata().name(DnsName::raw({0x02, 'a', 0x40})), {0x02, 'a', 0x40}},
        {"numbers, big-endian",
         DnsRdata().u8(0xab).u16(0x0102).u32(0x03040506),
         {0xab, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}},
        {"an IPv4 address", DnsRdata().ipv4("192.0.2.255"), {192, 0, 2, 255}},
        {"an IPv4-mapped IPv6 address",
         DnsRdata().ipv6("::ffff:192.0.2.1"),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 1}},
        {"character-strings", DnsRdata().string("ab").string(""), {0x02, 'a', 'b', 0x00}},
        {"an SVCB parameter",
         DnsRdata().parameter(1, DnsRdata().string("h2")),
         {0x00, 0x01, 0x00, 0x03, 0x02, 'h', '2'}},
        {"a parameter without a value", DnsRdata().parameter(2, {}), {0x00, 0x02, 0x00, 0x00}},
        {"raw bytes after bytes", DnsRdata{0x01}.raw({0x02, 0x03}), {0x01, 0x02, 0x03}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.data.wire(), c.bytes) << c.what;
    }

    // A label of 256 bytes: its length byte keeps the low 8 bits of its size.
    Bytes overlong = {0x00};
    overlong.insert(overlong.end(), 256, 'x');
    overlong.push_back(0x00);
    EXPECT_EQ(DnsName(std::string(256, 'x')).wire(), overlong);
}

TEST(DnsMessage, AReplyTakesTheQuestionsIdOpcodeRdAndQuestionSection)
{
    const Bytes question = {
        0x43, 0x21,            // [0:2) ID
        0x39,                  // [2] QR 0, OPCODE 7, AA 0, TC 0, RD 1
        0x00,                  // [3] RA 0, Z 0, AD 0, CD 0, RCODE 0
        0x00, 0x01,            // [4:6) QDCOUNT
        0x00, 0x00,            // [6:8) ANCOUNT
        0x00, 0x00,            // [8:10) NSCOUNT
        0x00, 0x00,            // [10:12) ARCOUNT
        0x01, 'a',  0x00,      // [12:15) QNAME a
        0x00, 0x01, 0x00, 0x01 // [15:19) QTYPE A, QCLASS IN
    };
    const Bytes reply = {
        0x43, 0x21,             // [0:2) ID
        0xb9,                   // [2] QR 1, OPCODE 7, AA 0, TC 0, RD 1
        0x00,                   // [3] RA 0, Z 0, AD 0, CD 0, RCODE 0
        0x00, 0x01,             // [4:6) QDCOUNT
        0x00, 0x01,             // [6:8) ANCOUNT
        0x00, 0x00,             // [8:10) NSCOUNT
        0x00, 0x00,             // [10:12) ARCOUNT
        0x01, 'a',  0x00,       // [12:15) QNAME a
        0x00, 0x01, 0x00, 0x01, // [15:19) QTYPE A, QCLASS IN
        0xc0, 0x0c,             // [19:21) owner: a pointer to a at 12
        0x00, 0x01, 0x00, 0x01, // [21:25) TYPE A, CLASS IN
        0x00, 0x00, 0x01, 0x2c, // [25:29) TTL 300
        0x00, 0x04,             // [29:31) RDLENGTH
        0x7f, 0x00, 0x00, 0x01, // [31:35) ADDRESS 127.0.0.1
    };
    EXPECT_EQ(DnsMessage::replyTo(question)
                  .answer(DnsRecord(DnsName::pointer(12), 1, DnsRdata().ipv4("127.0.0.1")))
                  .wire(),
              reply);
}

} // namespace
