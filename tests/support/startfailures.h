#pragma once

#include <cstdint>

#include "core/errcodes.h"
#include "net/platform/sockapi.h"

// Starts of the sockets interface that fail, for the start-up seam.

// Refuses the start, as a system without a network would.
inline int16_t refuseStart(uint16_t, sock::StartupData& data)
{
    data = sock::StartupData{};
    return err::SysNotReady;
}

// Starts the layer but grants a version other than 1.1.
inline int16_t grantVersionOne(uint16_t version, sock::StartupData& data)
{
    const int16_t result = sock::startup(version, data);
    data.version = 0x0001;
    return result;
}
