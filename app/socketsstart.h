#pragma once

#include <cstdint>

#include "net/platform/sockapi.h"

// The start of the sockets interface, shared by the dialog and the terminal.

// Takes the outcome of a start that asked for version 1.1: true when the interface runs
// with that version. A start that granted another version is stopped again and counts as
// failed, with VerNotSupported as the last error.
bool acceptSocketsStart(int16_t result, const sock::StartupData& data);

// The start-up lines of the debug log: "Init", the implementation's description and
// status texts when they are not empty, then its limits.
void logSocketsStartup(const sock::StartupData& data);
