#include "net/resolver.h"

#include <cstring>

#include <arpa/inet.h>

#include "core/errcodes.h"
#include "core/sinks.h"
#include "net/platform/hostentry.h"
#include "net/platform/hostlookup.h"
#include "net/platform/message.h"
#include "net/platform/sockapi.h"
#include "net/sockets.h"

PointerList resolverRegistry;

namespace {

// A bracketed name shorter than this is unwrapped before the numeric test; the
// longest dotted address in brackets has 17 characters.
constexpr std::size_t BracketLimit = 18;

void traceText(const char* text)
{
    trace([&](TraceStream& line) { line << "  " << text; });
}

} // namespace

Resolver::Resolver() : TimedService(0, 0), socketAddress(noAddress())
{
    trace([&](TraceStream& line) { line << id << " Resolver::Construct"; });
    address = INADDR_NONE;
    setHostEntry("", INADDR_NONE);
    resolverRegistry.insert(static_cast<TimedService*>(this), -1);
}

Resolver::~Resolver()
{
    trace([&](TraceStream& line) { line << id << " Resolver::Destroy"; });
    giveUpHandle();
    resolverRegistry.remove(static_cast<TimedService*>(this));
}

void Resolver::giveUpHandle()
{
    if (m_platformLookup) {
        sock::cancelHostLookup(uint16_t(handle));
        m_platformLookup = false;
    }
    if (m_pseudoHandle) {
        sock::releaseLookupHandle(uint16_t(handle));
        m_pseudoHandle = false;
    }
}

void Resolver::resolve(const char* name, int16_t seconds)
{
    if (name == nullptr) {
        name = "";
    }
    trace([&](TraceStream& line) {
        line << id << " Resolver::resolve " << name << " (" << seconds << ")";
    });
    // A resolver serves one lookup at a time: one still outstanding is given up, so it
    // can never write into this resolver later.
    giveUpHandle();

    char unwrapped[BracketLimit];
    const char* numeric = name;
    if (name[0] == '[' && std::strlen(name) < BracketLimit) {
        std::strcpy(unwrapped, name + 1);
        if (char* close = std::strchr(unwrapped, ']')) {
            *close = '\0';
        }
        numeric = unwrapped;
    }
    SocketAddress parsed = noAddress();
    if (const uint32_t ipv4 = inet_addr(numeric); ipv4 != INADDR_NONE) {
        parsed = ipv4Address(ipv4);
    } else {
        parseIpv6Text(name, parsed); // sets `parsed` for a valid IPv6 address only
    }

    if (familyOf(parsed) != AF_UNSPEC) {
        setHostEntry(name, parsed);
        takeFirstAddress();
        // A handle of the platform's own space, which no other lookup holds.
        const uint16_t pseudo = sock::takeLookupHandle();
        if (pseudo == 0) {
            forgetAddress();
            resolved(err::NoBufs);
            return;
        }
        handle = int16_t(pseudo);
        m_pseudoHandle = true;
        // Through the queue as well, so the hook never runs inside resolve().
        if (!postMessage(notificationWindow(), {HostLookupMessage, uint16_t(handle), 0})) {
            // No notification window (the sockets interface never started): the answer
            // could never arrive, so the lookup is refused like one the platform cannot
            // start, rather than left to time out.
            giveUpHandle();
            forgetAddress();
            resolved(err::NotInitialised);
            return;
        }
    } else {
        forgetAddress();
        m_scope = 0; // the platform's entry has no scope
        const uint16_t task = sock::asyncGetHostByName(notificationWindow(), HostLookupMessage,
                                                       name, hostEntry, HostEntrySize);
        if (task == 0) {
            resolved(sock::lastError());
            return;
        }
        handle = int16_t(task);
        m_platformLookup = true;
    }
    active = 1;
    countdown = seconds;
}

void Resolver::complete(int16_t error, uint16_t)
{
    trace([&](TraceStream& line) { line << id << " Resolver::complete " << errorName(error); });
    // Ended by a time-out or a release, the platform's lookup must not write into
    // hostEntry later; ended by its message, the task is already gone. Either way the
    // handle is free for another lookup.
    giveUpHandle();
    // No address after an error, nor after a success whose entry lists none.
    if (error == 0) {
        traceHostEntry();
        takeFirstAddress();
    } else {
        forgetAddress();
    }
    active = 0;
    countdown = 0;
    resolved(error);
}

void Resolver::resolved(int16_t) {}

void Resolver::forgetAddress()
{
    address = INADDR_NONE;
    socketAddress = noAddress();
}

void Resolver::takeFirstAddress()
{
    forgetAddress();
    const hostent* entry = hostEntryIn(hostEntry);
    if (entry->h_addr_list[0] != nullptr) {
        socketAddress = entryAddress(entry->h_addrtype, entry->h_addr_list[0], m_scope);
        if (familyOf(socketAddress) == AF_INET) {
            address = socketAddress.v4.sin_addr.s_addr;
        }
    }
}

void Resolver::setHostEntry(const char* name, uint32_t ipv4)
{
    setHostEntry(name, ipv4Address(ipv4));
}

void Resolver::setHostEntry(const char* name, const SocketAddress& one)
{
    const bool ipv6 = familyOf(one) == AF_INET6;
    m_scope = ipv6 ? one.v6.sin6_scope_id : 0;
    SocketAddress copy = one;
    char* addresses[] = {ipv6 ? reinterpret_cast<char*>(&copy.v6.sin6_addr)
                              : reinterpret_cast<char*>(&copy.v4.sin_addr),
                         nullptr};
    layoutHostEntry(hostEntry, HostEntrySize, name, nullptr, addresses, ipv6 ? AF_INET6 : AF_INET);
}

void Resolver::traceHostEntry() const
{
    if (!traceLinesTaken()) {
        return; // nothing to format, not even the dotted addresses
    }
    const hostent* entry = hostEntryIn(hostEntry);
    traceText(entry->h_name);
    for (char* const* alias = entry->h_aliases; *alias != nullptr; ++alias) {
        traceText(*alias);
    }
    for (char* const* item = entry->h_addr_list; *item != nullptr; ++item) {
        char text[MaxAddressText + 1];
        *writeAddressText(text, entryAddress(entry->h_addrtype, *item)) = '\0';
        traceText(text);
    }
}
