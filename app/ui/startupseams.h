#pragma once

#include <cstdint>

#include "net/platform/sockapi.h"

class QObject;

// Test seam: the two platform services whose failure the main dialog's start-up must
// survive, the one-second timer and the start of the sockets interface. A null member
// means the program's own service; the program never installs one.
struct StartupSeams {
    // Starts a timer of `milliseconds` on `window`: its id, or 0 when it cannot start.
    int (*startTimer)(QObject& window, int milliseconds) = nullptr;
    // Starts the sockets interface (sock::startup's contract).
    int16_t (*startSockets)(uint16_t version, sock::StartupData& data) = nullptr;
};

// Replaces every start-up service at once; installStartupSeams({}) restores the
// program's own.
void installStartupSeams(const StartupSeams& seams);
