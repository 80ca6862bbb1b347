#include "tests/support/pump.h"

#include <chrono>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/support/streamresponder.h"

namespace {

// Only a guard against a hang: a wait that is met at all is met within milliseconds.
constexpr std::chrono::seconds HangGuard{30};
// Rounds after which a loop that keeps finding work, with no held-back piece sent
// meanwhile, is taken to be spinning.
constexpr int IdleBound = 1000;

QEvent::Type markerType()
{
    static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
    return registered;
}

// Watches every event delivered on the GUI thread while it exists: counts them, and cuts
// short the loop's wait for more after each, so that a blocking wait ends with the first
// event instead of waiting on for another.
class EventWatch final : public QObject {
public:
    EventWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~EventWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;

    // Runs the loop until a round delivers nothing but its own marker, posted behind
    // everything queued so far: then the queue was empty behind the events of the round
    // before, and no socket was ready, so nothing more can follow from them. A stream
    // responder's held-back piece goes at such a point, and the loop runs on: each piece
    // is progress, so the count of busy rounds starts again after it. False, with a test
    // failure, when the loop never falls quiet.
    bool settle()
    {
        for (int round = 0; round < IdleBound; ++round) {
            if (roundTrip() == 0) {
                if (!StreamResponder::sendWaitingPieces()) {
                    return true;
                }
                round = -1;
            }
        }
        ADD_FAILURE() << "the event loop was still busy after " << IdleBound << " rounds";
        return false;
    }

    // Only the marker is ever sent to the watch itself. The event is not looked at: one
    // posted from another thread was handed over inside Qt.
    bool eventFilter(QObject* receiver, QEvent*) override
    {
        if (receiver != this) {
            ++m_events;
            QAbstractEventDispatcher::instance()->interrupt();
        }
        return false;
    }

    bool event(QEvent* event) override
    {
        if (event->type() != markerType()) {
            return QObject::event(event);
        }
        m_markerArrived = true;
        return true;
    }

private:
    // Posts a marker behind everything queued so far and runs the loop until it arrives:
    // the number of other events delivered meanwhile.
    int roundTrip()
    {
        m_events = 0;
        m_markerArrived = false;
        QCoreApplication::postEvent(this, new QEvent(markerType()));
        while (!m_markerArrived) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        return m_events;
    }

    int m_events = 0;
    bool m_markerArrived = false;
};

} // namespace

bool pumpUntil(const std::function<bool()>& done)
{
    EventWatch watch;
    // Ends the wait, and wakes the blocking wait below, once the guard has run out.
    bool expired = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&expired] { expired = true; });
    guard.start(HangGuard);
    // `done` is looked at only once the loop is quiet, so that it sees every answer that
    // what happened so far has brought, the responders' included.
    while (watch.settle()) {
        if (done()) {
            return true;
        }
        if (expired) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return false;
}

bool pumpUntilIdle()
{
    EventWatch watch;
    return watch.settle();
}
