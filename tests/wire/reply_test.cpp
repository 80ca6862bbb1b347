#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/errcodes.h"
#include "tests/support/recordingsinks.h"
#include "tests/wire/bytes.h"
#include "wire/classiclines.h"
#include "wire/recordtypes.h"
#include "wire/reply.h"

namespace {

using Lines = std::vector<std::string>;

constexpr uint16_t Id = 0x1234; // 4660

// [0:12) the header of a reply to question Id.
Bytes header(uint16_t an, uint16_t ns = 0, uint16_t ar = 0, uint8_t flags = 0x81,
             uint8_t codes = 0x80, uint16_t qd = 1)
{
    return {
        uint8_t(Id >> 8),
        uint8_t(Id), // [0:2) ID
        flags,       // [2] QR, OPCODE, AA, TC, RD
        codes,       // [3] RA, Z, RCODE
        0x00,
        uint8_t(qd), // [4:6) QDCOUNT
        uint8_t(an >> 8),
        uint8_t(an), // [6:8) ANCOUNT
        uint8_t(ns >> 8),
        uint8_t(ns), // [8:10) NSCOUNT
        uint8_t(ar >> 8),
        uint8_t(ar), // [10:12) ARCOUNT
    };
}

// [12:24) the question: ab.cde, type A, class IN.
const Bytes question = {
    0x02, 'a',  'b', 0x03, 'c', 'd', 'e', 0x00, // [12:20) QNAME
    0x00, 0x01,                                 // [20:22) QTYPE
    0x00, 0x01,                                 // [22:24) QCLASS
};

// A record owned by the question's name (a pointer to offset 12), class IN.
Bytes record(uint16_t type, const Bytes& rdata, uint16_t cls = 1)
{
    return join({{
                     0xc0, 0x0c,                                        // owner: pointer to ab.cde
                     uint8_t(type >> 8), uint8_t(type),                 // TYPE
                     uint8_t(cls >> 8), uint8_t(cls),                   // CLASS
                     0x00, 0x00, 0x01, 0x2c,                            // TTL 300
                     uint8_t(rdata.size() >> 8), uint8_t(rdata.size()), // RDLENGTH
                 },
                 rdata});
}

// [24:40) when it is the first record: ab.cde A 10.1.2.3.
const Bytes aRecord = record(1, {0x0a, 0x01, 0x02, 0x03});
const char* const aLine = "ab.cde\tA\t10.1.2.3";

const Bytes mxRecord = record(15, join({{0x00, 0x0a}, label("m"), {0xc0, 0x0c}}));
const char* const mxLine = "ab.cde\tMX\t10\tm.ab.cde";

struct ReplyCase {
    const char* what;
    Bytes reply; // the buffer's content from its start
    Lines lines;
    int16_t code;
    Lines offered = {};
    int count = -1; // bytes received; -1: the whole reply
    uint16_t identifier = Id;
};

void run(const ReplyCase& c)
{
    RecordingSinks sinks;
    const auto buffer = datagram(c.reply);
    const uint16_t count = c.count < 0 ? uint16_t(c.reply.size()) : uint16_t(c.count);
    EXPECT_EQ(interpretReply(0, count, buffer.data(), c.identifier), c.code) << c.what;
    EXPECT_EQ(sinks.lines, c.lines) << c.what;
    EXPECT_EQ(sinks.offered, c.offered) << c.what;
    EXPECT_TRUE(sinks.traces.empty()) << c.what;
}

TEST(InterpretReply, ReadErrorsPassThroughWithoutLines)
{
    RecordingSinks sinks;
    const auto buffer = datagram(join({header(1), question, aRecord}));
    EXPECT_EQ(interpretReply(err::Timeout, 40, buffer.data(), Id), err::Timeout);
    EXPECT_EQ(interpretReply(err::MsgSize, 40, buffer.data(), Id), err::MsgSize);
    EXPECT_TRUE(sinks.lines.empty());
}

TEST(InterpretReply, HeaderChecksAndVerdicts)
{
    const Bytes ownQuestion = join({header(0, 0, 0, 0x01, 0x00), question});
    const Bytes soa = record(
        6, join({label("ns"), {0xc0, 0x0c}, label("hostmaster"), {0xc0, 0x0c}, Bytes(20, 0x00)}));
    const ReplyCase cases[] = {
        {"another ID",
         join({header(1), question, aRecord}),
         {"Unexpected reply : id=4660:4369 qdcount=1 qr=128"},
         err::TryAgain,
         {},
         -1,
         0x1111},
        {"QR 0",
         join({header(1, 0, 0, 0x01), question, aRecord}),
         {"Unexpected reply : id=4660:4660 qdcount=1 qr=0"},
         err::TryAgain},
        {"two questions",
         join({header(1, 0, 0, 0x81, 0x80, 2), question, aRecord}),
         {"Unexpected reply : id=4660:4660 qdcount=2 qr=128"},
         err::TryAgain},
        {"an empty datagram leaves the question in the buffer",
         ownQuestion,
         {"Unexpected reply : id=4660:4660 qdcount=1 qr=0"},
         err::TryAgain,
         {},
         0},
        {"a datagram shorter than a header",
         ownQuestion,
         {"Unexpected reply : id=4660:4660 qdcount=1 qr=0"},
         err::TryAgain,
         {},
         5},
        {"authoritative name error",
         join({header(0, 1, 0, 0x85, 0x83), question, soa}),
         {"Authoritative Answer", "Name does not exist"},
         err::NoData},
        {"no data: the authority record is not shown",
         join({header(0, 1), question, soa}),
         {"Server has no data for this query"},
         err::NoData},
        {"format error",
         join({header(1, 0, 0, 0x81, 0x81), question, aRecord}),
         {"Query not understood"},
         err::NoData},
        {"server failure",
         join({header(1, 0, 0, 0x81, 0x82), question, aRecord}),
         {"Name server failed"},
         err::NoData},
        {"not implemented",
         join({header(0, 0, 0, 0x81, 0x84), question}),
         {"Query type not implemented"},
         err::NoData},
        {"refused",
         join({header(0, 0, 0, 0x81, 0x85), question}),
         {"Query refused due to local policy"},
         err::NoData},
        {"RCODE 6",
         join({header(0, 0, 0, 0x81, 0x86), question}),
         {"Unexpected result code 6"},
         err::NoData},
        {"RCODE 9 with AA",
         join({header(1, 0, 0, 0x85, 0x89), question, aRecord}),
         {"Authoritative Answer", "Unexpected result code 9"},
         err::NoData},
        {"RCODE 15",
         join({header(0, 0, 0, 0x81, 0x8f), question}),
         {"Unexpected result code 15"},
         err::NoData},
        {"OPCODE, TC, RD, RA and Z are not looked at",
         join({header(1, 0, 0, 0xfb, 0xf0), question, aRecord}),
         {aLine},
         0},
        {"authoritative answer",
         join({header(1, 0, 0, 0x85), question, aRecord}),
         {"Authoritative Answer", aLine},
         0},
    };
    for (const ReplyCase& c : cases) {
        run(c);
    }
}

TEST(InterpretReply, RecordLines)
{
    const ReplyCase cases[] = {
        {"A", join({header(1), question, aRecord}), {aLine}, 0},
        {"NS goes to the history too",
         join({header(1), question, record(2, join({label("ns"), {0xc0, 0x0c}}))}),
         {"ab.cde\tNS\tns.ab.cde"},
         0,
         {"ns.ab.cde"}},
        {"MX", join({header(1), question, mxRecord}), {mxLine}, 0},
        {"HINFO: every string followed by a tab",
         join({header(1), question, record(13, join({label("PC1"), label("Linux")}))}),
         {"ab.cde\tHINFO\tPC1\tLinux\t"},
         0},
        {"TXT: an empty string ends the list",
         join({header(1), question, record(16, join({label("one"), {0x00}, label("two")}))}),
         {"ab.cde\tTXT\tone\t"},
         0},
        {"TXT: an empty first string shows none",
         join({header(1), question, record(16, join({{0x00}, label("one")}))}),
         {"ab.cde\tTXT\t"},
         0},
        {"TXT without data", join({header(1), question, record(16, {})}), {"ab.cde\tTXT\t"}, 0},
        {"WKS is unexpected and the walk goes on",
         join({header(2), question, record(11, {0x0a, 0x01, 0x02, 0x03, 0x06, 0x00}), aRecord}),
         {"Unexpected RR 11 ab.cde", "ab.cde\tWKS\t", aLine},
         0},
        {"sections are walked as one run",
         join({header(1, 1, 1), question, mxRecord, record(2, join({label("ns"), {0xc0, 0x0c}})),
               aRecord}),
         {mxLine, "ab.cde\tNS\tns.ab.cde", aLine},
         0,
         {"ns.ab.cde"}},
        {"no question section: records follow the header",
         join({header(1, 0, 0, 0x81, 0x80, 0),
               {
                   0x02, 'a', 'b', 0x00,   // [12:16) owner ab
                   0x00, 0x01,             // [16:18) TYPE A
                   0x00, 0x01,             // [18:20) CLASS IN
                   0x00, 0x00, 0x00, 0x3c, // [20:24) TTL
                   0x00, 0x04,             // [24:26) RDLENGTH
                   0x7f, 0x00, 0x00, 0x01, // [26:30) 127.0.0.1
               }}),
         {"ab\tA\t127.0.0.1"},
         0},
    };
    for (const ReplyCase& c : cases) {
        run(c);
    }
}

TEST(InterpretReply, TypesSharingAFormat)
{
    const struct {
        uint16_t type;
        Bytes rdata;
        std::string data; // what follows the type's name and a tab
    } formats[] = {
        {3, join({label("www"), {0xc0, 0x0c}}), "www.ab.cde"},
        {4, join({label("www"), {0xc0, 0x0c}}), "www.ab.cde"},
        {5, join({label("www"), {0xc0, 0x0c}}), "www.ab.cde"},
        {7, join({label("www"), {0xc0, 0x0c}}), "www.ab.cde"},
        {8, join({label("www"), {0xc0, 0x0c}}), "www.ab.cde"},
        {9, join({label("www"), {0xc0, 0x0c}}), "www.ab.cde"},
        {12, join({label("www"), {0xc0, 0x0c}}), "www.ab.cde"},
        // Two names; of SOA's numbers nothing is shown.
        {6, join({label("ns"), {0xc0, 0x0c}, label("hostmaster"), {0xc0, 0x0c}, Bytes(20, 0x01)}),
         "ns.ab.cde\thostmaster.ab.cde"},
        {14, join({label("rmail"), {0xc0, 0x0c}, label("email"), {0xc0, 0x0c}}),
         "rmail.ab.cde\temail.ab.cde"},
        {17, join({label("admin"), {0xc0, 0x0c}, label("txt"), {0xc0, 0x0c}}),
         "admin.ab.cde\ttxt.ab.cde"},
        {15, join({{0x00, 0x0a}, label("m"), {0xc0, 0x0c}}), "10\tm.ab.cde"},
        {18, join({{0x00, 0x01}, label("host"), {0x00}}), "1\thost"},
        {21, join({{0xff, 0xff}, label("host"), {0x00}}), "65535\thost"},
        {13, join({label("PC1"), label("Linux")}), "PC1\tLinux\t"},
        {16, join({label("first"), label("second")}), "first\tsecond\t"},
        {19, label("311061700956"), "311061700956\t"},
        {20, join({label("150862028003217"), label("004")}), "150862028003217\t004\t"},
        {22, label("x"), "x\t"},
        {23, label("y"), "y\t"},
    };
    for (const auto& f : formats) {
        const ReplyCase c{typeName(f.type),
                          join({header(1), question, record(f.type, f.rdata)}),
                          {std::string("ab.cde\t") + typeName(f.type) + "\t" + f.data},
                          0};
        run(c);
    }
}

TEST(InterpretReply, TypesWithoutADataFormatAreUnexpected)
{
    const struct {
        uint16_t type;
        const char* name;
    } types[] = {{0, "??"},   {10, "NULL"},   {11, "WKS"},      {24, "SIG"},     {29, "LOC"},
                 {41, "OPT"}, {54, "TYPE54"}, {200, "TYPE200"}, {252, "NSAXFR"}, {255, "ALL"}};
    for (const auto& t : types) {
        const ReplyCase c{t.name,
                          join({header(1), question, record(t.type, {0x01, 0x02, 0x03, 0x04})}),
                          {"Unexpected RR " + std::to_string(t.type) + " ab.cde",
                           std::string("ab.cde\t") + t.name + "\t"},
                          0};
        run(c);
    }
}

TEST(InterpretReply, TypesOfTodayFillTheirDataFields)
{
    const Bytes caa = record(257, join({{0x00, 0x05}, text("issue"), text("ca.example")}));
    const ReplyCase cases[] = {
        {"AAAA",
         join({header(1), question,
               record(28, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01})}),
         {"ab.cde\tAAAA\t2001:db8::1"},
         0},
        {"CAA, a type above 255 that is decoded",
         join({header(1), question, caa}),
         {"ab.cde\tCAA\t0\tissue\tca.example"},
         0},
        {"a type above 255 that is not decoded is still refused",
         join({header(1), question, record(256, {0x01})}),
         {"Unexpected data : Type=256 Class=1 Len=1 Total=25",
          "Invalid data : rrlen=0 i=0 of 1+0+0"},
         err::TryAgain},
        {"fields that do not fit: the line shows none",
         join({header(2), question, record(28, {0x20, 0x01, 0x0d, 0xb8}), aRecord}),
         {"Invalid record data : Type=28 Len=4", "ab.cde\tAAAA\t", aLine},
         0},
    };
    for (const ReplyCase& c : cases) {
        run(c);
    }
}

TEST(InterpretReply, ALongRecordOfTodayKeepsItsWholeLine)
{
    // A 300-byte key is 400 characters of base64: with owner and fields the line is
    // longer than a trace line holds, and none of it may be lost.
    RecordingSinks sinks;
    Bytes key;
    for (int i = 0; i < 100; ++i) {
        key = join({key, {0xfb, 0xef, 0xbe}}); // "++++" in base64
    }
    const auto buffer =
        datagram(join({header(1), question, record(48, join({{0x01, 0x01, 0x03, 0x08}, key}))}));
    ASSERT_EQ(interpretReply(0, 24 + 12 + 304, buffer.data(), Id), 0);
    ASSERT_EQ(sinks.lines.size(), 1u);
    EXPECT_EQ(sinks.lines[0], "ab.cde\tDNSKEY\t257\t3\t8\t" + std::string(400, '+'));
}

// A reply over TCP, in a heap buffer of exactly its size, so that a read beyond it is
// caught by the sanitizers.
Lines streamLines(const Bytes& message, int16_t expectedCode)
{
    RecordingSinks sinks;
    const std::vector<uint8_t> bytes(message);
    EXPECT_EQ(interpretStreamReply(bytes.data(), uint16_t(bytes.size()), Id), expectedCode);
    return sinks.lines;
}

TEST(InterpretStreamReply, ARecordLineBeyondItsBoundIsCutWithAMarker)
{
    // An SVCB record (priority 1, target the root) whose mandatory list names keys by
    // the count of each: no-default-alpn (2), port (3) and ech (5). Its line takes 16,
    // 5 and 4 characters for them, 8 and more for every byte of the list.
    struct Keys {
        const char* what;
        uint16_t noDefaultAlpn, port, ech;
        bool cut;
    };
    constexpr size_t Prefix = std::string_view("ab.cde\tSVCB\t1\t.\tmandatory=").size();
    // A line of exactly LongestRecordLine characters, and one of one more: with a comma
    // after every name, the list takes LongestRecordLine - Prefix + 1 characters.
    static_assert(LongestRecordLine - Prefix + 1 == 16 * 16413 + 5 * 2 + 4 * 2);
    const Keys cases[] = {
        {"16,000 times no-default-alpn: a quarter of a megabyte, kept whole", 16000, 0, 0, false},
        {"a line of exactly the bound, kept whole", 16413, 2, 2, false},
        {"one character more, cut", 16413, 3, 1, true},
        {"32,000 times no-default-alpn: half a megabyte, cut", 32000, 0, 0, true},
    };
    for (const Keys& c : cases) {
        Bytes list;
        std::string names;
        const auto add = [&](uint16_t count, uint8_t key, const char* name) {
            for (uint16_t i = 0; i < count; ++i) {
                list.insert(list.end(), {0x00, key});
                names += names.empty() ? "" : ",";
                names += name;
            }
        };
        add(c.noDefaultAlpn, 2, "no-default-alpn");
        add(c.port, 3, "port");
        add(c.ech, 5, "ech");
        const Bytes rdata = join({{0x00, 0x01, 0x00, 0x00, 0x00},
                                  {uint8_t(list.size() >> 8), uint8_t(list.size())},
                                  list});
        const std::string whole = "ab.cde\tSVCB\t1\t.\tmandatory=" + names;
        ASSERT_EQ(whole.size() > LongestRecordLine, c.cut) << c.what;

        const Lines lines = streamLines(join({header(1), question, record(64, rdata)}), 0);
        ASSERT_EQ(lines.size(), 1u) << c.what;
        const std::string& line = lines[0];
        if (!c.cut) {
            EXPECT_TRUE(line == whole) << c.what << ": " << line.size() << " characters";
            continue;
        }
        EXPECT_EQ(line.size(), LongestRecordLine) << c.what;
        EXPECT_TRUE(line.ends_with("...")) << c.what;
        EXPECT_TRUE(whole.starts_with(line.substr(0, line.size() - 3))) << c.what;
    }
}

TEST(ReplyTruncated, OnlyTheReplyToTheQuestionWithTcSet)
{
    const struct {
        const char* what;
        Bytes reply;
        uint16_t identifier;
        bool truncated;
    } cases[] = {
        {"TC set", join({header(0, 0, 0, 0x83), question}), Id, true},
        {"TC clear", join({header(1), question, aRecord}), Id, false},
        {"TC set in a reply to another question", join({header(0, 0, 0, 0x83), question}), 0x1111,
         false},
        {"TC set but QR clear", join({header(0, 0, 0, 0x03), question}), Id, false},
    };
    RecordingSinks sinks;
    for (const auto& c : cases) {
        EXPECT_EQ(replyTruncated(datagram(c.reply).data(), c.identifier), c.truncated) << c.what;
    }
    EXPECT_TRUE(sinks.lines.empty());
}

TEST(InterpretStreamReply, RepliesBeyond512BytesAreReadInTheBytesReceived)
{
    // 40 addresses: 24 + 40 * 16 = 664 bytes, the last records far beyond 512.
    Bytes answers;
    Lines lines = {"Authoritative Answer"};
    for (uint8_t i = 1; i <= 40; ++i) {
        answers = join({answers, record(1, {10, 2, 0, i})});
        lines.push_back("ab.cde\tA\t10.2.0." + std::to_string(i));
    }
    EXPECT_EQ(streamLines(join({header(40, 0, 0, 0x85), question, answers}), 0), lines);

    // An owner that points beyond offset 500, which a datagram's may not: to the name
    // x.ab.cde in the CNAME's data, at 664 + 12 = 676 (0x2a4).
    const Bytes alias = record(5, join({label("x"), {0xc0, 0x0c}}));
    const Bytes farOwner = {0xc2, 0xa4, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,
                            0x01, 0x2c, 0x00, 0x04, 10,   9,    9,    9};
    lines.erase(lines.begin());
    lines.push_back("ab.cde\tCNAME\tx.ab.cde");
    lines.push_back("x.ab.cde\tA\t10.9.9.9");
    EXPECT_EQ(streamLines(join({header(42), question, answers, alias, farOwner}), 0), lines);

    const Bytes cut = join({header(1), question, aRecord});
    EXPECT_EQ(streamLines(Bytes(cut.begin(), cut.end() - 1), err::TryAgain),
              (Lines{"RR Data overflow : i=0 of 1+0+0"}));
    EXPECT_EQ(streamLines({0x12, 0x34, 0x81}, err::TryAgain),
              (Lines{"Unexpected reply : id=0:4660 qdcount=0 qr=0"}));
}

TEST(InterpretReply, WalkErrorsAndTheirCounts)
{
    const Bytes class3 = record(1, {0x0a, 0x01, 0x02, 0x03}, 3);
    const ReplyCase cases[] = {
        {"fewer records than counted, after an address",
         join({header(3), question, mxRecord, aRecord}),
         {mxLine, aLine, "Data overflow : i=0 of 3+0+0"},
         0},
        {"fewer records than counted, no address",
         join({header(3), question, mxRecord, mxRecord}),
         {mxLine, mxLine, "Data overflow : i=0 of 3+0+0"},
         err::TryAgain},
        {"the counter says how many records were left",
         join({header(2, 1, 1), question, aRecord}),
         {aLine, "Data overflow : i=2 of 2+1+1"},
         0},
        {"no record at all",
         join({header(1), question}),
         {"Data overflow : i=0 of 1+0+0"},
         err::TryAgain},
        {"class CH ends the walk",
         join({header(1), question, class3}),
         {"Unexpected data : Type=1 Class=3 Len=4 Total=28", "Invalid data : rrlen=0 i=0 of 1+0+0"},
         err::TryAgain},
        {"a rejected record after an address still succeeds",
         join({header(2, 0, 1), question, aRecord, class3}),
         {aLine, "Unexpected data : Type=1 Class=3 Len=4 Total=44",
          "Invalid data : rrlen=0 i=1 of 2+0+1"},
         0},
        {"type above 255",
         join({header(1), question, record(256, {1, 2, 3, 4})}),
         {"Unexpected data : Type=256 Class=1 Len=4 Total=28",
          "Invalid data : rrlen=0 i=0 of 1+0+0"},
         err::TryAgain},
        {"record data beyond the received bytes",
         join({header(1), question, aRecord}),
         {"RR Data overflow : i=0 of 1+0+0"},
         err::TryAgain,
         {},
         38},
        {"bad owner name",
         join({header(1),
               question,
               {
                   0x40,       // [24] owner: label type 01
                   0x00, 0x01, // [25:27) TYPE
               }}),
         {"Unexpected flag in name 64", "Invalid data : rrlen=0 i=0 of 1+0+0"},
         err::TryAgain},
        {"bad question name",
         join({header(1),
               {
                   0x02,
                   'a',
                   'b',
                   0x80, // [12:16) QNAME with a label type 10
                   0x00,
                   0x01,
                   0x00,
                   0x01,
               },
               aRecord}),
         {"Unexpected flag in name 128", "Invalid data : namelen=0"},
         err::TryAgain},
        {"counts summed past 65535 still walk the records",
         join({header(0xffff, 1), question, aRecord}),
         {aLine, "Data overflow : i=65534 of 65535+1+0"},
         0},
    };
    for (const ReplyCase& c : cases) {
        run(c);
    }
}

TEST(InterpretReply, FixedFieldsCutByTheEndOfTheDatagram)
{
    // Header and question as usual, then only part of the record's fixed fields.
    const Bytes reply = join({header(1),
                              question,
                              {
                                  0xc0, 0x0c,             // [24:26) owner
                                  0x00, 0x01,             // [26:28) TYPE A
                                  0x00, 0x01,             // [28:30) CLASS IN
                                  0x00, 0x00, 0x01, 0x2c, // [30:34) TTL, not received
                                  0x00, 0x04,             // [34:36) RDLENGTH, not received
                              }});
    run({"cut in the TTL",
         reply,
         {"Record cut short : Pos=24 Received=30", "Invalid data : rrlen=0 i=0 of 1+0+0"},
         err::TryAgain,
         {},
         30});
    run({"cut before RDLENGTH's last byte",
         reply,
         {"Record cut short : Pos=24 Received=35", "Invalid data : rrlen=0 i=0 of 1+0+0"},
         err::TryAgain,
         {},
         35});
    run({"all fixed fields, no data",
         reply,
         {"RR Data overflow : i=0 of 1+0+0"},
         err::TryAgain,
         {},
         36});
}

// A TXT record that fills the datagram from offset 24 to `end`: strings of 255 and
// of the rest.
Bytes txtEndingAt(uint16_t end)
{
    const uint16_t rdlength = uint16_t(end - 36);
    const uint8_t second = uint8_t(rdlength - 256 - 1);
    Bytes reply = join({header(1),
                        question,
                        {
                            0xc0, 0x0c,                                // [24:26) owner
                            0x00, 0x10,                                // [26:28) TXT
                            0x00, 0x01,                                // [28:30) IN
                            0x00, 0x00, 0x01, 0x2c,                    // [30:34) TTL
                            uint8_t(rdlength >> 8), uint8_t(rdlength), // [34:36) RDLENGTH
                        },
                        label(std::string(255, 'x')),
                        label(std::string(second, 'y'))});
    reply.resize(DatagramSize, 0x00);
    return reply;
}

TEST(InterpretReply, RecordsMustEndWithin500BytesAfterTheHeader)
{
    const std::string line =
        "ab.cde\tTXT\t" + std::string(255, 'x') + "\t" + std::string(219, 'y') + "\t";
    run({"ends 500 bytes after the header", txtEndingAt(512), {line}, 0, {}, 512});
    run({"ends 501 bytes after the header",
         txtEndingAt(513),
         {"Unexpected data : Type=16 Class=1 Len=477 Total=501",
          "Invalid data : rrlen=0 i=0 of 1+0+0"},
         err::TryAgain,
         {},
         512});
    run({"ends within 500 bytes but beyond the received ones",
         txtEndingAt(512),
         {"RR Data overflow : i=0 of 1+0+0"},
         err::TryAgain,
         {},
         511});
    // A count above the buffer's size is taken as 512.
    run({"count above 512", txtEndingAt(512), {line}, 0, {}, 600});
}

TEST(InterpretReply, RecordDataShorterThanItsFields)
{
    const ReplyCase cases[] = {
        {"address of three bytes",
         join({header(2), question, record(1, {0x0a, 0x01, 0x02})}),
         {"Invalid record data : Type=1 Len=3", "ab.cde\tA\t", "Data overflow : i=0 of 2+0+0"},
         err::TryAgain},
        {"address of five bytes",
         join({header(1), question, record(1, {10, 1, 2, 3, 4})}),
         {"Invalid record data : Type=1 Len=5", "ab.cde\tA\t"},
         0},
        {"MX without room for its preference",
         join({header(1), question, record(15, {0x00})}),
         {"Invalid record data : Type=15 Len=1", "ab.cde\tMX\t"},
         0},
        {"string longer than the data",
         join({header(1), question, record(16, {0x05, 'a', 'b'})}),
         {"Invalid record data : Type=16 Len=3", "ab.cde\tTXT\t"},
         0},
        {"second string longer than the data: the first stays",
         join({header(1), question, record(16, {0x02, 'a', 'b', 0x05, 'c'})}),
         {"Invalid record data : Type=16 Len=5", "ab.cde\tTXT\tab\t"},
         0},
    };
    for (const ReplyCase& c : cases) {
        run(c);
    }
}

TEST(InterpretReply, BadNamesInRecordData)
{
    const ReplyCase cases[] = {
        {"NS pointing too far: nothing offered",
         join({header(1), question, record(2, {0xc1, 0xf4})}),
         {"Unexpected length in name 500", "ab.cde\tNS\t"},
         0},
        {"NS cut by a bad label: the part decoded is shown, nothing offered",
         join({header(1), question, record(2, join({label("ns"), {0x40}}))}),
         {"Unexpected flag in name 64", "ab.cde\tNS\tns."},
         0},
        {"bad first name of two: the second is not looked for",
         join({header(1), question, record(6, join({{0x40}, label("x"), {0x00}}))}),
         {"Unexpected flag in name 64", "ab.cde\tSOA\t\t"},
         0},
        {"bad second name",
         join({header(1), question, record(14, join({label("ns"), {0x00, 0x80}}))}),
         {"Unexpected flag in name 128", "ab.cde\tMINFO\tns\t"},
         0},
        {"looping exchange name",
         join({header(1), question,
               record(15, {0x00, 0x05, 0xc0, 0x26})}), // [36:38) preference, [38:40) -> 38
         {"Name pointer loop at 38", "ab.cde\tMX\t5\t"},
         0},
        {"a bad name does not show the previous record's text",
         join({header(2), question, record(5, join({label("www"), {0xc0, 0x0c}})),
               record(5, {0x40})}),
         {"ab.cde\tCNAME\twww.ab.cde", "Unexpected flag in name 64", "ab.cde\tCNAME\t"},
         0},
    };
    for (const ReplyCase& c : cases) {
        run(c);
    }
}

TEST(InterpretReply, ControlBytesFromTheServerAreShownEscaped)
{
    const ReplyCase cases[] = {
        {"CR LF in the owner",
         join({header(1),
               question,
               {
                   0x04, 'a',  '\r', '\n', 'b', 0x00, // [24:30) owner a CR LF b
                   0x00, 0x01, 0x00, 0x01,            // [30:34) A, IN
                   0x00, 0x00, 0x01, 0x2c,            // [34:38) TTL
                   0x00, 0x04,                        // [38:40) RDLENGTH
                   0x0a, 0x01, 0x02, 0x03,            // [40:44) address
               }}),
         {"a\\013\\010b\tA\t10.1.2.3"},
         0},
        {"an NS name with a control byte is shown but never offered",
         join(
             {header(1), question, record(2, join({label(std::string("n\0s", 3)), {0xc0, 0x0c}}))}),
         {"ab.cde\tNS\tn\\000s.ab.cde"},
         0},
        {"an NS name with a tab is not offered either",
         join({header(1), question, record(2, join({label("n\ts"), {0x00}}))}),
         {"ab.cde\tNS\tn\\009s"},
         0},
        {"an NS name with other bytes is offered as it is",
         join({header(1), question, record(2, join({label("n s\\\xc3\xa9"), {0x00}}))}),
         {"ab.cde\tNS\tn s\\\xc3\xa9"},
         0,
         {"n s\\\xc3\xa9"}},
        {"character-strings",
         join({header(1), question,
               record(16, join({label(std::string("a\t\r\n\x7f\0\xc3\xa9\\", 9)), label("b")}))}),
         {"ab.cde\tTXT\ta\\009\\013\\010\\127\\000\xc3\xa9\\\tb\t"},
         0},
        {"the owner in the unexpected-record line",
         join({header(1),
               question,
               {
                   0x02, '\x1b', 'x', 0x00, // [24:28) owner ESC x
                   0x00, 0x0b, 0x00, 0x01,  // [28:32) WKS, IN
                   0x00, 0x00, 0x01, 0x2c,  // [32:36) TTL
                   0x00, 0x00,              // [36:38) RDLENGTH 0
               }}),
         {"Unexpected RR 11 \\027x", "\\027x\tWKS\t"},
         0},
    };
    for (const ReplyCase& c : cases) {
        run(c);
    }
}

TEST(InterpretReply, AStringOfControlBytesStaysInsideItsLine)
{
    RecordingSinks sinks;
    const auto buffer =
        datagram(join({header(1), question, record(16, label(std::string(255, '\x01')))}));
    ASSERT_EQ(interpretReply(0, 36 + 256, buffer.data(), Id), 0);
    ASSERT_EQ(sinks.lines.size(), 1u);
    std::string expected = "ab.cde\tTXT\t";
    while (expected.size() < 511) {
        expected += "\\001";
    }
    expected.resize(511); // a trace line keeps its first 511 characters
    EXPECT_EQ(sinks.lines[0], expected);
}

} // namespace
