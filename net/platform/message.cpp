#include "net/platform/message.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "net/platform/hostlookup.h"

namespace {

// A posted message as Qt carries it; `task` is non-zero for a host lookup's result.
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
