#pragma once

#include <cstdint>

// Test seam: the port the query engine sends its questions to, the source of their
// identifiers and the memory of its queries, which tests replace to reach a responder on
// loopback, to script colliding identifiers and to meet an exhausted heap; the program
// never installs one and has no setting for any.
struct EngineSeams {
    // The port of the resolved server a question goes to; 0: 53 (RFC 1035 section 4.2.1).
    uint16_t questionPort = 0;
    // Draws the identifier of a new question; null: newQueryId().
    uint16_t (*queryId)() = nullptr;
    // True when the memory of a new query is to be refused, as by an exhausted heap;
    // null: it never is.
    bool (*refuseQueryMemory)() = nullptr;
};
// Replaces every seam of the engine; installEngineSeams({}) restores port 53,
// newQueryId() and the engine's own memory.
void installEngineSeams(const EngineSeams& seams);
