#include "core/services.h"

#include "core/errcodes.h"

// Constructed in this order at start-up, destroyed in reverse order at exit (the
// timer list first); destroying a list destroys none of its members.
PointerList serviceRegistry;
PointerList timerList;

namespace {

// The last id given out. Ids run from 1 to 32767 and then start again at 1, so that a live
// object's id is always positive and the negated id of a destroyed one always negative,
// however many objects a run makes (a bulk run makes more than 32767 sockets).
int16_t idCounter = 0;

int16_t nextId()
{
    idCounter = idCounter == INT16_MAX ? int16_t(1) : int16_t(idCounter + 1);
    return idCounter;
}

} // namespace

Service::Service(int16_t initiallyActive) : active(initiallyActive), id(nextId())
{
    serviceRegistry.insert(this, -1);
}

Service::~Service()
{
    serviceRegistry.remove(this);
    // A stale pointer to a destroyed object shows a negative id. The store is volatile:
    // a compiler may otherwise drop it as a write to an object whose lifetime ends here.
    *static_cast<volatile int16_t*>(&id) = int16_t(-id);
}

Timer::Timer(int16_t seconds) : countdown(seconds)
{
    timerList.insert(this, -1);
}

Timer::~Timer()
{
    timerList.remove(this);
}

TimedService::TimedService(int16_t serviceHandle, int16_t seconds)
    : Service(0), Timer(seconds), handle(serviceHandle)
{
}

void TimedService::release()
{
    complete(err::Cancelled, 0);
}

void TimedService::expired()
{
    complete(err::Timeout, 0);
}

void tick()
{
    // An expiry may destroy its own object and others; the cursor keeps the walk
    // correct, since we never hold on to an element after its expired() runs.
    ListCursor cursor(timerList);
    while (void* element = cursor.next()) {
        Timer* timer = static_cast<Timer*>(element);
        if (timer->countdown <= 0) {
            continue;
        }
        if (--timer->countdown == 0) {
            timer->expired();
        }
    }
}

void dispatch(PointerList& registry, uint16_t handle, int16_t error, uint16_t value)
{
    // Nothing changes the list while it is searched, and nothing of it is used once the
    // object found has been called: a plain scan serves, without a cursor.
    for (int16_t index = 0; index < registry.count; ++index) {
        TimedService* service = static_cast<TimedService*>(registry.items[index]);
        if (uint16_t(service->handle) == handle && service->active != 0) {
            service->complete(error, value);
            return;
        }
    }
}

void closeAll()
{
    // A release may destroy its object (and others); the cursor survives that.
    ListCursor cursor(serviceRegistry);
    while (void* element = cursor.next()) {
        Service* service = static_cast<Service*>(element);
        if (service->active != 0) {
            service->release();
        }
    }
}
