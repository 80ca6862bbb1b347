#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bytes.h"

// A typed builder of DNS messages (RFC 1035 section 4.1) for tests and fuzz seeds: a header
// with every flag, questions, records of the three record sections and their RDATA, written
// as values and turned into the bytes a server would send. Each piece says what it is, so a
// fixture reads as the message it stands for; raw bytes go anywhere a test needs a message
// no server should send.
//
//     // ab.cde MX 10 m.ab.cde, its owner and the exchange's end pointing to the question's
//     // name at offset 12.
//     const DnsRdata mx = DnsRdata().u16(10).name(DnsName("m").pointingTo(12));
//     const Bytes reply = DnsMessage()
//                             .id(0x1234).qr().rd().ra()
//                             .question("ab.cde", 15)
//                             .answer(DnsRecord(DnsName::pointer(12), 15, mx))
//                             .wire();
//
// Every value is plain: a builder call changes the value it is called on and returns it, so
// a message can be written in one expression, or kept and extended by several tests.

// A domain name as it goes on the wire (RFC 1035 section 3.1): its labels, then the root or a
// compression pointer (RFC 1035 section 4.1.4).
class DnsName {
public:
    // The labels of dotted text, then the root: "ab.cde" is 2 'a' 'b' 3 'c' 'd' 'e' 0; "" and
    // "." are the root alone, one dot at the end adds nothing and two in a row make an empty
    // label. Any byte but the dot goes into a label as it is; a label's length byte holds the
    // low 8 bits of its size.
    DnsName(const char* dotted);
    DnsName(const std::string& dotted);

    // These labels, each as it is (dots and any other byte inside), then the root.
    static DnsName labels(const std::vector<std::string>& labels);
    // A compression pointer to `offset` alone: 0xC0 | offset >> 8, then offset's low byte.
    static DnsName pointer(uint16_t offset);
    // Exactly these bytes, for a name no server should send (a bad label type, a cut).
    static DnsName raw(const Bytes& bytes);

    // The same labels ended by a compression pointer to `offset` in place of the root.
    DnsName pointingTo(uint16_t offset) const;

    // The name's bytes.
    Bytes wire() const;

private:
    DnsName() = default;

    Bytes m_labels; // every label, each with its length byte
    Bytes m_end;    // the root's zero, a pointer, or nothing for a raw name
};

// The RDATA of a record (RFC 1035 section 3.3 and the RFCs of each type), written field by
// field in wire order.
class DnsRdata {
public:
    DnsRdata() = default;
    // These bytes as they are.
    DnsRdata(std::initializer_list<uint8_t> bytes);

    DnsRdata& name(const DnsName& name);
    DnsRdata& u8(uint8_t value);
    DnsRdata& u16(uint16_t value); // big-endian, as every number of a message
    DnsRdata& u32(uint32_t value);
    // Four bytes of an IPv4 address in dotted-quad text ("10.1.2.3").
    DnsRdata& ipv4(const std::string& address);
    // Sixteen bytes of an IPv6 address in its text form (RFC 4291 section 2.2: "2001:db8::1").
    DnsRdata& ipv6(const std::string& address);
    // One character-string: a length byte (the low 8 bits of the size), then the bytes.
    DnsRdata& string(std::string_view text);
    // One SVCB or HTTPS parameter (RFC 9460 section 2.2): the key, the value's 16-bit length,
    // the value.
    DnsRdata& parameter(uint16_t key, const DnsRdata& value);
    // Bytes as they are: a field of its own kind (a digest, a key), or a malformed one.
    DnsRdata& raw(const Bytes& bytes);

    const Bytes& wire() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// One resource record (RFC 1035 section 4.1.3): owner, TYPE, CLASS, TTL, RDLENGTH, RDATA.
class DnsRecord {
public:
    // Class IN, TTL 300 and an RDLENGTH of the data's size unless set otherwise.
    DnsRecord(const DnsName& owner, uint16_t type, const DnsRdata& data = {});

    DnsRecord& rrClass(uint16_t rrClass);
    DnsRecord& ttl(uint32_t ttl);
    // An RDLENGTH other than the data's size: the record claims more or fewer bytes than it
    // holds.
    DnsRecord& rdlength(uint16_t length);

    // The record's bytes.
    Bytes wire() const;

private:
    Bytes m_owner;
    uint16_t m_type;
    uint16_t m_class = 1;
    uint32_t m_ttl = 300;
    std::optional<uint16_t> m_rdlength;
    Bytes m_data;
};

// A whole message: the header, then its pieces in the order they were added.
//
// Each question() and each record added to a section counts one in that section's count
// (QDCOUNT, ANCOUNT, NSCOUNT, ARCOUNT) unless the test sets the count itself. The pieces are
// laid out in the order of the calls, whatever their section, so a compression pointer's
// target is where size() said the next piece begins, and a test can put pieces out of
// section order on purpose. Flags are clear and the ID is 0 until set.
class DnsMessage {
public:
    // The header (RFC 1035 section 4.1.1; AD and CD of RFC 4035 section 3.2).
    DnsMessage& id(uint16_t id);
    DnsMessage& qr(bool on = true);
    DnsMessage& opcode(uint8_t opcode); // its low 4 bits
    DnsMessage& aa(bool on = true);
    DnsMessage& tc(bool on = true);
    DnsMessage& rd(bool on = true);
    DnsMessage& ra(bool on = true);
    DnsMessage& z(bool on = true); // the one bit still reserved, between RA and AD
    DnsMessage& ad(bool on = true);
    DnsMessage& cd(bool on = true);
    DnsMessage& rcode(uint8_t rcode); // its low 4 bits

    // Counts that say something other than the pieces added.
    DnsMessage& qdcount(uint16_t count);
    DnsMessage& ancount(uint16_t count);
    DnsMessage& nscount(uint16_t count);
    DnsMessage& arcount(uint16_t count);

    // One entry of the question section (RFC 1035 section 4.1.2); class IN unless given.
    DnsMessage& question(const DnsName& name, uint16_t type, uint16_t qclass = 1);
    DnsMessage& answer(const DnsRecord& record);
    DnsMessage& authority(const DnsRecord& record);
    DnsMessage& additional(const DnsRecord& record);
    // Bytes as they are at this point of the message, counted in no section.
    DnsMessage& raw(const Bytes& bytes);
    // The message's bytes end after `size` of them: cut short, or followed by zero bytes.
    DnsMessage& resizeTo(std::size_t size);

    // The bytes so far, header included (before resizeTo): the offset where the next piece
    // begins.
    std::size_t size() const { return HeaderBytes + m_body.size(); }
    // The message's bytes.
    Bytes wire() const;

    // A reply to `question` (a message as a resolver sends it): its ID, OPCODE and RD, QR set,
    // and every byte after its header as this message's question section, counted as its
    // QDCOUNT says. A question shorter than a header is a test failure and gives ID 0 and no
    // question.
    static DnsMessage replyTo(const Bytes& question);

private:
    static constexpr std::size_t HeaderBytes = 12;
    enum Count { Questions, Answers, Authorities, Additionals, Counts };

    DnsMessage& flag(uint16_t mask, bool on);
    DnsMessage& add(Count count, const Bytes& bytes);

    uint16_t m_id = 0;
    uint16_t m_flags = 0; // bytes 2 and 3 of the header
    uint16_t m_counts[Counts] = {};
    std::optional<uint16_t> m_setCounts[Counts];
    Bytes m_body; // everything after the header
    std::optional<std::size_t> m_size;
};
