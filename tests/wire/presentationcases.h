#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/dnsmessage.h"

// Records and the columns their line in the full presentation ends with: the type, a tab and
// the data. Each case is the one answer of a reply to ab.cde (header [0:12), the question
// ab.cde [12:24) of the record's type, the record's owner a pointer to 12 at [24:26), its
// fixed fields [26:36), its RDATA from 36), so a name written underAbCde ends in a pointer.
//
// The lines of the cases marked "dig" were compared with what dig 9.18 prints for the same
// bytes served by a name server (+norec +noedns, the data column); the others hold data that
// dig refuses to print at all (a malformed record), or are the same form as a checked case.

struct PresentedCase {
    const char* what;
    uint16_t type;
    DnsRdata rdata;
    std::string shown; // the type, a tab, the data
};

// The bytes that hex digits stand for, two a byte.
inline Bytes hexBytes(const std::string& digits)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline DnsName underAbCde(const char* labels)
{
    return DnsName(labels).pointingTo(12);
}

// The types of RFC 1035 and its first followers. dig.
inline std::vector<PresentedCase> classicTypeCases()
{
    return {
        {"an address", 1, DnsRdata().ipv4("192.0.2.1"), "A\t192.0.2.1"},
        {"a compressed name", 2, DnsRdata().name(underAbCde("ns")), "NS\tns.ab.cde."},
        {"an obsolete mail destination", 3, DnsRdata().name("host.p.test"), "MD\thost.p.test."},
        {"an obsolete mail forwarder", 4, DnsRdata().name("host.p.test"), "MF\thost.p.test."},
        {"the root as a name", 5, DnsRdata().name("."), "CNAME\t."},
        {"a zone's authority", 6,
         DnsRdata()
             .name(underAbCde("ns"))
             .name(underAbCde("hostmaster"))
             .u32(2024010101) // serial
             .u32(3600)       // refresh
             .u32(900)        // retry
             .u32(604800)     // expire
             .u32(300),       // minimum
         "SOA\tns.ab.cde. hostmaster.ab.cde. 2024010101 3600 900 604800 300"},
        {"well-known services", 11,
         DnsRdata().ipv4("192.0.2.1").u8(6).raw(hexBytes("00000540000004")),
         "WKS\t192.0.2.1 6 21 23 25 53"},
        {"no well-known service", 11, DnsRdata().ipv4("192.0.2.1").u8(17), "WKS\t192.0.2.1 17"},
        {"a location north and east, below the reference", 29,
         DnsRdata()
             .u8(0)           // version
             .u8(0x12)        // size: 1 * 10^2 cm
             .u8(0x16)        // horizontal precision: 1 * 10^6 cm
             .u8(0x13)        // vertical precision: 1 * 10^3 cm
             .u32(0x8b3cf018) // latitude: 2^31 + 52 22 23.000 N
             .u32(0x810cbce0) // longitude: 2^31 + 4 53 32.000 E
             .u32(9999800),   // altitude: 2 m below the reference
         "LOC\t52 22 23.000 N 4 53 32.000 E -2.00m 1m 10000m 10m"},
        {"a location south and west, above the reference, precisions below a metre", 29,
         DnsRdata().u8(0).u8(0x00).u8(0x10).u8(0x91).u32(0x7fffffff).u32(0x7ac6804f).u32(10123456),
         "LOC\t0 0 0.001 S 24 20 54.321 W 1234.56m 0.00m 0.01m 0.90m"},
        {"a location of another version", 29,
         DnsRdata().u8(1).u8(0x12).u8(0x16).u8(0x13).u32(0x80000000).u32(0x80000000).u32(10000000),
         "LOC\t\\# 16 01121613800000008000000000989680"},
        {"host information", 13, DnsRdata().string("CPU").string("OS"), "HINFO\t\"CPU\" \"OS\""},
        {"two mailboxes", 14, DnsRdata().name("rmail.p.test").name("email.p.test"),
         "MINFO\trmail.p.test. email.p.test."},
        {"a mail exchange", 15, DnsRdata().u16(10).name(underAbCde("mail")), "MX\t10 mail.ab.cde."},
        {"empty strings among others", 16,
         DnsRdata().string("first").string("").string("third string with spaces"),
         "TXT\t\"first\" \"\" \"third string with spaces\""},
        {"one empty string", 16, DnsRdata().string(""), "TXT\t\"\""},
        {"a responsible person and the root", 17, DnsRdata().name("admin.p.test").name("."),
         "RP\tadmin.p.test. ."},
        {"an AFS database", 18, DnsRdata().u16(1).name("host.p.test"), "AFSDB\t1 host.p.test."},
        {"an X.25 address", 19, DnsRdata().string("311061700956"), "X25\t\"311061700956\""},
        {"an ISDN address and subaddress", 20, DnsRdata().string("150862028003217").string("004"),
         "ISDN\t\"150862028003217\" \"004\""},
        {"a route", 21, DnsRdata().u16(10).name("host.p.test"), "RT\t10 host.p.test."},
        {"an NSAP", 22, DnsRdata().raw(hexBytes("47000580005A0000000001E133FFFFFF00016100")),
         "NSAP\t0x47000580005a0000000001e133ffffff00016100"},
        {"an NSAP's pointer", 23, DnsRdata().name("host.p.test"), "NSAP-PTR\thost.p.test."},
    };
}

// Bytes that names and character-strings show escaped. dig.
inline std::vector<PresentedCase> escapeCases()
{
    return {
        {"the characters of a label with a meaning", 12,
         DnsRdata().name(DnsName::labels({"a.b c(d)e;f@g$h\"i\\j", "p", "test"})),
         "PTR\ta\\.b\\032c\\(d\\)e\\;f\\@g\\$h\\\"i\\\\j.p.test."},
        {"a control byte, DEL and a byte above ASCII in a label", 12,
         DnsRdata().name(DnsName::labels({"\x09\x7f\xc8x", "p", "test"})),
         "PTR\t\\009\\127\\200x.p.test."},
        {"quotes, a backslash, control bytes and specials in strings", 16,
         DnsRdata()
             .string("a\"b\\c")
             .string("\x09\x7f\xc8")
             .string("semi;colon (paren) @at $dollar"),
         "TXT\t\"a\\\"b\\\\c\" \"\\009\\127\\200\" \"semi;colon (paren) @at $dollar\""},
    };
}

// The types of today. dig.
inline std::vector<PresentedCase> todayTypeCases()
{
    const Bytes digest =
        hexBytes("42B453BB4F89BAD341C8C6C1F99867617385E0753E446BCE50318A53DA1CAB2C");
    const Bytes key = hexBytes("1006175FC41DAF854EFE40262028065DEE9E24A7DA8814A444F94215004E4071"
                               "B92A2C041304AC2C31E245BBFD2A15DA7B5D9AB811B2E192B83ABCCAC961DEF4");
    const char* const keyText = "EAYXX8Qdr4VO/kAmICgGXe6eJKfaiBSkRPlCFQBOQHG5KiwEEwSsLDHi "
                                "Rbv9KhXae12auBGy4ZK4OrzKyWHe9A==";
    const Bytes hash = hexBytes("174EB2409FE28BCB4887A1836F957F0A8425E27B");
    return {
        {"IPv6 with the longest run of zeros shortened", 28, DnsRdata().ipv6("2001:db8::1"),
         "AAAA\t2001:db8::1"},
        {"an IPv4-mapped address", 28, DnsRdata().ipv6("::ffff:192.0.2.1"),
         "AAAA\t::ffff:192.0.2.1"},
        {"an IPv4-compatible address", 28, DnsRdata().ipv6("::192.0.2.1"), "AAAA\t::192.0.2.1"},
        {"the loopback address", 28, DnsRdata().ipv6("::1"), "AAAA\t::1"},
        {"a service", 33, DnsRdata().u16(10).u16(60).u16(5060).name("host.p.test"),
         "SRV\t10 60 5060 host.p.test."},
        {"a naming authority pointer", 35,
         DnsRdata()
             .u16(100)
             .u16(10)
             .string("U")
             .string("E2U+sip")
             .string("!^\\+(.*)$!sip:\\1@example.test!")
             .name("."),
         "NAPTR\t100 10 \"U\" \"E2U+sip\" \"!^\\\\+(.*)$!sip:\\\\1@example.test!\" ."},
        {"a key exchanger", 36, DnsRdata().u16(10).name("kx.host.p.test"),
         "KX\t10 kx.host.p.test."},
        {"a delegation name", 39, DnsRdata().name("target.example"), "DNAME\ttarget.example."},
        {"a digest cut after 56 digits", 43, DnsRdata().u16(12345).u8(13).u8(2).raw(digest),
         "DS\t12345 13 2 42B453BB4F89BAD341C8C6C1F99867617385E0753E446BCE50318A53 DA1CAB2C"},
        {"an SSH fingerprint", 44,
         DnsRdata().u8(1).u8(1).raw(hexBytes("3E0D3D0EF64A95D4849011E996D84F3BFCE31551")),
         "SSHFP\t1 1 3E0D3D0EF64A95D4849011E996D84F3BFCE31551"},
        {"a signature", 46,
         DnsRdata()
             .u16(1)          // type covered: A
             .u8(13)          // algorithm
             .u8(2)           // labels
             .u32(300)        // original TTL
             .u32(1706745600) // expiration
             .u32(1704067200) // inception
             .u16(12345)      // key tag
             .name("p.test")  // signer
             .raw(hexBytes("A090755BA58D1AFFA576F4375831B4310920E481218D18A9F164EB3D81AFD3B8")),
         "RRSIG\tA 13 2 300 20240201000000 20240101000000 12345 p.test. "
         "oJB1W6WNGv+ldvQ3WDG0MQkg5IEhjRip8WTrPYGv07g="},
        {"the next name and a type bitmap of two windows", 47,
         DnsRdata()
             .name("host.p.test")
             .raw(hexBytes("0006400100000003" // window 0: A, MX, RRSIG, NSEC
                           "041B000000000000000000000000000000000000000000000000000020")), // 1234
         "NSEC\thost.p.test. A MX RRSIG NSEC TYPE1234"},
        {"a certificate by mnemonics", 37, DnsRdata().u16(3).u16(0).u8(8).raw(hexBytes("010203")),
         "CERT\tPGP 0 RSASHA256 AQID"},
        {"a certificate by numbers", 37, DnsRdata().u16(9).u16(7).u8(4).raw(hexBytes("010203")),
         "CERT\t9 7 4 AQID"},
        {"a key", 48, DnsRdata().u16(257).u8(3).u8(13).raw(key),
         std::string("DNSKEY\t257 3 13 ") + keyText},
        {"a DHCP identifier", 49, DnsRdata().raw(hexBytes("000201636FC0B8271C82825BB1AC5C41")),
         "DHCID\tAAIBY2/AuCccgoJbsaxcQQ=="},
        {"a hashed next name with salt and types", 50,
         DnsRdata()
             .u8(1)   // algorithm
             .u8(1)   // flags: opt-out
             .u16(12) // iterations
             .u8(4)
             .raw(hexBytes("AABBCCDD")) // salt
             .u8(20)
             .raw(hash)                          // next hashed owner name
             .raw(hexBytes("0006400000000002")), // A RRSIG
         "NSEC3\t1 1 12 AABBCCDD 2T7B4G4VSA5SMI47K61MV5BV1A22BOJR A RRSIG"},
        {"no salt and no types", 50, DnsRdata().u8(1).u8(0).u16(0).u8(0).u8(20).raw(hash),
         "NSEC3\t1 0 0 - 2T7B4G4VSA5SMI47K61MV5BV1A22BOJR"},
        {"hash parameters", 51, DnsRdata().u8(1).u8(0).u16(10).u8(4).raw(hexBytes("D399EAAB")),
         "NSEC3PARAM\t1 0 10 D399EAAB"},
        {"hash parameters without salt", 51, DnsRdata().u8(1).u8(0).u16(0).u8(0),
         "NSEC3PARAM\t1 0 0 -"},
        {"a TLS association", 52, DnsRdata().u8(3).u8(1).u8(1).raw(hexBytes("CCB3537A")),
         "TLSA\t3 1 1 CCB3537A"},
        {"an S/MIME association", 53, DnsRdata().u8(3).u8(1).u8(1).raw(hexBytes("CCB3537A")),
         "SMIMEA\t3 1 1 CCB3537A"},
        {"a child's digest", 59, DnsRdata().u16(12345).u8(13).u8(2).raw(digest),
         "CDS\t12345 13 2 42B453BB4F89BAD341C8C6C1F99867617385E0753E446BCE50318A53 DA1CAB2C"},
        {"a child's key", 60, DnsRdata().u16(257).u8(3).u8(13).raw(key),
         std::string("CDNSKEY\t257 3 13 ") + keyText},
        {"an OpenPGP key", 61, DnsRdata().raw(hexBytes("99010D0455479B9B")),
         "OPENPGPKEY\tmQENBFVHm5s="},
        {"a child sync", 62, DnsRdata().u32(66).u16(3).raw(hexBytes("000460000008")),
         "CSYNC\t66 3 A NS AAAA"},
        {"a zone digest of 48 bytes", 63,
         DnsRdata()
             .u32(2018031500)
             .u8(1)
             .u8(1)
             .raw(hexBytes("FEBE3D4CE2EC2FFA4BA99D46CD69D6D29711E55217057BEE7EB1A7B641A47BA7"
                           "FED2DD5B97AE499FAFA4F22C6BD647DE")),
         "ZONEMD\t2018031500 1 1 FEBE3D4CE2EC2FFA4BA99D46CD69D6D29711E55217057BEE7EB1A7B6 "
         "41A47BA7FED2DD5B97AE499FAFA4F22C6BD647DE"},
        {"sender policy", 99, DnsRdata().string("v=spf1 -all").string(""),
         "SPF\t\"v=spf1 -all\" \"\""},
        {"a node identifier", 104, DnsRdata().u16(10).raw(hexBytes("00144FFFFF20EE64")),
         "NID\t10 14:4fff:ff20:ee64"},
        {"a 32-bit locator", 105, DnsRdata().u16(10).ipv4("10.1.2.0"), "L32\t10 10.1.2.0"},
        {"a 64-bit locator", 106, DnsRdata().u16(10).raw(hexBytes("20010DB811401000")),
         "L64\t10 2001:db8:1140:1000"},
        {"a locator pointer", 107, DnsRdata().u16(10).name("l64-subnet1.example.com"),
         "LP\t10 l64-subnet1.example.com."},
        {"an EUI-48", 108, DnsRdata().raw(hexBytes("00005E00532A")), "EUI48\t00-00-5e-00-53-2a"},
        {"an EUI-64", 109, DnsRdata().raw(hexBytes("00005EEF1000002A")),
         "EUI64\t00-00-5e-ef-10-00-00-2a"},
        {"a URI with quotes", 256,
         DnsRdata().u16(10).u16(1).raw(text("https://www.example.test/path?q=\"x\"")),
         "URI\t10 1 \"https://www.example.test/path?q=\\\"x\\\"\""},
        {"an authorization with a space", 257,
         DnsRdata().u8(0).string("issue").raw(text("ca.example.net; account=12345")),
         "CAA\t0 issue \"ca.example.net; account=12345\""},
        {"a critical flag and an empty value", 257, DnsRdata().u8(128).string("tbs"),
         "CAA\t128 tbs \"\""},
    };
}

// SVCB and HTTPS (RFC 9460): the alpn list and the values of keys shown by number quoted,
// the keys after ipv6hint by number. dig.
inline std::vector<PresentedCase> serviceBindingCases()
{
    return {
        {"alias mode", 64, DnsRdata().u16(0).name("www.example.test"), "SVCB\t0 www.example.test."},
        {"every parameter of service mode", 64,
         DnsRdata()
             .u16(1)
             .name(".")
             .parameter(0, DnsRdata().u16(1).u16(3)) // mandatory=alpn,port
             .parameter(1, DnsRdata().string("h2").string("h3"))
             .parameter(3, DnsRdata().u16(8443))
             .parameter(4, DnsRdata().ipv4("192.0.2.1").ipv4("192.0.2.2"))
             .parameter(5, DnsRdata().raw(hexBytes("A605EE2678B2575AF1ED057B0EDD10B5")))
             .parameter(6, DnsRdata().ipv6("2001:db8::1").ipv6("2001:db8::1:0:0:53")),
         "SVCB\t1 . mandatory=alpn,port alpn=\"h2,h3\" port=8443 ipv4hint=192.0.2.1,192.0.2.2 "
         "ech=pgXuJniyV1rx7QV7Dt0QtQ== ipv6hint=2001:db8::1,2001:db8::1:0:0:53"},
        {"a comma and a backslash in alpn ids, keys by number", 64,
         DnsRdata()
             .u16(2)
             .name("www.example.test")
             .parameter(1, DnsRdata().string("a,b").string("c\\d"))
             .parameter(7, DnsRdata().raw(text("/dns-query{?dns}")))
             .parameter(65000, DnsRdata().raw(text("hi there\\x"))),
         "SVCB\t2 www.example.test. alpn=\"a\\\\,b,c\\\\\\\\d\" key7=\"/dns-query{?dns}\" "
         "key65000=\"hi there\\\\x\""},
        {"a key without a value and control bytes in a value", 64,
         DnsRdata()
             .u16(4)
             .name(".")
             .parameter(0, DnsRdata().u16(65000))
             .parameter(8, DnsRdata())
             .parameter(65000, DnsRdata().raw(text("a\tb\x7f"
                                                   "c"))),
         "SVCB\t4 . mandatory=key65000 key8 key65000=\"a\\009b\\127c\""},
        {"no default alpn", 65,
         DnsRdata()
             .u16(1)
             .name(".")
             .parameter(1, DnsRdata().string("h2"))
             .parameter(2, DnsRdata())
             .parameter(3, DnsRdata().u16(443)),
         "HTTPS\t1 . alpn=\"h2\" no-default-alpn port=443"},
        {"an empty ech and IPv4-compatible hints", 65,
         DnsRdata()
             .u16(1)
             .name(".")
             .parameter(5, DnsRdata())
             .parameter(6, DnsRdata().ipv6("::1.2.3.4").ipv6("::ffff:1.2.3.4")),
         "HTTPS\t1 . ech ipv6hint=::1.2.3.4,::ffff:1.2.3.4"},
    };
}

// Data in the form of RFC 3597 section 5: types without a layout (dig), and data that does not
// fit its type's layout (which dig refuses as malformed).
inline std::vector<PresentedCase> genericCases()
{
    return {
        {"a type without a mnemonic", 65000, DnsRdata().raw(hexBytes("0A000001")),
         "TYPE65000\t\\# 4 0A000001"},
        {"no data", 65001, {}, "TYPE65001\t\\# 0"},
        {"a type with a mnemonic and no layout", 10, DnsRdata().raw(hexBytes("010203")),
         "NULL\t\\# 3 010203"},
        {"data cut after 56 digits", 65000, DnsRdata().raw(Bytes(30, 0xab)),
         "TYPE65000\t\\# 30 ABABABABABABABABABABABABABABABABABABABABABABABABABABABAB ABAB"},
        {"an address of three bytes", 1, DnsRdata().raw(hexBytes("C00002")), "A\t\\# 3 C00002"},
        {"a byte after the target", 33, DnsRdata().u16(0).u16(0).u16(0).name(".").u8(7),
         "SRV\t\\# 8 0000000000000007"},
        {"a name that runs past the data", 15, DnsRdata().u16(10).raw({0x02, 'm', 'x'}),
         "MX\t\\# 5 000A026D78"},
        {"a string that runs past the data", 16, DnsRdata().u8(5).raw(text("abc")),
         "TXT\t\\# 4 05616263"},
        {"no string at all", 16, {}, "TXT\t\\# 0"},
        {"type bitmap windows out of order", 47, DnsRdata().name(".").raw(hexBytes("010140000140")),
         "NSEC\t\\# 7 00010140000140"},
        {"a latitude beyond the pole", 29,
         DnsRdata().u8(0).u8(0x12).u8(0x12).u8(0x12).u32(0).u32(0x80000000).u32(10000000),
         "LOC\t\\# 16 00121212000000008000000000989680"},
        {"a size of ten to the power of ten", 29,
         DnsRdata().u8(0).u8(0x1a).u8(0x12).u8(0x12).u32(0x80000000).u32(0x80000000).u32(10000000),
         "LOC\t\\# 16 001A1212800000008000000000989680"},
        {"an empty hashed name", 50, DnsRdata().u8(1).u8(0).u16(0).u8(0).u8(0),
         "NSEC3\t\\# 6 010000000000"},
        {"a name whose pointer loops", 2, DnsRdata().raw({0xc0, 36}), "NS\t\\# 2 C024"},
    };
}
