#pragma once

#include <cstdint>

#include "net/platform/sockapi.h"

class QObject;

// The two platform services whose failure start-up must survive, and which tests make
// fail: the one-second timer and the start of the sockets interface. The program never
// installs other functions than the defaults.
struct StartupSeams {
    // Starts a timer of `milliseconds` on `window`: its id, or 0 when it cannot start.
    int (*startTimer)(QObject& window, int milliseconds);
    // Starts the sockets interface (sock::startup's contract).
    int16_t (*startSockets)(uint16_t version, sock::StartupData& data);
};

// The functions start-up calls now.
const StartupSeams& startupSeams();
// Replaces them; a null member restores its default.
void installStartupSeams(const StartupSeams& seams);
