#pragma once

#include <cstddef>
#include <cstdint>

#include "dns/resolv2.h"

// One question of the lookup, with its own copy of the name. Created by the lookup and
// then owned by the query engine until it completes; it releases itself in complete().
class LookupRequest final : public QueryRequest {
public:
    static constexpr std::size_t NameFieldSize = 130;
    // The longest name the field holds, in bytes; longer names are refused before a
    // request is made.
    static constexpr std::size_t MaxNameLength = NameFieldSize - 1;

    // Copies `name`, cut at MaxNameLength bytes so the field is never overrun, and asks
    // for `typeCode`.
    LookupRequest(const char* name, uint16_t typeCode);

    // Reports "Complete:", the code's name and the name, then releases the request.
    void complete(int16_t code) override;

    char nameField[NameFieldSize];
};
