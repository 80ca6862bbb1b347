#include "net/platform/hostlookup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <sys/socket.h>

#include "core/addresstext.h"
#include "core/errcodes.h"
#include "net/platform/hostentry.h"
#include "net/platform/message.h"
#include "net/platform/sockapi.h"

namespace sock {

namespace {

// What the worker fills in. `name` and the size of `image` are set before it starts; the
// rest it writes before it sets `written`, and the GUI thread reads them only after seeing
// it set. The task's finished future orders the two already, but inside Qt, out of sight
// of a thread checker; the release and acquire of `written` state that order in our own
// code, without a lock.
struct LookupResult {
    std::string name;
    std::vector<char> image; // the host entry, laid out with pointers into `image`
    int16_t error = 0;
    uint16_t length = 0;
    std::atomic<bool> written{false};
};

// An outstanding lookup, on the GUI thread. The worker holds only its own share of
// `result`, so forgetting the task here leaves it nothing of ours to touch.
struct Task {
    QPointer<QObject> window;
    uint16_t message = 0;
    char* buffer = nullptr;
    std::shared_ptr<LookupResult> result;
    std::unique_ptr<QFutureWatcher<void>> watcher;
    bool finished = false;
};

std::map<uint16_t, Task> tasks;
// Handles taken for lookups that their callers answer themselves.
std::set<uint16_t> reservedHandles;
uint16_t nextTaskHandle = 1;
HostLookupSeams seams;

// h_errno values and the error numbers that stand for them.
int16_t errorFromHostError(int hostError)
{
    switch (hostError) {
    case HOST_NOT_FOUND:
        return err::HostNotFound;
    case TRY_AGAIN:
        return err::TryAgain;
    case NO_DATA:
        return err::NoData;
    default: // NO_RECOVERY, NETDB_INTERNAL
        return err::NoRecovery;
    }
}

// The most addresses taken from getaddrinfo; far more than a host entry of the
// resolver's size holds.
constexpr int MaxAddresses = 64;

// The two parts of the system resolver a lookup runs, or what stands in for them; null:
// that part finds nothing.
struct Resolvers {
    HostLookupFunction lookup = nullptr;
    HostAddressesFunction addresses = nullptr;
};

// What getaddrinfo gives for a name.
struct AddressPart {
    SocketAddress addresses[MaxAddresses];
    int count = 0;
    char canonical[NI_MAXHOST] = {};
};

// getaddrinfo for the addresses of both families in the system's order, as the
// HostAddressesFunction contract has it. No AI_ADDRCONFIG: it would leave out ::1
// where loopback is the only interface with IPv6.
int systemAddresses(const char* name, SocketAddress* out, int max, char* canonical,
                    std::size_t canonicalSize)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0) {
        return -1;
    }
    canonical[0] = '\0';
    if (found->ai_canonname != nullptr) {
        std::strncat(canonical, found->ai_canonname, canonicalSize - 1);
    }
    int count = 0;
    for (const addrinfo* item = found; item != nullptr && count < max; item = item->ai_next) {
        SocketAddress& address = out[count];
        if ((item->ai_family == AF_INET || item->ai_family == AF_INET6) &&
            item->ai_addrlen <= sizeof address) {
            address = noAddress();
            std::memcpy(&address, item->ai_addr, item->ai_addrlen);
            setPort(address, 0);
            ++count;
        }
    }
    freeaddrinfo(found);
    return count;
}

// The entry at `name`, `aliases` and `addresses` (of `family`) into `result`.
void layOut(LookupResult& result, const char* name, char* const* aliases, char* const* addresses,
            int family)
{
    const int used =
        layoutHostEntry(result.image.data(), result.image.size(), name, aliases, addresses, family);
    if (used < 0) {
        result.error = err::NoBufs;
        return;
    }
    result.length = uint16_t(used);
}

// The AF_INET6 entry of getaddrinfo's addresses into `result`, named as gethostbyname_r's
// entry `named` when it found the name.
void layOutIpv6Entry(LookupResult& result, const hostent* named, const AddressPart& part)
{
    uint8_t bytes[MaxAddresses][Ipv6Size];
    char* list[MaxAddresses + 1];
    int count = 0;
    for (int i = 0; i < part.count; ++i) {
        const SocketAddress& address = part.addresses[i];
        uint8_t* slot = bytes[count];
        if (familyOf(address) == AF_UNSPEC) {
            continue; // none of either family: nothing to list
        }
        if (familyOf(address) == AF_INET6) {
            std::memcpy(slot, &address.v6.sin6_addr, Ipv6Size);
        } else {
            // ::ffff:a.b.c.d, in a slot that may hold a duplicate left out before
            std::memset(slot, 0, Ipv6Size);
            slot[10] = 0xff;
            slot[11] = 0xff;
            std::memcpy(slot + (Ipv6Size - Ipv4Size), &address.v4.sin_addr, Ipv4Size);
        }
        const auto same = [slot](const char* earlier) {
            return std::memcmp(earlier, slot, Ipv6Size) == 0;
        };
        if (std::none_of(list, list + count, same)) {
            list[count++] = reinterpret_cast<char*>(slot);
        }
    }
    list[count] = nullptr;
    const char* name = named != nullptr            ? named->h_name
                       : part.canonical[0] != '\0' ? part.canonical
                                                   : result.name.c_str();
    layOut(result, name, named != nullptr ? named->h_aliases : nullptr, list, AF_INET6);
}

// Fills in `result` on the worker.
void fillResult(LookupResult& result, const Resolvers& resolvers)
{
    hostent entry{};
    hostent* found = nullptr;
    // Without gethostbyname_r's part, the name is one that part did not find.
    int hostError = resolvers.lookup != nullptr ? 0 : HOST_NOT_FOUND;
    int status = 0;
    std::vector<char> scratch(1024);
    while (resolvers.lookup != nullptr &&
           (status = resolvers.lookup(result.name.c_str(), &entry, scratch.data(), scratch.size(),
                                      &found, &hostError)) == ERANGE &&
           scratch.size() < (std::size_t(1) << 20)) {
        scratch.resize(scratch.size() * 2);
    }
    const hostent* named = status == 0 ? found : nullptr;

    AddressPart part;
    if (resolvers.addresses != nullptr) {
        part.count =
            std::clamp(resolvers.addresses(result.name.c_str(), part.addresses, MaxAddresses,
                                           part.canonical, sizeof part.canonical),
                       0, MaxAddresses);
        part.canonical[sizeof part.canonical - 1] = '\0';
    }
    const auto ipv6 = [](const SocketAddress& a) { return familyOf(a) == AF_INET6; };
    if (std::any_of(part.addresses, part.addresses + part.count, ipv6)) {
        layOutIpv6Entry(result, named, part);
        return;
    }
    // IPv4 only, or nothing from getaddrinfo: gethostbyname_r's entry as it is.
    if (named == nullptr) {
        result.error = errorFromHostError(status != 0 ? NO_RECOVERY : hostError);
        return;
    }
    if (named->h_addrtype != AF_INET || named->h_length != 4) {
        result.error = err::NoData;
        return;
    }
    layOut(result, named->h_name, named->h_aliases, named->h_addr_list, AF_INET);
}

// Runs on the worker: touches nothing but `result`.
void runLookup(LookupResult& result, const Resolvers& resolvers)
{
    fillResult(result, resolvers);
    result.written.store(true, std::memory_order_release);
}

// A free, non-zero handle: the next one from the counter, passing over those in use by a
// task or taken by a caller, so that one lookup's message never reaches another.
uint16_t takeTaskHandle()
{
    for (uint32_t tries = 0; tries < 65535; ++tries) {
        const uint16_t handle = nextTaskHandle;
        nextTaskHandle = uint16_t(nextTaskHandle + 1);
        if (nextTaskHandle == 0) {
            nextTaskHandle = 1;
        }
        if (handle != 0 && tasks.count(handle) == 0 && reservedHandles.count(handle) == 0) {
            return handle;
        }
    }
    return 0;
}

// The worker has finished: post the result while the lookup is still wanted.
void onFinished(uint16_t handle)
{
    auto found = tasks.find(handle);
    if (found == tasks.end()) {
        return;
    }
    Task& task = found->second;
    const LookupResult& result = *task.result;
    // The future finishes only after the worker has written its result; this acquire,
    // paired with the worker's release, states that order in our own code.
    result.written.load(std::memory_order_acquire);
    task.finished = true;
    postHostLookupResult(task.window,
                         {task.message, handle, makeLParam(result.length, result.error)}, handle);
}

int16_t refusal(QObject* window, const char* name, const char* buffer, int size)
{
    if (!started()) {
        return err::NotInitialised;
    }
    if (window == nullptr || size <= 0 || size > 65535) {
        return err::Inval;
    }
    if (name == nullptr || buffer == nullptr) {
        return err::Fault;
    }
    return seams.refuse != nullptr ? seams.refuse(name) : int16_t(0);
}

} // namespace

uint16_t asyncGetHostByName(QObject* window, uint16_t message, const char* name, char* buffer,
                            int size)
{
    if (const int16_t error = refusal(window, name, buffer, size); error != 0) {
        setLastError(error);
        return 0;
    }
    const uint16_t handle = takeTaskHandle();
    if (handle == 0) {
        setLastError(err::NoBufs);
        return 0;
    }
    auto result = std::make_shared<LookupResult>();
    result->name = name;
    result->image.resize(std::size_t(size));

    QPromise<void> promise;
    auto watcher = std::make_unique<QFutureWatcher<void>>();
    QObject::connect(watcher.get(), &QFutureWatcherBase::finished, watcher.get(),
                     [handle] { onFinished(handle); });
    watcher->setFuture(promise.future());
    promise.start();
    // A test that replaces one part of the system resolver gets nothing from the other.
    const bool replaced = seams.lookup != nullptr || seams.addresses != nullptr;
    const Resolvers resolvers{replaced ? seams.lookup : gethostbyname_r,
                              replaced ? seams.addresses : systemAddresses};
    try {
        std::thread worker([promise = std::move(promise), result, resolvers]() mutable {
            runLookup(*result, resolvers);
            promise.finish();
        });
        worker.detach();
    } catch (const std::system_error&) {
        setLastError(err::NoBufs);
        return 0;
    }
    tasks[handle] = Task{window, message, buffer, std::move(result), std::move(watcher), false};
    return handle;
}

int cancelHostLookup(uint16_t task)
{
    if (tasks.erase(task) == 0) {
        setLastError(err::Inval);
        return SocketError;
    }
    return 0;
}

void deliverHostEntry(uint16_t task)
{
    auto found = tasks.find(task);
    if (found == tasks.end() || !found->second.finished) {
        return;
    }
    const LookupResult& result = *found->second.result;
    if (result.error == 0) {
        copyHostEntry(found->second.buffer, result.image.data(), result.image.size());
    }
    tasks.erase(found);
}

void cancelAllHostLookups()
{
    tasks.clear();
    reservedHandles.clear();
}

uint16_t takeLookupHandle()
{
    const uint16_t handle = takeTaskHandle();
    if (handle != 0) {
        reservedHandles.insert(handle);
    }
    return handle;
}

void releaseLookupHandle(uint16_t handle)
{
    reservedHandles.erase(handle);
}

void installHostLookupSeams(const HostLookupSeams& replacement)
{
    seams = replacement;
}

} // namespace sock
