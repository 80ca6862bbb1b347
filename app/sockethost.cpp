#include "app/sockethost.h"

#include <QEvent>
#include <QObject>
#include <QTimerEvent>

#include "app/debuglog.h"
#include "core/errcodes.h"
#include "core/services.h"
#include "core/tracestream.h"
#include "net/routing.h"
#include "net/sockets.h"

namespace {

// What a test has installed; a null member means the program's own service.
StartupSeams installedSeams;

// Takes the outcome of a start that asked for version 1.1: true when the interface runs
// with that version. A start that granted another version is stopped again and counts as
// failed, with VerNotSupported as the last error.
bool acceptSocketsStart(int16_t result, const sock::StartupData& data)
{
    if (result != 0) {
        return false;
    }
    if (data.version != sock::Version11) {
        sock::cleanup();
        sock::setLastError(err::VerNotSupported);
        return false;
    }
    return true;
}

void logSocketsStartup(const sock::StartupData& data)
{
    if (!logWrites()) {
        return; // no line to make
    }
    writeLog("Init");
    if (data.description[0] != '\0') {
        writeLog(data.description);
    }
    if (data.systemStatus[0] != '\0') {
        writeLog(data.systemStatus);
    }
    TraceStream line;
    line << "Max Sockets = " << data.maxSockets << " Max UDP Datagram = " << data.maxUdpDatagram
         << TraceStream::ends;
    writeLog(line.text);
}

// The host's own window, for a face that has none.
class HostWindow final : public QObject {
public:
    explicit HostWindow(SocketHost& host) : m_host(host) {}

    bool event(QEvent* event) override
    {
        return m_host.handleEvent(event) || QObject::event(event);
    }

private:
    SocketHost& m_host;
};

} // namespace

void installStartupSeams(const StartupSeams& seams)
{
    installedSeams = seams;
}

SocketHost::SocketHost(QObject* window)
    : m_ownWindow(window != nullptr ? nullptr : std::make_unique<HostWindow>(*this)),
      m_window(window != nullptr ? *window : *m_ownWindow)
{
}

SocketHost::~SocketHost() = default;

bool SocketHost::startTick()
{
    m_tickId = installedSeams.startTimer != nullptr
                   ? installedSeams.startTimer(m_window, TickMilliseconds)
                   : m_window.startTimer(TickMilliseconds);
    return m_tickId != 0;
}

bool SocketHost::startSockets()
{
    sock::StartupData data;
    const int16_t result = installedSeams.startSockets != nullptr
                               ? installedSeams.startSockets(sock::Version11, data)
                               : sock::startup(sock::Version11, data);
    if (!acceptSocketsStart(result, data)) {
        return false;
    }
    m_socketsStarted = true;
    setNotificationWindow(&m_window);
    logSocketsStartup(data);
    return true;
}

void SocketHost::stop(const std::function<void()>& released)
{
    closeAll();
    if (released) {
        released();
    }
    sock::cleanup();
    setNotificationWindow(nullptr);
    m_socketsStarted = false;
}

bool SocketHost::handleEvent(QEvent* event)
{
    if (routePostedEvent(event)) {
        return true;
    }
    // Only the tick's timer ticks (no timer has the id 0); the window's other timers keep
    // their meaning.
    if (event->type() == QEvent::Timer && static_cast<QTimerEvent*>(event)->timerId() == m_tickId) {
        tick();
        return true;
    }
    return false;
}
