#include "tests/support/dnsmessage.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

namespace {

void appendU16(Bytes& bytes, uint16_t value)
{
    bytes.push_back(uint8_t(value >> 8));
    bytes.push_back(uint8_t(value));
}

void append(Bytes& bytes, const Bytes& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
}

// A length byte (the low 8 bits of the size), then the bytes: a label or a character-string.
void appendCounted(Bytes& bytes, std::string_view text)
{
    bytes.push_back(uint8_t(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// The bytes of an address in text form, of `size` bytes for its family.
Bytes addressBytes(int family, const std::string& text, std::size_t size)
{
    Bytes bytes(size);
    if (inet_pton(family, text.c_str(), bytes.data()) != 1) {
        ADD_FAILURE() << "not an address: " << text;
    }
    return bytes;
}

// The 16-bit pair at `at` of `bytes`, which holds it.
uint16_t u16At(const Bytes& bytes, std::size_t at)
{
    return uint16_t(bytes[at] << 8 | bytes[at + 1]);
}

} // namespace

DnsName::DnsName(const char* dotted) : DnsName(std::string(dotted)) {}

DnsName::DnsName(const std::string& dotted) : m_end{0x00}
{
    std::string_view rest = dotted;
    if (rest.ends_with('.')) {
        rest.remove_suffix(1);
    }
    if (rest.empty()) {
        return; // the root alone
    }
    for (;;) {
        const std::size_t dot = rest.find('.');
        appendCounted(m_labels, rest.substr(0, dot));
        if (dot == rest.npos) {
            return;
        }
        rest.remove_prefix(dot + 1);
    }
}

DnsName DnsName::labels(const std::vector<std::string>& labels)
{
    DnsName name("");
    for (const std::string& label : labels) {
        appendCounted(name.m_labels, label);
    }
    return name;
}

DnsName DnsName::pointer(uint16_t offset)
{
    return DnsName("").pointingTo(offset);
}

DnsName DnsName::raw(const Bytes& bytes)
{
    DnsName name;
    name.m_labels = bytes;
    return name;
}

DnsName DnsName::pointingTo(uint16_t offset) const
{
    DnsName name = *this;
    name.m_end = {uint8_t(0xc0 | offset >> 8), uint8_t(offset)};
    return name;
}

Bytes DnsName::wire() const
{
    Bytes bytes = m_labels;
    append(bytes, m_end);
    return bytes;
}

DnsRdata::DnsRdata(std::initializer_list<uint8_t> bytes) : m_bytes(bytes) {}

DnsRdata& DnsRdata::name(const DnsName& name)
{
    return raw(name.wire());
}

DnsRdata& DnsRdata::u8(uint8_t value)
{
    m_bytes.push_back(value);
    return *this;
}

DnsRdata& DnsRdata::u16(uint16_t value)
{
    appendU16(m_bytes, value);
    return *this;
}

DnsRdata& DnsRdata::u32(uint32_t value)
{
    return u16(uint16_t(value >> 16)).u16(uint16_t(value));
}

DnsRdata& DnsRdata::ipv4(const std::string& address)
{
    return raw(addressBytes(AF_INET, address, 4));
}

DnsRdata& DnsRdata::ipv6(const std::string& address)
{
    return raw(addressBytes(AF_INET6, address, 16));
}

DnsRdata& DnsRdata::string(std::string_view text)
{
    appendCounted(m_bytes, text);
    return *this;
}

DnsRdata& DnsRdata::parameter(uint16_t key, const DnsRdata& value)
{
    return u16(key).u16(uint16_t(value.wire().size())).raw(value.wire());
}

DnsRdata& DnsRdata::raw(const Bytes& bytes)
{
    append(m_bytes, bytes);
    return *this;
}

DnsRecord::DnsRecord(const DnsName& owner, uint16_t type, const DnsRdata& data)
    : m_owner(owner.wire()), m_type(type), m_data(data.wire())
{
}

DnsRecord& DnsRecord::rrClass(uint16_t rrClass)
{
    m_class = rrClass;
    return *this;
}

DnsRecord& DnsRecord::ttl(uint32_t ttl)
{
    m_ttl = ttl;
    return *this;
}

DnsRecord& DnsRecord::rdlength(uint16_t length)
{
    m_rdlength = length;
    return *this;
}

Bytes DnsRecord::wire() const
{
    Bytes bytes = m_owner;
    appendU16(bytes, m_type);
    appendU16(bytes, m_class);
    appendU16(bytes, uint16_t(m_ttl >> 16));
    appendU16(bytes, uint16_t(m_ttl));
    appendU16(bytes, m_rdlength.value_or(uint16_t(m_data.size())));
    append(bytes, m_data);
    return bytes;
}

DnsMessage& DnsMessage::id(uint16_t id)
{
    m_id = id;
    return *this;
}

DnsMessage& DnsMessage::flag(uint16_t mask, bool on)
{
    m_flags = uint16_t(on ? m_flags | mask : m_flags & ~mask);
    return *this;
}

DnsMessage& DnsMessage::qr(bool on)
{
    return flag(0x8000, on);
}

DnsMessage& DnsMessage::opcode(uint8_t opcode)
{
    return flag(0x7800, false).flag(uint16_t((opcode & 0x0f) << 11), true);
}

DnsMessage& DnsMessage::aa(bool on)
{
    return flag(0x0400, on);
}

DnsMessage& DnsMessage::tc(bool on)
{
    return flag(0x0200, on);
}

DnsMessage& DnsMessage::rd(bool on)
{
    return flag(0x0100, on);
}

DnsMessage& DnsMessage::ra(bool on)
{
    return flag(0x0080, on);
}

DnsMessage& DnsMessage::z(bool on)
{
    return flag(0x0040, on);
}

DnsMessage& DnsMessage::ad(bool on)
{
    return flag(0x0020, on);
}

DnsMessage& DnsMessage::cd(bool on)
{
    return flag(0x0010, on);
}

DnsMessage& DnsMessage::rcode(uint8_t rcode)
{
    return flag(0x000f, false).flag(rcode & 0x0f, true);
}

DnsMessage& DnsMessage::qdcount(uint16_t count)
{
    m_setCounts[Questions] = count;
    return *this;
}

DnsMessage& DnsMessage::ancount(uint16_t count)
{
    m_setCounts[Answers] = count;
    return *this;
}

DnsMessage& DnsMessage::nscount(uint16_t count)
{
    m_setCounts[Authorities] = count;
    return *this;
}

DnsMessage& DnsMessage::arcount(uint16_t count)
{
    m_setCounts[Additionals] = count;
    return *this;
}

DnsMessage& DnsMessage::add(Count count, const Bytes& bytes)
{
    ++m_counts[count];
    return raw(bytes);
}

DnsMessage& DnsMessage::question(const DnsName& name, uint16_t type, uint16_t qclass)
{
    Bytes bytes = name.wire();
    appendU16(bytes, type);
    appendU16(bytes, qclass);
    return add(Questions, bytes);
}

DnsMessage& DnsMessage::answer(const DnsRecord& record)
{
    return add(Answers, record.wire());
}

DnsMessage& DnsMessage::authority(const DnsRecord& record)
{
    return add(Authorities, record.wire());
}

DnsMessage& DnsMessage::additional(const DnsRecord& record)
{
    return add(Additionals, record.wire());
}

DnsMessage& DnsMessage::raw(const Bytes& bytes)
{
    append(m_body, bytes);
    return *this;
}

DnsMessage& DnsMessage::resizeTo(std::size_t size)
{
    m_size = size;
    return *this;
}

Bytes DnsMessage::wire() const
{
    Bytes bytes;
    appendU16(bytes, m_id);
    appendU16(bytes, m_flags);
    for (int count = Questions; count < Counts; ++count) {
        appendU16(bytes, m_setCounts[count].value_or(m_counts[count]));
    }
    append(bytes, m_body);
    bytes.resize(m_size.value_or(bytes.size()), 0x00);
    return bytes;
}

DnsMessage DnsMessage::replyTo(const Bytes& question)
{
    DnsMessage reply;
    if (question.size() < HeaderBytes) {
        ADD_FAILURE() << "a question of " << question.size() << " bytes";
        return reply;
    }
    reply.m_id = u16At(question, 0);
    reply.m_flags = uint16_t(u16At(question, 2) & 0x7900); // OPCODE and RD
    reply.qr();
    reply.m_counts[Questions] = u16At(question, 4);
    reply.m_body.assign(question.begin() + HeaderBytes, question.end());
    return reply;
}
