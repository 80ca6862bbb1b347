#pragma once

#include <cstdint>

#include <netdb.h>

#include "core/pointerlist.h"
#include "core/services.h"
#include "net/platform/socketaddress.h"

// Every live Resolver, in order of construction; dispatch() walks it for
// HostLookupMessage (stored as TimedService pointers).
extern PointerList resolverRegistry;

// Turns a host name, or an IPv4 or IPv6 address written as text, into a socket address
// without blocking the GUI thread. One resolve() starts one lookup; its end (success,
// failure, time-out or cancellation) reaches resolved() exactly once. Numeric names (an
// IPv4 address as inet_addr reads it, or a text that parseIpv6Text finds Valid) never go
// to the platform's lookup but take the same message path.
class Resolver : public TimedService {
public:
    static constexpr int HostEntrySize = 1024;

    Resolver();
    // Stops waiting for an outstanding lookup, then leaves the registries.
    ~Resolver() override;

    // Records the result (address all ones and socketAddress none on an error), ends the
    // lookup, then calls resolved(); the object is not touched after the hook.
    void complete(int16_t error, uint16_t length) override;
    // The user's hook: 0, a lookup error (11001 to 11004), the platform's refusal,
    // Timeout or Cancelled. May destroy the resolver.
    virtual void resolved(int16_t error);

    // Starts a lookup of `name` with a time-out of `seconds` (0: none). A lookup the
    // platform refuses calls resolved() before resolve() returns. No pointer to `name`
    // is kept.
    void resolve(const char* name, int16_t seconds);
    // Makes hostEntry hold `name` (cut to fit), no alias and the one IPv4 `address`
    // (network order).
    void setHostEntry(const char* name, uint32_t address);
    // The same with an address of either family: an IPv6 one makes an AF_INET6 entry,
    // and its scope, which a host entry cannot hold, is kept for socketAddress.
    void setHostEntry(const char* name, const SocketAddress& address);
    // Traces the official name, each alias and each address of hostEntry (dotted for
    // IPv4, also when IPv4-mapped; RFC 5952 for IPv6).
    void traceHostEntry() const;

    alignas(hostent) char hostEntry[HostEntrySize]; // a host entry in hostent form
    // The first address of the entry, network order, when it is IPv4 (or IPv4-mapped);
    // all ones: none, or an IPv6 one.
    uint32_t address;
    // The first address of the entry, port 0: IPv4 (also for an IPv4-mapped one) or IPv6
    // with the scope of a numeric name's zone; noAddress(): none.
    SocketAddress socketAddress;

private:
    // Cancels the platform's lookup if one is outstanding, or gives back the handle of
    // a numeric lookup.
    void giveUpHandle();
    // No address: after an error, or before the lookup of a name that is not numeric.
    void forgetAddress();
    // address and socketAddress from the first address of hostEntry, if any.
    void takeFirstAddress();

    bool m_platformLookup = false; // `handle` is a task of the platform's lookup
    bool m_pseudoHandle = false;   // `handle` was taken for a numeric name
    uint32_t m_scope = 0;          // the scope of hostEntry's IPv6 address; 0: none
};
