#include "net/platform/message.h"

#include <cstddef>
#include <deque>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include "net/platform/hostlookup.h"

namespace {

// A posted message as its window receives it; `task` is non-zero for a host lookup's
// result.
class MessageEvent final : public QEvent {
public:
    static Type messageType()
    {
        static const Type registered = Type(registerEventType());
        return registered;
    }

    MessageEvent(const PostedMessage& message, uint16_t hostLookupTask)
        : QEvent(messageType()), m_message(message), m_task(hostLookupTask)
    {
    }

    PostedMessage m_message;
    uint16_t m_task;
};

// A message that waits for its window.
struct Waiting {
    QPointer<QObject> window; // null once the window is gone: the message is dropped
    PostedMessage message;
    uint16_t task;
};

// The messages waiting, in the order they were posted. A few go by for every question,
// thousands a second, so they wait here rather than as a Qt event each: one Qt event, the
// drain, stands for them in the loop's queue. Messages are posted and delivered on the
// GUI thread only.
std::deque<Waiting> waiting;

class DrainEvent;
DrainEvent* queuedDrain = nullptr; // the drain in the loop's queue, if any

class DrainEvent final : public QEvent {
public:
    static Type drainType()
    {
        static const Type registered = Type(registerEventType());
        return registered;
    }

    DrainEvent() : QEvent(drainType()) {}
    // A drain that the loop drops undelivered (as it ends) leaves room for the next one.
    ~DrainEvent() override
    {
        if (queuedDrain == this) {
            queuedDrain = nullptr;
        }
    }
};

// Delivers the messages that wait when the drain arrives. Those posted meanwhile get a
// drain of their own, behind what the loop has queued since, as the loop does with the
// events posted while it delivers: its sockets and timers get their turn in between.
void deliverWaiting()
{
    queuedDrain = nullptr;
    for (std::size_t count = waiting.size(); count > 0 && !waiting.empty(); --count) {
        const Waiting next = std::move(waiting.front());
        waiting.pop_front();
        if (QObject* window = next.window.data()) {
            MessageEvent event(next.message, next.task);
            window->event(&event);
        }
    }
}

// Receives the drains; it lasts as long as the program, since a drain may be queued
// until its very end.
class DrainReceiver final : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (event->type() != DrainEvent::drainType()) {
            return QObject::event(event);
        }
        deliverWaiting();
        return true;
    }
};

bool post(QObject* window, const PostedMessage& message, uint16_t task)
{
    if (window == nullptr) {
        return false;
    }
    waiting.push_back({window, message, task});
    if (queuedDrain == nullptr) {
        static DrainReceiver* const receiver = new DrainReceiver;
        queuedDrain = new DrainEvent;
        QCoreApplication::postEvent(receiver, queuedDrain);
    }
    return true;
}

} // namespace

uint32_t makeLParam(uint16_t value, int16_t error)
{
    return uint32_t(uint16_t(error)) << 16 | value;
}

bool postMessage(QObject* window, const PostedMessage& message)
{
    return post(window, message, 0);
}

bool postHostLookupResult(QObject* window, const PostedMessage& message, uint16_t task)
{
    return post(window, message, task);
}

bool unpackMessage(QEvent* event, PostedMessage& out)
{
    if (event == nullptr || event->type() != MessageEvent::messageType()) {
        return false;
    }
    const MessageEvent* posted = static_cast<const MessageEvent*>(event);
    if (posted->m_task != 0) {
        sock::deliverHostEntry(posted->m_task);
    }
    out = posted->m_message;
    return true;
}
