// The full, short and JSON presentations of a question's answer, from replies written out
// field by field: an NXDOMAIN with its SOA, an answer that came over TCP after notes, no
// reply at all, malformed replies, and names and strings holding every byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <string>
#include <vector>

#include "core/errcodes.h"
#include "dns/answertext.h"
#include "tests/dns/jsonreader.h"
#include "tests/support/dnsmessage.h"
#include "wire/classiclines.h"
#include "wire/decode.h"

namespace {

using std::chrono::microseconds;

constexpr uint16_t TypeA = 1;
constexpr uint16_t TypeSoa = 6;
constexpr uint16_t TypeTxt = 16;
constexpr uint16_t TypeAny = 255;

QueryServer ipv4Server(const char* text, Transport transport)
{
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return {ipv4Address(address.s_addr), DnsPort, transport};
}

QueryServer ipv6Server(const char* text, Transport transport)
{
    QueryServer server{noAddress(), DnsPort, transport};
    EXPECT_EQ(parseIpv6Text(text, server.address), Ipv6Text::Valid);
    return server;
}

// The answer the engine gives for `reply` from `server`, to the question `identifier`: a
// datagram lies in its query's 512-byte buffer, whose bytes past the reply hold compression
// pointers that nothing may read; a reply over TCP is its bytes alone.
QueryAnswer replied(const Bytes& reply, const QueryServer& server, uint16_t identifier,
                    microseconds elapsed)
{
    QueryAnswer answer;
    answer.replied = true;
    answer.server = server;
    answer.identifier = identifier;
    answer.elapsed = elapsed;
    const auto received = uint16_t(reply.size());
    MessageLimits limits = streamLimits(received);
    answer.reply = reply;
    if (server.transport == Transport::Udp) {
        answer.reply.resize(DatagramSize);
        for (size_t i = reply.size(); i < DatagramSize; ++i) {
            answer.reply[i] = i % 2 == 0 ? 0xc0 : 0x0c;
        }
        limits = DatagramLimits;
    }
    answer.message = decodeMessage(answer.reply.data(), received, limits);
    return answer;
}

QueryAnswer unanswered(int16_t code, const QueryServer& server, microseconds elapsed)
{
    QueryAnswer answer;
    answer.code = code;
    answer.server = server;
    answer.elapsed = elapsed;
    return answer;
}

std::string full(const QueryAnswer& answer, const std::vector<std::string>& notes = {},
                 std::string_view lineEnd = "\n")
{
    std::string out;
    appendFullPresentation(out, answer, notes, lineEnd);
    return out;
}

std::string shortLines(const QueryAnswer& answer)
{
    std::string out;
    appendShortPresentation(out, answer, "\n");
    return out;
}

// The JSON line of the answer, read back; a line that is not valid JSON fails the test.
JsonValue json(const AskedFacts& asked, const QueryAnswer& answer,
               const std::vector<std::string>& notes = {})
{
    std::string out;
    appendJsonPresentation(out, asked, answer, notes);
    EXPECT_TRUE(out.ends_with('\n'));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    std::string error;
    const std::optional<JsonValue> value = readJson(out, &error);
    EXPECT_TRUE(value.has_value()) << error << "\n" << out;
    return value.value_or(JsonValue{});
}

// nothere.example.test A from an authoritative server: NXDOMAIN, and the zone's SOA.
Bytes nxdomainReply()
{
    return DnsMessage()
        .id(0x1234) // 0: ID 4660
        .qr()
        .aa()
        .rd()
        .rcode(3)                                // 2: QR AA RD, NXDOMAIN
        .question("nothere.example.test", TypeA) // 12: "example" at 20; 34: A IN
        .authority(DnsRecord(DnsName::pointer(20), TypeSoa,
                             DnsRdata()
                                 .name(DnsName("ns").pointingTo(20))         // 50
                                 .name(DnsName("hostmaster").pointingTo(20)) // 55
                                 .u32(2024010101)                            // 68: SERIAL
                                 .u32(3600)                                  // 72: REFRESH
                                 .u32(900)                                   // 76: RETRY
                                 .u32(604800)                                // 80: EXPIRE
                                 .u32(300)))                                 // 84: MINIMUM
        .wire();                                                             // 88 bytes
}

// xn--bcher-kva.example ANY, asked again over TCP: an A record and a TXT record of two
// strings, one of them empty.
Bytes tcpReply()
{
    return DnsMessage()
        .id(0xbeef) // 0: ID 48879
        .qr()
        .rd()
        .ra()                                       // 2: QR RD RA, NOERROR
        .question("xn--bcher-kva.example", TypeAny) // 12: 35: ANY IN
        .answer(DnsRecord(DnsName::pointer(12), TypeA, DnsRdata().ipv4("192.0.2.7"))) // 39
        .answer(DnsRecord(DnsName::pointer(12), TypeTxt,
                          DnsRdata().string("a \"quoted\" string").string(""))) // 55
        .wire();                                                                // 86 bytes
}

const std::vector<std::string> TcpNotes = {
    "; IDN: b\xc3\xbc"
    "cher.example is xn--bcher-kva.example",
    "Reply truncated, asking again over TCP",
};

TEST(FullPresentation, ShowsAnNxdomainWithItsSoaInTheDialogsLineEnds)
{
    const QueryAnswer answer = replied(nxdomainReply(), ipv4Server("127.0.0.1", Transport::Udp),
                                       0x1234, microseconds(420));
    EXPECT_EQ(full(answer, {}, "\r\n"),
              ";; status: NXDOMAIN, id: 4660, opcode: QUERY, flags: qr aa rd; QUERY: 1, "
              "ANSWER: 0, AUTHORITY: 1, ADDITIONAL: 0\r\n"
              ";; QUESTION SECTION:\r\n"
              ";nothere.example.test.\tIN\tA\r\n"
              ";; AUTHORITY SECTION:\r\n"
              "example.test.\t300\tIN\tSOA\tns.example.test. hostmaster.example.test. "
              "2024010101 3600 900 604800 300\r\n"
              ";; SERVER: 127.0.0.1 port 53 (UDP), 88 bytes, 0.42 ms\r\n");
}

TEST(FullPresentation, ShowsTheNotesFirstAndTheTransportTheAnswerCameOver)
{
    const QueryAnswer answer = replied(tcpReply(), ipv6Server("2001:db8::53", Transport::Tcp),
                                       0xbeef, microseconds(12540));
    EXPECT_EQ(full(answer, TcpNotes),
              "; IDN: b\xc3\xbc"
              "cher.example is xn--bcher-kva.example\n"
              ";; Reply truncated, asking again over TCP\n"
              ";; status: NOERROR, id: 48879, opcode: QUERY, flags: qr rd ra; QUERY: 1, "
              "ANSWER: 2, AUTHORITY: 0, ADDITIONAL: 0\n"
              ";; QUESTION SECTION:\n"
              ";xn--bcher-kva.example.\tIN\tANY\n"
              ";; ANSWER SECTION:\n"
              "xn--bcher-kva.example.\t300\tIN\tA\t192.0.2.7\n"
              "xn--bcher-kva.example.\t300\tIN\tTXT\t\"a \\\"quoted\\\" string\" \"\"\n"
              ";; SERVER: 2001:db8::53 port 53 (TCP), 86 bytes, 12.5 ms\n");
}

TEST(FullPresentation, WithoutAReplySaysWhyAndWhoWasAsked)
{
    const QueryAnswer answer =
        unanswered(err::Timeout, ipv4Server("192.0.2.1", Transport::Udp), microseconds(10000000));
    EXPECT_EQ(full(answer), ";; no reply: TIMEOUT\n"
                            ";; SERVER: 192.0.2.1 port 53 (UDP), 10000 ms\n");
}

// Two decimals below 10 ms, one below 100 ms, none above, each rounded to its last digit.
TEST(FullPresentation, ShowsTheTimeWithFewerDecimalsAsItGrows)
{
    const struct {
        microseconds elapsed;
        const char* text;
    } cases[] = {
        {microseconds(0), "0.00"},     {microseconds(4), "0.00"},     {microseconds(5), "0.01"},
        {microseconds(420), "0.42"},   {microseconds(9994), "9.99"},  {microseconds(9995), "10.0"},
        {microseconds(12540), "12.5"}, {microseconds(99949), "99.9"}, {microseconds(99950), "100"},
        {microseconds(105400), "105"}, {microseconds(-3), "0.00"},
    };
    for (const auto& c : cases) {
        const std::string block =
            full(unanswered(err::ConnRefused, ipv4Server("10.0.0.1", Transport::Tcp), c.elapsed));
        EXPECT_EQ(block, std::string(";; no reply: ECONNREFUSED\n"
                                     ";; SERVER: 10.0.0.1 port 53 (TCP), ") +
                             c.text + " ms\n")
            << c.elapsed.count();
    }
}

// bad.test A from a server that answers another question: an address of five bytes, then
// an address whose RDATA runs past the end of the datagram.
Bytes malformedReply()
{
    return DnsMessage()
        .id(0x0101) // 0: ID 257
        .qr()
        .ancount(2)                                                                  // 6: ANCOUNT 2
        .question("bad.test", TypeA)                                                 // 12: 22: A IN
        .answer(DnsRecord(DnsName::pointer(12), TypeA, DnsRdata{10, 1, 2, 3, 4}))    // 26
        .answer(DnsRecord(DnsName::pointer(12), TypeA, DnsRdata{10, 9}).rdlength(4)) // 43
        .wire(); // 57 bytes: the last record claims two more
}

TEST(FullPresentation, SaysWhatIsMalformedAndKeepsWhatCameBeforeIt)
{
    const QueryAnswer answer = replied(malformedReply(), ipv4Server("127.0.0.1", Transport::Udp),
                                       0x0102, microseconds(300));
    EXPECT_EQ(full(answer),
              ";; status: NOERROR, id: 257, opcode: QUERY, flags: qr; QUERY: 1, ANSWER: 2, "
              "AUTHORITY: 0, ADDITIONAL: 0\n"
              ";; Unexpected reply : id=257:258 qdcount=1 qr=128\n"
              ";; Invalid record data : Type=1 Len=5\n"
              ";; RR Data overflow : i=0 of 2+0+0\n"
              ";; QUESTION SECTION:\n"
              ";bad.test.\tIN\tA\n"
              ";; ANSWER SECTION:\n"
              "bad.test.\t300\tIN\tA\t\\# 5 0A01020304\n"
              ";; SERVER: 127.0.0.1 port 53 (UDP), 57 bytes, 0.30 ms\n");
    EXPECT_EQ(shortLines(answer), "\\# 5 0A01020304\n");
    const JsonValue record = json({"bad.test", TypeA, 1}, answer)["answerRRs"][0];
    EXPECT_EQ(record["RDATAHEX"].text, "0A01020304");
    EXPECT_EQ(record["rdataA"].text, "\\# 5 0A01020304");
}

TEST(ShortPresentation, ShowsTheDataOfEachAnswerRecordOnly)
{
    EXPECT_EQ(shortLines(replied(tcpReply(), ipv4Server("127.0.0.1", Transport::Tcp), 0xbeef,
                                 microseconds(1))),
              "192.0.2.7\n"
              "\"a \\\"quoted\\\" string\" \"\"\n");
    // An authority section, or no reply, gives nothing.
    EXPECT_EQ(shortLines(replied(nxdomainReply(), ipv4Server("127.0.0.1", Transport::Udp), 0x1234,
                                 microseconds(1))),
              "");
    EXPECT_EQ(shortLines(unanswered(err::Timeout, ipv4Server("127.0.0.1", Transport::Udp),
                                    microseconds(1))),
              "");
}

TEST(JsonPresentation, HoldsTheHeaderTheSectionsAndTheServerByTheirNames)
{
    const QueryAnswer answer = replied(tcpReply(), ipv6Server("2001:db8::53", Transport::Tcp),
                                       0xbeef, microseconds(12540));
    const JsonValue object = json({"xn--bcher-kva.example", TypeAny, 1}, answer, TcpNotes);
    EXPECT_EQ(object.names(),
              (std::vector<std::string>{"ID",        "QR",           "Opcode",
                                        "AA",        "TC",           "RD",
                                        "RA",        "AD",           "CD",
                                        "RCODE",     "QDCOUNT",      "ANCOUNT",
                                        "NSCOUNT",   "ARCOUNT",      "QNAME",
                                        "QTYPE",     "QCLASS",       "questionRRs",
                                        "answerRRs", "authorityRRs", "additionalRRs",
                                        "server",    "port",         "transport",
                                        "elapsedMs", "completion",   "notes"}));
    EXPECT_EQ(object["ID"].number, 48879);
    EXPECT_EQ(object["QR"].kind, JsonValue::Kind::Boolean);
    EXPECT_TRUE(object["QR"].boolean);
    EXPECT_FALSE(object["AA"].boolean);
    EXPECT_TRUE(object["RD"].boolean);
    EXPECT_TRUE(object["RA"].boolean);
    EXPECT_EQ(object["RCODE"].number, 0);
    EXPECT_EQ(object["ANCOUNT"].number, 2);
    EXPECT_EQ(object["QNAME"].text, "xn--bcher-kva.example.");
    EXPECT_EQ(object["QTYPE"].number, TypeAny);

    const JsonValue& question = object["questionRRs"][0];
    EXPECT_EQ(question.names(), (std::vector<std::string>{"NAME", "TYPE", "CLASS"}));
    EXPECT_EQ(question["NAME"].text, "xn--bcher-kva.example.");
    EXPECT_EQ(question["TYPE"].number, TypeAny);

    const JsonValue& address = object["answerRRs"][0];
    EXPECT_EQ(address.names(), (std::vector<std::string>{"NAME", "TYPE", "CLASS", "TTL", "RDLENGTH",
                                                         "RDATAHEX", "rdataA"}));
    EXPECT_EQ(address["NAME"].text, "xn--bcher-kva.example.");
    EXPECT_EQ(address["CLASS"].number, 1);
    EXPECT_EQ(address["TTL"].number, 300);
    EXPECT_EQ(address["RDLENGTH"].number, 4);
    EXPECT_EQ(address["RDATAHEX"].text, "C0000207");
    EXPECT_EQ(address["rdataA"].text, "192.0.2.7");
    const JsonValue& text = object["answerRRs"][1];
    EXPECT_EQ(text["RDATAHEX"].text, "1161202271756F7465642220737472696E6700");
    EXPECT_EQ(text["rdataTXT"].text, "\"a \\\"quoted\\\" string\" \"\"");
    EXPECT_EQ(object["answerRRs"].items.size(), 2u);
    EXPECT_EQ(object["authorityRRs"].kind, JsonValue::Kind::Array);
    EXPECT_TRUE(object["authorityRRs"].items.empty());

    EXPECT_EQ(object["server"].text, "2001:db8::53");
    EXPECT_EQ(object["port"].number, 53);
    EXPECT_EQ(object["transport"].text, "TCP");
    EXPECT_EQ(object["elapsedMs"].number, 12.54);
    EXPECT_EQ(object["completion"].text, "");
    EXPECT_EQ(object["notes"][0].text, TcpNotes[0]);
    EXPECT_EQ(object["notes"][1].text, TcpNotes[1]);
}

TEST(JsonPresentation, WithoutAReplyHoldsTheQuestionTheServerAndWhy)
{
    const JsonValue object =
        json({"example.test.", TypeTxt, 3},
             unanswered(err::Timeout, ipv4Server("192.0.2.1", Transport::Udp), microseconds(2500)));
    EXPECT_EQ(object.names(),
              (std::vector<std::string>{"QNAME", "QTYPE", "QCLASS", "server", "port", "transport",
                                        "elapsedMs", "completion"}));
    EXPECT_EQ(object["QNAME"].text, "example.test.");
    EXPECT_EQ(object["QTYPE"].number, TypeTxt);
    EXPECT_EQ(object["QCLASS"].number, 3);
    EXPECT_EQ(object["server"].text, "192.0.2.1");
    EXPECT_EQ(object["transport"].text, "UDP");
    EXPECT_EQ(object["elapsedMs"].number, 2.5);
    EXPECT_EQ(object["completion"].text, "TIMEOUT");
}

// A record of a type without a mnemonic has its data in hex only, in JSON as in the block.
TEST(JsonPresentation, ATypeWithoutAMnemonicHasItsDataInHexOnly)
{
    const Bytes reply = DnsMessage()
                            .id(7)
                            .qr()
                            .question("x.test", 65280) // 12
                            .answer(DnsRecord(DnsName::pointer(12), 65280, DnsRdata{0xab, 0x01}))
                            .wire();
    const QueryAnswer answer =
        replied(reply, ipv4Server("127.0.0.1", Transport::Udp), 7, microseconds(1));
    const JsonValue record = json({"x.test", 65280, 1}, answer)["answerRRs"][0];
    EXPECT_EQ(record.names(),
              (std::vector<std::string>{"NAME", "TYPE", "CLASS", "TTL", "RDLENGTH", "RDATAHEX"}));
    EXPECT_EQ(record["RDATAHEX"].text, "AB01");
    EXPECT_EQ(shortLines(answer), "\\# 2 AB01\n");
}

} // namespace

// The text of `bytes` read as Latin-1, in UTF-8: what the JSON line holds for bytes that
// are not UTF-8.
std::string latin1InUtf8(const std::string& bytes)
{
    std::string text;
    for (const char c : bytes) {
        const auto byte = uint8_t(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += char(0xc0 | byte >> 6);
            text += char(0x80 | (byte & 0x3f));
        }
    }
    return text;
}

// A reply whose names and strings hold every byte 0..255: the block and the short lines are
// printable ASCII between tabs, and the JSON line, whose question and note hold every byte
// too, is valid JSON and valid UTF-8 that shows the records as the block does.
TEST(Presentations, StayPrintableAndValidWhateverBytesTheReplyHolds)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += char(byte);
    }
    const std::string low = all.substr(0, 128);
    const std::string high = all.substr(128);
    // Half of the bytes as the labels of one owner name (63 + 63 + 2 bytes).
    const auto labelsOf = [](const std::string& bytes) {
        return DnsName::labels({bytes.substr(0, 63), bytes.substr(63, 63), bytes.substr(126)});
    };
    const Bytes reply =
        DnsMessage()
            .id(9)
            .qr()
            .question(labelsOf(low), TypeTxt)
            .answer(DnsRecord(labelsOf(low), TypeTxt,
                              DnsRdata().string(all.substr(0, 255)).string(all.substr(255))))
            .answer(DnsRecord(labelsOf(high), TypeTxt, DnsRdata().string(high)))
            .wire();
    const QueryAnswer answer =
        replied(reply, ipv4Server("127.0.0.1", Transport::Tcp), 9, microseconds(1));

    const std::string block = full(answer);
    const std::string data = shortLines(answer);
    for (const std::string& text : {block, data}) {
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= 0x20 && c < 0x7f) || c == '\t' || c == '\n';
        })) << text;
    }
    EXPECT_NE(data.find("\\000\\001"), std::string::npos) << data;

    const std::vector<std::string> notes = {all};
    // The name asked, as typed with escapes, is presented as it went on the wire.
    const JsonValue object = json({"tab\\009and\\ space.\\200\\.", TypeTxt, 1}, answer, notes);
    EXPECT_EQ(object["QNAME"].text, "tab\\009and\\032space.\\200\\..");
    EXPECT_EQ(object["notes"][0].text, latin1InUtf8(all));
    const JsonValue& records = object["answerRRs"];
    ASSERT_EQ(records.items.size(), 2u);
    for (const JsonValue& record : records.items) {
        const std::string line =
            record["NAME"].text + "\t300\tIN\tTXT\t" + record["rdataTXT"].text + "\n";
        EXPECT_NE(block.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(data, records[0]["rdataTXT"].text + "\n" + records[1]["rdataTXT"].text + "\n");
}

namespace {

// version.server CH TXT: a record of class CH, which the classic lines do not take.
Bytes chaosReply(uint8_t rcode, uint16_t answers)
{
    DnsMessage reply;
    reply.id(7).qr().rcode(rcode).question("version.server", TypeTxt, 3);
    for (uint16_t i = 0; i < answers; ++i) {
        reply.answer(
            DnsRecord(DnsName::pointer(12), TypeTxt, DnsRdata().string("NSD 4.6.1")).rrClass(3));
    }
    return reply.wire();
}

TEST(Presentations, JudgeWhatTheReplyHoldsWhateverItsClassOrType)
{
    const QueryServer server = ipv4Server("127.0.0.1", Transport::Udp);
    struct {
        const char* what;
        QueryAnswer answer;
        int16_t classic; // the code of the classic lines
        int16_t full;
    } cases[] = {
        {"a CH TXT answer", replied(chaosReply(0, 1), server, 7, microseconds(1)), err::TryAgain,
         0},
        {"an NXDOMAIN", replied(nxdomainReply(), server, 0x1234, microseconds(1)), err::NoData,
         err::NoData},
        {"no answer records", replied(chaosReply(0, 0), server, 7, microseconds(1)), err::NoData,
         err::NoData},
        {"a reply to another question", replied(chaosReply(0, 1), server, 8, microseconds(1)),
         err::TryAgain, err::TryAgain},
        {"no reply", unanswered(err::Timeout, server, microseconds(1)), err::Timeout, err::Timeout},
    };
    for (auto& c : cases) {
        QueryAnswer& answer = c.answer;
        if (answer.replied) {
            answer.classic = classicLines(answer.message, answer.identifier);
            answer.code = answer.classic.code;
        }
        EXPECT_EQ(answer.code, c.classic) << c.what;
        std::string out;
        EXPECT_EQ(appendFullPresentation(out, answer, {}, "\n"), c.full) << c.what;
        EXPECT_EQ(appendShortPresentation(out, answer, "\n"), c.full) << c.what;
        EXPECT_EQ(json({"version.server", TypeTxt, 3}, answer)["completion"].text,
                  errorName(c.full))
            << c.what;
    }
}

} // namespace
