#include "wire/encode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include "wire/textescape.h"

namespace {

constexpr uint8_t PointerFlags = 0xc0; // the two high bits of a compression pointer
constexpr size_t MaxString = 255;      // a character-string's length byte
constexpr size_t MaxMessage = MaxStreamMessage;
constexpr size_t EscapeLength = 4; // "\DDD"

// The bytes a name's text stands for: in a text that holds escaped bytes, "\DDD" turned
// back into its byte where that byte is one that is shown escaped; every other character
// is a byte as it is.
std::string nameBytes(const NameText& name, size_t length)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const char* text = name.text;
    std::string bytes;
    for (size_t i = 0; i < length; ++i) {
        if (name.escaped && text[i] == '\\' && length - i >= EscapeLength && digit(text[i + 1]) &&
            digit(text[i + 2]) && digit(text[i + 3])) {
            const int value =
                (text[i + 1] - '0') * 100 + (text[i + 2] - '0') * 10 + (text[i + 3] - '0');
            if (value <= 0xff && needsEscape(uint8_t(value))) {
                bytes.push_back(char(value));
                i += EscapeLength - 1;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    return bytes;
}

// Where the label that begins at `start` of a name's bytes ends: the first place, at most
// 63 bytes on, that is the end of the name or a dot after which the rest can be split too.
// `splittable[i]` tells whether the bytes from i on can be labels (at the end: nothing is
// left after a trailing dot). Returns 0 when no label fits.
size_t labelEnd(const std::string& name, size_t start,
                const std::array<bool, NameTextSize>& splittable)
{
    const size_t last = std::min(start + MaxLabel, name.size());
    for (size_t end = start + 1; end <= last; ++end) {
        if (end == name.size() || (name[end] == '.' && splittable[end + 1])) {
            return end;
        }
    }
    return 0;
}

// For every place of a name's bytes, whether the bytes from it on can be split into
// labels of 1 to 63 bytes, each followed by a dot or the end.
std::array<bool, NameTextSize> splittablePlaces(const std::string& name)
{
    std::array<bool, NameTextSize> splittable{};
    splittable[name.size()] = true;
    for (size_t i = name.size(); i-- > 0;) {
        splittable[i] = labelEnd(name, i, splittable) != 0;
    }
    return splittable;
}

class Encoder {
public:
    explicit Encoder(const Message& message) : m_message(message) {}

    std::vector<uint8_t> run()
    {
        header(m_message.header);
        for (const Record& record : m_message.records) {
            this->record(record);
        }
        finishRootPointers();
        if (m_failed || m_out.size() > MaxMessage) {
            return {};
        }
        return std::move(m_out);
    }

private:
    void u8(uint8_t value) { m_out.push_back(value); }
    void u16(uint16_t value)
    {
        u8(uint8_t(value >> 8));
        u8(uint8_t(value));
    }
    void u32(uint32_t value)
    {
        u16(uint16_t(value >> 16));
        u16(uint16_t(value));
    }
    void append(const uint8_t* bytes, size_t n) { m_out.insert(m_out.end(), bytes, bytes + n); }
    void put16(size_t at, uint16_t value)
    {
        m_out[at] = uint8_t(value >> 8);
        m_out[at + 1] = uint8_t(value);
    }
    void pointer(size_t offset) { u16(uint16_t(PointerFlags << 8 | offset)); }

    // RFC 1035 section 4.1.1; AD and CD of RFC 4035 section 3.2.
    void header(const Header& h)
    {
        u16(h.id);
        u8(uint8_t(h.qr << 7 | (h.opcode & 0x0f) << 3 | h.aa << 2 | h.tc << 1 | h.rd));
        u8(uint8_t(h.ra << 7 | h.z << 6 | h.ad << 5 | h.cd << 4 | (h.rcode & 0x0f)));
        u16(h.questionCount);
        u16(h.answerCount);
        u16(h.authorityCount);
        u16(h.additionalCount);
    }

    // A question has its type and class only (RFC 1035 section 4.1.2); a record also its
    // TTL and data (section 4.1.3).
    void record(const Record& record)
    {
        name(record.owner);
        u16(record.type);
        u16(record.rrClass);
        if (record.section == Section::Question) {
            return;
        }
        u32(record.ttl);
        const size_t lengthAt = m_out.size();
        u16(0);
        if (record.fault == DataFault::None && record.fieldCount > 0) {
            for (uint8_t i = 0; i < record.fieldCount && i < MaxFields; ++i) {
                field(record, record.fields[i]);
            }
        } else {
            append(m_message.bytes + record.rdata, record.dataLength);
        }
        // Data too long for RDLENGTH makes the message too long to be written at all.
        put16(lengthAt, uint16_t(m_out.size() - lengthAt - 2));
    }

    void field(const Record& record, const Field& field)
    {
        const uint8_t* bytes = m_message.fieldBytes(field);
        switch (field.kind) {
        case FieldKind::U8:
        case FieldKind::Algorithm:
            u8(uint8_t(field.number));
            return;
        case FieldKind::U16:
        case FieldKind::TypeCode:
        case FieldKind::CertificateType:
            u16(uint16_t(field.number));
            return;
        case FieldKind::U32:
        case FieldKind::Time:
            u32(field.number);
            return;
        case FieldKind::Name:
            if (field.name >= MaxNames) {
                m_failed = true;
                return;
            }
            name(record.names[field.name]);
            return;
        case FieldKind::String:
        case FieldKind::Tag:
        case FieldKind::Salt:
        case FieldKind::HashedName:
            if (field.length > MaxString) {
                m_failed = true;
                return;
            }
            u8(uint8_t(field.length));
            append(bytes, field.length);
            return;
        case FieldKind::Ipv4:
        case FieldKind::Ipv6:
        case FieldKind::Strings:
        case FieldKind::Hex:
        case FieldKind::Base64:
        case FieldKind::Text:
        case FieldKind::ServiceParameters:
        case FieldKind::TypeBitmap:
        case FieldKind::Eui48:
        case FieldKind::Eui64:
        case FieldKind::Locator64:
        case FieldKind::PortBitmap:
        case FieldKind::Nsap:
        case FieldKind::Location:
            append(bytes, field.length);
            return;
        }
    }

    // Writes a name from its text (see encodeMessage): labels, each remembered as the
    // start of the rest of the name for later names to point to, then the root byte, a
    // pointer to the same rest written before, or a pointer to a root byte after a
    // trailing dot.
    void name(const NameText& text)
    {
        const size_t length = strnlen(text.text, NameTextSize);
        const std::string bytes = nameBytes(text, length);
        if (length == NameTextSize) {
            m_failed = true; // no terminator: not a name's text
            return;
        }
        const std::array<bool, NameTextSize> splittable = splittablePlaces(bytes);
        if (!splittable[0]) {
            m_failed = true;
            return;
        }
        size_t start = 0;
        while (!bytes.empty()) {
            if (start == bytes.size()) {
                rootPointer();
                return;
            }
            std::string rest = bytes.substr(start);
            if (const auto known = m_suffixes.find(rest); known != m_suffixes.end()) {
                pointer(known->second);
                return;
            }
            if (m_out.size() < PointerRange) {
                m_suffixes.emplace(std::move(rest), uint16_t(m_out.size()));
            }
            const size_t end = labelEnd(bytes, start, splittable);
            u8(uint8_t(end - start));
            append(reinterpret_cast<const uint8_t*>(bytes.data()) + start, end - start);
            if (end == bytes.size()) {
                break;
            }
            start = end + 1;
        }
        if (!m_root) {
            m_root = m_out.size();
        }
        u8(0);
    }

    // A pointer to the root byte, written once its place is known.
    void rootPointer()
    {
        m_rootPointers.push_back(m_out.size());
        pointer(0);
    }

    void finishRootPointers()
    {
        if (m_rootPointers.empty()) {
            return;
        }
        if (!m_root) {
            m_root = m_out.size();
            u8(0);
        }
        if (*m_root >= PointerRange) {
            m_failed = true;
            return;
        }
        for (const size_t at : m_rootPointers) {
            put16(at, uint16_t(PointerFlags << 8 | *m_root));
        }
    }

    const Message& m_message;
    std::vector<uint8_t> m_out;
    // The rest of a name, as bytes, at the place its first label was written.
    std::unordered_map<std::string, uint16_t> m_suffixes;
    std::optional<size_t> m_root;       // the first root byte written
    std::vector<size_t> m_rootPointers; // pointers that must reach it
    bool m_failed = false;
};

bool sameName(const NameText& a, const NameText& b)
{
    return a.escaped == b.escaped && std::strcmp(a.text, b.text) == 0;
}

bool sameField(const Message& a, const Record& ra, const Field& fa, const Message& b,
               const Record& rb, const Field& fb)
{
    if (fa.kind != fb.kind) {
        return false;
    }
    switch (fa.kind) {
    case FieldKind::U8:
    case FieldKind::U16:
    case FieldKind::U32:
    case FieldKind::TypeCode:
    case FieldKind::Time:
    case FieldKind::CertificateType:
    case FieldKind::Algorithm:
        return fa.number == fb.number;
    case FieldKind::Name:
        return fa.name < MaxNames && fb.name < MaxNames &&
               sameName(ra.names[fa.name], rb.names[fb.name]);
    default:
        return fa.length == fb.length &&
               std::memcmp(a.fieldBytes(fa), b.fieldBytes(fb), fa.length) == 0;
    }
}

bool sameRecord(const Message& a, const Record& ra, const Message& b, const Record& rb)
{
    if (ra.section != rb.section || !sameName(ra.owner, rb.owner) || ra.type != rb.type ||
        ra.rrClass != rb.rrClass || ra.ttl != rb.ttl || ra.fault != rb.fault ||
        ra.fieldCount != rb.fieldCount || ra.fieldCount > MaxFields) {
        return false;
    }
    for (uint8_t i = 0; i < ra.fieldCount; ++i) {
        if (!sameField(a, ra, ra.fields[i], b, rb, rb.fields[i])) {
            return false;
        }
    }
    return true;
}

bool sameHeader(const Header& a, const Header& b)
{
    return a.id == b.id && a.qr == b.qr && a.opcode == b.opcode && a.aa == b.aa && a.tc == b.tc &&
           a.rd == b.rd && a.ra == b.ra && a.z == b.z && a.ad == b.ad && a.cd == b.cd &&
           a.rcode == b.rcode && a.questionCount == b.questionCount &&
           a.answerCount == b.answerCount && a.authorityCount == b.authorityCount &&
           a.additionalCount == b.additionalCount;
}

} // namespace

std::vector<uint8_t> encodeMessage(const Message& message)
{
    return Encoder(message).run();
}

bool sameMessage(const Message& a, const Message& b)
{
    if (!sameHeader(a.header, b.header) || a.failure.kind != b.failure.kind ||
        a.records.size() != b.records.size()) {
        return false;
    }
    for (size_t i = 0; i < a.records.size(); ++i) {
        if (!sameRecord(a, a.records[i], b, b.records[i])) {
            return false;
        }
    }
    return true;
}
