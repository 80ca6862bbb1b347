#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dnsmessage.h"
#include "tests/support/recordingsinks.h"
#include "wire/decode.h"

// Counts the allocations made while `counting` is set, for the check that decoding a message
// allocates once. Every other allocation of the test program goes through as it is. The
// replacements come as a pair, so that what malloc gave is given back to free (which an
// address sanitizer checks).
namespace {
bool counting = false;
int allocations = 0;
} // namespace

void* operator new(std::size_t size)
{
    if (counting) {
        ++allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// GCC cannot see that these free only what the operator new above took from malloc.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

constexpr uint16_t Mx = 15;
constexpr uint16_t Soa = 6;
constexpr uint16_t Txt = 16;
constexpr uint16_t Aaaa = 28;
constexpr uint16_t Svcb = 64;

Message decodeStream(const Bytes& bytes)
{
    return decodeMessage(bytes.data(), uint16_t(bytes.size()),
                         streamLimits(uint16_t(bytes.size())));
}

TEST(DecodeMessage, EveryFlagOfTheHeaderIsItsOwn)
{
    const struct {
        DnsMessage message;
        Header expected;
    } cases[] = {
        {DnsMessage().id(0xbeef).qr(), {.id = 0xbeef, .qr = true}},
        {DnsMessage().opcode(5), {.opcode = 5}},
        {DnsMessage().aa(), {.aa = true}},
        {DnsMessage().tc(), {.tc = true}},
        {DnsMessage().rd(), {.rd = true}},
        {DnsMessage().ra(), {.ra = true}},
        {DnsMessage().z(), {.z = true}},
        {DnsMessage().ad(), {.ad = true}},
        {DnsMessage().cd(), {.cd = true}},
        {DnsMessage().rcode(15), {.rcode = 15}},
        {DnsMessage().qdcount(1).ancount(2).nscount(3).arcount(65535),
         {.questionCount = 1, .answerCount = 2, .authorityCount = 3, .additionalCount = 65535}},
    };
    for (const auto& c : cases) {
        const Header h = decodeHeader(c.message.wire().data(), 12);
        const Header& e = c.expected;
        EXPECT_EQ(h.id, e.id);
        EXPECT_EQ(h.qr, e.qr);
        EXPECT_EQ(h.opcode, e.opcode);
        EXPECT_EQ(h.aa, e.aa);
        EXPECT_EQ(h.tc, e.tc);
        EXPECT_EQ(h.rd, e.rd);
        EXPECT_EQ(h.ra, e.ra);
        EXPECT_EQ(h.z, e.z);
        EXPECT_EQ(h.ad, e.ad);
        EXPECT_EQ(h.cd, e.cd);
        EXPECT_EQ(h.rcode, e.rcode);
        EXPECT_EQ(h.questionCount, e.questionCount);
        EXPECT_EQ(h.answerCount, e.answerCount);
        EXPECT_EQ(h.authorityCount, e.authorityCount);
        EXPECT_EQ(h.additionalCount, e.additionalCount);
    }
    // Fewer bytes than a header read as all zeros.
    const Bytes shortMessage = {0x12, 0x34, 0x81};
    EXPECT_EQ(decodeHeader(shortMessage.data(), 3).id, 0);
}

// One reply with a record in each section, of layouts that hold names, numbers, strings and
// addresses; the owner of each is a pointer to the question's name at 12.
const Bytes Sections =
    DnsMessage()
        .id(7)
        .qr()
        .ra()
        .question("ab.cde", Mx)
        .answer(DnsRecord(DnsName::pointer(12), Mx,
                          DnsRdata().u16(10).name(DnsName("mx").pointingTo(12)))
                    .ttl(3600))
        .answer(
            DnsRecord(DnsName::pointer(12), Txt, DnsRdata().string("one").string("").string("two")))
        .authority(DnsRecord(DnsName::pointer(12), Soa,
                             DnsRdata()
                                 .name(DnsName("ns").pointingTo(12))
                                 .name("host.example")
                                 .u32(2027010101)
                                 .u32(7200)
                                 .u32(900)
                                 .u32(1209600)
                                 .u32(300)))
        .additional(DnsRecord(DnsName::pointer(12), Aaaa, DnsRdata().ipv6("2001:db8::53")))
        .wire();

TEST(DecodeMessage, EachSectionHoldsItsRecordsWithTheirFields)
{
    const Message m = decodeStream(Sections);
    EXPECT_EQ(m.failure.kind, FailureKind::None);
    ASSERT_EQ(m.records.size(), 5u);

    ASSERT_EQ(m.section(Section::Question).size(), 1u);
    const Record& question = m.section(Section::Question)[0];
    EXPECT_STREQ(question.owner.text, "ab.cde");
    EXPECT_EQ(question.type, Mx);
    EXPECT_EQ(question.rrClass, 1);

    ASSERT_EQ(m.section(Section::Answer).size(), 2u);
    const Record& mx = m.section(Section::Answer)[0];
    EXPECT_STREQ(mx.owner.text, "ab.cde");
    EXPECT_EQ(mx.ttl, 3600u);
    EXPECT_EQ(mx.dataLength, 7);
    EXPECT_EQ(mx.rdata, 36);
    ASSERT_EQ(mx.fieldCount, 2);
    EXPECT_EQ(mx.fields[0].number, 10u);
    EXPECT_STREQ(m.nameOf(mx, mx.fields[1]), "mx.ab.cde");

    const Record& txt = m.section(Section::Answer)[1];
    ASSERT_EQ(txt.fieldCount, 1);
    EXPECT_EQ(txt.fields[0].kind, FieldKind::Strings);
    EXPECT_EQ(
        Bytes(m.fieldBytes(txt.fields[0]), m.fieldBytes(txt.fields[0]) + txt.fields[0].length),
        (Bytes{3, 'o', 'n', 'e', 0, 3, 't', 'w', 'o'}))
        << "every string, the empty one and those after it too";

    ASSERT_EQ(m.section(Section::Authority).size(), 1u);
    const Record& soa = m.section(Section::Authority)[0];
    ASSERT_EQ(soa.fieldCount, 7);
    EXPECT_STREQ(m.nameOf(soa, soa.fields[0]), "ns.ab.cde");
    EXPECT_STREQ(m.nameOf(soa, soa.fields[1]), "host.example");
    const uint32_t numbers[] = {2027010101, 7200, 900, 1209600, 300};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(soa.fields[2 + i].number, numbers[i]);
    }

    ASSERT_EQ(m.section(Section::Additional).size(), 1u);
    const Record& aaaa = m.section(Section::Additional)[0];
    ASSERT_EQ(aaaa.fieldCount, 1);
    EXPECT_EQ(aaaa.fields[0].length, 16);
    EXPECT_EQ(m.fieldBytes(aaaa.fields[0])[0], 0x20);
    EXPECT_EQ(m.fieldBytes(aaaa.fields[0])[15], 0x53);
}

TEST(DecodeMessage, WritesNothingAndAllocatesOnce)
{
    // A reply decoded whole, and one whose walk fails on a bad name after two records.
    const Bytes bad = DnsMessage()
                          .id(7)
                          .qr()
                          .question("ab.cde", 1)
                          .answer(DnsRecord(DnsName::pointer(12), 1, DnsRdata().ipv4("10.1.2.3")))
                          .answer(DnsRecord(DnsName::pointer(12), 2, DnsRdata().name("ns")))
                          .raw({0xc1, 0xff})
                          .ancount(5)
                          .wire();
    for (const Bytes& bytes : {Sections, bad}) {
        for (const DecodeRules rules : {DecodeRules::Classic, DecodeRules::Open}) {
            const auto size = uint16_t(bytes.size());
            const MessageLimits limits =
                rules == DecodeRules::Open ? openLimits(size) : streamLimits(size);
            RecordingSinks sinks;
            allocations = 0;
            counting = true;
            const Message m = decodeMessage(bytes.data(), size, limits, rules);
            counting = false;
            EXPECT_LE(allocations, 1);
            EXPECT_TRUE(sinks.lines.empty());
            EXPECT_TRUE(sinks.offered.empty());
        }
    }
}

TEST(DecodeMessage, AFailureSaysWhichCheckWhereAndItsNumbers)
{
    const DnsMessage start = DnsMessage().id(7).qr().question("ab.cde", 1);
    const DnsRecord address(DnsName::pointer(12), 1, DnsRdata().ipv4("10.1.2.3"));
    const struct {
        const char* what;
        Bytes bytes;
        DecodeFailure expected;
        size_t records; // decoded before the failure, the question included
    } cases[] = {
        {"more records counted than sent",
         DnsMessage(start).answer(address).ancount(3).wire(),
         {.kind = FailureKind::DataOverflow, .remaining = 1},
         2},
        {"a bad owner name",
         DnsMessage(start).raw({0x40}).ancount(1).wire(),
         {.kind = FailureKind::RecordName, .name = {NameFaultKind::UnexpectedFlag, 0x40}},
         1},
        {"fixed fields cut short",
         DnsMessage(start).raw({0xc0, 0x0c, 0x00, 0x01, 0x00}).ancount(1).wire(),
         {.kind = FailureKind::RecordCut, .position = 24, .received = 29},
         1},
        {"a class other than IN",
         DnsMessage(start).answer(DnsRecord(address).rrClass(3)).arcount(1).wire(),
         {.kind = FailureKind::UnexpectedData,
          .remaining = 1,
          .type = 1,
          .rrClass = 3,
          .dataLength = 4,
          .total = 28},
         1},
        {"a record past the bytes received",
         DnsMessage(start).answer(DnsRecord(address).rdlength(5)).wire(),
         {.kind = FailureKind::RecordOverflow},
         1},
        {"a bad question name",
         DnsMessage().id(7).qr().qdcount(1).raw({0xc1, 0xf4}).wire(),
         {.kind = FailureKind::QuestionName, .name = {NameFaultKind::UnexpectedLength, 0x1f4}},
         0},
    };
    for (const auto& c : cases) {
        const Message m = decodeStream(c.bytes);
        const DecodeFailure& f = m.failure;
        const DecodeFailure& e = c.expected;
        EXPECT_EQ(f.kind, e.kind) << c.what;
        EXPECT_EQ(f.remaining, e.remaining) << c.what;
        EXPECT_EQ(f.name.kind, e.name.kind) << c.what;
        EXPECT_EQ(f.name.value, e.name.value) << c.what;
        EXPECT_EQ(f.position, e.position) << c.what;
        EXPECT_EQ(f.received, e.received) << c.what;
        EXPECT_EQ(f.type, e.type) << c.what;
        EXPECT_EQ(f.rrClass, e.rrClass) << c.what;
        EXPECT_EQ(f.dataLength, e.dataLength) << c.what;
        EXPECT_EQ(f.total, e.total) << c.what;
        EXPECT_EQ(m.records.size(), c.records) << c.what;
    }
}

TEST(DecodeMessage, ARecordsDataFaultKeepsTheFieldsBeforeIt)
{
    const DnsMessage start = DnsMessage().id(7).qr().question("ab.cde", 1);
    const struct {
        const char* what;
        DnsRecord record;
        DataFault fault;
        uint8_t faultField;
        uint8_t fieldCount;
    } cases[] = {
        {"an address of five bytes", DnsRecord(DnsName::pointer(12), 1, DnsRdata({1, 2, 3, 4, 5})),
         DataFault::Misfit, 1, 1},
        {"MX without its name's room", DnsRecord(DnsName::pointer(12), Mx, DnsRdata({0x00})),
         DataFault::Misfit, 0, 0},
        {"SOA's numbers missing",
         DnsRecord(DnsName::pointer(12), Soa, DnsRdata().name("a").name("b")), DataFault::Misfit, 2,
         2},
        {"a string past the data", DnsRecord(DnsName::pointer(12), Txt, DnsRdata({1, 'x', 9, 'y'})),
         DataFault::Misfit, 0, 1},
        {"SVCB's target a bad name",
         DnsRecord(DnsName::pointer(12), Svcb, DnsRdata().u16(1).raw({0x80})), DataFault::BadName,
         1, 1},
        {"SVCB without parameters",
         DnsRecord(DnsName::pointer(12), Svcb, DnsRdata().u16(0).name("")), DataFault::None, 0, 2},
    };
    for (const auto& c : cases) {
        const Message m = decodeStream(DnsMessage(start).answer(c.record).wire());
        ASSERT_EQ(m.section(Section::Answer).size(), 1u) << c.what;
        const Record& r = m.section(Section::Answer)[0];
        EXPECT_EQ(r.fault, c.fault) << c.what;
        if (c.fault != DataFault::None) {
            EXPECT_EQ(r.faultField, c.faultField) << c.what;
        }
        EXPECT_EQ(r.fieldCount, c.fieldCount) << c.what;
    }
}

} // namespace
