// The data fields of the record types of today, each in a reply of one record.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dnsmessage.h"
#include "tests/support/recordingsinks.h"
#include "tests/wire/replylines.h"
#include "wire/recordtypes.h"

namespace {

using Lines = std::vector<std::string>;

constexpr uint16_t Id = 0x1234;

// Labels followed by a compression pointer to the question's name ab.cde at 12.
DnsName underAbCde(const char* labels)
{
    return DnsName(labels).pointingTo(12);
}

// How a record's data fit its type: shown, too short or long for its fields (an "Invalid
// record data" line comes first), or holding a name that was rejected (its line comes first).
enum class DataFit { Shown, Misfit, BadName };

struct DataCase {
    const char* what;
    uint16_t type;
    DnsRdata rdata;
    const char* fields; // what is appended after "ab.cde\t<TYPE>\t"
    DataFit fit = DataFit::Shown;
    Bytes after = {}; // the message after the RDATA; none: the RDATA ends it
    Lines lines = {}; // transcript lines (a rejected name's)
};

// Prints a reply of the one record in a heap buffer of exactly the message's size, so
// that any read beyond the RDATA at the message's end is caught by the address sanitizer,
// and compares its lines: the record line shows its fields only when they fit. The reply is
// the header [0:12), the question ab.cde A IN [12:24), the record owned by ab.cde (a pointer
// to 12) with its RDATA from 36, then the bytes after it.
void run(const DataCase& c)
{
    RecordingSinks sinks;
    const Bytes bytes = DnsMessage()
                            .id(Id)
                            .qr()
                            .rd()
                            .ra()
                            .question("ab.cde", 1)
                            .answer(DnsRecord(DnsName::pointer(12), c.type, c.rdata))
                            .raw(c.after)
                            .wire();
    const auto message = std::make_unique<uint8_t[]>(bytes.size());
    std::memcpy(message.get(), bytes.data(), bytes.size());

    const ClassicLines shown = streamLines(message.get(), uint16_t(bytes.size()), Id);
    EXPECT_EQ(shown.code, 0) << c.what;
    const std::string start = std::string("ab.cde\t") + typeName(c.type) + "\t";
    Lines expected = c.lines;
    if (c.fit == DataFit::Misfit) {
        expected.push_back("Invalid record data : Type=" + std::to_string(c.type) +
                           " Len=" + std::to_string(c.rdata.wire().size()));
    }
    expected.push_back(start + (c.fit == DataFit::Shown ? c.fields : ""));
    EXPECT_EQ(shown.lines, expected) << c.what;
    EXPECT_TRUE(sinks.traces.empty() && sinks.lines.empty()) << c.what;
}

void runAll(const std::vector<DataCase>& cases)
{
    for (const DataCase& c : cases) {
        run(c);
    }
}

constexpr DataFit Misfit = DataFit::Misfit;
constexpr DataFit BadName = DataFit::BadName;

bool shownAsToday(uint16_t type)
{
    const RecordType* row = findRecordType(type);
    return row != nullptr && row->classic == ClassicLine::Today;
}

TEST(RecordData, TheTypesOfTodayAreFormattedHere)
{
    for (const uint16_t type : {28, 33, 35, 43, 44, 48, 52, 64, 65, 257}) {
        EXPECT_TRUE(shownAsToday(type)) << type;
    }
    for (const uint16_t type : {0, 1, 2, 6, 15, 16, 24, 29, 46, 255, 256, 65535}) {
        EXPECT_FALSE(shownAsToday(type)) << type;
    }
}

TEST(RecordData, Aaaa)
{
    runAll({
        {"an address", 28, DnsRdata().ipv6("2001:db8::1"), "2001:db8::1"},
        {"an IPv4-mapped address", 28, DnsRdata().ipv6("::ffff:192.0.2.1"), "::ffff:192.0.2.1"},
        {"15 bytes", 28, DnsRdata().raw(Bytes(15, 0x00)), "", Misfit},
        {"17 bytes", 28, DnsRdata().raw(Bytes(17, 0x00)), "", Misfit},
        {"no data", 28, {}, "", Misfit},
    });
}

TEST(RecordData, SrvAndItsTarget)
{
    // Priority, weight and port at [36:42), the target from 42.
    const DnsRdata numbers = DnsRdata().u16(10).u16(5).u16(443);
    runAll({
        {"a compressed target", 33, DnsRdata(numbers).name(underAbCde("sip")),
         "10\t5\t443\tsip.ab.cde"},
        {"the root as target", 33, DnsRdata().u16(0).u16(0).u16(0).name("."), "0\t0\t0\t."},
        {"a byte after the target", 33, DnsRdata(numbers).name(".").u8(0), "", Misfit},
        {"cut in the port", 33, DnsRdata().u16(10).u16(5).u8(0x01), "", Misfit},
        {"no target", 33, numbers, "", Misfit},
        {"a target that goes on past the RDATA",
         33,
         DnsRdata(numbers).name(DnsName::raw({0x03, 's', 'i'})),
         "",
         Misfit,
         {'p', 0x00}},
        {"a target that goes on past the message",
         33,
         DnsRdata(numbers).name(DnsName::raw({0x03, 's', 'i'})),
         "",
         BadName,
         {},
         {"Name runs past end of message at 43"}},
        {"a target pointing back into itself",
         33,
         DnsRdata(numbers).name(DnsName::pointer(42)),
         "",
         BadName,
         {},
         {"Name pointer loop at 42"}},
    });
}

TEST(RecordData, Naptr)
{
    const DnsRdata numbers = DnsRdata().u16(100).u16(10); // order, preference
    runAll({
        {"an empty regexp and a compressed replacement", 35,
         DnsRdata(numbers).string("S").string("SIP+D2U").string("").name(underAbCde("_sip._udp")),
         "100\t10\tS\tSIP+D2U\t\t_sip._udp.ab.cde"},
        {"a regexp and the root as replacement", 35,
         DnsRdata(numbers)
             .string("u")
             .string("E2U+sip")
             .string("!^.*$!sip:info@example.com!")
             .name("."),
         "100\t10\tu\tE2U+sip\t!^.*$!sip:info@example.com!\t."},
        {"control bytes and DEL in the strings are escaped", 35,
         DnsRdata(numbers)
             .string("\x01"
                     "a")
             .string("b\x7f")
             .string("\\ \t")
             .name("."),
         "100\t10\t\\001a\tb\\127\t\\ \\009\t."},
        {"a string past the RDATA", 35, DnsRdata(numbers).raw({0x05, 'a'}), "", Misfit},
        {"no replacement", 35, DnsRdata(numbers).string("").string("").string(""), "", Misfit},
        {"a byte after the replacement", 35,
         DnsRdata(numbers).string("").string("").string("").name(".").u8(0), "", Misfit},
        {"a replacement that goes on past the RDATA",
         35,
         DnsRdata(numbers).string("").string("").string("").name(DnsName::raw({0x01})),
         "",
         Misfit,
         {'x', 0x00}},
    });
}

TEST(RecordData, DigestsAndKeysAsHexAndBase64)
{
    const DnsRdata key = DnsRdata().u16(256).u8(3).u8(8); // flags, protocol, algorithm
    runAll({
        {"DS", 43, DnsRdata().u16(12345).u8(8).u8(2).raw({0xab, 0xcd, 0x01, 0xef}),
         "12345\t8\t2\tABCD01EF"},
        {"DS without a digest", 43, DnsRdata().u16(12345).u8(8).u8(2), "12345\t8\t2\t"},
        {"DS of 3 bytes", 43, DnsRdata().u16(12345).u8(8), "", Misfit},
        {"SSHFP", 44, DnsRdata().u8(1).u8(2).raw({0x0f, 0xf0, 0xde, 0xad, 0xbe, 0xef}),
         "1\t2\t0FF0DEADBEEF"},
        {"SSHFP without a fingerprint", 44, DnsRdata().u8(4).u8(2), "4\t2\t"},
        {"SSHFP of 1 byte", 44, DnsRdata().u8(1), "", Misfit},
        {"TLSA", 52, DnsRdata().u8(3).u8(1).u8(1).raw({0x00, 0x9a, 0xff}), "3\t1\t1\t009AFF"},
        {"TLSA of 2 bytes", 52, DnsRdata().u8(3).u8(1), "", Misfit},
        // The key's length decides the padding (RFC 4648 section 10).
        {"DNSKEY", 48, DnsRdata().u16(257).u8(3).u8(13).raw(text("foobar")),
         "257\t3\t13\tZm9vYmFy"},
        {"DNSKEY, one '='", 48, DnsRdata(key).raw(text("fooba")), "256\t3\t8\tZm9vYmE="},
        {"DNSKEY, two '='", 48, DnsRdata(key).raw(text("foob")), "256\t3\t8\tZm9vYg=="},
        {"DNSKEY, one byte", 48, DnsRdata(key).raw(text("f")), "256\t3\t8\tZg=="},
        {"DNSKEY, the last two digits", 48, DnsRdata(key).raw({0xfb, 0xff}), "256\t3\t8\t+/8="},
        {"DNSKEY without a key", 48, key, "256\t3\t8\t"},
        {"DNSKEY of 3 bytes", 48, DnsRdata().u16(257).u8(3), "", Misfit},
    });
}

TEST(RecordData, Caa)
{
    runAll({
        {"issue", 257, DnsRdata().u8(0).string("issue").raw(text("ca.example.net")),
         "0\tissue\tca.example.net"},
        {"critical, a value with a space", 257,
         DnsRdata().u8(128).string("iodef").raw(text("mailto:a@b c")), "128\tiodef\tmailto:a@b c"},
        {"an empty value", 257, DnsRdata().u8(0).string("issue"), "0\tissue\t"},
        {"control bytes and DEL are escaped", 257,
         DnsRdata().u8(0).string("t\x01").raw(text("v\n\x7f\\")), "0\tt\\001\tv\\010\\127\\"},
        {"an empty tag", 257, DnsRdata().u8(0).string("").raw(text("x")), "", Misfit},
        {"a tag past the RDATA", 257, DnsRdata().u8(0).raw({5, 'i', 's'}), "", Misfit},
        {"flags only", 257, DnsRdata().u8(0), "", Misfit},
    });
}

// SVCB's priority 1 (ServiceMode) and the root as target, before its parameters.
DnsRdata serviceMode()
{
    return DnsRdata().u16(1).name(".");
}

TEST(RecordData, SvcbTargetAndModes)
{
    runAll({
        {"AliasMode: priority 0 and a compressed target", 64,
         DnsRdata().u16(0).name(underAbCde("svc")), "0\tsvc.ab.cde"},
        {"ServiceMode without parameters, the root as target", 64, serviceMode(), "1\t."},
        {"HTTPS is shown alike", 65,
         DnsRdata().u16(1).name(underAbCde("www")).parameter(1, DnsRdata().string("h3")),
         "1\twww.ab.cde\talpn=h3"},
        {"no target", 64, DnsRdata().u16(1), "", Misfit},
        {"a target that goes on past the RDATA",
         64,
         DnsRdata().u16(1).name(DnsName::raw({0x01})),
         "",
         Misfit,
         {'x', 0x00}},
    });
}

TEST(RecordData, SvcbEveryKey)
{
    runAll({
        {"every key in order", 64,
         serviceMode()
             .parameter(0, DnsRdata().u16(1).u16(3))
             .parameter(1, DnsRdata().string("h2").string("h3"))
             .parameter(2, {})
             .parameter(3, DnsRdata().u16(443))
             .parameter(4, DnsRdata().ipv4("192.0.2.1").ipv4("192.0.2.2"))
             .parameter(5, DnsRdata().raw(text("foo")))
             .parameter(6, DnsRdata().ipv6("2001:db8::1").ipv6("::1"))
             .parameter(7, DnsRdata().raw(text("/q{?dns}")))
             .parameter(8, {})
             .parameter(667, DnsRdata().raw(text("hello")))
             .parameter(65535, {}),
         "1\t.\tmandatory=alpn,port alpn=h2,h3 no-default-alpn port=443 "
         "ipv4hint=192.0.2.1,192.0.2.2 ech=Zm9v ipv6hint=2001:db8::1,::1 dohpath=/q{?dns} "
         "ohttp key667=hello key65535"},
        {"mandatory names keys without a name by number", 64,
         serviceMode().parameter(0, DnsRdata().u16(9).u16(1000)), "1\t.\tmandatory=key9,key1000"},
        {"one of each list", 64,
         DnsRdata()
             .u16(2)
             .name(".")
             .parameter(0, DnsRdata().u16(4))
             .parameter(1, DnsRdata().string("h2"))
             .parameter(4, DnsRdata().ipv4("10.0.0.1"))
             .parameter(6, DnsRdata().ipv6("::")),
         "2\t.\tmandatory=ipv4hint alpn=h2 ipv4hint=10.0.0.1 ipv6hint=::"},
    });
}

TEST(RecordData, SvcbTextValuesHoldNoSpaceOrTab)
{
    runAll({
        {"alpn: comma and backslash inside an id, control bytes and the space", 64,
         serviceMode().parameter(1, DnsRdata().string("a,b\\c d\x01").string("x")),
         "1\t.\talpn=a\\,b\\\\c\\032d\\001,x"},
        {"dohpath: the comma as it is", 64,
         serviceMode().parameter(7, DnsRdata().raw(text("/a b\\\t,"))),
         "1\t.\tdohpath=/a\\032b\\\\\\009,"},
        {"a key without a name: DEL and tab", 64, serviceMode().parameter(9, {'\t', 'v', 0x7f}),
         "1\t.\tkey9=\\009v\\127"},
    });
}

TEST(RecordData, SvcbParametersThatDoNotFit)
{
    const DnsRdata port = DnsRdata().u16(443);
    runAll({
        {"keys out of order", 64,
         serviceMode().parameter(3, port).parameter(1, DnsRdata().string("h2")), "", Misfit},
        {"a key twice", 64, serviceMode().parameter(3, port).parameter(3, port), "", Misfit},
        {"mandatory empty", 64, serviceMode().parameter(0, {}), "", Misfit},
        {"mandatory of odd length", 64, serviceMode().parameter(0, {0x00, 0x01, 0x00}), "", Misfit},
        {"alpn empty", 64, serviceMode().parameter(1, {}), "", Misfit},
        {"alpn with an empty id", 64,
         serviceMode().parameter(1, DnsRdata().string("h2").string("")), "", Misfit},
        {"alpn with an id past its value", 64, serviceMode().parameter(1, {0x03, 'h', '2'}), "",
         Misfit},
        {"no-default-alpn with a value", 64, serviceMode().parameter(2, {0x00}), "", Misfit},
        {"ohttp with a value", 64, serviceMode().parameter(8, {0x00}), "", Misfit},
        {"port of 1 byte", 64, serviceMode().parameter(3, {0x01}), "", Misfit},
        {"port of 3 bytes", 64, serviceMode().parameter(3, {0x00, 0x01, 0xbb}), "", Misfit},
        {"ipv4hint empty", 64, serviceMode().parameter(4, {}), "", Misfit},
        {"ipv4hint of 5 bytes", 64, serviceMode().parameter(4, {10, 0, 0, 1, 2}), "", Misfit},
        {"ipv6hint empty", 64, serviceMode().parameter(6, {}), "", Misfit},
        {"ipv6hint of 15 bytes", 64, serviceMode().parameter(6, DnsRdata().raw(Bytes(15, 0x00))),
         "", Misfit},
        {"ipv6hint of 17 bytes", 64, serviceMode().parameter(6, DnsRdata().raw(Bytes(17, 0x00))),
         "", Misfit},
        {"a length past the RDATA", 64, serviceMode().u16(3).u16(5).u16(443), "", Misfit},
        {"a key cut short", 64, serviceMode().u8(0x00), "", Misfit},
        {"a key without its whole length", 64, serviceMode().parameter(3, port).u16(7).u8(0x00), "",
         Misfit},
    });
}

} // namespace
