#include "wire/decode.h"

#include <algorithm>

#include "wire/svcbparams.h"
#include "wire/wirereader.h"

namespace {

constexpr uint16_t FixedFieldsSize = 10;  // TYPE, CLASS, TTL, RDLENGTH
constexpr uint16_t QuestionFixedSize = 4; // QTYPE, QCLASS
constexpr uint16_t MaxTypeCode = 255;
constexpr uint16_t ShortestQuestion = 1 + QuestionFixedSize;
constexpr uint16_t ShortestRecord = 1 + FixedFieldsSize;

} // namespace

Header decodeHeader(const uint8_t* bytes, uint16_t size)
{
    WireReader reader(bytes, size);
    const struct {
        uint16_t id;
        uint8_t flags; // QR, OPCODE, AA, TC, RD
        uint8_t codes; // RA, Z, AD, CD, RCODE
        uint16_t counts[4];
    } raw{reader.u16(),
          reader.u8(),
          reader.u8(),
          {reader.u16(), reader.u16(), reader.u16(), reader.u16()}};
    if (reader.failed()) {
        return {};
    }
    Header header;
    header.id = raw.id;
    header.qr = (raw.flags & 0x80) != 0;
    header.opcode = uint8_t(raw.flags >> 3 & 0x0f);
    header.aa = (raw.flags & 0x04) != 0;
    header.tc = (raw.flags & 0x02) != 0;
    header.rd = (raw.flags & 0x01) != 0;
    header.ra = (raw.codes & 0x80) != 0;
    header.z = (raw.codes & 0x40) != 0;
    header.ad = (raw.codes & 0x20) != 0;
    header.cd = (raw.codes & 0x10) != 0;
    header.rcode = uint8_t(raw.codes & 0x0f);
    header.questionCount = raw.counts[0];
    header.answerCount = raw.counts[1];
    header.authorityCount = raw.counts[2];
    header.additionalCount = raw.counts[3];
    return header;
}

namespace {

constexpr uint16_t LocationSize = 16;

// A size or precision of LOC (RFC 1876 section 2): zero, or a digit of 1..9 in its high
// nibble times ten to the power of a digit of 0..9 in its low one.
bool locationPrecisionFits(uint8_t byte)
{
    return byte == 0 || (byte >> 4 >= 1 && byte >> 4 <= 9 && (byte & 0x0f) <= 9);
}

// LOC's version 0, with its sizes and a latitude and longitude of at most 90 and 180
// degrees, in thousandths of a second from 2^31. A later version is data of its own.
bool locationFits(const uint8_t* loc)
{
    WireReader reader(loc, LocationSize);
    const uint8_t version = reader.u8();
    const bool sizes = locationPrecisionFits(reader.u8()) && locationPrecisionFits(reader.u8()) &&
                       locationPrecisionFits(reader.u8());
    const auto within = [](uint32_t angle, uint32_t degrees) {
        constexpr uint32_t Zero = uint32_t(1) << 31;
        const uint32_t most = degrees * 3600000;
        return angle >= Zero - most && angle <= Zero + most;
    };
    const bool latitude = within(reader.u32(), 90);
    const bool longitude = within(reader.u32(), 180);
    return version == 0 && sizes && latitude && longitude;
}

// Reads the fields of one record's RDATA by its type's layout, in order, and stops at
// the first that does not fit. Fixed fields are read within the RDATA only; a name may
// point anywhere the message allows.
class FieldDecoder {
public:
    FieldDecoder(Record& record, const WireMessage& message, Reading reading)
        : m_record(record), m_message(message), m_reading(reading),
          m_rdata(message.bytes, uint16_t(record.rdata + record.dataLength), record.rdata)
    {
    }

    void decode(const RdataLayout& layout)
    {
        for (uint8_t i = 0; i < layout.count; ++i) {
            // SVCB's parameters are a field only when any follow.
            if (layout.kinds[i] == FieldKind::ServiceParameters && !m_rdata.has(1)) {
                break;
            }
            if (!field(layout.kinds[i], m_record.fields[i])) {
                m_record.faultField = i;
                return;
            }
            ++m_record.fieldCount;
        }
        // Bytes left over do not fit a layout read exactly.
        if (m_reading == Reading::Exact && m_rdata.has(1)) {
            fail(DataFault::Misfit, layout.count);
        }
    }

private:
    bool fail(DataFault fault, uint8_t field)
    {
        m_record.fault = fault;
        m_record.faultField = field;
        return false;
    }

    // Decodes one field; false (with the record's fault set) when it does not fit.
    bool field(FieldKind kind, Field& field)
    {
        field.kind = kind;
        field.offset = m_rdata.offset();
        switch (kind) {
        case FieldKind::U8:
        case FieldKind::Algorithm:
            field.number = m_rdata.u8();
            break;
        case FieldKind::U16:
        case FieldKind::TypeCode:
        case FieldKind::CertificateType:
            field.number = m_rdata.u16();
            break;
        case FieldKind::U32:
        case FieldKind::Time:
            field.number = m_rdata.u32();
            break;
        case FieldKind::Ipv4:
            return bytes(field, 4);
        case FieldKind::Ipv6:
            return bytes(field, 16);
        case FieldKind::Eui48:
            return bytes(field, 6);
        case FieldKind::Eui64:
        case FieldKind::Locator64:
            return bytes(field, 8);
        case FieldKind::Name:
            return name(field);
        case FieldKind::String:
        case FieldKind::Tag:
        case FieldKind::Salt:
        case FieldKind::HashedName: {
            const uint8_t length = m_rdata.u8();
            field.offset = m_rdata.offset();
            if (!bytes(field, length)) {
                return false;
            }
            if ((kind == FieldKind::Tag || kind == FieldKind::HashedName) && length == 0) {
                return misfit();
            }
            return true;
        }
        case FieldKind::Strings:
            return strings(field);
        case FieldKind::Hex:
        case FieldKind::Base64:
        case FieldKind::Text:
            return bytes(field, remaining());
        case FieldKind::ServiceParameters:
            return serviceParameters(field);
        case FieldKind::TypeBitmap:
            return typeBitmap(field);
        case FieldKind::PortBitmap:
            // Ports are 16 bits: 8192 bytes hold a bit for every one (RFC 1035 3.4.2).
            return bytes(field, remaining()) && (field.length <= 8192 || misfit());
        case FieldKind::Nsap:
            return bytes(field, remaining()) && (field.length > 0 || misfit());
        case FieldKind::Location:
            return bytes(field, LocationSize) &&
                   (locationFits(m_message.bytes + field.offset) || misfit());
        }
        return !m_rdata.failed() || misfit();
    }

    bool misfit()
    {
        m_record.fault = DataFault::Misfit;
        return false;
    }

    uint16_t remaining() const
    {
        return m_rdata.has(1) ? uint16_t(m_rdata.size() - m_rdata.offset()) : 0;
    }

    bool bytes(Field& field, uint16_t n)
    {
        field.length = n;
        return m_rdata.take(n) != nullptr || misfit();
    }

    // A domain name. Read exactly, it begins and ends within the RDATA; read loosely, it is
    // read where it lies, also past the RDATA's end, and the fields after it follow it.
    bool name(Field& field)
    {
        if (m_names == MaxNames) {
            return misfit(); // no layout has more names than a record holds
        }
        field.name = m_names;
        NameText& text = m_record.names[m_names++];
        if (m_reading == Reading::Exact && !m_rdata.has(1)) {
            return misfit();
        }
        const uint16_t used = readName(text, m_record.nameFault, m_message, field.offset);
        if (used == 0) {
            m_record.fault = DataFault::BadName;
            return false;
        }
        field.length = used;
        if (m_reading == Reading::Exact) {
            return m_rdata.take(used) != nullptr || misfit();
        }
        m_rdata.seek(uint16_t(field.offset + used));
        return true;
    }

    // Character-strings (RFC 1035 section 3.3) up to the end of the RDATA; the field holds
    // the whole ones, also before a string that runs past the end. Read exactly, there is
    // at least one.
    bool strings(Field& field)
    {
        if (m_reading == Reading::Exact && !m_rdata.has(1)) {
            return misfit();
        }
        while (m_rdata.has(1)) {
            const uint8_t length = m_rdata.u8();
            if (m_rdata.take(length) == nullptr) {
                ++m_record.fieldCount; // the strings before it still count
                return misfit();
            }
            field.length = uint16_t(m_rdata.offset() - field.offset);
        }
        return true;
    }

    // The type bitmap of RFC 4034 section 4.1.2 up to the end of the RDATA: windows in
    // increasing order, each with a bitmap of 1 to 32 bytes.
    bool typeBitmap(Field& field)
    {
        field.length = remaining();
        WireReader windows(m_rdata.take(field.length), field.length);
        int previous = -1;
        while (windows.has(1)) {
            const uint8_t window = windows.u8();
            const uint8_t length = windows.u8();
            if (window <= previous || length == 0 || length > 32 ||
                windows.take(length) == nullptr) {
                return misfit();
            }
            previous = window;
        }
        return true;
    }

    // SVCB's parameters (RFC 9460 section 2.2): every one of them must fit its key.
    bool serviceParameters(Field& field)
    {
        field.length = remaining();
        WireReader parameters(m_rdata.take(field.length), field.length);
        return serviceParametersFit(parameters) || misfit();
    }

    Record& m_record;
    const WireMessage& m_message;
    const Reading m_reading;
    WireReader m_rdata;
    uint8_t m_names = 0;
};

// The section of the record at `index` among the answer, authority and additional ones.
Section sectionOf(const Header& header, uint32_t index)
{
    if (index < header.answerCount) {
        return Section::Answer;
    }
    return index < uint32_t(header.answerCount) + header.authorityCount ? Section::Authority
                                                                        : Section::Additional;
}

// Decodes the questions and records after the header, as far as they can be walked.
class Walk {
public:
    Walk(Message& message, const WireMessage& wire, DecodeRules rules)
        : m_message(message), m_wire(wire), m_open(rules == DecodeRules::Open)
    {
    }

    void run()
    {
        const Header& header = m_message.header;
        for (uint16_t i = 0; i < header.questionCount; ++i) {
            if (!question(i)) {
                return;
            }
        }
        // The answer, authority and additional sections are one run of records. The
        // counts are summed without wrapping, so counts that promise more records than
        // fit still end with an overflow rather than an empty success.
        const uint32_t total =
            uint32_t(header.answerCount) + header.authorityCount + header.additionalCount;
        for (uint32_t index = 0; index < total; ++index) {
            if (!record(sectionOf(header, index), total - index - 1)) {
                return;
            }
        }
    }

private:
    // The question's name is read in the whole message and its type and class skipped
    // past, as the walk always did; the questions after a first must begin within the
    // bytes received. The open rules also want its type and class within them.
    bool question(uint16_t index)
    {
        if (index > 0 && m_p >= m_message.received) {
            fail(FailureKind::QuestionName, 0).name = {NameFaultKind::PastEnd, uint16_t(m_p)};
            return false;
        }
        Record& entry = m_message.records.emplace_back();
        entry.section = Section::Question;
        entry.ownerAt = uint16_t(m_p);
        NameFault fault;
        const uint16_t n = readName(entry.owner, fault, m_wire, entry.ownerAt);
        if (n == 0) {
            m_message.records.pop_back();
            fail(FailureKind::QuestionName, 0).name = fault;
            return false;
        }
        WireReader fixed(m_wire.bytes, m_wire.size, uint16_t(m_p + n));
        if (m_open && !fixed.has(QuestionFixedSize)) {
            m_message.records.pop_back();
            DecodeFailure& failure = fail(FailureKind::RecordCut, 0);
            failure.position = entry.ownerAt;
            failure.received = m_message.received;
            return false;
        }
        entry.type = fixed.u16();
        entry.rrClass = fixed.u16();
        m_p += uint32_t(n) + QuestionFixedSize;
        return true;
    }

    DecodeFailure& fail(FailureKind kind, uint32_t remaining)
    {
        m_message.failure.kind = kind;
        m_message.failure.remaining = remaining;
        return m_message.failure;
    }

    bool record(Section section, uint32_t remaining)
    {
        const uint16_t received = m_message.received;
        if (m_p >= received) {
            fail(FailureKind::DataOverflow, remaining);
            return false;
        }
        const auto position = uint16_t(m_p);
        Record& record = m_message.records.emplace_back();
        record.section = section;
        record.ownerAt = position;
        NameFault fault;
        const uint16_t n = readName(record.owner, fault, m_wire, position);
        if (n == 0) {
            m_message.records.pop_back();
            fail(FailureKind::RecordName, remaining).name = fault;
            return false;
        }
        WireReader fields(m_wire.bytes, received, uint16_t(position + n));
        if (!fields.has(FixedFieldsSize)) {
            m_message.records.pop_back();
            DecodeFailure& failure = fail(FailureKind::RecordCut, remaining);
            failure.position = position;
            failure.received = received;
            return false;
        }
        record.type = fields.u16();
        record.rrClass = fields.u16();
        record.ttl = fields.u32();
        record.dataLength = fields.u16();
        record.rdata = fields.offset();

        const uint32_t total = uint32_t(n) + FixedFieldsSize + record.dataLength;
        const uint32_t end = position + total;
        const RecordType* type = findRecordType(record.type);
        // The classic rules refuse a type above 255 unless its classic line shows its data
        // (CAA), any class but IN and a record beyond the record limit. The open rules take
        // every record; one beyond the limit, the bytes received, overflows them.
        const bool shown = type != nullptr && type->classic != ClassicLine::Unexpected;
        const bool known = record.type <= MaxTypeCode || shown;
        const bool beyondLimit = end > m_wire.recordLimit;
        if (!m_open && (!known || record.rrClass != ClassIn || beyondLimit)) {
            DecodeFailure& failure = fail(FailureKind::UnexpectedData, remaining);
            failure.type = record.type;
            failure.rrClass = record.rrClass;
            failure.dataLength = record.dataLength;
            failure.total = end > HeaderSize ? end - HeaderSize : 0;
            m_message.records.pop_back();
            return false;
        }
        m_p = end; // the one place the walk moves on to the next record
        if (m_p > received || beyondLimit) {
            m_message.records.pop_back();
            fail(FailureKind::RecordOverflow, remaining);
            return false;
        }
        if (type != nullptr && (m_open || shown)) {
            const RdataLayout& layout =
                m_open && type->openLayout.count > 0 ? type->openLayout : type->layout;
            if (layout.count > 0) {
                const Reading reading = m_open ? Reading::Exact : layout.reading;
                FieldDecoder(record, m_wire, reading).decode(layout);
            }
        }
        return true;
    }

    Message& m_message;
    const WireMessage& m_wire;
    const bool m_open;
    uint32_t m_p = HeaderSize; // read position, always within or just past the message
};

// The most entries the walk can make of `received` bytes: a question after the first takes
// five bytes or more and begins within them, a record eleven or more. Reserved at once, so
// that the list is the one allocation of a decoded message.
size_t mostEntries(const Header& header, uint16_t received)
{
    const size_t questions =
        std::min<size_t>(header.questionCount, received / ShortestQuestion + 2);
    const size_t counted =
        size_t(header.answerCount) + header.authorityCount + header.additionalCount;
    return questions + std::min<size_t>(counted, received / ShortestRecord + 1);
}

} // namespace

Message decodeMessage(const uint8_t* bytes, uint16_t received, const MessageLimits& limits,
                      DecodeRules rules)
{
    Message message;
    message.bytes = bytes;
    message.size = limits.size;
    message.received = std::min(received, limits.size);
    message.pointerLimit = limits.pointerLimit;
    const WireMessage wire{bytes, limits.size, limits.pointerLimit, limits.recordLimit,
                           rules == DecodeRules::Open};
    message.header = decodeHeader(bytes, limits.size);
    message.records.reserve(mostEntries(message.header, message.received));
    Walk(message, wire, rules).run();
    return message;
}

std::span<const Record> Message::section(Section which) const
{
    const auto first = std::find_if(records.begin(), records.end(),
                                    [which](const Record& r) { return r.section == which; });
    const auto last =
        std::find_if(first, records.end(), [which](const Record& r) { return r.section != which; });
    return {first, last};
}
