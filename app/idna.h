#pragma once

#include <string>
#include <string_view>

// Internationalized names (IDNA2008, RFC 5890 and RFC 5891, with the nontransitional mapping
// of Unicode TR46, as libidn2 does it): a typed name whose labels hold characters outside
// ASCII is asked for under A-labels ("bücher.example" as "xn--bcher-kva.example").

// A typed name made ready for the wire.
struct IdnaName {
    std::string ascii;      // the name to ask: each label outside ASCII as its A-label
    bool converted = false; // some label was converted
    std::string fault;      // why the name cannot be converted, in words; empty when it can
};

// True when `name` holds a byte outside ASCII, so that it is converted before it is asked.
bool hasNonAscii(std::string_view name);

// The name with every label that holds a byte outside ASCII replaced by its A-label: the
// label, UTF-8, is normalized to NFC, mapped (upper case to lower case among others) and
// converted; a character that maps to a dot ("。") splits it. Labels are found as the
// wire's escapes read them (wire/codec.h), so "\." is no label's end; a label in ASCII is
// kept as typed, escapes and all. A label outside ASCII that holds a backslash, that is not
// UTF-8, holds a character IDNA2008 does not allow, or gives an A-label longer than 63
// characters is a fault, and then `ascii` is empty.
IdnaName toALabels(std::string_view name);
