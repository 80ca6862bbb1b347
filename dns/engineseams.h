#pragma once

#include <chrono>
#include <cstdint>

// Test seams of a query engine, given when it is made: the port its questions go to, the
// source of their identifiers, the memory of its questions and its clock, which tests
// replace to reach a responder on loopback, to script colliding identifiers, to meet an
// exhausted heap and to time a question; the program never sets one and has no setting
// for any.
struct EngineSeams {
    // The port every question goes to, in place of its server's; 0: the server's.
    uint16_t questionPort = 0;
    // Draws the identifier of a new question; null: newQueryId().
    uint16_t (*queryId)() = nullptr;
    // True when the memory of a new question is to be refused, as by an exhausted heap;
    // null: it never is.
    bool (*refuseQueryMemory)() = nullptr;
    // The time now; null: the steady clock's.
    std::chrono::steady_clock::time_point (*now)() = nullptr;
};
