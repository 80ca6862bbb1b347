#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One question as it is asked, from the name and Type list row the user gave: the
// dialog's Lookup and the terminal's questions share these rules and lines.
struct AskedQuestion {
    std::string name; // as asked: the typed name, or the reversed name of an address
    int16_t typeRow;  // the row of the Type list (typeListEntry) asked for
};

// An address (dotted IPv4, or IPv6 in an RFC 4291 text form) is asked for all records
// under its reversed name (in-addr.arpa or ip6.arpa); any other name as given, for
// `typeRow` (a row outside the list: the row the list starts with).
AskedQuestion askedQuestion(std::string name, int16_t typeRow);

// The longest name a question holds, in bytes: a question for such a name always fits
// the datagram (12 header bytes, at most 131 for the name, 4 for type and class).
constexpr std::size_t MaxAskedNameLength = 129;

// The line that says why the question for `name` (as asked) is not sent, the name quoted:
// it holds an empty label or one over 63 bytes, or takes over 255 bytes on the wire
// (RFC 1035 sections 2.3.4 and 3.1). Empty when the name can be asked.
std::string unaskableNameLine(const std::string& name);

// "Query:<label>:<name>", the first line of every question asked.
const char* queryLine(const AskedQuestion& question);
// "Complete:<code's name> <name>" and its own CR LF, the last line of every question
// (errorName gives the empty text for 0: "Complete:" directly followed by a space).
const char* completeLine(int16_t code, const char* name);
