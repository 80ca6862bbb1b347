#pragma once

#include <chrono>
#include <functional>

// Runs the event loop until `done` holds, looked at after every round of events (the
// loop waits for events in between, never on a clock). False when `guard` passes first:
// only a guard against a hang, far beyond what a run that works takes.
bool runUntil(const std::function<bool()>& done, std::chrono::seconds guard);

class LookupController;
class QueryEngine;

// True when no lookup of `controller` is under way: no name-server lookup pending, and no
// question of `engine` in flight or waiting.
bool lookupsIdle(const LookupController& controller, const QueryEngine& engine);
