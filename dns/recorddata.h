#pragma once

#include <cstdint>
#include <string>

#include "dns/codec.h"
#include "dns/reply.h"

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
