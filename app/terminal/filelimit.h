#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/resource.h>

#include "dns/udppool.h"

// Descriptors kept free beside the questions' sockets: the debug log, opened for each of
// its lines, and what a library may open for a moment.
constexpr std::size_t SpareDescriptors = 4;

// How many questions fit in flight, and the limit that decided it.
struct InFlightFit {
    uint16_t questions = 0; // the number wanted, or fewer (at least 1)
    rlim_t files = 0;       // the process's limit of open files (ulimit -n), once raised
};

// The descriptors that `inFlight` questions hold at most: each its TCP leg (when its reply
// is truncated, or with +tcp), and the sockets of the pool that their datagrams share.
constexpr std::size_t questionDescriptors(uint16_t inFlight)
{
    return std::size_t(inFlight) + pooledSocketsFor(inFlight);
}

// The questions of `wanted` whose descriptors fit a process that may open `files` and
// holds `held` already, SpareDescriptors kept free; at least 1, whose socket then may not
// open.
uint16_t questionsWithin(rlim_t files, std::size_t held, uint16_t wanted);

// The descriptors the process holds open now.
std::size_t openDescriptors();

// Raises the process's soft limit of open files as far as `wanted` questions in flight
// need beside the descriptors it holds, as far as its hard limit allows (the soft limit
// is often 1024), and tells how many questions fit then.
InFlightFit fitInFlight(uint16_t wanted);
