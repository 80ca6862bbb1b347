#pragma once

#include <cstdint>

// Socket event codes: one bit each of a 16-bit event set. 1 to 32 are the readiness
// events of the sockets interface; 64 and up belong to the socket layer and are never
// reported by the platform.
namespace ev {
enum Code : uint16_t {
    Read = 1,        // "READ": data can be received
    Write = 2,       // "WRITE": data can be sent
    Oob = 4,         // "OOB": out-of-band data can be received
    Accept = 8,      // "ACCEPT": a connection can be accepted
    Connect = 16,    // "CONNECT": a connection attempt finished
    Close = 32,      // "CLOSE": the peer closed the connection
    Converse = 128,  // "CONVERSE": once a write has gone out, go on to receive
    RComplete = 256, // "RCOMPLETE": a read has finished (posted by the layer)
    WComplete = 512, // "WCOMPLETE": a write has finished (posted by the layer)
};
// The readiness events a socket can be selected for.
constexpr uint16_t Platform = Read | Write | Oob | Accept | Connect | Close;
} // namespace ev
