#pragma once

#include <cstdint>

// The process-wide settings, with their built-in defaults until the settings file
// has been read at start-up. Only Details changes afterwards, with the dialog's
// "Full details" item.
struct Settings {
    uint16_t InitialTimeout = 120; // seconds a host-name lookup may take
    uint16_t ClientTimeout = 10;   // seconds for sending a question, and again for its reply
    uint16_t MaxResolvers = 5;     // questions in flight at once
    uint16_t MaxItemsInList = 20;  // bound of the name-server history
    uint16_t FileDebug = 0;        // non-zero: every line also goes to DROMBLE.LOG
    uint16_t Details = 0;          // 1: the dialog shows replies in the full presentation
    // Tries of a question over UDP before it ends unanswered; 0: unset, each face's own (1
    // in the dialog, 3 in the terminal). Written back only when set.
    uint16_t Tries = 0;
};

extern Settings settings;

// The most tries a question is given over UDP (Tries, +tries).
constexpr uint16_t MaxTries = 10;

// A time-out setting as the seconds of a countdown, which is signed 16-bit: values
// above 32767 are held at 32767 rather than wrapping to a negative (idle) countdown.
constexpr int16_t timeoutSeconds(uint16_t setting)
{
    return setting > 32767 ? int16_t(32767) : int16_t(setting);
}

// ClientTimeout as the seconds a question's send, and then its reply, may take: at least 1.
// A question without a time-out would hold its slot for the rest of the run when its
// server stays silent. The setting itself keeps the value of the settings file.
constexpr int16_t clientTimeoutSeconds(uint16_t setting)
{
    return setting < 1 ? int16_t(1) : timeoutSeconds(setting);
}
