#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/tracestream.h"
#include "wire/codec.h"
#include "wire/reply.h"

// The data fields of the record types of today, beyond those RFC 1035 knows: each in
// its RFC presentation form, tab-separated like MX's preference and name. AAAA (RFC 5952
// text), SRV, NAPTR, DS, SSHFP, DNSKEY, TLSA, CAA, SVCB and HTTPS.

// True for a type whose data fields are formatted here.
bool formatsRecordData(uint16_t type);

enum class DataFit {
    Shown,   // the fields have been appended
    Misfit,  // the fields do not fit the record's RDATA
    BadName, // a name inside the data was rejected; the decoder has written its line
};

// Appends the data fields of `record` (of a type formatsRecordData accepts), found in
// `message`, to `fields`. Every field is read within the record's RDATA; a name inside
// it may point anywhere the message allows. On anything but Shown, `fields` is left as
// it was given.
DataFit appendRecordData(std::string& fields, const ResourceRecord& record,
                         const WireMessage& message);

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
