#pragma once

#include <cstdint>

// Test seam: the port the query engine sends its questions to and the source of their
// identifiers, which tests replace to reach a responder on loopback and to script
// colliding identifiers; the program never installs one and has no setting for either.
struct EngineSeams {
    // The port of the resolved server a question goes to; 0: 53 (RFC 1035 section 4.2.1).
    uint16_t questionPort = 0;
    // Draws the identifier of a new question; null: newQueryId().
    uint16_t (*queryId)() = nullptr;
};
// Replaces every seam of the engine; installEngineSeams({}) restores port 53 and
// newQueryId().
void installEngineSeams(const EngineSeams& seams);
