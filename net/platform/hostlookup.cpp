#include "net/platform/hostlookup.h"

#include <atomic>
#include <cerrno>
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

// Fills in `result` on the worker.
void fillResult(LookupResult& result, HostLookupFunction lookup)
{
    hostent entry{};
    hostent* found = nullptr;
    int hostError = 0;
    std::vector<char> scratch(1024);
    int status;
    while ((status = lookup(result.name.c_str(), &entry, scratch.data(), scratch.size(), &found,
                            &hostError)) == ERANGE &&
           scratch.size() < (std::size_t(1) << 20)) {
        scratch.resize(scratch.size() * 2);
    }
    if (status != 0 || found == nullptr) {
        result.error = errorFromHostError(status != 0 ? NO_RECOVERY : hostError);
        return;
    }
    if (found->h_addrtype != AF_INET || found->h_length != 4) {
        result.error = err::NoData;
        return;
    }
    const int used = layoutHostEntry(result.image.data(), result.image.size(), found->h_name,
                                     found->h_aliases, found->h_addr_list);
    if (used < 0) {
        result.error = err::NoBufs;
        return;
    }
    result.length = uint16_t(used);
}

// Runs on the worker: touches nothing but `result`.
void runLookup(LookupResult& result, HostLookupFunction lookup)
{
    fillResult(result, lookup);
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
    const HostLookupFunction lookup = seams.lookup != nullptr ? seams.lookup : gethostbyname_r;
    try {
        std::thread worker([promise = std::move(promise), result, lookup]() mutable {
            runLookup(*result, lookup);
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
