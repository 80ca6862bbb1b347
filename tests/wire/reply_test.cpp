/*
 * Builds DNS replies as bytes, has them decoded and printed, and compares the resulting lines,
 * return code and offered name servers with the expected ones. Most tests are tables of cases
 * sharing one question and a few prepared records; run() turns a case into a datagram buffer and
 * passes it to datagramLines, while linesOverTcp() passes a whole message to streamLines. Expected
 * numbers such as Pos, Total and pointer targets follow from the fixed layout: the question at 12,
 * the first record at 24 and its data at 36.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/errcodes.h"
#include "tests/support/dnsmessage.h"
#include "tests/support/recordingsinks.h"
#include "tests/wire/bytes.h"
#include "tests/wire/replylines.h"
#include "wire/classiclines.h"
#include "wire/decode.h"
#include "wire/recordtypes.h"

namespace {

using Lines = std::vector<std::string>;

constexpr uint16_t Id = 0x1234; // 4660

// A reply to question Id, ab.cde type A class IN, as a server sends one: QR, RD and RA set,
// RCODE 0; its header is [0:12), its question [12:24) and its records follow from 24.
DnsMessage reply()
{
    // The name ab.cde takes 1+2+1+3+1 = 8 bytes and type and class 4 more, so the question fills
    // [12:24). A name of another length would move every record and falsify the offsets and totals
    // written out in the cases.
    return DnsMessage().id(Id).qr().rd().ra().question("ab.cde", 1);
}

// Labels followed by a compression pointer to the question's name ab.cde at 12.
DnsName underAbCde(const char* labels)
{
    // The pointer holds only in a message that has its question at 12. The case without a question
    // section therefore spells its owner out.
    return DnsName(labels).pointingTo(12);
}

// A record owned by the question's name (a pointer to offset 12), class IN, TTL 300.
DnsRecord record(uint16_t type, const DnsRdata& data = {})
{
    // Pointer, type, class, TTL and RDLENGTH take 2+2+2+4+2 = 12 bytes, so the data of a first
    // record starts at 36. The default empty data gives a record with RDLENGTH 0.
    return DnsRecord(DnsName::pointer(12), type, data);
}

// [24:40) when it is the first record: ab.cde A 10.1.2.3.
const DnsRecord aRecord = record(1, DnsRdata().ipv4("10.1.2.3"));
const char* const aLine = "ab.cde\tA\t10.1.2.3";

const DnsRecord mxRecord = record(15, DnsRdata().u16(10).name(underAbCde("m")));
const char* const mxLine = "ab.cde\tMX\t10\tm.ab.cde";

const DnsRecord nsRecord = record(2, DnsRdata().name(underAbCde("ns")));
const char* const nsLine = "ab.cde\tNS\tns.ab.cde";

// One row of a table: the message, how much of it counts as received, and the results expected
// from it. The defaults suit a complete reply to the question Id that offers no name server, so
// rows name the last three fields only when they differ.
struct ReplyCase {
    const char* what;
    DnsMessage reply; // the buffer's content from its start
    // Everything printed, in order: messages about bad data stand among the record lines, before
    // the line of the record they concern.
    Lines lines;
    // 0 when the walk reaches its end, or when it fails after a well-formed address record;
    // otherwise one of the err codes.
    int16_t code;
    // The name servers expected in shown.nameServers. Left empty, it is still compared, so a case
    // also fails when a name is offered unexpectedly.
    Lines offered = {};
    int count = -1; // bytes received; -1: the whole reply
    uint16_t identifier = Id;
};

// Decodes and prints the case's datagram, which writes to no sink.
void run(const ReplyCase& c)
{
    // Has to exist before the decoding starts, since the last expectation reads what it recorded
    // meanwhile.
    RecordingSinks sinks;
    const Bytes bytes = c.reply.wire();
    // The buffer holds the message's content even where c.count is smaller. That lets a case with
    // count 0 or 5 still find a full question header in it.
    const auto buffer = datagram(bytes);
    // Any negative count selects the full size. 0 is a real value, the empty datagram, and so
    // cannot serve as the default.
    const uint16_t count = c.count < 0 ? uint16_t(bytes.size()) : uint16_t(c.count);
    const ClassicLines shown = datagramLines(buffer.data(), count, c.identifier);
    EXPECT_EQ(shown.code, c.code) << c.what;
    EXPECT_EQ(shown.lines, c.lines) << c.what;
    EXPECT_EQ(shown.nameServers, c.offered) << c.what;
    EXPECT_TRUE(sinks.traces.empty() && sinks.lines.empty()) << c.what;
}

// Covers what is decided from the header before any record is walked. A wrong ID, a clear QR or
// two questions give one line with the reply's ID before the expected one, and TryAgain; qr=128 is
// the flag's bit in its byte, not 1. A nonzero RCODE, or RCODE 0 with no answer record, gives
// NoData, and records that are present stay unprinted. With AA set, its line comes first in either
// outcome.
TEST(DatagramLines, HeaderChecksAndVerdicts)
{
    // The question as it was sent: RD set, nothing else.
    const DnsMessage ownQuestion = DnsMessage().id(Id).rd().question("ab.cde", 1);
    const DnsRecord soa = record(6, DnsRdata()
                                        .name(underAbCde("ns"))
                                        .name(underAbCde("hostmaster"))
                                        .raw(Bytes(20, 0x00))); // the five numbers
    const ReplyCase cases[] = {
        {"another ID",
         reply().answer(aRecord),
         {"Unexpected reply : id=4660:4369 qdcount=1 qr=128"},
         err::TryAgain,
         {},
         -1,
         0x1111},
        {"QR 0",
         reply().qr(false).answer(aRecord),
         {"Unexpected reply : id=4660:4660 qdcount=1 qr=0"},
         err::TryAgain},
        {"two questions",
         reply().qdcount(2).answer(aRecord),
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
         reply().aa().rcode(3).authority(soa),
         {"Authoritative Answer", "Name does not exist"},
         err::NoData},
        {"no data: the authority record is not shown",
         reply().authority(soa),
         {"Server has no data for this query"},
         err::NoData},
        {"format error", reply().rcode(1).answer(aRecord), {"Query not understood"}, err::NoData},
        {"server failure", reply().rcode(2).answer(aRecord), {"Name server failed"}, err::NoData},
        {"not implemented", reply().rcode(4), {"Query type not implemented"}, err::NoData},
        {"refused", reply().rcode(5), {"Query refused due to local policy"}, err::NoData},
        {"RCODE 6", reply().rcode(6), {"Unexpected result code 6"}, err::NoData},
        {"RCODE 9 with AA",
         reply().aa().rcode(9).answer(aRecord),
         {"Authoritative Answer", "Unexpected result code 9"},
         err::NoData},
        {"RCODE 15", reply().rcode(15), {"Unexpected result code 15"}, err::NoData},
        {"OPCODE, TC, RD, RA and Z are not looked at",
         reply().opcode(15).tc().z().ad().cd().answer(aRecord),
         {aLine},
         0},
        {"authoritative answer", reply().aa().answer(aRecord), {"Authoritative Answer", aLine}, 0},
    };
    for (const ReplyCase& c : cases) {
        run(c);
    }
}

// Covers the line of a record: owner, type name and data, separated by tabs. String types end each
// string with a tab, so a list without strings still leaves the tab after the type's name. An NS
// name is also offered as a name server, from the authority section as well as from the answers. A
// question count of 0 is accepted, unlike 2, and the records then start at 12.
TEST(DatagramLines, RecordLines)
{
    const ReplyCase cases[] = {
        {"A", reply().answer(aRecord), {aLine}, 0},
        {"NS goes to the history too", reply().answer(nsRecord), {nsLine}, 0, {"ns.ab.cde"}},
        {"MX", reply().answer(mxRecord), {mxLine}, 0},
        {"HINFO: every string followed by a tab",
         reply().answer(record(13, DnsRdata().string("PC1").string("Linux"))),
         {"ab.cde\tHINFO\tPC1\tLinux\t"},
         0},
        {"TXT: an empty string ends the list",
         reply().answer(record(16, DnsRdata().string("one").string("").string("two"))),
         {"ab.cde\tTXT\tone\t"},
         0},
        {"TXT: an empty first string shows none",
         reply().answer(record(16, DnsRdata().string("").string("one"))),
         {"ab.cde\tTXT\t"},
         0},
        {"TXT without data", reply().answer(record(16)), {"ab.cde\tTXT\t"}, 0},
        {"WKS is unexpected and the walk goes on",
         // Address, protocol 6 and a bitmap of one byte.
         reply().answer(record(11, DnsRdata().ipv4("10.1.2.3").u8(6).u8(0))).answer(aRecord),
         {"Unexpected RR 11 ab.cde", "ab.cde\tWKS\t", aLine},
         0},
        {"sections are walked as one run",
         reply().answer(mxRecord).authority(nsRecord).additional(aRecord),
         {mxLine, nsLine, aLine},
         0,
         {"ns.ab.cde"}},
        {"no question section: records follow the header",
         DnsMessage().id(Id).qr().rd().ra().answer(
             DnsRecord("ab", 1, DnsRdata().ipv4("127.0.0.1")).ttl(60)),
         {"ab\tA\t127.0.0.1"},
         0},
    };
    for (const ReplyCase& c : cases) {
        run(c);
    }
}

// Runs one record of each type through the printer, grouped by the shape of its data: one name,
// two names, a number and a name, or a list of strings. No case sets offered, so these types must
// not add name servers even though many of them carry host names.
TEST(DatagramLines, TypesSharingAFormat)
{
    const DnsRdata www = DnsRdata().name(underAbCde("www"));
    const struct {
        uint16_t type;
        DnsRdata rdata;
        std::string data; // what follows the type's name and a tab
    } formats[] = {
        {3, www, "www.ab.cde"},
        {4, www, "www.ab.cde"},
        {5, www, "www.ab.cde"},
        {7, www, "www.ab.cde"},
        {8, www, "www.ab.cde"},
        {9, www, "www.ab.cde"},
        {12, www, "www.ab.cde"},
        // Two names; of SOA's numbers nothing is shown.
        {6, DnsRdata().name(underAbCde("ns")).name(underAbCde("hostmaster")).raw(Bytes(20, 0x01)),
         "ns.ab.cde\thostmaster.ab.cde"},
        {14, DnsRdata().name(underAbCde("rmail")).name(underAbCde("email")),
         "rmail.ab.cde\temail.ab.cde"},
        {17, DnsRdata().name(underAbCde("admin")).name(underAbCde("txt")),
         "admin.ab.cde\ttxt.ab.cde"},
        {15, DnsRdata().u16(10).name(underAbCde("m")), "10\tm.ab.cde"},
        {18, DnsRdata().u16(1).name("host"), "1\thost"},
        {21, DnsRdata().u16(65535).name("host"), "65535\thost"},
        {13, DnsRdata().string("PC1").string("Linux"), "PC1\tLinux\t"},
        {16, DnsRdata().string("first").string("second"), "first\tsecond\t"},
        {19, DnsRdata().string("311061700956"), "311061700956\t"},
        {20, DnsRdata().string("150862028003217").string("004"), "150862028003217\t004\t"},
        {22, DnsRdata().string("x"), "x\t"},
        {23, DnsRdata().string("y"), "y\t"},
    };
    for (const auto& f : formats) {
        // The type's name in the expected line comes from typeName itself, so this table checks
        // the data's format; the spelling of names is checked where lines are written out, as in
        // RecordLines.
        const ReplyCase c{typeName(f.type),
                          reply().answer(record(f.type, f.rdata)),
                          {std::string("ab.cde\t") + typeName(f.type) + "\t" + f.data},
                          0};
        run(c);
    }
}

// These types all pass the limit of 255 but have no format for their data. Each gives a line with
// its number and then a record line that ends after the type's name, and the four data bytes are
// not shown. The code stays 0, because an unexpected type does not stop the walk.
TEST(DatagramLines, TypesWithoutADataFormatAreUnexpected)
{
    const struct {
        uint16_t type;
        const char* name;
    } types[] = {{0, "??"},   {10, "NULL"},   {11, "WKS"},      {24, "SIG"},     {29, "LOC"},
                 {41, "OPT"}, {54, "TYPE54"}, {200, "TYPE200"}, {252, "NSAXFR"}, {255, "ALL"}};
    for (const auto& t : types) {
        const ReplyCase c{t.name,
                          reply().answer(record(t.type, {0x01, 0x02, 0x03, 0x04})),
                          {"Unexpected RR " + std::to_string(t.type) + " ab.cde",
                           std::string("ab.cde\t") + t.name + "\t"},
                          0};
        run(c);
    }
}

// Types above 255 are refused unless there is a decoder for them: 257 is printed, 256 ends the
// walk. Total is the record's end counted from the end of the header: one data byte at 36 ends at
// 37, and 37 - 12 = 25. An AAAA record with 4 bytes instead of 16 loses only its data; its
// RDLENGTH still leads to the next record.
TEST(DatagramLines, TypesOfTodayFillTheirDataFields)
{
    const DnsRecord caa =
        record(257, DnsRdata().u8(0).string("issue").raw(text("ca.example"))); // flags, tag, value
    const ReplyCase cases[] = {
        {"AAAA",
         reply().answer(record(28, DnsRdata().ipv6("2001:db8::1"))),
         {"ab.cde\tAAAA\t2001:db8::1"},
         0},
        {"CAA, a type above 255 that is decoded",
         reply().answer(caa),
         {"ab.cde\tCAA\t0\tissue\tca.example"},
         0},
        {"a type above 255 that is not decoded is still refused",
         reply().answer(record(256, {0x01})),
         {"Unexpected data : Type=256 Class=1 Len=1 Total=25",
          "Invalid data : rrlen=0 i=0 of 1+0+0"},
         err::TryAgain},
        {"fields that do not fit: the line shows none",
         reply().answer(record(28, {0x20, 0x01, 0x0d, 0xb8})).answer(aRecord),
         {"Invalid record data : Type=28 Len=4", "ab.cde\tAAAA\t", aLine},
         0},
    };
    for (const ReplyCase& c : cases) {
        run(c);
    }
}

TEST(DatagramLines, ALongRecordOfTodayKeepsItsWholeLine)
{
    // A 300-byte key is 400 characters of base64: with owner and fields the line is
    // longer than a trace line holds, and none of it may be lost.
    Bytes key;
    // The three bytes are the bits 111110 four times, and 62 is '+' in base64. 100 rounds give 300
    // bytes and 400 characters, with no '=' padding, since 300 is a multiple of 3.
    for (int i = 0; i < 100; ++i) {
        key.insert(key.end(), {0xfb, 0xef, 0xbe}); // "++++" in base64
    }
    const auto buffer =
        datagram(reply().answer(record(48, DnsRdata().u16(257).u8(3).u8(8).raw(key))).wire());
    // Question end 24, owner and fixed fields 12, and data of 2+1+1+300 = 304 bytes: 340 bytes
    // received, without any filling behind them.
    const ClassicLines shown = datagramLines(buffer.data(), 24 + 12 + 304, Id);
    // Both checks must stop the test on failure, because lines[0] is read next.
    ASSERT_EQ(shown.code, 0);
    ASSERT_EQ(shown.lines.size(), 1u);
    EXPECT_EQ(shown.lines[0], "ab.cde\tDNSKEY\t257\t3\t8\t" + std::string(400, '+'));
}

// The lines of a reply over TCP, in a heap buffer of exactly its size, so that a read
// beyond it is caught by the sanitizers.
Lines linesOverTcp(const DnsMessage& message, int16_t expectedCode)
{
    const std::vector<uint8_t> bytes(message.wire());
    // The size has to fit 16 bits. The largest message here, with 32,000 keys, has 64,000 bytes of
    // list and 43 around it: 36 before the data, 3 for priority and target, 4 for the parameter's
    // key and length.
    const ClassicLines shown = streamLines(bytes.data(), uint16_t(bytes.size()), Id);
    EXPECT_EQ(shown.code, expectedCode);
    return shown.lines;
}

TEST(StreamLines, ARecordLineBeyondItsBoundIsCutWithAMarker)
{
    // An SVCB record (priority 1, target the root) whose mandatory list names keys by
    // the count of each: no-default-alpn (2), port (3) and ech (5). Its line takes 16,
    // 5 and 4 characters for them, 8 and more for every byte of the list.
    struct Keys {
        const char* what;
        uint16_t noDefaultAlpn, port, ech;
        // Whether the full line exceeds LongestRecordLine; checked against the text built below,
        // so a wrong table entry is noticed.
        bool cut;
    };
    // 26 characters: 16 up to the tab after the target and 10 for "mandatory=".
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
        DnsRdata list;
        std::string names;
        // Extends the wire form and the expected text together, so both hold the same keys in the
        // same order. The comma goes before every name but the very first, which also holds across
        // calls, as names is shared by them.
        const auto add = [&](uint16_t count, uint16_t key, const char* name) {
            for (uint16_t i = 0; i < count; ++i) {
                list.u16(key);
                names += names.empty() ? "" : ",";
                names += name;
            }
        };
        add(c.noDefaultAlpn, 2, "no-default-alpn");
        add(c.port, 3, "port");
        add(c.ech, 5, "ech");
        const DnsRdata rdata = DnsRdata().u16(1).name(".").parameter(0, list);
        const std::string whole = "ab.cde\tSVCB\t1\t.\tmandatory=" + names;
        // Guards the table: a case whose text is not on the side of the bound that it claims stops
        // the test before the decoder is asked.
        ASSERT_EQ(whole.size() > LongestRecordLine, c.cut) << c.what;

        const Lines lines = linesOverTcp(reply().answer(record(64, rdata)), 0);
        ASSERT_EQ(lines.size(), 1u) << c.what;
        const std::string& line = lines[0];
        if (!c.cut) {
            // Compared inside EXPECT_TRUE so that a failure reports the line's size and not two
            // texts of a quarter of a megabyte.
            EXPECT_TRUE(line == whole) << c.what << ": " << line.size() << " characters";
            continue;
        }
        // The marker counts towards the bound: the line keeps the first 262,648 characters of the
        // whole text and ends in "...".
        EXPECT_EQ(line.size(), LongestRecordLine) << c.what;
        EXPECT_TRUE(line.ends_with("...")) << c.what;
        EXPECT_TRUE(whole.starts_with(line.substr(0, line.size() - 3))) << c.what;
    }
}

// The engine asks again over TCP when a datagram answers its question with TC set.
TEST(ReplyTruncated, OnlyTheReplyToTheQuestionWithTcSet)
{
    const struct {
        const char* what;
        DnsMessage reply;
        uint16_t identifier;
        bool truncated;
    } cases[] = {
        {"TC set", reply().tc(), Id, true},
        {"TC clear", reply().answer(aRecord), Id, false},
        {"TC set in a reply to another question", reply().tc(), 0x1111, false},
        {"TC set but QR clear", reply().qr(false).tc(), Id, false},
    };
    for (const auto& c : cases) {
        const Header header = decodeHeader(datagram(c.reply.wire()).data(), DatagramSize);
        // TC counts only together with answersQuestion: a set TC in a message with another ID, or
        // with QR clear, must not lead to a second query.
        EXPECT_EQ(answersQuestion(header, c.identifier) && header.tc, c.truncated) << c.what;
    }
}

TEST(StreamLines, RepliesBeyond512BytesAreReadInTheBytesReceived)
{
    // 40 addresses: 24 + 40 * 16 = 664 bytes, the last records far beyond 512.
    DnsMessage addresses = reply();
    Lines lines = {"Authoritative Answer"};
    for (int i = 1; i <= 40; ++i) {
        // Record i starts at 24 + 16 * (i - 1), so the last one occupies [648:664).
        addresses.answer(record(1, DnsRdata().ipv4("10.2.0." + std::to_string(i))));
        lines.push_back("ab.cde\tA\t10.2.0." + std::to_string(i));
    }
    // The flag is set on a copy. addresses itself stays without AA, which is why the first
    // expected line is removed before it is used again.
    EXPECT_EQ(linesOverTcp(DnsMessage(addresses).aa(), 0), lines);

    // An owner that points beyond offset 500, which a datagram's may not: to the name
    // x.ab.cde in the CNAME's data, after its owner and fixed fields at 664 + 12 = 676.
    const uint16_t aliasName = uint16_t(addresses.size() + 12);
    addresses.answer(record(5, DnsRdata().name(underAbCde("x"))))
        .answer(DnsRecord(DnsName::pointer(aliasName), 1, DnsRdata().ipv4("10.9.9.9")));
    lines.erase(lines.begin());
    lines.push_back("ab.cde\tCNAME\tx.ab.cde");
    lines.push_back("x.ab.cde\tA\t10.9.9.9");
    EXPECT_EQ(linesOverTcp(addresses, 0), lines);

    DnsMessage cut = reply().answer(aRecord);
    // 39 bytes remain, while RDLENGTH 4 puts the end of the data at 40.
    cut.resizeTo(cut.size() - 1);
    EXPECT_EQ(linesOverTcp(cut, err::TryAgain), (Lines{"RR Data overflow : i=0 of 1+0+0"}));
    // The ID and the first byte of flags only.
    EXPECT_EQ(linesOverTcp(reply().resizeTo(3), err::TryAgain),
              (Lines{"Unexpected reply : id=0:4660 qdcount=0 qr=0"}));
}

// In these messages i is the number of records left after the one that failed: with counts 2+1+1
// and one record present, the second fails and 4 - 2 = 2 are left. Once a good address record was
// printed, an error later in the walk still returns 0; without one it returns TryAgain. A sum of
// 65535 + 1 must not wrap to 0 in 16 bits, or no record would be walked.
TEST(DatagramLines, WalkErrorsAndTheirCounts)
{
    // Class 3 is CH. The data is a valid address, so only the class can be the reason for refusing
    // the record.
    const DnsRecord class3 = record(1, DnsRdata().ipv4("10.1.2.3")).rrClass(3);
    const ReplyCase cases[] = {
        {"fewer records than counted, after an address",
         reply().ancount(3).answer(mxRecord).answer(aRecord),
         {mxLine, aLine, "Data overflow : i=0 of 3+0+0"},
         0},
        {"fewer records than counted, no address",
         reply().ancount(3).answer(mxRecord).answer(mxRecord),
         {mxLine, mxLine, "Data overflow : i=0 of 3+0+0"},
         err::TryAgain},
        {"the counter says how many records were left",
         reply().ancount(2).nscount(1).arcount(1).answer(aRecord),
         {aLine, "Data overflow : i=2 of 2+1+1"},
         0},
        {"no record at all", reply().ancount(1), {"Data overflow : i=0 of 1+0+0"}, err::TryAgain},
        {"class CH ends the walk",
         reply().answer(class3),
         {"Unexpected data : Type=1 Class=3 Len=4 Total=28", "Invalid data : rrlen=0 i=0 of 1+0+0"},
         err::TryAgain},
        {"a rejected record after an address still succeeds",
         reply().answer(aRecord).answer(class3).arcount(1),
         {aLine, "Unexpected data : Type=1 Class=3 Len=4 Total=44",
          "Invalid data : rrlen=0 i=1 of 2+0+1"},
         0},
        {"type above 255",
         reply().answer(record(256, {1, 2, 3, 4})),
         {"Unexpected data : Type=256 Class=1 Len=4 Total=28",
          "Invalid data : rrlen=0 i=0 of 1+0+0"},
         err::TryAgain},
        {"record data beyond the received bytes",
         reply().answer(aRecord),
         {"RR Data overflow : i=0 of 1+0+0"},
         err::TryAgain,
         {},
         38},
        {"bad owner name",
         reply().ancount(1).raw({
             0x40,       // [24] owner: label type 01
             0x00, 0x01, // [25:27) TYPE
         }),
         {"Unexpected flag in name 64", "Invalid data : rrlen=0 i=0 of 1+0+0"},
         err::TryAgain},
        {"bad question name",
         DnsMessage()
             .id(Id)
             .qr()
             .rd()
             .ra()
             .question(DnsName::raw({0x02, 'a', 'b', 0x80}), 1) // [12:16) a label type 10
             .answer(aRecord),
         {"Unexpected flag in name 128", "Invalid data : namelen=0"},
         err::TryAgain},
        {"counts summed past 65535 still walk the records",
         reply().ancount(0xffff).nscount(1).answer(aRecord),
         {aLine, "Data overflow : i=65534 of 65535+1+0"},
         0},
    };
    for (const ReplyCase& c : cases) {
        run(c);
    }
}

// The owner and fixed fields need 12 bytes from Pos 24, so 35 received bytes are too few and 36
// are enough. From 36 on the missing data is reported instead, with the other message.
TEST(DatagramLines, FixedFieldsCutByTheEndOfTheDatagram)
{
    // Header and question as usual, then the record's owner [24:26), TYPE A [26:28), CLASS
    // IN [28:30), TTL [30:34) and RDLENGTH 4 [34:36), but no data: the bytes received end
    // within them.
    const DnsMessage message = reply().answer(record(1).rdlength(4));
    run({"cut in the TTL",
         message,
         {"Record cut short : Pos=24 Received=30", "Invalid data : rrlen=0 i=0 of 1+0+0"},
         err::TryAgain,
         {},
         30});
    run({"cut before RDLENGTH's last byte",
         message,
         {"Record cut short : Pos=24 Received=35", "Invalid data : rrlen=0 i=0 of 1+0+0"},
         err::TryAgain,
         {},
         35});
    run({"all fixed fields, no data",
         message,
         {"RR Data overflow : i=0 of 1+0+0"},
         err::TryAgain,
         {},
         36});
}

// A TXT record whose data runs from 36 to `end`: strings of 255 and of the rest, in a
// datagram of 512 bytes (cut there, or filled with zeros up to it).
DnsMessage txtEndingAt(uint16_t end)
{
    // What is left of the data after the first string's 256 bytes and the second one's length
    // byte: 512 - 36 - 256 - 1 = 219 characters. A string holds 0 to 255, so end must lie between
    // 293 and 548; below that the difference turns negative and the cast makes it huge.
    const std::string second(std::size_t(end - 36 - 256 - 1), 'y');
    return reply()
        .answer(record(16, DnsRdata().string(std::string(255, 'x')).string(second)))
        .resizeTo(DatagramSize);
}

// The limit concerns the record's end: 512 - 12 = 500 passes and 513 - 12 = 501 does not. A record
// ending at 513 also exceeds the 512 received bytes, yet the message is the one about the limit,
// so that check comes first. With 511 bytes received, the limit holds and the received count
// decides.
TEST(DatagramLines, RecordsMustEndWithin500BytesAfterTheHeader)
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

// Data that does not match its fields costs only that record's fields, and the line is printed
// with what was decoded before the fault. An address needs exactly four bytes; five are refused
// too. The first case shows that such an address does not count as one: the walk's later error
// gives TryAgain, where a good address would give 0.
TEST(DatagramLines, RecordDataShorterThanItsFields)
{
    const ReplyCase cases[] = {
        {"address of three bytes",
         reply().ancount(2).answer(record(1, {0x0a, 0x01, 0x02})),
         {"Invalid record data : Type=1 Len=3", "ab.cde\tA\t", "Data overflow : i=0 of 2+0+0"},
         err::TryAgain},
        {"address of five bytes",
         reply().answer(record(1, {10, 1, 2, 3, 4})),
         {"Invalid record data : Type=1 Len=5", "ab.cde\tA\t"},
         0},
        {"MX without room for its preference",
         reply().answer(record(15, {0x00})),
         {"Invalid record data : Type=15 Len=1", "ab.cde\tMX\t"},
         0},
        {"string longer than the data",
         reply().answer(record(16, {0x05, 'a', 'b'})),
         {"Invalid record data : Type=16 Len=3", "ab.cde\tTXT\t"},
         0},
        {"second string longer than the data: the first stays",
         reply().answer(record(16, DnsRdata().string("ab").raw({0x05, 'c'}))),
         {"Invalid record data : Type=16 Len=5", "ab.cde\tTXT\tab\t"},
         0},
    };
    for (const ReplyCase& c : cases) {
        run(c);
    }
}

// A name that fails to decode does not end the walk, since RDLENGTH says where the next record
// starts. Labels decoded before the fault stay in the line, as in "ns.", but a failed NS name is
// never offered. For types with two names, a bad first one leaves both fields empty, giving two
// tabs after SOA. The last case makes sure the text is cleared between records.
TEST(DatagramLines, BadNamesInRecordData)
{
    const ReplyCase cases[] = {
        {"NS pointing too far: nothing offered",
         reply().answer(record(2, DnsRdata().name(DnsName::pointer(500)))),
         {"Unexpected length in name 500", "ab.cde\tNS\t"},
         0},
        {"NS cut by a bad label: the part decoded is shown, nothing offered",
         reply().answer(record(2, DnsRdata().name(DnsName::raw({0x02, 'n', 's', 0x40})))),
         {"Unexpected flag in name 64", "ab.cde\tNS\tns."},
         0},
        {"bad first name of two: the second is not looked for",
         reply().answer(record(6, DnsRdata().name(DnsName::raw({0x40})).name("x"))),
         {"Unexpected flag in name 64", "ab.cde\tSOA\t\t"},
         0},
        {"bad second name",
         reply().answer(record(14, DnsRdata().name("ns").name(DnsName::raw({0x80})))),
         {"Unexpected flag in name 128", "ab.cde\tMINFO\tns\t"},
         0},
        {"looping exchange name",
         // [36:38) preference, [38:40) a pointer to 38.
         reply().answer(record(15, DnsRdata().u16(5).name(DnsName::pointer(38)))),
         {"Name pointer loop at 38", "ab.cde\tMX\t5\t"},
         0},
        {"a bad name does not show the previous record's text",
         reply()
             .answer(record(5, DnsRdata().name(underAbCde("www"))))
             .answer(record(5, DnsRdata().name(DnsName::raw({0x40})))),
         {"ab.cde\tCNAME\twww.ab.cde", "Unexpected flag in name 64", "ab.cde\tCNAME\t"},
         0},
    };
    for (const ReplyCase& c : cases) {
        run(c);
    }
}

// Bytes below 32 and 127 appear as a backslash and three decimal digits, so CR LF becomes \013\010
// and cannot split a line or add a column. Backslashes and bytes from 128 up are left as they are.
// Only control bytes keep an NS name from being offered; spaces and the others do not. Strings
// containing a zero byte are built with an explicit length, as the literal would otherwise end
// there.
TEST(DatagramLines, ControlBytesFromTheServerAreShownEscaped)
{
    const ReplyCase cases[] = {
        {"CR LF in the owner",
         reply().answer(DnsRecord("a\r\nb", 1, DnsRdata().ipv4("10.1.2.3"))),
         {"a\\013\\010b\tA\t10.1.2.3"},
         0},
        {"an NS name with a control byte is shown but never offered",
         reply().answer(
             record(2, DnsRdata().name(DnsName::labels({std::string("n\0s", 3)}).pointingTo(12)))),
         {"ab.cde\tNS\tn\\000s.ab.cde"},
         0},
        {"an NS name with a tab is not offered either",
         reply().answer(record(2, DnsRdata().name("n\ts"))),
         {"ab.cde\tNS\tn\\009s"},
         0},
        {"an NS name with other bytes is offered as it is",
         reply().answer(record(2, DnsRdata().name("n s\\\xc3\xa9"))),
         {"ab.cde\tNS\tn s\\\xc3\xa9"},
         0,
         {"n s\\\xc3\xa9"}},
        {"character-strings",
         reply().answer(
             record(16, DnsRdata().string(std::string("a\t\r\n\x7f\0\xc3\xa9\\", 9)).string("b"))),
         {"ab.cde\tTXT\ta\\009\\013\\010\\127\\000\xc3\xa9\\\tb\t"},
         0},
        {"the owner in the unexpected-record line",
         reply().answer(DnsRecord("\x1b"
                                  "x",
                                  11)), // owner ESC x, WKS without data
         {"Unexpected RR 11 \\027x", "\\027x\tWKS\t"},
         0},
    };
    for (const ReplyCase& c : cases) {
        run(c);
    }
}

TEST(DatagramLines, AStringOfControlBytesStaysInsideItsLine)
{
    // The 255 bytes become 4 characters each, 1020 in all, which is about twice what the line can
    // hold.
    const auto buffer =
        datagram(reply().answer(record(16, DnsRdata().string(std::string(255, '\x01')))).wire());
    const ClassicLines shown = datagramLines(buffer.data(), 36 + 256, Id);
    ASSERT_EQ(shown.code, 0);
    ASSERT_EQ(shown.lines.size(), 1u);
    std::string expected = "ab.cde\tTXT\t";
    // The 11 characters before the data and 125 escapes of 4 make exactly 511, so the loop ends on
    // the bound and the last escape shown is complete. The resize keeps the expectation right for
    // a start of another length.
    while (expected.size() < 511) {
        expected += "\\001";
    }
    expected.resize(511); // a trace line keeps its first 511 characters
    EXPECT_EQ(shown.lines[0], expected);
}

} // namespace
