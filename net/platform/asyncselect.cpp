#include "net/platform/asyncselect.h"

#include <cerrno>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "core/errcodes.h"
#include "net/platform/message.h"
#include "net/platform/sockapi.h"
#include "net/platform/socketevents.h"

namespace sock {

namespace {

// The notifiers that a selection can wait with, in the order of Selection::notifiers.
struct Kind {
    uint16_t event;             // the datagram event it waits for: ev::Read or ev::Write
    uint16_t streamEvents;      // the stream events it waits for
    short pollEvents;           // what poll() reports for it
    QSocketNotifier::Type type; // the notifier that waits for it
};
// A stream socket's data, the peer's close and a reset all wake the read notifier; room
// to send and the end of a connection attempt wake the write notifier.
constexpr Kind kinds[] = {
    {ev::Read, ev::Read | ev::Close, POLLIN, QSocketNotifier::Read},
    {ev::Write, ev::Write | ev::Connect, POLLOUT, QSocketNotifier::Write},
};
constexpr std::size_t ReadKind = 0;
constexpr std::size_t WriteKind = 1;
constexpr std::size_t KindCount = std::size(kinds);

// An error or hang-up counts as readiness of either kind: the next call reports it.
constexpr short Trouble = POLLERR | POLLHUP;
// What a stream socket's probe asks for: everything its connection's state shows in.
constexpr short StreamProbe = POLLIN | POLLOUT | POLLRDHUP;

// How far a stream socket's connection has come.
enum class Link : uint8_t {
    Idle,       // no attempt under way, nothing to report
    Connecting, // connectTo has started an attempt; CONNECT reports its end
    Connected,
};

// One descriptor's selection; `events` 0: none. Its notifiers outlive the selection and
// the socket, only turned off: they serve the next socket that gets the same descriptor,
// so a socket's life makes and destroys no notifier. Every change of a notifier wakes the
// event loop, so each is turned on or off only where the waiting really changes. The
// state of a stream socket's connection outlives a selection too; it is forgotten when
// the socket closes.
struct Selection {
    QPointer<QObject> window;
    uint16_t message = 0;
    uint16_t events = 0;
    // The events posted until the call that lets them be posted again (a receive for
    // READ, a send that met WouldBlock for WRITE; a new selection for every event).
    uint16_t reported = 0;
    // Made the first time an event of its kind has to be waited for; null until then.
    std::unique_ptr<QSocketNotifier> notifiers[KindCount];
    bool stream = false;
    Link link = Link::Idle;
    int16_t failure = 0; // the error that ended the connection, which CLOSE reports
};

// By handle, grown on demand; a handle is a descriptor, and the system hands out the
// lowest free ones first.
std::vector<Selection> selections;

Selection* find(int16_t handle)
{
    return handle >= 0 && std::size_t(handle) < selections.size() ? &selections[std::size_t(handle)]
                                                                  : nullptr;
}

Selection& grow(int16_t handle)
{
    if (std::size_t(handle) >= selections.size()) {
        selections.resize(std::size_t(handle) + 1);
    }
    return selections[std::size_t(handle)];
}

// True when `event` is selected and may be posted.
bool wants(const Selection& selection, uint16_t event)
{
    return (selection.events & event) != 0 && (selection.reported & event) == 0;
}

// The events that the notifier of `kind` waits for on this selection's socket.
uint16_t eventsOf(const Selection& selection, std::size_t kind)
{
    return selection.stream ? kinds[kind].streamEvents : kinds[kind].event;
}

// True when an event that the notifier of `kind` waits for is selected and may be posted.
bool wantsKind(const Selection& selection, std::size_t kind)
{
    return wants(selection, eventsOf(selection, kind));
}

void turnOff(std::unique_ptr<QSocketNotifier>& notifier)
{
    if (notifier && notifier->isEnabled()) {
        notifier->setEnabled(false);
    }
}

void onReady(int16_t handle, std::size_t kind);

// What one arming of a selection has done with each kind: bit `kind` is set when an
// event of that kind was posted or is waited for.
using KindSet = unsigned;

class Arming {
public:
    Arming(int16_t handle, Selection& selection) : m_handle(handle), m_selection(selection) {}

    void post(uint16_t event, int16_t error, std::size_t kind)
    {
        m_selection.reported |= event;
        m_busy |= 1u << kind;
        postMessage(m_selection.window,
                    {m_selection.message, uint16_t(m_handle), makeLParam(event, error)});
    }

    void wait(std::size_t kind)
    {
        m_busy |= 1u << kind;
        std::unique_ptr<QSocketNotifier>& notifier = m_selection.notifiers[kind];
        if (!notifier) {
            // Made off and bound to the descriptor, then turned on: one change.
            notifier = std::make_unique<QSocketNotifier>(kinds[kind].type);
            notifier->setSocket(m_handle);
            const int16_t handle = m_handle;
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                             [handle, kind] { onReady(handle, kind); });
        }
        if (!notifier->isEnabled()) {
            notifier->setEnabled(true);
        }
    }

    KindSet busy() const { return m_busy; }

private:
    int16_t m_handle;
    Selection& m_selection;
    KindSet m_busy = 0;
};

// poll() at once for `events`: what it reports, none when it fails.
short probe(int16_t handle, short events)
{
    pollfd probe{handle, events, 0};
    return ::poll(&probe, 1, 0) < 0 ? 0 : probe.revents;
}

// The socket's pending error (SO_ERROR, which reading clears), as an error number; 0: none.
int16_t pendingError(int16_t handle)
{
    int value = 0;
    socklen_t length = sizeof value;
    if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &value, &length) != 0) {
        value = errno;
    }
    return value != 0 ? errorFromErrno(value) : int16_t(0);
}

// The bytes that a receive could take now; 0 at the end of the stream.
int bytesWaiting(int16_t handle)
{
    int count = 0;
    return ::ioctl(handle, FIONREAD, &count) == 0 ? count : 0;
}

void armDatagram(Arming& arming, int16_t handle, const Selection& selection)
{
    short events = 0;
    for (std::size_t kind = 0; kind < KindCount; ++kind) {
        if (wants(selection, kinds[kind].event)) {
            events = short(events | kinds[kind].pollEvents);
        }
    }
    if (events == 0) {
        return;
    }
    // Room to send on a socket that has sent nothing is certain: no check is needed.
    const short revents =
        events == POLLOUT && isFresh(handle) ? short(POLLOUT) : probe(handle, events);
    for (std::size_t kind = 0; kind < KindCount; ++kind) {
        if (!wants(selection, kinds[kind].event)) {
            continue;
        }
        if ((revents & (kinds[kind].pollEvents | Trouble)) != 0) {
            arming.post(kinds[kind].event, 0, kind);
        } else {
            arming.wait(kind);
        }
    }
}

void armStream(Arming& arming, int16_t handle, Selection& selection)
{
    uint16_t wanted = selection.events & ~selection.reported;
    const bool connecting = selection.link == Link::Connecting;
    if (selection.link == Link::Idle || (connecting && (wanted & ev::Connect) == 0) ||
        (wanted & (ev::Read | ev::Write | ev::Connect | ev::Close)) == 0) {
        return;
    }
    const short revents = probe(handle, StreamProbe);
    if (connecting) {
        if ((revents & (POLLOUT | Trouble)) == 0) {
            arming.wait(WriteKind);
            return;
        }
        const int16_t error = pendingError(handle);
        selection.link = error == 0 ? Link::Connected : Link::Idle;
        arming.post(ev::Connect, error, WriteKind);
        if (error != 0) {
            return;
        }
        wanted &= uint16_t(~ev::Connect);
    }
    if (selection.failure == 0 && (revents & POLLERR) != 0) {
        selection.failure = pendingError(handle);
    }
    if (selection.failure != 0) {
        // A failed connection reports nothing but its end.
        if ((wanted & ev::Close) != 0) {
            arming.post(ev::Close, selection.failure, ReadKind);
        }
        return;
    }
    // After the peer's close no more data can come; while data waits, only a receive can
    // make it go.
    const bool ended = (revents & (POLLRDHUP | POLLHUP)) != 0;
    const int waiting = (revents & POLLIN) != 0 && (wanted & (ev::Read | ev::Close)) != 0
                            ? bytesWaiting(handle)
                            : 0;
    if ((wanted & ev::Read) != 0) {
        if (waiting > 0) {
            arming.post(ev::Read, 0, ReadKind);
        } else if (!ended) {
            arming.wait(ReadKind);
        }
    }
    if ((wanted & ev::Write) != 0) {
        // A connection closed both ways takes no more data: the send reports it.
        if ((revents & (POLLOUT | POLLHUP)) != 0) {
            arming.post(ev::Write, 0, WriteKind);
        } else {
            arming.wait(WriteKind);
        }
    }
    if ((wanted & ev::Close) != 0 && waiting == 0) {
        if (ended) {
            arming.post(ev::Close, 0, ReadKind);
        } else {
            arming.wait(ReadKind);
        }
    }
}

// Posts each selected event that is ready and not yet reported, and has a notifier wait
// for each of the others. Readiness is polled here rather than left to the notifiers, so
// that what is already there is queued at once, behind what was posted before, and no
// notifier is turned on for it. A notifier that is on stays on when its event is posted:
// it is turned off only if it fires again with nothing to wait for (see onReady).
KindSet arm(int16_t handle, Selection& selection)
{
    Arming arming(handle, selection);
    if (selection.stream) {
        armStream(arming, handle, selection);
    } else {
        armDatagram(arming, handle, selection);
    }
    return arming.busy();
}

// A notifier has seen readiness. While nothing of its kind may be posted, it has no more
// to say until the receive or send: it is turned off. Otherwise the socket is armed again,
// whose poll confirms the readiness (a receive may have taken the data since the loop
// last looked); a notifier that this leaves neither posting nor waiting is turned off.
void onReady(int16_t handle, std::size_t kind)
{
    Selection& selection = selections[std::size_t(handle)];
    if (!wantsKind(selection, kind) || (arm(handle, selection) & (1u << kind)) == 0) {
        turnOff(selection.notifiers[kind]);
    }
}

// The call that lets `event` be posted again has been made.
void selectAgain(Selection& selection, int16_t handle, uint16_t event)
{
    if ((selection.reported & event) != 0) {
        selection.reported &= uint16_t(~event);
        arm(handle, selection);
    }
}

// Forgets the selection and stops its notifications; the connection's state stays.
void stop(Selection& selection)
{
    selection.window = nullptr;
    selection.message = 0;
    selection.events = 0;
    selection.reported = 0;
    for (std::unique_ptr<QSocketNotifier>& notifier : selection.notifiers) {
        turnOff(notifier);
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
        if (Selection* selection = find(handle); selection != nullptr) {
            stop(*selection);
        }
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
    Selection& selection = grow(handle);
    selection.window = window;
    selection.message = message;
    selection.events = events;
    selection.reported = 0;
    selection.stream = isStream(handle);
    for (std::size_t kind = 0; kind < KindCount; ++kind) {
        if ((events & eventsOf(selection, kind)) == 0) {
            turnOff(selection.notifiers[kind]);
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
    Selection* selection = find(handle);
    if (selection == nullptr) {
        return;
    }
    if (selection->stream && (selection->reported & ev::Read) == 0 &&
        wants(*selection, ev::Close)) {
        // CLOSE may have waited for the data that the receive has taken.
        arm(handle, *selection);
        return;
    }
    selectAgain(*selection, handle, ev::Read);
}

void selectAfterWouldBlock(int16_t handle)
{
    if (Selection* selection = find(handle); selection != nullptr) {
        selectAgain(*selection, handle, ev::Write);
    }
}

void connectStarted(int16_t handle)
{
    Selection& selection = grow(handle);
    selection.stream = true;
    selection.link = Link::Connecting;
    selection.failure = 0;
    selection.reported &= uint16_t(~(ev::Connect | ev::Close));
    if (selection.events != 0) {
        arm(handle, selection);
    }
}

void connectionFailed(int16_t handle, int16_t error)
{
    Selection* selection = find(handle);
    if (selection == nullptr || selection->link != Link::Connected || selection->failure != 0) {
        return;
    }
    selection->failure = error;
    if (wants(*selection, ev::Close)) {
        arm(handle, *selection);
    }
}

void dropSelection(int16_t handle)
{
    if (Selection* selection = find(handle); selection != nullptr) {
        stop(*selection);
        selection->stream = false;
        selection->link = Link::Idle;
        selection->failure = 0;
    }
}

void dropAllSelections()
{
    selections.clear();
}

} // namespace sock
