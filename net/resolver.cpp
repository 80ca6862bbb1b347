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

Resolver::Resolver() : TimedService(0, 0)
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
    address = inet_addr(numeric);

    if (address != INADDR_NONE) {
        setHostEntry(name, address);
        // A handle of the platform's own space, which no other lookup holds.
        const uint16_t pseudo = sock::takeLookupHandle();
        if (pseudo == 0) {
            address = INADDR_NONE;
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
            address = INADDR_NONE;
            resolved(err::NotInitialised);
            return;
        }
    } else {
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
    address = INADDR_NONE;
    if (error == 0) {
        traceHostEntry();
        const hostent* entry = hostEntryIn(hostEntry);
        if (entry->h_addr_list[0] != nullptr) {
            std::memcpy(&address, entry->h_addr_list[0], sizeof address);
        }
    }
    active = 0;
    countdown = 0;
    resolved(error);
}

void Resolver::resolved(int16_t) {}

void Resolver::setHostEntry(const char* name, uint32_t entryAddress)
{
    char* addresses[] = {reinterpret_cast<char*>(&entryAddress), nullptr};
    layoutHostEntry(hostEntry, HostEntrySize, name, nullptr, addresses);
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
        in_addr dotted{};
        std::memcpy(&dotted.s_addr, *item, sizeof dotted.s_addr);
        traceText(inet_ntoa(dotted));
    }
}
