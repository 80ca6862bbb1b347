#pragma once

#include <cstdint>

class QObject;

// The asynchronous selection of the sockets interface on QSocketNotifiers. A selected
// event is posted as `message` to the window (handle; event in the low 16 bits, error in
// the high 16 bits, 0 unless said below). Readiness already present when selecting is
// posted at once, and a new selection reports what is ready afresh.
// Datagram sockets:
// - READ is posted once, and again only after a receive call while data remains;
// - WRITE is posted once, and again only after a send that failed with WouldBlock;
// - an error or a hang-up counts as readiness of READ and WRITE: the next call reports it.
// Stream sockets report each event once, and only what belongs to the state of their
// connection:
// - CONNECT: once the attempt that connectTo started has ended, with its error (0: now
//   connected), seen only while CONNECT is selected; nothing else is reported before;
// - READ: data waiting (not a bare end of stream), posted again as for datagrams;
// - WRITE: room to send while connected, posted again as for datagrams;
// - CLOSE: the peer has closed and every byte has been taken (error 0), or the
//   connection has failed (a reset, or a failed send or receive), with that error; a
//   failed connection reports nothing else, not even data that came before.
// OOB and ACCEPT are accepted but never reported, nor is CLOSE for datagram sockets.
namespace sock {

// Replaces the socket's selection and makes it non-blocking. An empty set stops every
// notification (one already queued is still delivered). 0, or SocketError with
// NotInitialised while the layer is stopped, NotSock for a handle the layer has not
// opened, Inval for a missing window.
int asyncSelect(int16_t handle, QObject* window, uint16_t message, uint16_t events);
// True while the socket has a non-empty selection.
bool isSelected(int16_t handle);

// Told by the receive calls: READ may be posted again (and CLOSE, once no data remains).
void selectAfterReceive(int16_t handle);
// Told by a send that met WouldBlock: WRITE may be posted again.
void selectAfterWouldBlock(int16_t handle);
// Told by connectTo for a stream socket: a connection attempt has started (or ended at
// once), which CONNECT is to report.
void connectStarted(int16_t handle);
// Told by a stream socket's send or receive that failed: the connection is over, with
// `error`, which CLOSE is to report.
void connectionFailed(int16_t handle, int16_t error);
// Forgets the socket's selection and the state of its connection and stops its
// notifications; called before its descriptor is closed.
void dropSelection(int16_t handle);
// Forgets every selection and destroys every notifier; called when the layer stops.
void dropAllSelections();

} // namespace sock
