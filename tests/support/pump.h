#pragma once

#include <functional>

// Runs the event loop and serves every live responder until `done` holds; false when it
// still does not after a generous bound of rounds.
bool pumpUntil(const std::function<bool()>& done);
// Runs the event loop and serves every live responder for a number of rounds, to show
// that something does not happen.
void pumpRounds(int rounds);
