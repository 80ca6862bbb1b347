#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/recordingsinks.h"
#include "tests/wire/bytes.h"
#include "wire/codec.h"
#include "wire/recordtypes.h"
#include "wire/reply.h"

namespace {

using Lines = std::vector<std::string>;

// The message before the record's RDATA. The formatter reads none of it but the name a
// compression pointer leads to.
const Bytes beforeRdata = {
    0x12, 0x34, 0x81, 0x80, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, // [0:12) header
    0x02, 'a',  'b',  0x03, 'c',  'd',  'e',  0x00,                         // [12:20) ab.cde
    0x00, 0x01, 0x00, 0x01,                                                 // [20:24) A, IN
    0xc0, 0x0c,                                                             // [24:26) owner
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x2c, 0x00, 0x00, // [26:36) TYPE .. RDLENGTH
};
constexpr uint16_t RdataAt = 36;
const Bytes toAbCde = {0xc0, 0x0c}; // a compression pointer to ab.cde

Bytes u16(uint16_t value)
{
    return {uint8_t(value >> 8), uint8_t(value)};
}

// One SVCB parameter: key, length, value.
Bytes param(uint16_t key, const Bytes& value)
{
    return join({u16(key), u16(uint16_t(value.size())), value});
}

// How a record's data fit its type: shown, too short or long for its fields (an "Invalid
// record data" line comes first), or holding a name that was rejected (its line comes first).
enum class DataFit { Shown, Misfit, BadName };

struct DataCase {
    const char* what;
    uint16_t type;
    Bytes rdata;
    const char* fields; // what is appended after "ab.cde\t<TYPE>\t"
    DataFit fit = DataFit::Shown;
    Bytes after = {}; // the message after the RDATA; none: the RDATA ends it
    Lines lines = {}; // transcript lines (a rejected name's)
};

// Interprets a reply with the one record in a heap buffer of exactly the message's size, so
// that any read beyond the RDATA at the message's end is caught by the address sanitizer,
// and compares its lines: the record line shows its fields only when they fit.
void run(const DataCase& c)
{
    RecordingSinks sinks;
    Bytes bytes = join({beforeRdata, c.rdata, c.after});
    bytes[RdataAt - 10] = uint8_t(c.type >> 8); // TYPE
    bytes[RdataAt - 9] = uint8_t(c.type);
    bytes[RdataAt - 2] = uint8_t(c.rdata.size() >> 8); // RDLENGTH
    bytes[RdataAt - 1] = uint8_t(c.rdata.size());
    const auto message = std::make_unique<uint8_t[]>(bytes.size());
    std::memcpy(message.get(), bytes.data(), bytes.size());

    EXPECT_EQ(interpretStreamReply(message.get(), uint16_t(bytes.size()), 0x1234), 0) << c.what;
    const std::string start = std::string("ab.cde\t") + typeName(c.type) + "\t";
    Lines expected = c.lines;
    if (c.fit == DataFit::Misfit) {
        expected.push_back("Invalid record data : Type=" + std::to_string(c.type) +
                           " Len=" + std::to_string(c.rdata.size()));
    }
    expected.push_back(start + (c.fit == DataFit::Shown ? c.fields : ""));
    EXPECT_EQ(sinks.lines, expected) << c.what;
    EXPECT_TRUE(sinks.traces.empty()) << c.what;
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
        {"an address", 28, join({{0x20, 0x01, 0x0d, 0xb8}, Bytes(11, 0x00), {0x01}}),
         "2001:db8::1"},
        {"an IPv4-mapped address", 28, join({Bytes(10, 0x00), {0xff, 0xff, 192, 0, 2, 1}}),
         "::ffff:192.0.2.1"},
        {"15 bytes", 28, Bytes(15, 0x00), "", Misfit},
        {"17 bytes", 28, Bytes(17, 0x00), "", Misfit},
        {"no data", 28, {}, "", Misfit},
    });
}

TEST(RecordData, SrvAndItsTarget)
{
    const Bytes numbers = join({u16(10), u16(5), u16(443)});
    runAll({
        {"a compressed target", 33, join({numbers, label("sip"), toAbCde}),
         "10\t5\t443\tsip.ab.cde"},
        {"the root as target", 33, join({u16(0), u16(0), u16(0), {0x00}}), "0\t0\t0\t."},
        {"a byte after the target", 33, join({numbers, {0x00, 0x00}}), "", Misfit},
        {"cut in the port", 33, join({u16(10), u16(5), {0x01}}), "", Misfit},
        {"no target", 33, numbers, "", Misfit},
        {"a target that goes on past the RDATA",
         33,
         join({numbers, {0x03, 's', 'i'}}),
         "",
         Misfit,
         {'p', 0x00}},
        {"a target that goes on past the message",
         33,
         join({numbers, {0x03, 's', 'i'}}),
         "",
         BadName,
         {},
         {"Name runs past end of message at 43"}},
        {"a target pointing back into itself",
         33,
         join({numbers, {0xc0, 42}}),
         "",
         BadName,
         {},
         {"Name pointer loop at 42"}},
    });
}

TEST(RecordData, Naptr)
{
    const Bytes numbers = join({u16(100), u16(10)});
    runAll({
        {"an empty regexp and a compressed replacement", 35,
         join({numbers,
               label("S"),
               label("SIP+D2U"),
               {0x00},
               label("_sip"),
               label("_udp"),
               toAbCde}),
         "100\t10\tS\tSIP+D2U\t\t_sip._udp.ab.cde"},
        {"a regexp and the root as replacement", 35,
         join(
             {numbers, label("u"), label("E2U+sip"), label("!^.*$!sip:info@example.com!"), {0x00}}),
         "100\t10\tu\tE2U+sip\t!^.*$!sip:info@example.com!\t."},
        {"control bytes and DEL in the strings are escaped", 35,
         join({numbers,
               label("\x01"
                     "a"),
               label("b\x7f"),
               label("\\ \t"),
               {0x00}}),
         "100\t10\t\\001a\tb\\127\t\\ \\009\t."},
        {"a string past the RDATA", 35, join({numbers, {0x05, 'a'}}), "", Misfit},
        {"no replacement", 35, join({numbers, {0x00, 0x00, 0x00}}), "", Misfit},
        {"a byte after the replacement", 35, join({numbers, {0x00, 0x00, 0x00, 0x00, 0x00}}), "",
         Misfit},
        {"a replacement that goes on past the RDATA",
         35,
         join({numbers, {0x00, 0x00, 0x00, 0x01}}),
         "",
         Misfit,
         {'x', 0x00}},
    });
}

TEST(RecordData, DigestsAndKeysAsHexAndBase64)
{
    runAll({
        {"DS", 43, join({u16(12345), {8, 2, 0xab, 0xcd, 0x01, 0xef}}), "12345\t8\t2\tABCD01EF"},
        {"DS without a digest", 43, join({u16(12345), {8, 2}}), "12345\t8\t2\t"},
        {"DS of 3 bytes", 43, {0x30, 0x39, 8}, "", Misfit},
        {"SSHFP", 44, {1, 2, 0x0f, 0xf0, 0xde, 0xad, 0xbe, 0xef}, "1\t2\t0FF0DEADBEEF"},
        {"SSHFP without a fingerprint", 44, {4, 2}, "4\t2\t"},
        {"SSHFP of 1 byte", 44, {1}, "", Misfit},
        {"TLSA", 52, {3, 1, 1, 0x00, 0x9a, 0xff}, "3\t1\t1\t009AFF"},
        {"TLSA of 2 bytes", 52, {3, 1}, "", Misfit},
        // The key's length decides the padding (RFC 4648 section 10).
        {"DNSKEY", 48, join({u16(257), {3, 13}, text("foobar")}), "257\t3\t13\tZm9vYmFy"},
        {"DNSKEY, one '='", 48, join({u16(256), {3, 8}, text("fooba")}), "256\t3\t8\tZm9vYmE="},
        {"DNSKEY, two '='", 48, join({u16(256), {3, 8}, text("foob")}), "256\t3\t8\tZm9vYg=="},
        {"DNSKEY, one byte", 48, join({u16(256), {3, 8}, text("f")}), "256\t3\t8\tZg=="},
        {"DNSKEY, the last two digits", 48, join({u16(256), {3, 8}, {0xfb, 0xff}}),
         "256\t3\t8\t+/8="},
        {"DNSKEY without a key", 48, join({u16(256), {3, 8}}), "256\t3\t8\t"},
        {"DNSKEY of 3 bytes", 48, {0x01, 0x01, 3}, "", Misfit},
    });
}

TEST(RecordData, Caa)
{
    runAll({
        {"issue", 257, join({{0}, label("issue"), text("ca.example.net")}),
         "0\tissue\tca.example.net"},
        {"critical, a value with a space", 257, join({{128}, label("iodef"), text("mailto:a@b c")}),
         "128\tiodef\tmailto:a@b c"},
        {"an empty value", 257, join({{0}, label("issue")}), "0\tissue\t"},
        {"control bytes and DEL are escaped", 257, join({{0}, label("t\x01"), text("v\n\x7f\\")}),
         "0\tt\\001\tv\\010\\127\\"},
        {"an empty tag", 257, {0, 0, 'x'}, "", Misfit},
        {"a tag past the RDATA", 257, {0, 5, 'i', 's'}, "", Misfit},
        {"flags only", 257, {0}, "", Misfit},
    });
}

TEST(RecordData, SvcbTargetAndModes)
{
    runAll({
        {"AliasMode: priority 0 and a compressed target", 64, join({u16(0), label("svc"), toAbCde}),
         "0\tsvc.ab.cde"},
        {"ServiceMode without parameters, the root as target", 64, join({u16(1), {0x00}}), "1\t."},
        {"HTTPS is shown alike", 65, join({u16(1), label("www"), toAbCde, param(1, label("h3"))}),
         "1\twww.ab.cde\talpn=h3"},
        {"no target", 64, u16(1), "", Misfit},
        {"a target that goes on past the RDATA",
         64,
         join({u16(1), {0x01}}),
         "",
         Misfit,
         {'x', 0x00}},
    });
}

TEST(RecordData, SvcbEveryKey)
{
    const Bytes hints6 =
        join({{0x20, 0x01, 0x0d, 0xb8}, Bytes(11, 0x00), {0x01}, Bytes(15, 0x00), {0x01}});
    runAll({
        {"every key in order", 64,
         join({u16(1),
               {0x00},
               param(0, join({u16(1), u16(3)})),
               param(1, join({label("h2"), label("h3")})),
               param(2, {}),
               param(3, u16(443)),
               param(4, {192, 0, 2, 1, 192, 0, 2, 2}),
               param(5, text("foo")),
               param(6, hints6),
               param(7, text("/q{?dns}")),
               param(8, {}),
               param(667, text("hello")),
               param(65535, {})}),
         "1\t.\tmandatory=alpn,port alpn=h2,h3 no-default-alpn port=443 "
         "ipv4hint=192.0.2.1,192.0.2.2 ech=Zm9v ipv6hint=2001:db8::1,::1 dohpath=/q{?dns} "
         "ohttp key667=hello key65535"},
        {"mandatory names keys without a name by number", 64,
         join({u16(1), {0x00}, param(0, join({u16(9), u16(1000)}))}),
         "1\t.\tmandatory=key9,key1000"},
        {"one of each list", 64,
         join({u16(2),
               {0x00},
               param(0, u16(4)),
               param(1, label("h2")),
               param(4, {10, 0, 0, 1}),
               param(6, Bytes(16, 0x00))}),
         "2\t.\tmandatory=ipv4hint alpn=h2 ipv4hint=10.0.0.1 ipv6hint=::"},
    });
}

TEST(RecordData, SvcbTextValuesHoldNoSpaceOrTab)
{
    runAll({
        {"alpn: comma and backslash inside an id, control bytes and the space", 64,
         join({u16(1), {0x00}, param(1, join({label("a,b\\c d\x01"), label("x")}))}),
         "1\t.\talpn=a\\,b\\\\c\\032d\\001,x"},
        {"dohpath: the comma as it is", 64, join({u16(1), {0x00}, param(7, text("/a b\\\t,"))}),
         "1\t.\tdohpath=/a\\032b\\\\\\009,"},
        {"a key without a name: DEL and tab", 64,
         join({u16(1), {0x00}, param(9, {'\t', 'v', 0x7f})}), "1\t.\tkey9=\\009v\\127"},
    });
}

TEST(RecordData, SvcbParametersThatDoNotFit)
{
    const Bytes head = join({u16(1), {0x00}});
    const auto with = [&](const Bytes& params) { return join({head, params}); };
    const Bytes port = param(3, u16(443));
    runAll({
        {"keys out of order", 64, with(join({port, param(1, label("h2"))})), "", Misfit},
        {"a key twice", 64, with(join({port, port})), "", Misfit},
        {"mandatory empty", 64, with(param(0, {})), "", Misfit},
        {"mandatory of odd length", 64, with(param(0, {0x00, 0x01, 0x00})), "", Misfit},
        {"alpn empty", 64, with(param(1, {})), "", Misfit},
        {"alpn with an empty id", 64, with(param(1, {0x02, 'h', '2', 0x00})), "", Misfit},
        {"alpn with an id past its value", 64, with(param(1, {0x03, 'h', '2'})), "", Misfit},
        {"no-default-alpn with a value", 64, with(param(2, {0x00})), "", Misfit},
        {"ohttp with a value", 64, with(param(8, {0x00})), "", Misfit},
        {"port of 1 byte", 64, with(param(3, {0x01})), "", Misfit},
        {"port of 3 bytes", 64, with(param(3, {0x00, 0x01, 0xbb})), "", Misfit},
        {"ipv4hint empty", 64, with(param(4, {})), "", Misfit},
        {"ipv4hint of 5 bytes", 64, with(param(4, {10, 0, 0, 1, 2})), "", Misfit},
        {"ipv6hint empty", 64, with(param(6, {})), "", Misfit},
        {"ipv6hint of 15 bytes", 64, with(param(6, Bytes(15, 0x00))), "", Misfit},
        {"ipv6hint of 17 bytes", 64, with(param(6, Bytes(17, 0x00))), "", Misfit},
        {"a length past the RDATA", 64, with(join({u16(3), u16(5), {0x01, 0xbb}})), "", Misfit},
        {"a key cut short", 64, with({0x00}), "", Misfit},
        {"a key without its whole length", 64, with(join({port, {0x00, 0x07, 0x00}})), "", Misfit},
    });
}

} // namespace
