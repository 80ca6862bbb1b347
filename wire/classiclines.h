#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/tracestream.h"
#include "wire/message.h"

// The classic lines of a reply, printed from its decoded message: the server's verdict,
// one line per record of the answer, authority and additional sections and a line for
// anything malformed, as the transcript has always shown them.

struct ClassicLines {
    std::vector<std::string> lines;
    // The code the question ends with: 0, NoData or TryAgain.
    int16_t code = 0;
    // The names of the NS records shown, each whole and printable, for the name-server
    // history.
    std::vector<std::string> nameServers;
};

// The lines of `message` as the reply to the question `identifier`.
ClassicLines classicLines(const Message& message, uint16_t identifier);

// The line of a rejected name's fault ("Name overflow 63").
std::string nameFaultLine(const NameFault& fault);

// The line of a reply that does not answer the question `identifier` (answersQuestion).
std::string unexpectedReplyLine(const Header& header, uint16_t identifier);

// The line of a record whose data does not fit its type's fields ("Invalid record data :
// Type=1 Len=3").
std::string invalidRecordDataLine(const Record& record);

// Appends the lines that say where decoding `message` stopped and why: what failed, then the
// walk's error line ("RR Data overflow : i=0 of 1+0+0"); none when it did not stop.
void appendFailureLines(std::vector<std::string>& lines, const Message& message);

// True when `message` answers the question `identifier` (its ID, one question at most, QR
// set): otherwise its lines say it is unexpected.
bool answersQuestion(const Header& header, uint16_t identifier);

// The longest line of a record of a type of today, in characters: what a trace line holds,
// for the owner and type, and four characters for each byte a reply over TCP can hold,
// the widest form a data byte takes ("\DDD"). Only a list of SVCB keys writes more per
// byte, up to 16 characters for two ("no-default-alpn,").
constexpr size_t LongestRecordLine = (TraceStream::BufferSize - 1) + 4 * size_t(MaxStreamMessage);
// What ends a record line that was cut at LongestRecordLine.
constexpr std::string_view CutMarker = "...";

// Cuts a record line longer than LongestRecordLine to that length: it keeps its first
// characters and ends in CutMarker. A line within the bound stays as it is.
void boundRecordLine(std::string& line);
