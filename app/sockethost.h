#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "net/platform/sockapi.h"

class QEvent;
class QObject;

// Test seam: the two platform services whose failure a start must survive, the timer of
// the one-second tick and the start of the sockets interface. A null member means the
// program's own service; the program never installs one.
struct StartupSeams {
    // Starts a timer of `milliseconds` on `window`: its id, or 0 when it cannot start.
    int (*startTimer)(QObject& window, int milliseconds) = nullptr;
    // Starts the sockets interface (sock::startup's contract).
    int16_t (*startSockets)(uint16_t version, sock::StartupData& data) = nullptr;
};

// Replaces every start-up service at once; installStartupSeams({}) restores the
// program's own.
void installStartupSeams(const StartupSeams& seams);

// The interval of the tick that drives every time-out.
inline constexpr int TickMilliseconds = 1000;

// What both faces of the program keep around the engine: the notification window of the
// socket layer, the one-second tick and the start and stop of the sockets interface with
// the start-up lines of the debug log. The window is the face's own object (the main
// dialog), whose event() hands every event to handleEvent() first, or one the host makes
// for itself. The face calls the start steps in its own order.
class SocketHost {
public:
    // Serves `window`, or a window of the host's own when it is null.
    explicit SocketHost(QObject* window = nullptr);
    ~SocketHost();
    SocketHost(const SocketHost&) = delete;
    SocketHost& operator=(const SocketHost&) = delete;

    QObject& window() const { return m_window; }

    // What the window does first with each of its events: a posted message
    // (HostLookupMessage, SocketMessage) goes to its object and a timer event of the tick
    // calls tick() (true); any other event is left to the window (false). The socket layer
    // hands its messages to the window's event() itself, past any event filter.
    bool handleEvent(QEvent* event);

    // Starts the timer of the tick on the window: false when it cannot start. The timer
    // runs for as long as the window exists.
    bool startTick();
    // The id of the tick's timer; 0 until startTick() has started it.
    int tickId() const { return m_tickId; }

    // Starts the sockets interface, asking for version 1.1. When it runs with that
    // version, the window becomes the notification window and the start-up lines go to
    // the debug log: "Init", the implementation's description and status texts when they
    // are not empty, then its limits. Otherwise false, with no window registered: a start
    // that granted another version is stopped again, with VerNotSupported as the last
    // error.
    bool startSockets();
    // True from a successful startSockets() until stop().
    bool socketsStarted() const { return m_socketsStarted; }

    // Releases every active service, whose completions still reach the sinks, then runs
    // `released`, stops the sockets interface and clears the notification window, so that
    // nothing more is posted to it. Does all of that whether the sockets started or not.
    void stop(const std::function<void()>& released = {});

private:
    std::unique_ptr<QObject> m_ownWindow; // null when the face gave its own
    QObject& m_window;
    int m_tickId = 0;
    bool m_socketsStarted = false;
};
