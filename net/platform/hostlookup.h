#pragma once

#include <cstddef>
#include <cstdint>

#include <netdb.h>

#include "net/platform/socketaddress.h"

class QObject;

// The asynchronous host lookup of the sockets interface. A worker thread runs the
// system resolver (gethostbyname_r, so /etc/hosts, NSS and aliases behave as usual, and
// getaddrinfo for the addresses of both families in the system's order) into storage of
// its own; then `message` is posted to the window with the non-zero task handle and
// lParam (entry length low, error high).
//
// When every address getaddrinfo finds is IPv4 (or it finds none), the entry is
// gethostbyname_r's, with its error and its order of addresses. When any is IPv6, the
// entry is an AF_INET6 one (16-byte addresses) in getaddrinfo's order, each address once,
// IPv4 ones as IPv4-mapped (::ffff:a.b.c.d); its official name and aliases are
// gethostbyname_r's when that found the name, else getaddrinfo's canonical name, else
// the name asked. The entry is copied into the
// caller's buffer on the GUI thread when that message is unpacked, and only while the
// lookup is still wanted: a caller that stops waiting cancels the task, and no lookup
// then writes into the caller's memory. The worker never touches a window or a caller.
namespace sock {

// Starts a lookup of `name`: its task handle, or 0 when it cannot start (the last
// error says why: NotInitialised, Inval, Fault, NoBufs, or the seam's refusal).
uint16_t asyncGetHostByName(QObject* window, uint16_t message, const char* name, char* buffer,
                            int size);
// Stops waiting for the task: its result is thrown away. 0, or SocketError with Inval
// for a handle that is not outstanding.
int cancelHostLookup(uint16_t task);
// Copies a finished task's entry into its caller's buffer and forgets the task; does
// nothing for a task that is not outstanding. Called when its message is unpacked.
void deliverHostEntry(uint16_t task);
// Forgets every task; called when the layer stops.
void cancelAllHostLookups();
// Takes a handle for a lookup that the caller answers itself (a numeric name), from the
// space of the task handles, which dispatch matches alike: the next free, non-zero one,
// kept from every task and every other caller until it is released. 0 while all 65535
// are in use.
uint16_t takeLookupHandle();
// Gives back a handle taken with takeLookupHandle.
void releaseLookupHandle(uint16_t handle);

// gethostbyname_r's contract.
using HostLookupFunction = int (*)(const char* name, hostent* entry, char* buffer, std::size_t size,
                                   hostent** result, int* hostError);
// The addresses part of a lookup: at most `max` addresses of `name` (IPv4 or IPv6, port
// 0) into `out` in the system resolver's order, and the name's canonical name into
// `canonical` (terminated, cut to `canonicalSize` - 1 characters; empty when it has
// none). How many addresses, or a negative value when none is found.
using HostAddressesFunction = int (*)(const char* name, SocketAddress* out, int max,
                                      char* canonical, std::size_t canonicalSize);
// Test seam: failures and slow lookups come from here, never from asking the system
// resolver for a name that does not exist; the program never installs one.
struct HostLookupSeams {
    // Runs on the worker in place of gethostbyname_r. Null: gethostbyname_r, unless
    // `addresses` is installed; then that part finds nothing (HOST_NOT_FOUND).
    HostLookupFunction lookup = nullptr;
    // Runs on the GUI thread before a lookup starts: 0 lets it start, any other value
    // refuses it with that error; null: every lookup may start.
    int16_t (*refuse)(const char* name) = nullptr;
    // Runs on the worker after `lookup`, in place of getaddrinfo (AF_UNSPEC, SOCK_DGRAM,
    // AI_CANONNAME). Null: getaddrinfo, unless `lookup` is installed; then that part
    // finds nothing. Either way a test that replaces one part of the system resolver
    // never reaches the other.
    HostAddressesFunction addresses = nullptr;
};
// Replaces every seam of the host lookup; installHostLookupSeams({}) restores the system
// resolver.
void installHostLookupSeams(const HostLookupSeams& seams);

} // namespace sock
