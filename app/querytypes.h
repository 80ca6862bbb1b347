#pragma once

#include <cstdint>

// One row of the Type list: the label the list shows and the DNS query type (QTYPE,
// RFC 1035 section 3.2.3) asked for.
struct QueryType {
    const char* label; // null in the row that closes the table
    uint16_t code;
};

// The rows before the closing one.
constexpr int16_t QueryTypeCount = 16;

// The Type list's rows, in the order the list shows them, closed by a row without a label.
extern const QueryType queryTypes[QueryTypeCount + 1];
// "All records (ALL)", the last row: the list's selection at start-up and the type asked
// for an address.
constexpr int16_t AllRecordsRow = QueryTypeCount - 1;
