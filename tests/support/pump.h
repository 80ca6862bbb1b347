#pragma once

#include <functional>

// Runs the event loop until `done` holds, looked at whenever the loop has fallen quiet (see
// pumpUntilIdle), so that on return whatever follows from the events so far has happened
// too; in between it waits on the loop (posted events, socket readiness, the responders'
// datagrams), not on a clock. False when it still does not hold after a generous hang
// guard.
bool pumpUntil(const std::function<bool()>& done);
// Runs the event loop until nothing is left to do: every event posted so far has been
// delivered, with whatever its handlers posted in turn, every ready socket has been seen
// and every datagram sent to a responder has been served. Shows that something does not
// happen; what lies with the clock still waits for tick(). False, with a test failure,
// when the loop never falls quiet.
bool pumpUntilIdle();
