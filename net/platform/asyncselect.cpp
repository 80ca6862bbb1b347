#include "net/platform/asyncselect.h"

#include <map>
#include <memory>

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

// One socket's selection. A readiness event is "reported" from its posting until the
// call that lets it be posted again (a receive for READ, a send that met WouldBlock for
// WRITE); meanwhile its notifier is off.
struct Selection {
    QPointer<QObject> window;
    uint16_t message = 0;
    uint16_t events = 0;
    bool readReported = false;
    bool writeReported = false;
    std::unique_ptr<QSocketNotifier> readNotifier;
    std::unique_ptr<QSocketNotifier> writeNotifier;
};

std::map<int16_t, Selection> selections;

void post(int16_t handle, const Selection& selection, uint16_t event)
{
    postMessage(selection.window, {selection.message, uint16_t(handle), makeLParam(event, 0)});
}

void arm(int16_t handle, Selection& selection);

// A notifier has seen readiness that was not there when the socket was last armed.
void onReady(int16_t handle)
{
    auto found = selections.find(handle);
    if (found != selections.end()) {
        arm(handle, found->second);
    }
}

QSocketNotifier* notifier(int16_t handle, std::unique_ptr<QSocketNotifier>& slot,
                          QSocketNotifier::Type type)
{
    if (!slot) {
        slot = std::make_unique<QSocketNotifier>(handle, type);
        QObject::connect(slot.get(), &QSocketNotifier::activated, slot.get(),
                         [handle] { onReady(handle); });
    }
    return slot.get();
}

// Posts each selected event that is ready and not yet reported; watches for the
// others. Readiness is polled here rather than left to the notifiers, so that what is
// already there when selecting is queued at once, behind what was posted before.
void arm(int16_t handle, Selection& selection)
{
    const bool wantRead = (selection.events & ev::Read) != 0 && !selection.readReported;
    const bool wantWrite = (selection.events & ev::Write) != 0 && !selection.writeReported;
    pollfd probe{handle, short((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0)), 0};
    if (probe.events != 0 && ::poll(&probe, 1, 0) < 0) {
        probe.revents = 0;
    }
    // An error or hang-up counts as readiness: the next call reports it.
    const short trouble = POLLERR | POLLHUP;
    if (wantRead) {
        const bool ready = (probe.revents & (POLLIN | trouble)) != 0;
        if (ready) {
            selection.readReported = true;
            post(handle, selection, ev::Read);
        }
        notifier(handle, selection.readNotifier, QSocketNotifier::Read)->setEnabled(!ready);
    }
    if (wantWrite) {
        const bool ready = (probe.revents & (POLLOUT | trouble)) != 0;
        if (ready) {
            selection.writeReported = true;
            post(handle, selection, ev::Write);
        }
        notifier(handle, selection.writeNotifier, QSocketNotifier::Write)->setEnabled(!ready);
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
    // A new selection replaces the old one: what is ready is reported afresh.
    Selection& selection = selections[handle];
    selection.window = window;
    selection.message = message;
    selection.events = events;
    selection.readReported = false;
    selection.writeReported = false;
    for (QSocketNotifier* watcher : {selection.readNotifier.get(), selection.writeNotifier.get()}) {
        if (watcher != nullptr) {
            watcher->setEnabled(false);
        }
    }
    arm(handle, selection);
    return 0;
}

bool isSelected(int16_t handle)
{
    return selections.count(handle) != 0;
}

void selectAfterReceive(int16_t handle)
{
    auto found = selections.find(handle);
    if (found != selections.end() && found->second.readReported) {
        found->second.readReported = false;
        arm(handle, found->second);
    }
}

void selectAfterWouldBlock(int16_t handle)
{
    auto found = selections.find(handle);
    if (found != selections.end() && found->second.writeReported) {
        found->second.writeReported = false;
        arm(handle, found->second);
    }
}

void dropSelection(int16_t handle)
{
    selections.erase(handle);
}

void dropAllSelections()
{
    selections.clear();
}

} // namespace sock
