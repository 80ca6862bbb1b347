#pragma once

#include <cstdint>

// A fresh DNS identifier for a new question, drawn from the system's cryptographic
// random source over the whole range 0..65535, so that an off-path sender cannot
// guess it (RFC 5452 section 9.2). Called once when a query object is created. The
// source's bytes are taken 256 at a time and each serves one identifier only.
uint16_t newQueryId();
