#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/resolver.h"

// The lookup of the name server the user chose. It owns itself while its lookup runs;
// after a success it becomes resolvedServer (which then owns it) and the lookup runs
// again by itself; after a failure it reports the error and deletes itself.
class ServerResolver final : public Resolver {
public:
    // Keeps its own copy of the Name Server text.
    explicit ServerResolver(std::string name);

    void resolved(int16_t error) override;

    // The Name Server text this resolver resolves.
    const std::string& name() const { return m_name; }

private:
    const std::string m_name;
};

// The lookup of the local host's name made at start-up: a failure adds one line to the
// transcript, a success shows nothing. Always deletes itself when it ends.
class HostResolver final : public Resolver {
public:
    // `hostName` must outlive the lookup (it is localHostName).
    explicit HostResolver(const char* hostName);

    void resolved(int16_t error) override;

private:
    const char* const m_hostName;
};

// The name-server lookup in progress, or null: set only while its lookup really runs.
extern ServerResolver* pendingServer;
// Why the last name-server lookup failed; 0 when it did not.
extern int16_t serverError;

// Points resolvedServer at `server` (null: none) and deletes the server it held, in one
// step, so that nothing can read a discarded server.
void setResolvedServer(Resolver* server);

// The local host's name for the start-up lookup: "unknown" until start-up fills it.
constexpr std::size_t HostNameSize = 128;
extern char localHostName[HostNameSize];

// Fills localHostName from the system's host name; after a failure it keeps what it
// held.
void readLocalHostName();
// Starts the lookup of localHostName with InitialTimeout seconds. Without memory for the
// resolver, no lookup is made.
void startHostLookup();
