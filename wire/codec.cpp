#include "wire/codec.h"

#include <bitset>
#include <cstring>
#include <iterator>
#include <optional>

#include "core/sinks.h"
#include "core/tracestream.h"
#include "wire/textescape.h"
#include "wire/wirereader.h"

namespace {

constexpr uint16_t MaxNameText = NameTextSize - 1;
constexpr size_t QuestionFixedBytes = HeaderSize + 4; // header, QTYPE and QCLASS
constexpr size_t PointerRange = 1u << 14;             // a pointer's offset has 14 bits

// Lays out a dotted name as length-prefixed labels (RFC 1035 section 3.1), handing
// every byte with its offset to put; returns the number of bytes laid out. Shared by
// the encoder and by the check that the question fits, so both agree on the length.
template <typename Put> size_t layOutName(const char* name, Put put)
{
    size_t written = 0;
    bool lastLabelEmpty = false;
    while (*name != '\0') {
        const size_t lengthAt = written++;
        size_t copied = 0;
        for (; *name != '\0' && *name != '.'; ++name, ++copied) {
            put(written++, uint8_t(*name));
        }
        put(lengthAt, uint8_t(copied));
        lastLabelEmpty = copied == 0;
        if (*name == '.') {
            ++name;
        }
    }
    // An empty last label already is the terminating zero; otherwise (also for the
    // empty name) one is appended.
    if (!lastLabelEmpty) {
        put(written++, uint8_t(0));
    }
    return written;
}

// The compression pointer targets a name has followed. The first few are kept in a list:
// a name of a usual reply follows one or two. Only a longer chain, as a hostile message
// may hold, gets the set of all targets, so that decoding a name needs no 2 KB cleared.
class FollowedTargets {
public:
    // True when `offset` has been followed before; otherwise it is taken as followed.
    bool followedBefore(uint16_t offset)
    {
        for (uint8_t i = 0; i < m_count; ++i) {
            if (m_first[i] == offset) {
                return true;
            }
        }
        if (m_count < std::size(m_first)) {
            m_first[m_count++] = offset;
            return false;
        }
        if (!m_rest) {
            m_rest.emplace();
        }
        if ((*m_rest)[offset]) {
            return true;
        }
        (*m_rest)[offset] = true;
        return false;
    }

private:
    uint16_t m_first[8];
    uint8_t m_count = 0;
    std::optional<std::bitset<PointerRange>> m_rest; // the targets after the first ones
};

void put16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value >> 8);
    at[1] = uint8_t(value);
}

} // namespace

uint16_t encodeName(uint8_t* destination, const char* name)
{
    return uint16_t(
        layOutName(name, [destination](size_t at, uint8_t byte) { destination[at] = byte; }));
}

bool questionFits(const char* name, size_t bufferSize)
{
    if (name == nullptr || bufferSize < QuestionFixedBytes) {
        return false;
    }
    return layOutName(name, [](size_t, uint8_t) {}) <= bufferSize - QuestionFixedBytes;
}

uint16_t buildQuestion(uint8_t* buffer, uint16_t bufferSize, uint16_t identifier, const char* name,
                       uint16_t typeCode)
{
    if (!questionFits(name, bufferSize)) {
        return 0;
    }
    put16(buffer, identifier);
    buffer[2] = 0x01; // RD set: a standard recursive query
    buffer[3] = 0x00;
    put16(buffer + 4, 1); // QDCOUNT
    put16(buffer + 6, 0);
    put16(buffer + 8, 0);
    put16(buffer + 10, 0);
    const uint16_t n = encodeName(buffer + HeaderSize, name);
    put16(buffer + HeaderSize + n, typeCode);
    put16(buffer + HeaderSize + n + 2, ClassIn);
    return uint16_t(n + QuestionFixedBytes);
}

int16_t decodeName(char* destination, const WireMessage& message, uint16_t position, bool* escaped)
{
    WireReader reader(message.bytes, message.size, position);
    uint16_t written = 0;     // characters of text in destination
    int16_t consumed = 0;     // bytes of the name at position
    bool jumped = false;      // a compression pointer has been followed
    FollowedTargets followed; // pointer targets already followed
    if (escaped != nullptr) {
        *escaped = false;
    }

    // Ends decoding as a bad name: one line, the text so far terminated, result 0.
    const auto fail = [&](const char* text, uint16_t value) -> int16_t {
        destination[written] = '\0';
        TraceStream line;
        line << text << value << TraceStream::ends;
        transcriptLine(line.text);
        return 0;
    };

    for (;;) {
        if (!reader.has(1)) {
            return fail("Name runs past end of message at ", reader.offset());
        }
        const uint8_t b = reader.u8();
        if (b == 0) {
            destination[written] = '\0';
            return jumped ? consumed : int16_t(consumed + 1);
        }
        if (b <= 63) {
            if (!jumped) {
                consumed = int16_t(consumed + b + 1);
            }
            if (MaxNameText - written < b) {
                return fail("Name overflow ", b);
            }
            const uint16_t labelAt = reader.offset();
            const uint8_t* label = reader.take(b);
            if (label == nullptr) {
                return fail("Name runs past end of message at ", labelAt);
            }
            // Escaped control bytes take more room than the label's length says.
            const uint32_t shown = shownLength(label, b);
            if (uint32_t(MaxNameText - written) < shown) {
                return fail("Name overflow ", b);
            }
            if (shown == b) {
                // Nothing to escape, as in almost every label: copied as it is.
                std::memcpy(destination + written, label, b);
                written = uint16_t(written + b);
            } else {
                if (escaped != nullptr) {
                    *escaped = true;
                }
                written = uint16_t(writeShown(destination + written, label, b) - destination);
            }
            // A dot when more follows, pointer or label. With 255 characters written
            // there is no room for it: it is left out, so a pointer to the root name
            // ends the text there and any further label overflows.
            if (reader.peek() != 0 && written < MaxNameText) {
                destination[written++] = '.';
            }
            continue;
        }
        if (b < 192) {
            return fail("Unexpected flag in name ", b);
        }
        // Compression pointer, RFC 1035 section 4.1.4: the low 14 bits of two bytes
        // are an offset from the start of the message. Any target below the limit
        // is followed, also one ahead of the pointer; a chain that returns to a
        // target it has followed before would never end.
        if (!reader.has(1)) {
            return fail("Name runs past end of message at ", reader.offset());
        }
        const uint16_t offset = uint16_t((b & 63) << 8 | reader.u8());
        if (offset >= message.pointerLimit) {
            return fail("Unexpected length in name ", offset);
        }
        if (followed.followedBefore(offset)) {
            return fail("Name pointer loop at ", offset);
        }
        if (!jumped) {
            consumed = int16_t(consumed + 2);
            jumped = true;
        }
        reader.seek(offset);
    }
}

namespace {

struct TypeEntry {
    uint16_t code;
    const char* name;
};

// Codes 0..23 and 252..255 as Dromble has always named them; the others as IANA's
// registry names them.
constexpr TypeEntry typeNames[] = {
    {0, "??"},          {1, "A"},           {2, "NS"},      {3, "MD"},       {4, "MF"},
    {5, "CNAME"},       {6, "SOA"},         {7, "MB"},      {8, "MG"},       {9, "MR"},
    {10, "NULL"},       {11, "WKS"},        {12, "PTR"},    {13, "HINFO"},   {14, "MINFO"},
    {15, "MX"},         {16, "TXT"},        {17, "RP"},     {18, "AFSDB"},   {19, "X25"},
    {20, "ISDN"},       {21, "RT"},         {22, "NSAP"},   {23, "NSAPPTR"}, {24, "SIG"},
    {25, "KEY"},        {26, "PX"},         {27, "GPOS"},   {28, "AAAA"},    {29, "LOC"},
    {30, "NXT"},        {31, "EID"},        {32, "NIMLOC"}, {33, "SRV"},     {34, "ATMA"},
    {35, "NAPTR"},      {36, "KX"},         {37, "CERT"},   {38, "A6"},      {39, "DNAME"},
    {40, "SINK"},       {41, "OPT"},        {42, "APL"},    {43, "DS"},      {44, "SSHFP"},
    {45, "IPSECKEY"},   {46, "RRSIG"},      {47, "NSEC"},   {48, "DNSKEY"},  {49, "DHCID"},
    {50, "NSEC3"},      {51, "NSEC3PARAM"}, {52, "TLSA"},   {53, "SMIMEA"},  {55, "HIP"},
    {56, "NINFO"},      {57, "RKEY"},       {58, "TALINK"}, {59, "CDS"},     {60, "CDNSKEY"},
    {61, "OPENPGPKEY"}, {62, "CSYNC"},      {63, "ZONEMD"}, {64, "SVCB"},    {65, "HTTPS"},
    {99, "SPF"},        {100, "UINFO"},     {101, "UID"},   {102, "GID"},    {103, "UNSPEC"},
    {104, "NID"},       {105, "L32"},       {106, "L64"},   {107, "LP"},     {108, "EUI48"},
    {109, "EUI64"},     {249, "TKEY"},      {250, "TSIG"},  {251, "IXFR"},   {252, "NSAXFR"},
    {253, "NSMAILB"},   {254, "NSMAILA"},   {255, "ALL"},   {257, "CAA"},
};

} // namespace

const char* typeName(uint16_t code)
{
    for (const TypeEntry& entry : typeNames) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    TraceStream text;
    text << "TYPE" << code << TraceStream::ends;
    return text.text;
}
