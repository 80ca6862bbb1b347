#pragma once

#include <string>

#include "tests/support/bytes.h"
#include "tests/support/dnsmessage.h"

// The scripted name server's reply to `question` before any record: the question's ID,
// OPCODE, RD and question section, QR and RA set, RCODE 0 (DnsMessage::replyTo).
DnsMessage serverReplyTo(const Bytes& question);
// The answer record of a name server that knows every name: the question's name (a pointer
// to it at 12) A 10.1.2.3.
DnsRecord addressRecord();
// That server's reply: addressRecord as the one answer.
Bytes answerTo(const Bytes& question);
// The transcript line of that answer record for `name`.
std::string answerLine(const std::string& name);
// The reply that says the answer did not fit a datagram: AA and TC set, no records.
Bytes truncatedReplyTo(const Bytes& question);
