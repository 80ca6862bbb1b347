#pragma once

#include <string>

#include "wire/wirereader.h"

// The SvcParams of an SVCB or HTTPS record (RFC 9460 section 2.2) in their
// presentation form: "key=value" items in wire order, joined by single spaces.

// Reads parameters from rdata up to its end and appends them to out. Returns false when
// they do not fit: a key not above the one before it, a length that runs past the end,
// or a value of the wrong size or shape for its key. What was appended before is then
// not taken back.
bool appendServiceParameters(std::string& out, WireReader& rdata);

// The same in the form of the full presentation: the keys after ipv6hint by number
// ("key7"), the alpn list and the value of a key shown by number in double quotes, as
// character-strings are (alpn="h2,h3" key65000="a b").
bool appendPresentedServiceParameters(std::string& out, WireReader& rdata);

// True when the parameters from rdata up to its end fit, as appendServiceParameters checks
// them; writes nothing.
bool serviceParametersFit(WireReader& rdata);
