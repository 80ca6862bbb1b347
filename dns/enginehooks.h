#pragma once

#include <cstdint>

// Seams of the query engine, set only by its tests: the program never calls the
// setters and has no setting for either. Questions always go to port 53 and take
// their identifiers from the system's random source unless a test says otherwise.

// Questions go to `port` of the resolved server instead of 53; 0 restores 53.
void setQuestionPort(uint16_t port);
// Identifiers come from `source` instead of newQueryId(); null restores it.
void setQueryIdSource(uint16_t (*source)());

// The engine's side: the port a question goes to, and the next identifier drawn.
uint16_t questionPort();
uint16_t drawQueryId();
