#pragma once

#include "net/platform/message.h"

// Hands a posted message to dispatch(): HostLookupMessage over the resolver registry,
// SocketMessage over the socket registry; other numbers are ignored. The notification
// window calls it for every message it unpacks.
void routeMessage(const PostedMessage& message);
// What a notification window does with each event it gets: a posted message is unpacked
// and routed (true); any other event is left to the window (false).
bool routePostedEvent(QEvent* event);
