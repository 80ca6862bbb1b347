#pragma once

#include <functional>

// Runs the event loop until `done` holds, looked at whenever the loop has fallen quiet (see
// pumpUntilIdle), so that on return whatever follows from the events so far has happened
// too; in between it waits on the loop (posted events, socket readiness, what reaches the
// responders), not on a clock. False when it still does not hold after a generous hang
// guard.
bool pumpUntil(const std::function<bool()>& done);
// Runs the event loop until nothing is left to do: every event posted so far has been
// delivered, with whatever its handlers posted in turn, every ready socket has been seen,
// every datagram or byte sent to a responder has been served and every piece that a
// stream responder held back has gone, one at each point where the loop fell quiet.
// Shows that something does not happen; what lies with the clock still waits for tick().
// False, with a test failure, when the loop never falls quiet.
bool pumpUntilIdle();
