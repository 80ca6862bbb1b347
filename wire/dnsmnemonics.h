#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The words of the DNS registries that the full presentation prints and the terminal reads:
// the classes (RFC 1035 section 3.2.4, RFC 2136 section 2.4 for NONE), the response codes
// and the opcodes by their IANA names, and the type and class words a user types. A code
// without a name is shown in the generic form of RFC 3597 section 5 ("CLASS7") or as the
// registry's name and its number ("RCODE12", "OPCODE7"); that text lives in the trace-stream
// ring, as typeName's does.

// "IN", "CH", "HS", "NONE", "ANY", or "CLASS" and the number.
const char* className(uint16_t code);

// NOERROR FORMERR SERVFAIL NXDOMAIN NOTIMP REFUSED YXDOMAIN YXRRSET NXRRSET NOTAUTH NOTZONE
// DSOTYPENI (RFC 6895 section 2.3, RFC 8490), or "RCODE" and the number.
const char* rcodeName(uint16_t code);

// QUERY IQUERY STATUS NOTIFY UPDATE DSO (RFC 6895 section 2.2), or "OPCODE" and the number.
const char* opcodeName(uint8_t code);

// The mnemonic of a CERT type (RFC 4398 section 2.1: PKIX SPKI PGP IPKIX ISPKI IPGP ACPKIX
// IACPKIX URI OID), or null for a type without one.
const char* certificateTypeName(uint16_t code);

// The mnemonic of a DNSSEC algorithm (IANA's registry: RSAMD5 DH DSA RSASHA1 NSEC3DSA
// NSEC3RSASHA1 RSASHA256 RSASHA512 ECCGOST ECDSAP256SHA256 ECDSAP384SHA384 ED25519 ED448
// INDIRECT PRIVATEDNS PRIVATEOID), or null for one without.
const char* algorithmName(uint8_t code);

// The type code a word asks for, in any ASCII case: a mnemonic of the table of record
// types, "ANY" for 255, or "TYPE" and a number of 0..65535 (RFC 3597 section 5).
std::optional<uint16_t> typeCodeOfWord(std::string_view word);

// The class code a word asks for, in any ASCII case: IN, CH (or CHAOS), HS (or HESIOD),
// NONE, ANY, or "CLASS" and a number of 0..65535.
std::optional<uint16_t> classCodeOfWord(std::string_view word);
