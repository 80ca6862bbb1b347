/*
 * Unpacks posted messages and hands each to dispatch() with the registry that its message number
 * selects.
 */
#include "net/routing.h"

#include "core/services.h"
#include "net/resolver.h"
#include "net/sockets.h"

bool routePostedEvent(QEvent* event)
{
    PostedMessage message;
    if (!unpackMessage(event, message)) {
        return false;
    }
    routeMessage(message);
    return true;
}

void routeMessage(const PostedMessage& message)
{
    // The low half is the value, the high half the signed error: 0x27330002 gives value 2 and
    // error 10035.
    const uint16_t value = uint16_t(message.lParam & 0xFFFF);
    const int16_t error = int16_t(message.lParam >> 16);
    if (message.message == HostLookupMessage) {
        dispatch(resolverRegistry, message.wParam, error, value);
    } else if (message.message == SocketMessage) {
        dispatch(socketRegistry, message.wParam, error, value);
    }
}
