#include "wire/presentation.h"

#include "wire/classiclines.h"
#include "wire/fieldtext.h"

namespace {

void appendCount(std::string& out, const char* label, uint16_t count)
{
    out += label;
    appendDecimal(out, count);
}

} // namespace

void appendHeaderLine(std::string& out, const Header& header)
{
    out += ";; status: ";
    out += rcodeName(header.rcode);
    out += ", id: ";
    appendDecimal(out, header.id);
    out += ", opcode: ";
    out += opcodeName(header.opcode);
    out += ", flags:";
    const struct {
        bool set;
        const char* name;
    } flags[] = {{header.qr, " qr"}, {header.aa, " aa"}, {header.tc, " tc"}, {header.rd, " rd"},
                 {header.ra, " ra"}, {header.z, " z"},   {header.ad, " ad"}, {header.cd, " cd"}};
    for (const auto& flag : flags) {
        if (flag.set) {
            out += flag.name;
        }
    }
    appendCount(out, "; QUERY: ", header.questionCount);
    appendCount(out, ", ANSWER: ", header.answerCount);
    appendCount(out, ", AUTHORITY: ", header.authorityCount);
    appendCount(out, ", ADDITIONAL: ", header.additionalCount);
}

const char* sectionHeading(Section section)
{
    switch (section) {
    case Section::Question:
        return ";; QUESTION SECTION:";
    case Section::Answer:
        return ";; ANSWER SECTION:";
    case Section::Authority:
        return ";; AUTHORITY SECTION:";
    case Section::Additional:
        return ";; ADDITIONAL SECTION:";
    }
    return "";
}

void appendRecordLine(std::string& out, const Message& message, const Record& record)
{
    const bool question = record.section == Section::Question;
    if (question) {
        out += ';';
    }
    appendPresentedName(out, message, record.ownerAt);
    out += '\t';
    if (!question) {
        appendDecimal(out, record.ttl);
        out += '\t';
    }
    out += className(record.rrClass);
    out += '\t';
    out += presentedTypeName(record.type);
    if (!question) {
        out += '\t';
        appendRecordData(out, message, record);
    }
}

std::vector<std::string> fullDiagnosticLines(const Message& open, uint16_t identifier)
{
    std::vector<std::string> lines;
    if (!answersQuestion(open.header, identifier)) {
        lines.push_back(unexpectedReplyLine(open.header, identifier));
    }
    for (const Record& record : open.records) {
        if (record.fault == DataFault::Misfit) {
            lines.push_back(invalidRecordDataLine(record));
        } else if (record.fault == DataFault::BadName) {
            lines.push_back(nameFaultLine(record.nameFault));
        }
    }
    appendFailureLines(lines, open);
    return lines;
}
