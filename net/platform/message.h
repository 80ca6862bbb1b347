#pragma once

#include <cstdint>

class QEvent;
class QObject;

// The two notifications that reach the notification window, in one layout: wParam is
// the object's handle, lParam carries the value in its low 16 bits and the error in its
// high 16 bits.
constexpr uint16_t HostLookupMessage = 29000; // a resolver's lookup has ended
constexpr uint16_t SocketMessage = 29001;     // a socket's readiness or own completion

struct PostedMessage {
    uint16_t message = 0;
    uint16_t wParam = 0;
    uint32_t lParam = 0;
};

// lParam from a value (low 16 bits) and an error (high 16 bits).
uint32_t makeLParam(uint16_t value, int16_t error);

// Queues the message behind those already waiting for the window; false when there is
// no window. Call on the GUI thread.
bool postMessage(QObject* window, const PostedMessage& message);
// The same for the result of host lookup `task`, whose host entry is copied into the
// caller's buffer when the message is unpacked (see unpackMessage).
bool postHostLookupResult(QObject* window, const PostedMessage& message, uint16_t task);

// Called from the window's event(): true when `event` is a posted message, which is
// then in `out`. For a host lookup's result, first copies the host entry into the
// buffer of the lookup's caller, if the lookup is still wanted.
bool unpackMessage(QEvent* event, PostedMessage& out);
