#include "net/platform/message.h"

#include <cstddef>
#include <new>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "net/platform/hostlookup.h"

namespace {

// The blocks of message events that have been delivered, kept for the next ones: a few
// messages go by for every question, thousands a second. Events are made and destroyed
// on the GUI thread only (posted there, and deleted by its event loop). The store has no
// destructor, so that an event deleted while the program ends still finds it; `closed`
// then sends every block straight back to the heap.
struct EventBlocks {
    static constexpr int Capacity = 256;
    void* blocks[Capacity] = {};
    int count = 0;
    bool closed = false;
};
constinit EventBlocks eventBlocks;

// Empties the store when the program ends.
struct EventBlocksRelease {
    ~EventBlocksRelease()
    {
        eventBlocks.closed = true;
        while (eventBlocks.count > 0) {
            ::operator delete(eventBlocks.blocks[--eventBlocks.count]);
        }
    }
} eventBlocksRelease;

// A posted message as Qt carries it; `task` is non-zero for a host lookup's result.
class MessageEvent final : public QEvent {
public:
    static void* operator new(std::size_t size)
    {
        return eventBlocks.count > 0 ? eventBlocks.blocks[--eventBlocks.count]
                                     : ::operator new(size);
    }

    static void operator delete(void* block)
    {
        if (eventBlocks.closed || eventBlocks.count == EventBlocks::Capacity) {
            ::operator delete(block);
        } else {
            eventBlocks.blocks[eventBlocks.count++] = block;
        }
    }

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

bool post(QObject* window, const PostedMessage& message, uint16_t task)
{
    if (window == nullptr) {
        return false;
    }
    // postEvent() queues behind every event already posted, so messages keep their order.
    QCoreApplication::postEvent(window, new MessageEvent(message, task));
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
