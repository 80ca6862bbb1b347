// The full presentation of a reply: its message decoded with the open rules, each record's
// line in the presentation format dig prints, the header line and the diagnostic lines; and
// the classic rules unchanged beside them.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dnsmessage.h"
#include "tests/wire/bytes.h"
#include "tests/wire/presentationcases.h"
#include "tests/wire/replylines.h"
#include "wire/decode.h"
#include "wire/presentation.h"

namespace {

using Lines = std::vector<std::string>;

constexpr uint16_t Id = 0x1234;

// The bytes of a reply in a heap buffer of exactly their size, so that a read beyond them is
// caught by the address sanitizer; the message decoded from them refers to them.
class Received {
public:
    explicit Received(const Bytes& bytes)
        : m_bytes(std::make_unique<uint8_t[]>(bytes.size())), m_size(uint16_t(bytes.size()))
    {
        std::memcpy(m_bytes.get(), bytes.data(), bytes.size());
    }

    Message open() const
    {
        return decodeMessage(m_bytes.get(), m_size, openLimits(m_size), DecodeRules::Open);
    }
    Message classic() const { return decodeMessage(m_bytes.get(), m_size, streamLimits(m_size)); }
    ClassicLines classicLines() const { return streamLines(m_bytes.get(), m_size, Id); }

private:
    std::unique_ptr<uint8_t[]> m_bytes;
    uint16_t m_size;
};

std::string recordLine(const Message& message, const Record& record)
{
    std::string line;
    appendRecordLine(line, message, record);
    return line;
}

// Every line of a message's records, question entries included.
Lines recordLines(const Message& message)
{
    Lines lines;
    for (const Record& record : message.records) {
        lines.push_back(recordLine(message, record));
    }
    return lines;
}

// The reply of one answer that a case of wire/presentationcases.h describes.
Bytes caseReply(const PresentedCase& c)
{
    return DnsMessage()
        .id(Id)
        .qr()
        .aa()
        .question("ab.cde", c.type)
        .answer(DnsRecord(DnsName::pointer(12), c.type, c.rdata))
        .wire();
}

void runAll(const std::vector<PresentedCase>& cases)
{
    for (const PresentedCase& c : cases) {
        const Received reply(caseReply(c));
        const Message open = reply.open();
        ASSERT_EQ(open.records.size(), 2u) << c.what;
        EXPECT_EQ(open.failure.kind, FailureKind::None) << c.what;
        EXPECT_EQ(recordLine(open, open.records[1]), "ab.cde.\t300\tIN\t" + c.shown) << c.what;
    }
}

TEST(FullPresentation, TheTypesOfRfc1035AndItsFollowers)
{
    runAll(classicTypeCases());
}

TEST(FullPresentation, NamesAndStringsEscapeWhatTheirTextGivesAMeaning)
{
    runAll(escapeCases());
}

TEST(FullPresentation, TheTypesOfToday)
{
    runAll(todayTypeCases());
}

TEST(FullPresentation, ServiceBindings)
{
    runAll(serviceBindingCases());
}

TEST(FullPresentation, TheGenericFormForUnknownTypesAndDataThatDoesNotFit)
{
    runAll(genericCases());
}

TEST(FullPresentation, QuestionEntriesByClassAndType)
{
    const struct {
        uint16_t type;
        uint16_t qclass;
        const char* line;
    } cases[] = {
        {1, 1, ";ab.cde.\tIN\tA"},
        {16, 3, ";ab.cde.\tCH\tTXT"},
        {6, 4, ";ab.cde.\tHS\tSOA"},
        {255, 255, ";ab.cde.\tANY\tANY"},
        {252, 254, ";ab.cde.\tNONE\tAXFR"},
        {300, 7, ";ab.cde.\tCLASS7\tTYPE300"},
        {0, 65535, ";ab.cde.\tCLASS65535\tTYPE0"},
    };
    for (const auto& c : cases) {
        const Received reply(DnsMessage().id(Id).qr().question("ab.cde", c.type, c.qclass).wire());
        const Message open = reply.open();
        ASSERT_EQ(open.records.size(), 1u) << c.line;
        EXPECT_EQ(recordLine(open, open.records[0]), c.line);
    }
}

TEST(FullPresentation, NamesFollowTheirPointersAnywhereInTheMessage)
{
    // [12:24) the question ab.cde; [24:47) a CNAME owned by www.ab.cde, its labels then a
    // pointer to 12, its target mail.ab.cde at 40; [47:66) an MX owned by a pointer to the
    // target at 40, its exchange "x" then a pointer to 24, the CNAME's owner; an A record of
    // the class CH.
    const Received reply(
        DnsMessage()
            .id(Id)
            .qr()
            .question("ab.cde", 15)
            .answer(DnsRecord(DnsName("www").pointingTo(12), 5,
                              DnsRdata().name(DnsName("mail").pointingTo(12))))
            .answer(DnsRecord(DnsName::pointer(40), 15,
                              DnsRdata().u16(5).name(DnsName("x").pointingTo(24))))
            .additional(
                DnsRecord(DnsName::pointer(12), 1, DnsRdata().ipv4("192.0.2.7")).rrClass(3).ttl(0))
            .wire());
    const Message open = reply.open();
    EXPECT_EQ(recordLines(open), (Lines{
                                     ";ab.cde.\tIN\tMX",
                                     "www.ab.cde.\t300\tIN\tCNAME\tmail.ab.cde.",
                                     "mail.ab.cde.\t300\tIN\tMX\t5 x.www.ab.cde.",
                                     "ab.cde.\t0\tCH\tA\t192.0.2.7",
                                 }));
}

TEST(FullPresentation, ANameFromAnyPlaceOfTheMessage)
{
    // [12:24) the question ab.cde, [24:26) a pointer to it, [26:28) a pointer to itself,
    // [28:29) a label type of 64..191, [29:31) a pointer beyond the message.
    const Received reply(DnsMessage()
                             .id(Id)
                             .question("ab.cde", 1)
                             .raw({0xc0, 12, 0xc0, 26, 0x41, 0xc1, 0x00})
                             .wire());
    const Message open = reply.open();
    const struct {
        uint16_t at;
        bool taken;
        const char* text;
    } cases[] = {
        {12, true, "ab.cde."}, {24, true, "ab.cde."}, {19, true, "."},
        {15, true, "cde."},    {17, false, ""}, // 'd', a label type of 64..191
        {26, false, ""},       {28, false, ""},       {29, false, ""},
        {31, false, ""}, // the end of the message
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_EQ(appendPresentedName(text, open, c.at), c.taken) << c.at;
        EXPECT_EQ(text, c.text) << c.at;
    }
}

TEST(FullPresentation, TheHeaderLine)
{
    const struct {
        DnsMessage message;
        const char* line;
    } cases[] = {
        {DnsMessage().id(4660).qr().aa().rd().rcode(3).qdcount(1).nscount(1),
         ";; status: NXDOMAIN, id: 4660, opcode: QUERY, flags: qr aa rd; QUERY: 1, ANSWER: 0, "
         "AUTHORITY: 1, ADDITIONAL: 0"},
        {DnsMessage(), ";; status: NOERROR, id: 0, opcode: QUERY, flags:; QUERY: 0, ANSWER: 0, "
                       "AUTHORITY: 0, ADDITIONAL: 0"},
        {DnsMessage().id(65535).qr().aa().tc().rd().ra().z().ad().cd().opcode(5).rcode(11).ancount(
             65535),
         ";; status: DSOTYPENI, id: 65535, opcode: UPDATE, flags: qr aa tc rd ra z ad cd; QUERY: "
         "0, ANSWER: 65535, AUTHORITY: 0, ADDITIONAL: 0"},
        {DnsMessage().opcode(6).rcode(12).arcount(2),
         ";; status: RCODE12, id: 0, opcode: DSO, flags:; QUERY: 0, ANSWER: 0, AUTHORITY: 0, "
         "ADDITIONAL: 2"},
        {DnsMessage().opcode(3).rcode(15),
         ";; status: RCODE15, id: 0, opcode: OPCODE3, flags:; QUERY: 0, ANSWER: 0, AUTHORITY: 0, "
         "ADDITIONAL: 0"},
    };
    for (const auto& c : cases) {
        const Bytes bytes = c.message.wire();
        std::string line;
        appendHeaderLine(line, decodeHeader(bytes.data(), uint16_t(bytes.size())));
        EXPECT_EQ(line, c.line);
    }
}

TEST(FullPresentation, SectionHeadings)
{
    EXPECT_STREQ(sectionHeading(Section::Question), ";; QUESTION SECTION:");
    EXPECT_STREQ(sectionHeading(Section::Answer), ";; ANSWER SECTION:");
    EXPECT_STREQ(sectionHeading(Section::Authority), ";; AUTHORITY SECTION:");
    EXPECT_STREQ(sectionHeading(Section::Additional), ";; ADDITIONAL SECTION:");
}

// A server's answer to version.bind CH TXT: the classic rules stop at a class other than IN;
// the open rules keep the record. The line was compared with dig's.
TEST(OpenRules, KeepARecordOfTheChaosClass)
{
    const Received reply(
        DnsMessage()
            .id(Id)
            .qr()
            .aa()
            .question("version.bind", 16, 3)
            .answer(
                DnsRecord(DnsName::pointer(12), 16, DnsRdata().string("9.18")).rrClass(3).ttl(0))
            .wire());
    const Message open = reply.open();
    EXPECT_EQ(open.failure.kind, FailureKind::None);
    EXPECT_EQ(recordLines(open),
              (Lines{";version.bind.\tCH\tTXT", "version.bind.\t0\tCH\tTXT\t\"9.18\""}));

    const Message classic = reply.classic();
    EXPECT_EQ(classic.failure.kind, FailureKind::UnexpectedData);
    EXPECT_EQ(classic.records.size(), 1u);
    EXPECT_EQ(reply.classicLines().lines,
              (Lines{"Authoritative Answer", "Unexpected data : Type=16 Class=3 Len=5 Total=35",
                     "Invalid data : rrlen=0 i=0 of 1+0+0"}));
}

// A name as long as the wire allows whose text, every byte escaped, is four times as long: the
// classic rules refuse it by its text, the open rules take it by its bytes and present it.
TEST(OpenRules, BoundANameByItsBytesNotByItsEscapedText)
{
    const std::string control(63, '\x01');
    const DnsName owner = DnsName::labels({control, control}).pointingTo(12);
    const std::string target = std::string(62, '\x01') + "A";
    const Received reply(DnsMessage()
                             .id(Id)
                             .qr()
                             .question("x.test", 5)
                             .answer(DnsRecord(owner, 5, DnsRdata().name(DnsName(target))))
                             .wire());
    const Message open = reply.open();
    EXPECT_EQ(open.failure.kind, FailureKind::None);
    ASSERT_EQ(open.records.size(), 2u);
    EXPECT_TRUE(open.records[1].owner.cut);
    std::string shown;
    for (int i = 0; i < 63; ++i) {
        shown += "\\001";
    }
    EXPECT_EQ(recordLine(open, open.records[1]),
              shown + "." + shown + ".x.test.\t300\tIN\tCNAME\t" + shown.substr(4) + "A.");
    EXPECT_EQ(reply.classic().failure.kind, FailureKind::RecordName);
}

// Types above 255: the classic rules take CAA only, the open rules every one, with its
// layout or in the generic form.
TEST(OpenRules, KeepTypesAbove255)
{
    const Received reply(
        DnsMessage()
            .id(Id)
            .qr()
            .question("ab.cde", 255)
            .answer(DnsRecord(DnsName::pointer(12), 257,
                              DnsRdata().u8(0).string("issue").raw(text("ca.test"))))
            .answer(DnsRecord(DnsName::pointer(12), 256, DnsRdata().u16(1).u16(2).raw(text("a:b"))))
            .answer(DnsRecord(DnsName::pointer(12), 32768, DnsRdata().raw({0x01})))
            .wire());
    const Message open = reply.open();
    EXPECT_EQ(open.failure.kind, FailureKind::None);
    EXPECT_EQ(recordLines(open), (Lines{
                                     ";ab.cde.\tIN\tANY",
                                     "ab.cde.\t300\tIN\tCAA\t0 issue \"ca.test\"",
                                     "ab.cde.\t300\tIN\tURI\t1 2 \"a:b\"",
                                     "ab.cde.\t300\tIN\tTA\t\\# 1 01",
                                 }));
    EXPECT_EQ(reply.classicLines().lines,
              (Lines{"ab.cde\tCAA\t0\tissue\tca.test",
                     "Unexpected data : Type=256 Class=1 Len=7 Total=57",
                     "Invalid data : rrlen=0 i=1 of 3+0+0"}));
}

// The classic rules decode the data of the types their lines show, and no other: a type that
// only the open rules read keeps no fields there, and its classic line stays unexpected.
TEST(OpenRules, TheClassicRulesDecodeNoLayoutOfTheirOwn)
{
    const Received reply(DnsMessage()
                             .id(Id)
                             .qr()
                             .question("ab.cde", 47)
                             .answer(DnsRecord(DnsName::pointer(12), 47,
                                               DnsRdata().name(".").raw(hexBytes("000140"))))
                             .wire());
    const Message classic = reply.classic();
    ASSERT_EQ(classic.records.size(), 2u);
    EXPECT_EQ(classic.records[1].fieldCount, 0);
    EXPECT_EQ(reply.classicLines().lines, (Lines{"Unexpected RR 47 ab.cde", "ab.cde\tNSEC\t"}));
    const Message open = reply.open();
    EXPECT_EQ(open.records[1].fieldCount, 2);
    EXPECT_EQ(recordLine(open, open.records[1]), "ab.cde.\t300\tIN\tNSEC\t. A");
}

// The open rules read within the bytes received only and every layout exactly: a name in
// RDATA ends within it, and no pointer reaches the rest of a query's buffer.
TEST(OpenRules, ReadWithinTheBytesReceivedAndTheData)
{
    // [12:24) the question, [24:36) the MX's fixed fields, [36:41) its RDATA: the preference,
    // then the labels of its exchange, which go on past the RDATA into an A record's owner:
    // "mx" [38:41), then the owner [41:43) 0xC0 12 at the RDATA's end.
    const Bytes runsOn =
        DnsMessage()
            .id(Id)
            .qr()
            .question("ab.cde", 15)
            .answer(DnsRecord(DnsName::pointer(12), 15, DnsRdata().u16(10).raw({0x02, 'm', 'x'})))
            .answer(DnsRecord(DnsName::pointer(12), 1, DnsRdata().ipv4("10.0.0.1")))
            .wire();
    const Received reply(runsOn);
    EXPECT_EQ(reply.classicLines().lines,
              (Lines{"ab.cde\tMX\t10\tmx.ab.cde", "ab.cde\tA\t10.0.0.1"}));
    const Message open = reply.open();
    EXPECT_EQ(recordLines(open),
              (Lines{";ab.cde.\tIN\tMX", "ab.cde.\t300\tIN\tMX\t\\# 5 000A026D78",
                     "ab.cde.\t300\tIN\tA\t10.0.0.1"}));
    EXPECT_EQ(fullDiagnosticLines(open, Id), (Lines{"Invalid record data : Type=15 Len=5"}));

    // A datagram of 40 bytes in its query's buffer: its record's owner points to 40, just past
    // the bytes received, where the buffer still holds a name. The classic rules read it
    // there; the open rules stop.
    Bytes buffer = DnsMessage()
                       .id(Id)
                       .qr()
                       .question("ab.cde", 1)
                       .answer(DnsRecord(DnsName::pointer(40), 1, DnsRdata().ipv4("10.0.0.2")))
                       .wire();
    const uint16_t received = uint16_t(buffer.size());
    const Bytes tail = label("old");
    buffer.insert(buffer.end(), tail.begin(), tail.end());
    buffer.push_back(0);
    auto datagramBuffer = datagram(buffer);
    EXPECT_EQ(datagramLines(datagramBuffer.data(), received, Id).lines,
              (Lines{"old\tA\t10.0.0.2"}));
    const Message open2 =
        decodeMessage(datagramBuffer.data(), received, openLimits(received), DecodeRules::Open);
    EXPECT_EQ(open2.failure.kind, FailureKind::RecordName);
    EXPECT_EQ(open2.failure.name.kind, NameFaultKind::UnexpectedLength);
    EXPECT_EQ(fullDiagnosticLines(open2, Id),
              (Lines{"Unexpected length in name 40", "Invalid data : rrlen=0 i=0 of 1+0+0"}));
}

// A record that runs past the bytes received overflows them, as in the classic rules; and a
// question cut in its type or class is cut short, where the classic rules read zeros.
TEST(OpenRules, RecordsAndQuestionsCutByTheEnd)
{
    const Received overflow(
        DnsMessage()
            .id(Id)
            .qr()
            .question("ab.cde", 1)
            .answer(DnsRecord(DnsName::pointer(12), 1, DnsRdata().ipv4("10.0.0.1")).rdlength(5))
            .wire());
    const Message open = overflow.open();
    EXPECT_EQ(open.failure.kind, FailureKind::RecordOverflow);
    EXPECT_EQ(fullDiagnosticLines(open, Id), (Lines{"RR Data overflow : i=0 of 1+0+0"}));
    EXPECT_EQ(overflow.classic().failure.kind, FailureKind::RecordOverflow);

    const Received cut(DnsMessage().id(Id).qr().question("ab.cde", 1).resizeTo(22).wire());
    EXPECT_EQ(cut.classic().failure.kind, FailureKind::None);
    const Message openCut = cut.open();
    EXPECT_EQ(openCut.failure.kind, FailureKind::RecordCut);
    EXPECT_TRUE(openCut.records.empty());
    EXPECT_EQ(fullDiagnosticLines(openCut, Id), (Lines{"Record cut short : Pos=12 Received=22",
                                                       "Invalid data : rrlen=0 i=0 of 0+0+0"}));
}

// The diagnostic lines: a reply to another question, records whose data did not fit, and
// where the walk stopped, each in its classic text; no verdict.
TEST(FullDiagnostics, AnOtherQuestionsReplyMisfitsAndTheWalksEnd)
{
    const Received reply(
        DnsMessage()
            .id(Id + 1)
            .qr()
            .rcode(3)
            .question("ab.cde", 1)
            .answer(DnsRecord(DnsName::pointer(12), 1, DnsRdata().raw({10, 0, 0})))
            .answer(DnsRecord(DnsName::pointer(12), 2, DnsRdata().raw({0xc0, 51}))) // at 51
            .raw({0x40})
            .ancount(3)
            .wire());
    const Message open = reply.open();
    EXPECT_EQ(fullDiagnosticLines(open, Id),
              (Lines{"Unexpected reply : id=4661:4660 qdcount=1 qr=128",
                     "Invalid record data : Type=1 Len=3", "Name pointer loop at 51",
                     "Unexpected flag in name 64", "Invalid data : rrlen=0 i=0 of 3+0+0"}));
    EXPECT_EQ(fullDiagnosticLines(open, Id + 1),
              (Lines{"Invalid record data : Type=1 Len=3", "Name pointer loop at 51",
                     "Unexpected flag in name 64", "Invalid data : rrlen=0 i=0 of 3+0+0"}));

    const Received whole(DnsMessage().id(Id).qr().rcode(3).question("ab.cde", 1).wire());
    EXPECT_TRUE(fullDiagnosticLines(whole.open(), Id).empty());
}

TEST(Words, TypeAndClassWordsAsTyped)
{
    const struct {
        const char* word;
        std::optional<uint16_t> code;
    } types[] = {
        {"A", 1},          {"mx", 15},       {"Nsec3Param", 51},   {"ANY", 255},
        {"all", 255},      {"NSAP-PTR", 23}, {"nsapptr", 23},      {"AXFR", 252},
        {"uri", 256},      {"TYPE0", 0},     {"type65535", 65535}, {"TYPE65000", 65000},
        {"TYPE65536", {}}, {"TYPE", {}},     {"TYPE1x", {}},       {"TYPE-1", {}},
        {"TYPE+1", {}},    {"", {}},         {"FOO", {}},          {"A ", {}},
    };
    for (const auto& c : types) {
        EXPECT_EQ(typeCodeOfWord(c.word), c.code) << c.word;
    }
    const struct {
        const char* word;
        std::optional<uint16_t> code;
    } classes[] = {
        {"IN", 1},          {"in", 1},     {"CH", 3},    {"chaos", 3},  {"HS", 4},
        {"Hesiod", 4},      {"NONE", 254}, {"any", 255}, {"CLASS7", 7}, {"class65535", 65535},
        {"CLASS65536", {}}, {"CLASS", {}}, {"INX", {}},  {"", {}},
    };
    for (const auto& c : classes) {
        EXPECT_EQ(classCodeOfWord(c.word), c.code) << c.word;
    }
}

TEST(Words, NamesOfCodes)
{
    const struct {
        uint16_t code;
        const char* name;
    } classes[] = {{1, "IN"},    {3, "CH"},     {4, "HS"},     {254, "NONE"},
                   {255, "ANY"}, {2, "CLASS2"}, {0, "CLASS0"}, {65535, "CLASS65535"}};
    for (const auto& c : classes) {
        EXPECT_STREQ(className(c.code), c.name);
    }
    const char* const rcodes[] = {
        "NOERROR", "FORMERR", "SERVFAIL", "NXDOMAIN",  "NOTIMP",  "REFUSED", "YXDOMAIN", "YXRRSET",
        "NXRRSET", "NOTAUTH", "NOTZONE",  "DSOTYPENI", "RCODE12", "RCODE13", "RCODE14",  "RCODE15"};
    for (uint16_t code = 0; code < 16; ++code) {
        EXPECT_STREQ(rcodeName(code), rcodes[code]);
    }
    EXPECT_STREQ(rcodeName(4095), "RCODE4095");
    const char* const opcodes[] = {"QUERY",  "IQUERY", "STATUS", "OPCODE3",
                                   "NOTIFY", "UPDATE", "DSO",    "OPCODE7"};
    for (uint8_t code = 0; code < 8; ++code) {
        EXPECT_STREQ(opcodeName(code), opcodes[code]);
    }
    EXPECT_STREQ(opcodeName(15), "OPCODE15");
    const struct {
        uint16_t code;
        const char* name;
    } types[] = {{1, "A"},       {23, "NSAP-PTR"}, {252, "AXFR"},
                 {253, "MAILB"}, {254, "MAILA"},   {255, "ANY"},
                 {0, "TYPE0"},   {54, "TYPE54"},   {65000, "TYPE65000"}};
    for (const auto& c : types) {
        EXPECT_STREQ(presentedTypeName(c.code), c.name);
    }
}

TEST(TypeList, KeepsItsRowsAndHasOneForEveryTypeDecoded)
{
    const uint16_t first[] = {1, 5, 13, 7, 8, 14, 9, 15, 2, 28, 12, 16, 6, 33, 257};
    for (int16_t row = 0; row < 15; ++row) {
        EXPECT_EQ(typeListEntry(row).code, first[row]) << row;
    }
    EXPECT_STREQ(typeListEntry(AllRecordsRow).typeListLabel, "All records (ALL)");
    for (const RecordType& type : recordTypes()) {
        const bool decoded = type.layout.count > 0;
        EXPECT_EQ(type.typeListRow >= 0, decoded || type.code == 255) << type.mnemonic;
        if (type.typeListRow >= 0) {
            const std::string label = type.typeListLabel;
            EXPECT_TRUE(label.ends_with(std::string("(") + type.mnemonic + ")")) << label;
            EXPECT_EQ(typeRowOfWord(type.mnemonic), type.typeListRow) << type.mnemonic;
        }
    }
}

} // namespace
