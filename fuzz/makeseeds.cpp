// Writes the seed corpora of four fuzz targets into the folder it is given (fuzz/make-seeds
// gives fuzz/corpus): reply, streamreply, name and resolvconf. They hold every real reply of
// tests/wire/nsd-replies.txt, malformed replies and names made from them by changing a byte or
// cutting them short, replies a hostile server could send, one reply per record type of
// today, and resolver configuration files. A reply seed is one byte that chooses the
// question's ID (0: the reply's own, odd: another one) followed by the datagram; a seed of
// replies over TCP is the message alone; a name seed is the bytes the name decoder reads; a
// resolver configuration seed is the file. Every folder is emptied before it is written.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/bytes.h"
#include "tests/support/dnsmessage.h"

using namespace std::literals;

namespace {

// The record types the seeds carry (RFC 1035 section 3.2.2 and IANA's registry).
constexpr uint16_t A = 1, NS = 2, CNAME = 5, MB = 7, MG = 8, MR = 9, WKS = 11, PTR = 12, MINFO = 14,
                   MX = 15, TXT = 16, RP = 17, AFSDB = 18, X25 = 19, ISDN = 20, RT = 21, AAAA = 28,
                   SRV = 33, NAPTR = 35, DS = 43, SSHFP = 44, DNSKEY = 48, TLSA = 52, SVCB = 64,
                   HTTPS = 65, CAA = 257;
constexpr uint16_t ClassCh = 3;     // CHAOS (RFC 1035 section 3.2.4)
constexpr uint16_t QuestionAt = 12; // the offset of the question's name, after the header
// Where the RDATA of a record whose owner is a pointer begins, from the record's start: the
// pointer, TYPE, CLASS, TTL and RDLENGTH (RFC 1035 section 4.1.3).
constexpr uint16_t RdataAfterPointer = 12;

struct Seed {
    std::string name;
    Bytes bytes;
};
using Seeds = std::vector<Seed>;

void append(Seeds& seeds, const Seeds& more)
{
    seeds.insert(seeds.end(), more.begin(), more.end());
}

// The pieces one after the other.
Bytes join(std::initializer_list<Bytes> pieces)
{
    Bytes bytes;
    for (const Bytes& piece : pieces) {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    return bytes;
}

// The bytes 0, 1, 2... up to `size` of them: a digest, a key or a certificate's hash.
Bytes counting(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = uint8_t(i);
    }
    return bytes;
}

// One question and its reply as a real server sent it: the question's name as the
// comment line above it gives it, and the reply's bytes.
struct Exchange {
    std::string name;
    Bytes reply;
};

// The bytes that hex digits spell, two digits a byte.
Bytes fromHex(std::string_view hex)
{
    if (hex.size() % 2 != 0) {
        throw std::runtime_error("odd hex: " + std::string(hex));
    }
    Bytes bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const char* const pair = hex.data() + i;
        uint8_t value = 0;
        const auto [end, error] = std::from_chars(pair, pair + 2, value, 16);
        if (error != std::errc() || end != pair + 2) {
            throw std::runtime_error("not hex: " + std::string(pair, 2));
        }
        bytes.push_back(value);
    }
    return bytes;
}

// The exchanges of tests/wire/nsd-replies.txt: a comment line "# NAME QTYPE=..." names the
// question, and the "R" line after it holds the reply in hex.
std::vector<Exchange> readExchanges()
{
    std::ifstream in(DROMBLE_NSD_REPLIES);
    if (!in) {
        throw std::runtime_error("cannot read " DROMBLE_NSD_REPLIES);
    }
    std::vector<Exchange> exchanges;
    std::string name;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("# ") && line.find("QTYPE=") != line.npos) {
            std::istringstream(line.substr(2)) >> name;
        } else if (line.starts_with("R ") && !name.empty()) {
            std::string hex;
            std::istringstream(line.substr(2)) >> hex;
            exchanges.push_back({name, fromHex(hex)});
        }
    }
    return exchanges;
}

// The first exchange whose question name begins with `prefix`.
const Exchange& exchangeOf(const std::vector<Exchange>& exchanges, std::string_view prefix)
{
    for (const Exchange& exchange : exchanges) {
        if (exchange.name.starts_with(prefix)) {
            return exchange;
        }
    }
    throw std::runtime_error("no exchange for " + std::string(prefix));
}

// The seed name of a real reply: the question's name and the reply's ID in decimal.
std::string nameOf(const std::string& prefix, const Exchange& exchange)
{
    if (exchange.reply.size() < 2) {
        throw std::runtime_error("a reply without an ID for " + exchange.name);
    }
    const unsigned id = unsigned(exchange.reply[0]) << 8 | exchange.reply[1];
    return prefix + exchange.name + "-" + std::to_string(id);
}

// The header of the hand-made replies: ID 0x1234, QR, AA and RD set.
DnsMessage reply()
{
    return DnsMessage().id(0x1234).qr().aa().rd();
}

// That header and the question every hand-made reply answers: ab.cde A.
DnsMessage asked()
{
    return reply().question("ab.cde", A);
}

// A header that promises a question and an answer, and nothing after it.
DnsMessage headerOnly()
{
    return reply().qdcount(1).ancount(1);
}

// A record of the question's name, given as a pointer to it.
DnsRecord record(uint16_t type, const DnsRdata& data)
{
    return DnsRecord(DnsName::pointer(QuestionAt), type, data);
}

// The address 10.1.2.3 of `owner`: ab.cde A 10.1.2.3 unless another owner is given.
DnsRecord address(const DnsName& owner = DnsName::pointer(QuestionAt))
{
    return DnsRecord(owner, A, DnsRdata().ipv4("10.1.2.3"));
}

// Character-strings of 's' that fill exactly `size` bytes of RDATA.
DnsRdata strings(std::size_t size)
{
    DnsRdata data;
    while (size > 0) {
        const std::size_t length = std::min<std::size_t>(size - 1, 255);
        data.string(std::string(length, 's'));
        size -= length + 1;
    }
    return data;
}

// Four labels of 63 copies of `byte`, and `more` after them: 256 bytes before the name's end.
DnsName longest(char byte, std::vector<std::string> more = {})
{
    std::vector<std::string> labels(4, std::string(63, byte));
    labels.insert(labels.end(), more.begin(), more.end());
    return DnsName::labels(labels);
}

// The first `size` bytes of a real reply.
Bytes firstBytes(const Bytes& bytes, std::size_t size)
{
    if (bytes.size() < size) {
        throw std::runtime_error("a real reply of fewer than " + std::to_string(size) + " bytes");
    }
    return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
}

// A reply whose last owner follows n compression pointers: n - 1 CNAMEs after the records
// `lead` holds already, each naming x. and then, through a pointer, the name of the CNAME
// before it (the first: the question's name), and an address whose owner points to the last
// of those names.
Bytes pointerChain(int n, DnsMessage lead = asked())
{
    uint16_t target = QuestionAt;
    for (int i = 0; i < n - 1; ++i) {
        const auto rdataAt = uint16_t(lead.size() + RdataAfterPointer);
        lead.answer(record(CNAME, DnsRdata().name(DnsName("x").pointingTo(target))));
        target = rdataAt;
    }
    return lead.answer(address(DnsName::pointer(target))).wire();
}

Seeds chains()
{
    return {{"pointer-chain-12", pointerChain(12)}, {"pointer-chain-20", pointerChain(20)}};
}

// One reply per record type of today, each carrying a record of that type.
Seeds today()
{
    const DnsName sip = DnsName("sip").pointingTo(QuestionAt);
    const std::vector<std::pair<std::string, DnsRecord>> records = {
        {"aaaa", record(AAAA, DnsRdata().ipv6("2001:db8::1"))},
        {"srv", record(SRV, DnsRdata().u16(10).u16(5).u16(443).name(sip))},
        {"naptr",
         record(NAPTR, DnsRdata().u16(100).u16(10).string("S").string("SIP+D2U").string("").name(
                           DnsName("_sip").pointingTo(QuestionAt)))},
        {"ds", record(DS, DnsRdata().u16(12345).u8(8).u8(2).raw(counting(32)))},
        {"sshfp", record(SSHFP, DnsRdata().u8(1).u8(2).raw(counting(32)))},
        {"dnskey", record(DNSKEY, DnsRdata().u16(257).u8(3).u8(13).raw(counting(64)))},
        {"tlsa", record(TLSA, DnsRdata().u8(3).u8(1).u8(1).raw(counting(32)))},
        {"caa", record(CAA, DnsRdata().u8(0).string("issue").raw(text("ca.example.net")))},
        {"svcb", record(SVCB, DnsRdata()
                                  .u16(1)
                                  .name(DnsName("svc").pointingTo(QuestionAt))
                                  .parameter(0, DnsRdata().u16(1))
                                  .parameter(1, DnsRdata().string("h2").string("h3"))
                                  .parameter(2, DnsRdata())
                                  .parameter(3, DnsRdata().u16(443))
                                  .parameter(4, DnsRdata().ipv4("192.0.2.1"))
                                  .parameter(5, DnsRdata().raw(text("ech")))
                                  .parameter(6, DnsRdata().ipv6("2001:db8::1"))
                                  .parameter(7, DnsRdata().raw(text("/q{?dns}")))
                                  .parameter(8, DnsRdata())
                                  .parameter(667, DnsRdata().raw(text("v"))))},
        {"https", record(HTTPS, DnsRdata().u16(0).name(DnsName("www").pointingTo(QuestionAt)))},
    };
    Seeds seeds;
    for (const auto& [name, typed] : records) {
        seeds.push_back({"type-" + name, asked().answer(typed).wire()});
    }
    return seeds;
}

// Replies a hostile server could send that the real ones do not cover.
Seeds hostile()
{
    const DnsRecord alias = record(CNAME, DnsRdata().name(DnsName("alias").pointingTo(QuestionAt)));
    const DnsName host = DnsName("host").pointingTo(QuestionAt);
    return {
        // Two CNAMEs (RDATA at 36 and 52) whose names each end in a pointer to the other.
        {"loop-across-two-names",
         asked()
             .answer(record(CNAME, DnsRdata().name(DnsName("a").pointingTo(52))))
             .answer(record(CNAME, DnsRdata().name(DnsName("b").pointingTo(36))))
             .wire()},
        {"qdcount-2", asked().question("ab.cde", A).answer(address()).wire()},
        {"rcode-9", asked().rcode(9).answer(address()).wire()},
        {"rcode-5", asked().rcode(5).wire()},
        // A TXT record that fills the datagram up to 499, where the next record's owner is a
        // pointer; that record ends exactly 500 bytes after the header.
        {"pointer-at-499", asked()
                               .answer(record(TXT, strings(499 - 24 - 12)))
                               .answer(record(TXT, DnsRdata().string("")))
                               .wire()},
        {"counts-past-two-cnames",
         asked().ancount(5).nscount(2).arcount(1).answer(alias).answer(alias).wire()},
        {"mixed-types",
         asked()
             .answer(record(MINFO, DnsRdata()
                                       .name(DnsName("rmail").pointingTo(QuestionAt))
                                       .name(DnsName("email").pointingTo(QuestionAt))))
             .answer(record(RP, DnsRdata()
                                    .name(DnsName("admin").pointingTo(QuestionAt))
                                    .name(DnsName("txt").pointingTo(QuestionAt))))
             .answer(record(AFSDB, DnsRdata().u16(1).name(host)))
             .answer(record(RT, DnsRdata().u16(10).name(host)))
             .answer(record(X25, DnsRdata().string("311061700956")))
             .answer(record(ISDN, DnsRdata().string("150862028003217").string("004")))
             .answer(record(PTR, DnsRdata().name(host)))
             .answer(record(MB, DnsRdata().name(host)))
             .answer(record(MG, DnsRdata().name(host)))
             .answer(record(MR, DnsRdata().name(host)))
             .wire()},
    };
}

// Every real reply, malformed ones, and the seeds of hostile servers, of pointer chains and
// of the types of today.
Seeds replies(const std::vector<Exchange>& exchanges)
{
    Seeds seeds;
    for (const Exchange& exchange : exchanges) {
        seeds.push_back({nameOf("nsd-", exchange), exchange.reply});
    }
    const DnsMessage answered = asked().answer(address());
    append(
        seeds,
        {
            // An owner that points to itself (the record begins at 24).
            {"loop-owner", asked().answer(address(DnsName::pointer(24))).wire()},
            // An answer's owner: a pointer to the pointer after it, which points back.
            {"loop-two-pointers", asked()
                                      .ancount(1)
                                      .raw(DnsName::pointer(26).wire())
                                      .raw(DnsName::pointer(24).wire())
                                      .wire()},
            // An MX exchange that points to itself (its RDATA begins at 36).
            {"loop-in-rdata",
             asked().answer(record(MX, DnsRdata().u16(5).name(DnsName::pointer(38)))).wire()},
            // The question's name: ab, then a label type of 10 (RFC 1035 section 4.1.4).
            {"flag-in-question",
             reply().question(DnsName::raw({0x02, 'a', 'b', 0x80}), A).answer(address()).wire()},
            {"pointer-500",
             asked().answer(record(NS, DnsRdata().name(DnsName::pointer(500)))).wire()},
            {"pointer-499",
             asked().answer(record(NS, DnsRdata().name(DnsName::pointer(499)))).wire()},
            {"cut-fixed-fields", DnsMessage(answered).resizeTo(30).wire()},
            {"cut-rdata", DnsMessage(answered).resizeTo(38).wire()},
            {"short-address", asked().ancount(2).answer(record(A, {10, 1, 2})).wire()},
            {"short-mx", asked().answer(record(MX, {0x00})).wire()},
            // A character-string whose length runs past the RDATA.
            {"string-past-data",
             asked().answer(record(TXT, DnsRdata().string("ab").u8(5).raw(text("c")))).wire()},
            {"class-ch", asked().answer(address().rrClass(ClassCh)).wire()},
            {"type-256", asked().answer(record(256, {1, 2, 3, 4})).wire()},
            {"rdlength-huge",
             asked().answer(record(TXT, DnsRdata().string("abc")).rdlength(0xffff)).wire()},
            {"counts-wrap", asked().ancount(0xffff).nscount(1).answer(address()).wire()},
            {"control-bytes",
             asked()
                 .answer(record(TXT, DnsRdata().string("a\t\r\n\x7f\0\xc3\xa9\\"sv).string("b")))
                 .answer(
                     DnsRecord(DnsName::labels({"a\r\nb"}), NS,
                               DnsRdata().name(DnsName::labels({"n\0s"s}).pointingTo(QuestionAt))))
                 .wire()},
            {"escapes-overflow",
             asked().answer(record(CNAME, DnsRdata().name(longest('\x01')))).wire()},
            {"unexpected-types", asked()
                                     .answer(record(WKS, DnsRdata().ipv4("0.0.0.0").u8(0)))
                                     .answer(record(AAAA, DnsRdata().ipv6("::")))
                                     .answer(record(200, {}))
                                     .wire()},
            {"header-only", headerOnly().wire()},
            {"empty", {}},
            // The question itself sent back: RD alone, no QR.
            {"question-back", DnsMessage().id(0x1234).rd().question("ab.cde", A).wire()},
            {"near-cut-499", firstBytes(exchangeOf(exchanges, "near.").reply, 499)},
        });
    append(seeds, hostile());
    append(seeds, chains());
    append(seeds, today());
    return seeds;
}

// The reply seeds: every reply above to its own question, and real replies to another
// question, whose ID is one or 128 off.
Seeds replySeeds(const std::vector<Exchange>& exchanges)
{
    Seeds seeds;
    for (const Seed& seed : replies(exchanges)) {
        seeds.push_back({seed.name, join({{0x00}, seed.bytes})});
    }
    const Bytes& www = exchangeOf(exchanges, "www.").reply;
    append(seeds, {{"id-next", join({{0x01}, www})}, {"id-far", join({{0xff}, www})}});
    return seeds;
}

// Replies over TCP, which may be longer than a datagram: 40 addresses, names that point
// beyond offset 500, a key longer than a trace line, cut and short messages, and every reply
// seed of today's types.
Seeds stream()
{
    DnsMessage forty = asked();
    for (int i = 1; i <= 40; ++i) {
        forty.answer(record(A, DnsRdata().ipv4("10.2.0." + std::to_string(i))));
    }
    DnsMessage beyond = forty;
    const auto aliasAt = uint16_t(beyond.size() + RdataAfterPointer); // x.ab.cde at 676
    beyond.answer(record(CNAME, DnsRdata().name(DnsName("x").pointingTo(QuestionAt))))
        .answer(DnsRecord(DnsName::pointer(aliasAt), A, DnsRdata().ipv4("10.9.9.9")));
    const Bytes quarter = counting(256);
    Seeds seeds = {
        {"forty-addresses", forty.wire()},
        {"owner-beyond-500", beyond.wire()},
        {"long-key", asked()
                         .answer(record(DNSKEY, DnsRdata().u16(257).u8(3).u8(8).raw(
                                                    join({quarter, quarter, quarter, quarter}))))
                         .wire()},
        {"cut-last-record", DnsMessage(forty).resizeTo(forty.size() - 1).wire()},
        {"counts-past-the-end", DnsMessage(forty).ancount(41).wire()},
        {"header-only", headerOnly().wire()},
        {"short", headerOnly().resizeTo(5).wire()},
        {"empty", {}},
        // Pointers that lead beyond offset 500, which a datagram's may not.
        {"pointer-chain-20-beyond-500", pointerChain(20, forty)},
    };
    // A mandatory list that names no-default-alpn (key 2) again and again: 16 characters for
    // every two bytes. 16,000 times make a line of a quarter of a megabyte, within a record
    // line's bound; 32,000 times, half a megabyte, beyond it.
    for (int count : {16000, 32000}) {
        DnsRdata keys;
        for (int i = 0; i < count; ++i) {
            keys.u16(2);
        }
        seeds.push_back(
            {"svcb-mandatory-" + std::to_string(count),
             asked().answer(record(SVCB, DnsRdata().u16(1).name(".").parameter(0, keys))).wire()});
    }
    append(seeds, chains());
    append(seeds, today());
    return seeds;
}

// Names as the name decoder reads them from the start of its input, and whole real
// messages, whose question name lies at offset 12.
Seeds names(const std::vector<Exchange>& exchanges)
{
    const Bytes filler(8, 0xee);
    Seeds seeds = {
        {"plain", DnsName("ab.cde").wire()},
        {"root", DnsName(".").wire()},
        // ab, then a pointer to cde at 12.
        {"pointer-ahead",
         join({DnsName("ab").pointingTo(12).wire(), Bytes(7, 0xee), DnsName("cde").wire()})},
        // a, then a pointer to z at 17, which points to cde at 12.
        {"two-pointers", join({DnsName("a").pointingTo(17).wire(), filler, DnsName("cde").wire(),
                               DnsName("z").pointingTo(12).wire()})},
        // ab, then a pointer to the root at 5.
        {"to-root-with-dot", join({DnsName("ab").pointingTo(5).wire(), DnsName(".").wire()})},
        // Label types 01 and 10 (RFC 1035 section 4.1.4).
        {"flag-01", {0x40}},
        {"flag-10", {0x01, 'a', 0xbf}},
        {"pointer-500", DnsName::pointer(500).wire()},
        {"loop-self", DnsName::pointer(0).wire()},
        {"loop-pair", join({DnsName::pointer(2).wire(), DnsName::pointer(0).wire()})},
        {"loop-label", DnsName("a").pointingTo(0).wire()},
        {"cut-label", {0x03, 'a', 'b'}},
        {"no-terminator", {0x01, 'a'}},
        {"cut-pointer", {0x01, 'a', 0xc0}},
        {"max-255", longest('x').wire()},
        {"over-255", longest('x', {"y"}).wire()},
        // 255 bytes of labels, then a pointer to the root after it.
        {"255-then-root", join({longest('x').pointingTo(258).wire(), DnsName(".").wire()})},
        {"control-bytes", DnsName::labels({"a\r\n\x7f"s + "b", "\0"s}).wire()},
        {"escapes-overflow", longest('\x0a').wire()},
    };
    for (const Exchange& exchange : exchanges) {
        const std::string& name = exchange.name;
        if (name.starts_with("www.") || name.starts_with("1.2.") ||
            name.starts_with("example.test")) {
            seeds.push_back({nameOf("message-", exchange), exchange.reply});
        }
    }
    return seeds;
}

// Resolver configuration files: the lines a system writes, and lines that are no name
// server's or name one that cannot be.
Seeds resolvConfs()
{
    const std::string longest(127, 'a');
    const Seeds files = {
        {"system", text("# Generated\nsearch example.test\noptions edns0 trust-ad\n"
                        "nameserver 192.0.2.1\nnameserver 2001:db8::53\n")},
        {"comments", text("# nameserver 192.0.2.90\n; nameserver 192.0.2.91\n  #nameserver x\n"
                          "nameserver 192.0.2.2\n")},
        {"crlf", text("nameserver\r\nnameserver 192.0.2.3\r\n")},
        {"tabs-and-words-after", text("\t nameserver\t\t192.0.2.4\t192.0.2.5 # office\n")},
        {"ipv6-zone", text("nameserver fe80::1%eth0\n")},
        {"without-value", text("nameserver\nnameserver \t \nnameserver 192.0.2.6")},
        {"keyword-case", text("Nameserver 192.0.2.90\nnameservers 192.0.2.91\nnameserver=x\n")},
        {"longest-value", text("nameserver " + longest + "\n")},
        {"value-too-long", text("nameserver " + longest + "b\nnameserver 192.0.2.7\n")},
        {"control-bytes", text("nameserver 192.0.2.90\x01\nnameserver 192.0.2.91\x7f\n"
                               "nameserver 192.0.2.92\r\r\nnameserver\x0b"
                               "192.0.2.93\nnameserver 192.0.2.8\n")},
        {"binary",
         text("\0\xff\xfe\x01nameserver 192.0.2.90\n\0nameserver \0\nnameserver \xc3\xa9\n"s)},
        {"cr-alone", text("nameserver 192.0.2.90\rnameserver 192.0.2.9\r")},
        {"empty", {}},
    };
    return files;
}

// Empties `folder` (made when missing) and writes each seed there as a file of its name.
void write(const std::filesystem::path& folder, const Seeds& seeds)
{
    std::filesystem::create_directories(folder);
    for (const auto& old : std::filesystem::directory_iterator(folder)) {
        std::filesystem::remove_all(old.path());
    }
    for (const Seed& seed : seeds) {
        std::ofstream out(folder / seed.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                  std::streamsize(seed.bytes.size()));
        if (!out) {
            throw std::runtime_error("cannot write " + (folder / seed.name).string());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const std::vector<Exchange> exchanges = readExchanges();
        const std::vector<std::pair<std::string, Seeds>> corpora = {
            {"reply", replySeeds(exchanges)},
            {"name", names(exchanges)},
            {"streamreply", stream()},
            {"resolvconf", resolvConfs()},
        };
        // The builder reports a value it cannot write (an address that is none) as a failure
        // of GoogleTest's; no folder is touched then.
        if (testing::UnitTest::GetInstance()->Failed()) {
            return 1;
        }
        const std::filesystem::path top(argv[1]);
        for (const auto& [folder, seeds] : corpora) {
            write(top / folder, seeds);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
