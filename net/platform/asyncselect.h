#pragma once

#include <cstdint>

class QObject;

// The asynchronous selection of the sockets interface on QSocketNotifiers. A selected
// event is posted as `message` to the window (handle; event in the low 16 bits, error 0
// in the high 16 bits):
// - readiness already present when selecting is posted at once;
// - READ is posted once, and again only after a receive call while data remains;
// - WRITE is posted once, and again only after a send that failed with WouldBlock.
// OOB, ACCEPT, CONNECT and CLOSE are accepted but never reported: Dromble's sockets are
// datagram sockets, which have none of them.
namespace sock {

// Replaces the socket's selection and makes it non-blocking. An empty set stops every
// notification (one already queued is still delivered). 0, or SocketError with
// NotInitialised while the layer is stopped, NotSock for a handle the layer has not
// opened, Inval for a missing window.
int asyncSelect(int16_t handle, QObject* window, uint16_t message, uint16_t events);
// True while the socket has a non-empty selection.
bool isSelected(int16_t handle);

// Told by the receive calls: READ may be posted again.
void selectAfterReceive(int16_t handle);
// Told by a send that met WouldBlock: WRITE may be posted again.
void selectAfterWouldBlock(int16_t handle);
// Forgets the socket's selection and stops its notifications; called before its
// descriptor is closed.
void dropSelection(int16_t handle);
// Forgets every selection and destroys every notifier; called when the layer stops.
void dropAllSelections();

} // namespace sock
