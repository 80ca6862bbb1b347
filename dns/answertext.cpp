#include "dns/answertext.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "core/errcodes.h"
#include "dns/jsontext.h"
#include "net/platform/socketaddress.h"
#include "wire/classiclines.h"
#include "wire/codec.h"
#include "wire/decode.h"
#include "wire/fieldtext.h"
#include "wire/presentation.h"
#include "wire/presentedname.h"

namespace {

// The reply decoded again with the open rules, within the bytes received.
Message openMessage(const QueryAnswer& answer)
{
    const uint16_t received =
        uint16_t(std::min<size_t>(answer.message.received, answer.reply.size()));
    return decodeMessage(answer.reply.data(), received, openLimits(received), DecodeRules::Open);
}

// The code as the full presentations judge the reply, from its open decoding: a reply to
// another question, or one that cannot be read whole, ends with TryAgain; an error RCODE or
// an answer without records with NoData, as the classic lines judge it; anything else with 0.
// Without a reply, the error that ended the question.
int16_t openCode(const QueryAnswer& answer, const Message& open)
{
    if (!answer.replied) {
        return answer.code;
    }
    if (!answersQuestion(open.header, answer.identifier)) {
        return err::TryAgain;
    }
    if (open.header.rcode != 0 || open.header.answerCount == 0) {
        return err::NoData;
    }
    return open.failure.kind == FailureKind::None ? int16_t(0) : int16_t(err::TryAgain);
}

void appendNumber(std::string& out, uint64_t value)
{
    char digits[20];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

const char* transportName(Transport transport)
{
    return transport == Transport::Tcp ? "TCP" : "UDP";
}

void appendAddress(std::string& out, const SocketAddress& address)
{
    char text[MaxAddressText];
    out.append(text, writeAddressText(text, address));
}

// The time in milliseconds with two decimals below 10 ms, one below 100 ms and none above,
// each form rounded to its last digit: the first form whose rounded value has at most three
// digits, or the last.
void appendElapsed(std::string& out, std::chrono::steady_clock::duration elapsed)
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    const uint64_t us = micros > 0 ? uint64_t(micros) : 0;
    static constexpr struct {
        uint64_t step; // the microseconds of the last digit
        uint64_t unit; // the steps in a millisecond
    } Forms[] = {{10, 100}, {100, 10}, {1000, 1}};
    for (const auto& form : Forms) {
        const uint64_t steps = (us + form.step / 2) / form.step;
        if (steps < 1000 || form.unit == 1) {
            appendNumber(out, steps / form.unit);
            if (form.unit > 1) {
                out += '.';
                const uint64_t fraction = steps % form.unit;
                if (form.unit == 100 && fraction < 10) {
                    out += '0';
                }
                appendNumber(out, fraction);
            }
            return;
        }
    }
}

// A line of the block that is no record: one that is not already a comment becomes one.
void appendCommentLine(std::string& out, std::string_view line, std::string_view lineEnd)
{
    if (!line.starts_with(';')) {
        out += ";; ";
    }
    out += line;
    out += lineEnd;
}

// The closing line; `received` (the bytes of the reply) is left out without a reply.
void appendServerLine(std::string& out, const QueryAnswer& answer, std::optional<uint16_t> received,
                      std::string_view lineEnd)
{
    out += ";; SERVER: ";
    appendAddress(out, answer.server.address);
    out += " port ";
    appendNumber(out, answer.server.port);
    out += " (";
    out += transportName(answer.server.transport);
    out += "), ";
    if (received.has_value()) {
        appendNumber(out, *received);
        out += " bytes, ";
    }
    appendElapsed(out, answer.elapsed);
    out += " ms";
    out += lineEnd;
}

constexpr Section Sections[] = {Section::Question, Section::Answer, Section::Authority,
                                Section::Additional};

// The members of the JSON object, in the order they are written.
class JsonPresentation {
public:
    JsonPresentation(std::string& out, const AskedFacts& asked, const QueryAnswer& answer)
        : m_json(out), m_asked(asked), m_answer(answer)
    {
    }

    // Writes the object; returns the code it judged the answer by.
    int16_t write(std::span<const std::string> notes)
    {
        m_json.beginObject();
        int16_t code = m_answer.code;
        if (m_answer.replied) {
            const Message message = openMessage(m_answer);
            header(message.header);
            question();
            sections(message);
            code = openCode(m_answer, message);
        } else {
            question();
        }
        server(code);
        if (!notes.empty()) {
            m_json.key("notes");
            m_json.beginArray();
            for (const std::string& note : notes) {
                m_json.string(note);
            }
            m_json.endArray();
        }
        m_json.endObject();
        return code;
    }

private:
    void member(std::string_view name, uint64_t value)
    {
        m_json.key(name);
        m_json.number(value);
    }
    void flag(std::string_view name, bool value)
    {
        m_json.key(name);
        m_json.boolean(value);
    }

    // RFC 8427 section 2.1: the header's fields, each under its own name.
    void header(const Header& header)
    {
        member("ID", header.id);
        flag("QR", header.qr);
        member("Opcode", header.opcode);
        flag("AA", header.aa);
        flag("TC", header.tc);
        flag("RD", header.rd);
        flag("RA", header.ra);
        flag("AD", header.ad);
        flag("CD", header.cd);
        member("RCODE", header.rcode);
        member("QDCOUNT", header.questionCount);
        member("ANCOUNT", header.answerCount);
        member("NSCOUNT", header.authorityCount);
        member("ARCOUNT", header.additionalCount);
    }

    // What was asked, the name presented as the records' names are: the question is laid
    // out as it went on the wire (its escapes read) and its name read back from there.
    void question()
    {
        m_text.clear();
        const std::string name(m_asked.name); // zero-terminated, as the question takes it
        uint8_t wire[DatagramSize];
        const uint16_t length =
            buildQuestion(wire, DatagramSize, 0, name.c_str(), m_asked.typeCode, m_asked.qclass);
        Message asked;
        asked.bytes = wire;
        asked.size = asked.received = asked.pointerLimit = length;
        if (length == 0 || !appendPresentedName(m_text, asked, HeaderSize)) {
            m_text.assign(m_asked.name); // a name never asked: as the front end gave it
        }
        m_json.key("QNAME");
        m_json.string(m_text);
        member("QTYPE", m_asked.typeCode);
        member("QCLASS", m_asked.qclass);
    }

    void sections(const Message& message)
    {
        static constexpr const char* Names[] = {"questionRRs", "answerRRs", "authorityRRs",
                                                "additionalRRs"};
        for (const Section section : Sections) {
            m_json.key(Names[int(section)]);
            m_json.beginArray();
            for (const Record& record : message.section(section)) {
                this->record(message, record);
            }
            m_json.endArray();
        }
    }

    // RFC 8427 section 2.2; a question entry has its name, type and class only.
    void record(const Message& message, const Record& record)
    {
        m_json.beginObject();
        m_text.clear();
        appendPresentedName(m_text, message, record.ownerAt);
        m_json.key("NAME");
        m_json.string(m_text);
        member("TYPE", record.type);
        member("CLASS", record.rrClass);
        if (record.section != Section::Question) {
            member("TTL", record.ttl);
            member("RDLENGTH", record.dataLength);
            // The data within the bytes received, which the open rules bound records by.
            const uint16_t length =
                record.rdata < message.received
                    ? std::min<uint16_t>(record.dataLength, message.received - record.rdata)
                    : 0;
            m_text.clear();
            appendHex(m_text, message.bytes + record.rdata, length);
            m_json.key("RDATAHEX");
            m_json.string(m_text);
            if (const RecordType* type = findRecordType(record.type);
                type != nullptr && type->mnemonic != nullptr) {
                // Named as the type column of the full presentation names it ("NSAP-PTR").
                m_text.assign("rdata");
                m_text += presentedTypeName(record.type);
                m_json.key(m_text);
                m_text.clear();
                appendRecordData(m_text, message, record);
                m_json.string(m_text);
            }
        }
        m_json.endObject();
    }

    void server(int16_t code)
    {
        m_text.clear();
        appendAddress(m_text, m_answer.server.address);
        m_json.key("server");
        m_json.string(m_text);
        member("port", m_answer.server.port);
        m_json.key("transport");
        m_json.string(transportName(m_answer.server.transport));
        m_json.key("elapsedMs");
        m_json.number(
            std::chrono::duration_cast<std::chrono::microseconds>(m_answer.elapsed).count() /
            1000.0);
        m_json.key("completion");
        m_json.string(errorName(code));
    }

    JsonWriter m_json;
    const AskedFacts& m_asked;
    const QueryAnswer& m_answer;
    std::string m_text; // the text of one value at a time, kept for the next
};

} // namespace

int16_t appendFullPresentation(std::string& out, const QueryAnswer& answer,
                               std::span<const std::string> notes, std::string_view lineEnd)
{
    for (const std::string& note : notes) {
        appendCommentLine(out, note, lineEnd);
    }
    if (!answer.replied) {
        out += ";; no reply: ";
        out += errorName(answer.code);
        out += lineEnd;
        appendServerLine(out, answer, std::nullopt, lineEnd);
        return answer.code;
    }
    const Message message = openMessage(answer);
    appendHeaderLine(out, message.header);
    out += lineEnd;
    for (const std::string& line : fullDiagnosticLines(message, answer.identifier)) {
        appendCommentLine(out, line, lineEnd);
    }
    for (const Section section : Sections) {
        const std::span<const Record> records = message.section(section);
        if (records.empty()) {
            continue;
        }
        out += sectionHeading(section);
        out += lineEnd;
        for (const Record& record : records) {
            appendRecordLine(out, message, record);
            out += lineEnd;
        }
    }
    appendServerLine(out, answer, message.received, lineEnd);
    return openCode(answer, message);
}

int16_t appendShortPresentation(std::string& out, const QueryAnswer& answer,
                                std::string_view lineEnd)
{
    if (!answer.replied) {
        return answer.code;
    }
    const Message message = openMessage(answer);
    for (const Record& record : message.section(Section::Answer)) {
        appendRecordData(out, message, record);
        out += lineEnd;
    }
    return openCode(answer, message);
}

int16_t appendJsonPresentation(std::string& out, const AskedFacts& asked, const QueryAnswer& answer,
                               std::span<const std::string> notes)
{
    const int16_t code = JsonPresentation(out, asked, answer).write(notes);
    out += '\n';
    return code;
}
