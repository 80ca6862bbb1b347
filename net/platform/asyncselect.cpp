#include "net/platform/asyncselect.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <poll.h>

#include "core/errcodes.h"
#include "net/platform/message.h"
#include "net/platform/sockapi.h"
#include "net/platform/socketevents.h"

namespace sock {

namespace {

// The readiness events that a notifier can wait for, in the order of Selection::watches.
struct Kind {
    uint16_t event;             // ev::Read or ev::Write
    short pollEvents;           // what poll() reports for it
    QSocketNotifier::Type type; // the notifier that waits for it
};
constexpr Kind kinds[] = {
    {ev::Read, POLLIN, QSocketNotifier::Read},
    {ev::Write, POLLOUT, QSocketNotifier::Write},
};
constexpr std::size_t ReadKind = 0;
constexpr std::size_t WriteKind = 1;
constexpr std::size_t KindCount = std::size(kinds);

// An error or hang-up counts as readiness of either kind: the next call reports it.
constexpr short Trouble = POLLERR | POLLHUP;

// One readiness event of a selection. It is "reported" from its posting until the call
// that lets it be posted again (a receive for READ, a send that met WouldBlock for WRITE).
struct Watch {
    bool reported = false;
    // Made the first time the event has to be waited for; null until then.
    std::unique_ptr<QSocketNotifier> notifier;
};

// One descriptor's selection; `events` 0: none. Its notifiers outlive the selection and
// the socket, only turned off: they serve the next socket that gets the same descriptor,
// so a socket's life makes and destroys no notifier. Every change of a notifier wakes the
// event loop, so each is turned on or off only where the waiting really changes.
struct Selection {
    QPointer<QObject> window;
    uint16_t message = 0;
    uint16_t events = 0;
    Watch watches[KindCount];
};

// By handle, grown on demand; a handle is a descriptor, and the system hands out the
// lowest free ones first.
std::vector<Selection> selections;

Selection* find(int16_t handle)
{
    return handle >= 0 && std::size_t(handle) < selections.size() ? &selections[std::size_t(handle)]
                                                                  : nullptr;
}

// True when the event of `kind` is selected and may be posted.
bool wants(const Selection& selection, std::size_t kind)
{
    return (selection.events & kinds[kind].event) != 0 && !selection.watches[kind].reported;
}

void turnOff(Watch& watch)
{
    if (watch.notifier && watch.notifier->isEnabled()) {
        watch.notifier->setEnabled(false);
    }
}

void onReady(int16_t handle, std::size_t kind);

void turnOn(int16_t handle, Watch& watch, std::size_t kind)
{
    if (!watch.notifier) {
        // Made off and bound to the descriptor, then turned on: one change.
        watch.notifier = std::make_unique<QSocketNotifier>(kinds[kind].type);
        watch.notifier->setSocket(handle);
        QObject::connect(watch.notifier.get(), &QSocketNotifier::activated, watch.notifier.get(),
                         [handle, kind] { onReady(handle, kind); });
    }
    if (!watch.notifier->isEnabled()) {
        watch.notifier->setEnabled(true);
    }
}

// Posts each selected event that is ready and not yet reported, and has a notifier wait
// for each of the others. Readiness is polled here rather than left to the notifiers, so
// that what is already there is queued at once, behind what was posted before, and no
// notifier is turned on for it. A notifier that is on stays on when its event is posted:
// it is turned off only if it fires again before the receive or send (see onReady).
void arm(int16_t handle, Selection& selection)
{
    pollfd probe{handle, 0, 0};
    for (std::size_t kind = 0; kind < KindCount; ++kind) {
        if (wants(selection, kind)) {
            probe.events = short(probe.events | kinds[kind].pollEvents);
        }
    }
    if (probe.events == 0) {
        return;
    }
    if (::poll(&probe, 1, 0) < 0) {
        probe.revents = 0;
    }
    for (std::size_t kind = 0; kind < KindCount; ++kind) {
        if (!wants(selection, kind)) {
            continue;
        }
        Watch& watch = selection.watches[kind];
        if ((probe.revents & (kinds[kind].pollEvents | Trouble)) != 0) {
            watch.reported = true;
            postMessage(selection.window,
                        {selection.message, uint16_t(handle), makeLParam(kinds[kind].event, 0)});
        } else {
            turnOn(handle, watch, kind);
        }
    }
}

// A notifier has seen readiness. While its event is reported already, it has no more to
// say until the receive or send: it is turned off. Otherwise the socket is armed again,
// whose poll confirms the readiness (a receive may have taken the data since the loop
// last looked).
void onReady(int16_t handle, std::size_t kind)
{
    Selection& selection = selections[std::size_t(handle)];
    if (!wants(selection, kind)) {
        turnOff(selection.watches[kind]);
        return;
    }
    arm(handle, selection);
}

// The call that lets the event of `kind` be posted again has been made.
void selectAgain(int16_t handle, std::size_t kind)
{
    Selection* selection = find(handle);
    if (selection != nullptr && selection->watches[kind].reported) {
        selection->watches[kind].reported = false;
        arm(handle, *selection);
    }
}

} // namespace

int asyncSelect(int16_t handle, QObject* window, uint16_t message, uint16_t events)
{
    if (!isOpen(handle)) {
        return SocketError;
    }
    events &= ev::Platform;
    if (events == 0) {
        dropSelection(handle);
        return 0;
    }
    if (window == nullptr) {
        setLastError(err::Inval);
        return SocketError;
    }
    if (setNonBlocking(handle, 1) != 0) {
        return SocketError;
    }
    if (std::size_t(handle) >= selections.size()) {
        selections.resize(std::size_t(handle) + 1);
    }
    // A new selection replaces the old one: what is ready is reported afresh.
    Selection& selection = selections[std::size_t(handle)];
    selection.window = window;
    selection.message = message;
    selection.events = events;
    for (std::size_t kind = 0; kind < KindCount; ++kind) {
        selection.watches[kind].reported = false;
        if ((events & kinds[kind].event) == 0) {
            turnOff(selection.watches[kind]);
        }
    }
    arm(handle, selection);
    return 0;
}

bool isSelected(int16_t handle)
{
    const Selection* selection = find(handle);
    return selection != nullptr && selection->events != 0;
}

void selectAfterReceive(int16_t handle)
{
    selectAgain(handle, ReadKind);
}

void selectAfterWouldBlock(int16_t handle)
{
    selectAgain(handle, WriteKind);
}

void dropSelection(int16_t handle)
{
    Selection* selection = find(handle);
    if (selection == nullptr) {
        return;
    }
    selection->window = nullptr;
    selection->message = 0;
    selection->events = 0;
    for (Watch& watch : selection->watches) {
        watch.reported = false;
        turnOff(watch);
    }
}

void dropAllSelections()
{
    selections.clear();
}

} // namespace sock
