#include "wire/classiclines.h"

#include "core/errcodes.h"
#include "wire/fieldtext.h"
#include "wire/svcbparams.h"
#include "wire/textescape.h"
#include "wire/wirereader.h"

namespace {

constexpr uint16_t TypeNs = 2;
// Room for the longest character-string (255 bytes) with every byte escaped.
constexpr uint16_t StringTextSize = 4 * 255 + 1;

// The verdict of RCODE (RFC 1035 section 4.1.1); null when there is nothing to say.
const char* rcodeText(uint8_t rcode, uint16_t answerCount)
{
    switch (rcode) {
    case 0:
        return answerCount == 0 ? "Server has no data for this query" : nullptr;
    case 1:
        return "Query not understood";
    case 2:
        return "Name server failed";
    case 3:
        return "Name does not exist";
    case 4:
        return "Query type not implemented";
    case 5:
        return "Query refused due to local policy";
    default:
        return nullptr;
    }
}

const char* faultText(NameFaultKind kind)
{
    switch (kind) {
    case NameFaultKind::PastEnd:
        return "Name runs past end of message at ";
    case NameFaultKind::Overflow:
        return "Name overflow ";
    case NameFaultKind::UnexpectedFlag:
        return "Unexpected flag in name ";
    case NameFaultKind::UnexpectedLength:
        return "Unexpected length in name ";
    case NameFaultKind::PointerLoop:
        return "Name pointer loop at ";
    case NameFaultKind::None:
        break;
    }
    return "";
}

// Where the data of the record line of a type of today show a name.
void appendName(std::string& line, const char* text)
{
    line += text[0] == '\0' ? "." : text; // the root name
}

// Builds the lines of one message.
class Printer {
public:
    Printer(const Message& message, ClassicLines& out) : m_message(message), m_out(out) {}

    void record(const Record& record)
    {
        const RecordType* type = findRecordType(record.type);
        const ClassicLine style = type != nullptr ? type->classic : ClassicLine::Unexpected;
        switch (style) {
        case ClassicLine::Unexpected:
            unexpected(record);
            break;
        case ClassicLine::Rfc1035:
            rfc1035(record, *type);
            break;
        case ClassicLine::Today:
            today(record);
            break;
        }
    }

    // An A record's address has been shown: a later walk error still ends with 0.
    bool addressShown() const { return m_addressShown; }

private:
    void add(const TraceStream& line) { m_out.lines.emplace_back(line.text); }
    void add(std::string line) { m_out.lines.push_back(std::move(line)); }

    // A record whose own data is too short for the fields its type has (or, for an
    // address, not exactly four bytes): the record line shows no data for them.
    void invalidRecordData(const Record& record) { add(invalidRecordDataLine(record)); }

    // The line that comes before a record line when its data did not fit.
    void faultLine(const Record& record)
    {
        if (record.fault == DataFault::Misfit) {
            invalidRecordData(record);
        } else if (record.fault == DataFault::BadName) {
            add(nameFaultLine(record.nameFault));
        }
    }

    // NULL, WKS, 0 and the types without a layout have no data here.
    void unexpected(const Record& record)
    {
        TraceStream before;
        before << "Unexpected RR " << record.type << " " << record.owner.text << TraceStream::ends;
        add(before);
        TraceStream line;
        line << record.owner.text << "\t" << typeName(record.type) << "\t" << TraceStream::ends;
        add(line);
    }

    // The types of RFC 1035: the fields the classic line shows, tab-separated, each
    // character-string followed by a tab. A name that was rejected shows what was decoded
    // of it, and nothing after it is looked for.
    void rfc1035(const Record& record, const RecordType& type)
    {
        TraceStream line;
        line << record.owner.text << "\t" << typeName(record.type) << "\t";
        if (record.fault != DataFault::None && type.layout.reading == Reading::Exact) {
            // An address that is not exactly four bytes: no data at all.
            faultLine(record);
            line << TraceStream::ends;
            add(line);
            return;
        }
        const uint8_t shown = std::min(type.classicFields, type.layout.count);
        const bool faultShown = record.fault != DataFault::None && record.faultField < shown;
        for (uint8_t i = 0; i < shown; ++i) {
            if (i > 0) {
                line << "\t";
            }
            if (i >= record.fieldCount && record.fault == DataFault::BadName &&
                record.faultField == i) {
                line << m_message.nameOf(record, record.fields[i]);
                if (i + 1 < shown) {
                    line << "\t";
                }
                break;
            }
            if (i >= record.fieldCount) {
                break;
            }
            const Field& field = record.fields[i];
            switch (field.kind) {
            case FieldKind::Ipv4: {
                const uint8_t* address = m_message.fieldBytes(field);
                line << uint16_t(address[0]) << "." << uint16_t(address[1]) << "."
                     << uint16_t(address[2]) << "." << uint16_t(address[3]);
                m_addressShown = true;
                break;
            }
            case FieldKind::Name:
                line << m_message.nameOf(record, field);
                break;
            case FieldKind::Strings:
                strings(line, field, faultShown && record.faultField == i, record);
                break;
            default:
                line << uint32_t(field.number);
                break;
            }
        }
        // A cut run of strings has said so where the walk of its strings reached the cut.
        if (faultShown && record.fields[record.faultField].kind != FieldKind::Strings) {
            faultLine(record);
        }
        line << TraceStream::ends;
        add(line);
        if (record.type == TypeNs && record.fieldCount > 0 && !record.names[0].escaped) {
            m_out.nameServers.emplace_back(record.names[0].text); // whole and printable
        }
    }

    // Character-strings (RFC 1035 section 3.3), each followed by a tab, up to the first
    // empty one; when none is empty and the last ran past the data, the data is invalid.
    void strings(TraceStream& line, const Field& field, bool cut, const Record& record)
    {
        WireReader reader(m_message.fieldBytes(field), field.length);
        char text[StringTextSize];
        while (reader.has(1) && reader.peek() != 0) {
            const uint8_t length = reader.u8();
            const uint8_t* bytes = reader.take(length);
            *writeShown(text, bytes, length) = '\0';
            line << text << "\t";
        }
        if (cut && !reader.has(1)) {
            invalidRecordData(record);
        }
    }

    // The types of today: every field in its RFC presentation form, tab-separated, or none
    // when they do not fit. Its data may be far longer than a trace line holds (a key, a
    // certificate), so the line is built whole; only one beyond LongestRecordLine is cut.
    void today(const Record& record)
    {
        std::string line = record.owner.text;
        line += '\t';
        line += typeName(record.type);
        line += '\t';
        if (record.fault == DataFault::None) {
            for (uint8_t i = 0; i < record.fieldCount; ++i) {
                if (i > 0) {
                    line += '\t';
                }
                todayField(line, record, record.fields[i]);
            }
        } else {
            faultLine(record);
        }
        boundRecordLine(line);
        add(std::move(line));
    }

    void todayField(std::string& line, const Record& record, const Field& field)
    {
        const uint8_t* bytes = m_message.fieldBytes(field);
        switch (field.kind) {
        case FieldKind::Name:
            appendName(line, m_message.nameOf(record, field));
            break;
        case FieldKind::U8:
        case FieldKind::U16:
        case FieldKind::U32:
        case FieldKind::TypeCode:
        case FieldKind::Time:
        case FieldKind::CertificateType:
        case FieldKind::Algorithm:
            line += std::to_string(field.number);
            break;
        case FieldKind::Ipv4:
            appendIpv4(line, bytes);
            break;
        case FieldKind::Ipv6:
            appendIpv6(line, bytes);
            break;
        case FieldKind::String:
        case FieldKind::Tag:
        case FieldKind::Text:
            appendShown(line, bytes, field.length);
            break;
        case FieldKind::Strings: {
            WireReader reader(bytes, field.length);
            for (bool first = true; reader.has(1); first = false) {
                const uint8_t length = reader.u8();
                if (!first) {
                    line += '\t';
                }
                appendShown(line, reader.take(length), length);
            }
            break;
        }
        case FieldKind::Hex:
        // The kinds of the types that only the full presentation shows: their bytes.
        case FieldKind::TypeBitmap:
        case FieldKind::Salt:
        case FieldKind::HashedName:
        case FieldKind::Eui48:
        case FieldKind::Eui64:
        case FieldKind::Locator64:
        case FieldKind::PortBitmap:
        case FieldKind::Nsap:
        case FieldKind::Location:
            appendHex(line, bytes, field.length);
            break;
        case FieldKind::Base64:
            appendBase64(line, bytes, field.length);
            break;
        case FieldKind::ServiceParameters: {
            WireReader parameters(bytes, field.length);
            appendServiceParameters(line, parameters);
            break;
        }
        }
    }

    const Message& m_message;
    ClassicLines& m_out;
    bool m_addressShown = false;
};

} // namespace

std::string nameFaultLine(const NameFault& fault)
{
    TraceStream line;
    line << faultText(fault.kind) << fault.value << TraceStream::ends;
    return line.text;
}

bool answersQuestion(const Header& header, uint16_t identifier)
{
    return header.id == identifier && header.questionCount <= 1 && header.qr;
}

std::string unexpectedReplyLine(const Header& header, uint16_t identifier)
{
    TraceStream line;
    line << "Unexpected reply : id=" << header.id << ":" << identifier
         << " qdcount=" << header.questionCount << " qr=" << int16_t(header.qr ? 0x80 : 0)
         << TraceStream::ends;
    return line.text;
}

std::string invalidRecordDataLine(const Record& record)
{
    TraceStream line;
    line << "Invalid record data : Type=" << record.type << " Len=" << record.dataLength
         << TraceStream::ends;
    return line.text;
}

void appendFailureLines(std::vector<std::string>& lines, const Message& message)
{
    const DecodeFailure& failure = message.failure;
    const Header& header = message.header;
    const char* walkError = nullptr;
    switch (failure.kind) {
    case FailureKind::None:
        return;
    case FailureKind::QuestionName: {
        // The question's name is skipped, not compared with what was asked; one it cannot
        // be skipped past ends the walk.
        lines.push_back(nameFaultLine(failure.name));
        TraceStream line;
        line << "Invalid data : namelen=" << int16_t(0) << TraceStream::ends;
        lines.emplace_back(line.text);
        return;
    }
    case FailureKind::DataOverflow:
        walkError = "Data overflow : i=";
        break;
    case FailureKind::RecordName:
        lines.push_back(nameFaultLine(failure.name));
        walkError = "Invalid data : rrlen=0 i=";
        break;
    case FailureKind::RecordCut: {
        TraceStream line;
        line << "Record cut short : Pos=" << failure.position << " Received=" << failure.received
             << TraceStream::ends;
        lines.emplace_back(line.text);
        walkError = "Invalid data : rrlen=0 i=";
        break;
    }
    case FailureKind::UnexpectedData: {
        TraceStream line;
        line << "Unexpected data : Type=" << failure.type << " Class=" << failure.rrClass
             << " Len=" << failure.dataLength << " Total=" << failure.total << TraceStream::ends;
        lines.emplace_back(line.text);
        walkError = "Invalid data : rrlen=0 i=";
        break;
    }
    case FailureKind::RecordOverflow:
        walkError = "RR Data overflow : i=";
        break;
    }
    TraceStream line;
    line << walkError << failure.remaining << " of " << header.answerCount << "+"
         << header.authorityCount << "+" << header.additionalCount << TraceStream::ends;
    lines.emplace_back(line.text);
}

ClassicLines classicLines(const Message& message, uint16_t identifier)
{
    ClassicLines out;
    // Two verdicts; a record takes a line and at most one before it; the walk's end two.
    out.lines.reserve(2 * message.records.size() + 4);
    const Header& header = message.header;
    if (!answersQuestion(header, identifier)) {
        out.lines.push_back(unexpectedReplyLine(header, identifier));
        out.code = err::TryAgain;
        return out;
    }
    if (header.aa) {
        out.lines.emplace_back("Authoritative Answer");
    }
    if (const char* verdict = rcodeText(header.rcode, header.answerCount)) {
        out.lines.emplace_back(verdict);
    } else if (header.rcode != 0) {
        TraceStream line;
        line << "Unexpected result code " << int16_t(header.rcode) << TraceStream::ends;
        out.lines.emplace_back(line.text);
    }
    if (header.rcode != 0 || header.answerCount == 0) {
        out.code = err::NoData;
        return out;
    }
    if (message.failure.kind == FailureKind::QuestionName) {
        appendFailureLines(out.lines, message);
        out.code = err::TryAgain;
        return out;
    }

    Printer printer(message, out);
    for (const Record& record : message.records) {
        if (record.section != Section::Question) {
            printer.record(record);
        }
    }
    if (message.failure.kind == FailureKind::None) {
        out.code = 0;
        return out;
    }
    appendFailureLines(out.lines, message);
    out.code = printer.addressShown() ? int16_t(0) : int16_t(err::TryAgain);
    return out;
}

void boundRecordLine(std::string& line)
{
    if (line.size() > LongestRecordLine) {
        line.resize(LongestRecordLine - CutMarker.size());
        line += CutMarker;
    }
}
