#include "wire/dnsmnemonics.h"

#include <charconv>
#include <iterator>

#include "core/asciicase.h"
#include "core/tracestream.h"
#include "wire/recordtypes.h"

namespace {

constexpr uint16_t ClassNone = 254; // RFC 2136 section 2.4
constexpr uint16_t ClassAny = 255;  // QCLASS * (RFC 1035 section 3.2.5)

struct CodeWord {
    uint16_t code;
    const char* word;
};
// The first word of a class is the one shown; the others are also read.
constexpr CodeWord ClassWords[] = {
    {1, "IN"},         {3, "CH"},    {4, "HS"},     {ClassNone, "NONE"},
    {ClassAny, "ANY"}, {3, "CHAOS"}, {4, "HESIOD"},
};

constexpr CodeWord CertificateTypes[] = {
    {1, "PKIX"}, {2, "SPKI"},   {3, "PGP"},     {4, "IPKIX"}, {5, "ISPKI"},
    {6, "IPGP"}, {7, "ACPKIX"}, {8, "IACPKIX"}, {253, "URI"}, {254, "OID"},
};
constexpr CodeWord Algorithms[] = {
    {1, "RSAMD5"},
    {2, "DH"},
    {3, "DSA"},
    {5, "RSASHA1"},
    {6, "NSEC3DSA"},
    {7, "NSEC3RSASHA1"},
    {8, "RSASHA256"},
    {10, "RSASHA512"},
    {12, "ECCGOST"},
    {13, "ECDSAP256SHA256"},
    {14, "ECDSAP384SHA384"},
    {15, "ED25519"},
    {16, "ED448"},
    {252, "INDIRECT"},
    {253, "PRIVATEDNS"},
    {254, "PRIVATEOID"},
};

constexpr const char* RcodeNames[] = {
    "NOERROR",  "FORMERR", "SERVFAIL", "NXDOMAIN", "NOTIMP",  "REFUSED",
    "YXDOMAIN", "YXRRSET", "NXRRSET",  "NOTAUTH",  "NOTZONE", "DSOTYPENI",
};
// Opcode 3 is unassigned.
constexpr const char* OpcodeNames[] = {"QUERY",  "IQUERY", "STATUS", nullptr,
                                       "NOTIFY", "UPDATE", "DSO"};

template <size_t N> const char* wordOf(const CodeWord (&words)[N], uint16_t code)
{
    for (const CodeWord& entry : words) {
        if (entry.code == code) {
            return entry.word;
        }
    }
    return nullptr;
}

// A name and a number, in the trace-stream ring.
const char* generic(const char* prefix, uint16_t code)
{
    TraceStream text;
    text << prefix << code << TraceStream::ends;
    return text.text;
}

// The number after `prefix` in `word` ("TYPE65", "class7"): decimal digits only, 0..65535.
std::optional<uint16_t> genericCode(std::string_view word, std::string_view prefix)
{
    if (word.size() <= prefix.size() ||
        !equalsIgnoringAsciiCase(word.substr(0, prefix.size()), prefix)) {
        return std::nullopt;
    }
    const std::string_view digits = word.substr(prefix.size());
    uint16_t code = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return code;
}

} // namespace

const char* className(uint16_t code)
{
    const char* word = wordOf(ClassWords, code);
    return word != nullptr ? word : generic("CLASS", code);
}

const char* rcodeName(uint16_t code)
{
    return code < std::size(RcodeNames) ? RcodeNames[code] : generic("RCODE", code);
}

const char* opcodeName(uint8_t code)
{
    if (code < std::size(OpcodeNames) && OpcodeNames[code] != nullptr) {
        return OpcodeNames[code];
    }
    return generic("OPCODE", code);
}

const char* certificateTypeName(uint16_t code)
{
    return wordOf(CertificateTypes, code);
}

const char* algorithmName(uint8_t code)
{
    return wordOf(Algorithms, code);
}

std::optional<uint16_t> typeCodeOfWord(std::string_view word)
{
    for (const RecordType& type : recordTypes()) {
        if (equalsIgnoringAsciiCase(word, type.mnemonic) ||
            (type.otherWord != nullptr && equalsIgnoringAsciiCase(word, type.otherWord))) {
            return type.code;
        }
    }
    return genericCode(word, "TYPE");
}

std::optional<uint16_t> classCodeOfWord(std::string_view word)
{
    for (const CodeWord& entry : ClassWords) {
        if (equalsIgnoringAsciiCase(word, entry.word)) {
            return entry.code;
        }
    }
    return genericCode(word, "CLASS");
}
