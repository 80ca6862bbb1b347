#pragma once

#include "net/platform/message.h"

// Hands a posted message to dispatch(): 29000 over the resolver registry, 29001 over the
// socket registry; other numbers are ignored. The notification window calls it for
// every message it unpacks.
void routeMessage(const PostedMessage& message);
