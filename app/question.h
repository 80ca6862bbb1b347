#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wire/codec.h"

// One question as it is asked, from the name and Type list row the user gave: the
// dialog's Lookup and the terminal's questions share these rules and lines.
struct AskedQuestion {
    // As asked: the typed name (its labels outside ASCII as A-labels), or the reversed name
    // of an address.
    std::string name;
    uint16_t typeCode;         // QTYPE
    uint16_t qclass = ClassIn; // QCLASS
    // Why the question cannot be asked, as one line; empty when it can.
    std::string refusal;
    // The name as typed when labels of it outside ASCII are asked as A-labels (`name`
    // holds those); empty when nothing was converted.
    std::string unicodeName;
};

// The question for a name as typed: blanks around it are dropped (but for one a backslash
// escapes); an address (dotted IPv4, or IPv6 in an RFC 4291 text form) is asked for all
// records under its reversed name (in-addr.arpa or ip6.arpa); any other name as given, for
// `typeCode`, its labels outside ASCII as A-labels (app/idna.h). A name that cannot be
// converted, or that the wire cannot carry, gets its refusal, which quotes it as typed.
AskedQuestion askedQuestion(std::string_view typed, uint16_t typeCode);

// "; IDN: <name as typed> is <name asked>", the note of the full presentation for a question
// whose name was converted to A-labels (control bytes shown escaped); empty for any other.
std::string idnaNoteLine(const AskedQuestion& question);

// The reversed name of an address (in-addr.arpa or ip6.arpa); empty for any other name.
std::string reversedNameOf(const std::string& name);

// The line that says why the question for `name` (as asked) is not sent, the name quoted:
// it holds an empty label or one over 63 bytes, takes over 255 bytes on the wire (RFC 1035
// sections 2.3.4 and 3.1), or a backslash that starts no escape. Empty when the name can be
// asked.
std::string unaskableNameLine(const std::string& name);

// "Query:<label>:<name>", the first line of every question asked: the label of the type's
// row in the Type list, or its mnemonic for a type without a row; the name as typed.
std::string queryLine(const AskedQuestion& question);
// "Complete:<code's name> <name>" and its own CR LF, the last line of every question
// (errorName gives the empty text for 0: "Complete:" directly followed by a space).
std::string completeLine(int16_t code, const char* name);
