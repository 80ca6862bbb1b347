#pragma once

#include <string>

#include "tests/support/bytes.h"

// `question` made a reply with QR and RA set and one answer record, `record` (whose owner
// may point to the question's name at 12).
Bytes answerWithRecord(const Bytes& question, const Bytes& record);
// The reply of a name server that knows every name: the answer record is the question's
// name A 10.1.2.3 (its owner a pointer to the question's name).
Bytes answerTo(const Bytes& question);
// The transcript line of that answer record for `name`.
std::string answerLine(const std::string& name);
// The reply that says the answer did not fit a datagram: `question` with QR, AA, TC and RA
// set, RCODE 0 and no records.
Bytes truncatedReplyTo(const Bytes& question);
