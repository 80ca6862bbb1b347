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
    {"All records (ALL)", 255}, // QTYPE * (RFC 1035 section 3.2.3)
    {nullptr, 0},
};
