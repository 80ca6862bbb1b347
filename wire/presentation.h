#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wire/dnsmnemonics.h"
#include "wire/message.h"
#include "wire/presentedname.h"
#include "wire/rdatatext.h"

// The lines of the full presentation of a reply, printed from its message decoded with the
// open rules (DecodeRules::Open): the header line, the section headings, one line per
// question entry and per record, and the diagnostic lines of what did not decode. Each
// appends to the text it is given and writes no line end; the text is ASCII only.

// ";; status: NOERROR, id: 4660, opcode: QUERY, flags: qr aa rd; QUERY: 1, ANSWER: 0,
// AUTHORITY: 1, ADDITIONAL: 0", the flags that are set in the order qr aa tc rd ra z ad cd.
void appendHeaderLine(std::string& out, const Header& header);

// ";; QUESTION SECTION:", ";; ANSWER SECTION:", ";; AUTHORITY SECTION:" or
// ";; ADDITIONAL SECTION:".
const char* sectionHeading(Section section);

// A question entry: ";" owner, TAB, class, TAB, type. A resource record: owner, TAB, TTL,
// TAB, class, TAB, type, TAB, its data (appendRecordData).
void appendRecordLine(std::string& out, const Message& message, const Record& record);

// The diagnostic lines of a reply to the question `identifier`, in the classic texts: the
// line of a reply that does not answer the question, then the line of each record whose
// data did not fit its layout, then the lines of where decoding stopped. Not the classic
// verdicts ("Name does not exist"): the header line says them.
std::vector<std::string> fullDiagnosticLines(const Message& open, uint16_t identifier);
