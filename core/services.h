#pragma once

#include <cstdint>

#include "core/pointerlist.h"

// An object that takes part in asynchronous notifications. Every live Service is
// in serviceRegistry, in order of construction.
class Service {
public:
    // Takes the next id from the 16-bit counter: the first object gets 1, and after 32767
    // the ids start again at 1, so a live object's id is always positive.
    explicit Service(int16_t initiallyActive);
    // Leaves the registry; the id is negated.
    virtual ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Gives up whatever the object waits for.
    virtual void release() = 0;

    int16_t active; // non-zero once an asynchronous operation has started
    int16_t id;     // serial number printed at the start of trace lines; negative: destroyed
};

// A countdown in whole seconds, advanced by tick(). Every live Timer is in
// timerList, in order of construction.
class Timer {
public:
    explicit Timer(int16_t seconds);
    virtual ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Called by tick() when the countdown reaches 0.
    virtual void expired() = 0;

    int16_t countdown; // whole seconds left; 0 or less: idle
};

// A Service with a Timer and a handle. Every outcome (a notification, the expiry of
// its timer, its cancellation) arrives through complete(error, value).
class TimedService : public Service, public Timer {
public:
    TimedService(int16_t handle, int16_t seconds);
    ~TimedService() override = default;

    // complete(Cancelled, 0).
    void release() override;
    // The event entry: error is 0, a socket error, Timeout or Cancelled; value
    // belongs to the derived class.
    virtual void complete(int16_t error, uint16_t value) = 0;
    // complete(Timeout, 0).
    void expired() override;

    int16_t handle; // what notifications for this object carry as their handle
};

// Every live Service, and every live Timer.
extern PointerList serviceRegistry;
extern PointerList timerList;

// Advances every armed timer by one second; an expiry may destroy any object,
// including the one whose timer expired (the walk survives removals).
void tick();

// Delivers complete(error, value) to the first active object of `registry` (a list
// of TimedService pointers) whose handle equals `handle`; a notification that no
// active object carries is dropped.
void dispatch(PointerList& registry, uint16_t handle, int16_t error, uint16_t value);

// Releases every active service; a release may destroy its object.
void closeAll();
