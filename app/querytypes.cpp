#include "app/querytypes.h"

const QueryType queryTypes[QueryTypeCount + 1] = {
    {"Address (A)", 1},
    {"Canonical (CNAME)", 5},
    {"Host Info (HINFO)", 13},
    {"Mail Box (MB)", 7},
    {"Mail Group (MG)", 8},
    {"Mail Info (MINFO)", 14},
    {"Mail Rename (MR)", 9},
    {"Mail Exchange (MX)", 15},
    {"Name Server (NS)", 2},
    // The types of today that users ask for most (RFC 3596, 1035, 2782, 8659).
    {"IPv6 Address (AAAA)", 28},
    {"Pointer (PTR)", 12},
    {"Text (TXT)", 16},
    {"Zone Authority (SOA)", 6},
    {"Service (SRV)", 33},
    {"CA Authorization (CAA)", 257},
    {"All records (ALL)", 255}, // QTYPE * (RFC 1035 section 3.2.3)
    {nullptr, 0},
};
