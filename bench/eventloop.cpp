#include "bench/eventloop.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/lookup.h"
#include "dns/query.h"

bool runUntil(const std::function<bool()>& done, std::chrono::seconds guard)
{
    bool expired = false;
    QTimer hangGuard;
    hangGuard.setSingleShot(true);
    QObject::connect(&hangGuard, &QTimer::timeout, [&expired] { expired = true; });
    hangGuard.start(guard);
    while (!done()) {
        if (expired) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool lookupsIdle(const LookupController& controller, const QueryEngine& engine)
{
    return controller.pendingServer() == nullptr && engine.inFlight() == 0 && engine.waiting() == 0;
}
