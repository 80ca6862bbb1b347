#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dns/query.h"

// The three presentations of one question's answer beside its classic lines, each made
// from the reply decoded again with the open rules (DecodeRules::Open, within the bytes
// received), so that nothing the reply holds is lost: the full block, the short lines of
// the answer's data, and one line of JSON. Each appends to the text it is given; nothing is
// allocated per record beyond that text's growth.

// What was asked, as the front end knows it: the name as it went out, its QTYPE and QCLASS.
struct AskedFacts {
    std::string_view name;
    uint16_t typeCode;
    uint16_t qclass;
};

// Each of the three presentations below returns the code the question ends with as the full
// presentations judge it: the error that ended it without a reply; with one, judged as the
// classic lines judge it but from the reply decoded with the open rules, so that records of
// any class and type count: TryAgain for a reply to another question or one that cannot be
// read whole, NoData for an error RCODE or an answer without records, 0 otherwise. The
// terminal's exit status, the JSON's "completion" and the dialog's last line with Full
// details follow it.

// The full block of the answer, each line ended by `lineEnd` ("\n" in the terminal, "\r\n" in
// the dialog), without the empty line that follows a block. First `notes` (a line that is
// not already a comment gets ";; " before it); then, with a reply, the header line, the
// diagnostic lines, each non-empty section under its heading, and
// ";; SERVER: ADDRESS port PORT (UDP|TCP), N bytes, T ms"; without one, ";; no reply: " the
// completion's error name, and the SERVER line without the bytes.
int16_t appendFullPresentation(std::string& out, const QueryAnswer& answer,
                               std::span<const std::string> notes, std::string_view lineEnd);

// The data of each record of the answer section, one line each, as the last column of its
// record line in the full block; nothing without a reply or without answer records.
int16_t appendShortPresentation(std::string& out, const QueryAnswer& answer,
                                std::string_view lineEnd);

// One JSON object on one line, ended by "\n", with the member names of RFC 8427 section 2:
// with a reply its header (ID, QR, Opcode, AA, TC, RD, RA, AD, CD, RCODE and the four
// counts; the flags as booleans); what was asked (QNAME, the asked name presented as it went
// on the wire, QTYPE, QCLASS), with or without a reply; with a reply its four sections
// (questionRRs, answerRRs, authorityRRs, additionalRRs: NAME, TYPE, CLASS, and for a
// resource record TTL, RDLENGTH, RDATAHEX and "rdata" + its type's name holding the
// data's presentation text); then "server", "port", "transport" ("UDP" or "TCP"),
// "elapsedMs", "completion" (the error name of the code returned, "" for none) and, when
// there are any, "notes".
int16_t appendJsonPresentation(std::string& out, const AskedFacts& asked, const QueryAnswer& answer,
                               std::span<const std::string> notes = {});
