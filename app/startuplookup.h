#pragma once

// The lookup of the local host's name that the main dialog makes at start-up, once the
// sockets interface runs: a failure adds one line to the transcript, a success shows
// nothing.

// Fills the local host's name from the system's host name; it holds "unknown" until a
// call succeeds, and after a failure it keeps what it held.
void readLocalHostName();
// Starts the lookup of the local host's name with InitialTimeout seconds. Without memory
// for the resolver, no lookup is made.
void startHostLookup();
