#pragma once

#include <cstdint>

#include <netdb.h>

#include "core/collect.h"
#include "core/services.h"

// Every live Resolver, in order of construction; dispatch() walks it for message 29000
// (stored as TimedService pointers).
extern PointerList resolverRegistry;

// Turns a host name, or an IPv4 address written as text, into an IPv4 address without
// blocking the GUI thread. One resolve() starts one lookup; its end (success, failure,
// time-out or cancellation) reaches resolved() exactly once. Numeric names never go to
// the platform's lookup but take the same message path.
class Resolver : public TimedService {
public:
    static constexpr int HostEntrySize = 1024;

    Resolver();
    // Stops waiting for an outstanding lookup, then leaves the registries.
    ~Resolver() override;

    // Records the result (address all ones on an error), ends the lookup, then calls
    // resolved(); the object is not touched after the hook.
    void complete(int16_t error, uint16_t length) override;
    // The user's hook: 0, a lookup error (11001 to 11004), the platform's refusal,
    // Timeout or Cancelled. May destroy the resolver.
    virtual void resolved(int16_t error);

    // Starts a lookup of `name` with a time-out of `seconds` (0: none). A lookup the
    // platform refuses calls resolved() before resolve() returns. No pointer to `name`
    // is kept.
    void resolve(const char* name, int16_t seconds);
    // Makes hostEntry hold `name` (cut to fit), no alias and the one `address`.
    void setHostEntry(const char* name, uint32_t address);
    // Traces the official name, each alias and each address of hostEntry.
    void traceHostEntry() const;

    alignas(hostent) char hostEntry[HostEntrySize]; // a host entry in hostent form
    uint32_t address;                               // network order; all ones: none

private:
    // Cancels the platform's lookup if one is outstanding, or gives back the handle of
    // a numeric lookup.
    void giveUpHandle();

    bool m_platformLookup = false; // `handle` is a task of the platform's lookup
    bool m_pseudoHandle = false;   // `handle` was taken for a numeric name
};
