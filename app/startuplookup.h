#pragma once

class LookupController;

// The lookup of the local host's name that the main dialog makes at start-up, once the
// sockets interface runs: a failure adds one line to `controller`'s transcript, a success
// shows nothing. The name is the system's host name, "unknown" when it cannot be read
// whole. The lookup has InitialTimeout seconds; without memory for its resolver, none is
// made.
void startHostLookup(LookupController& controller);
