#include "app/ui/startupseams.h"

#include <QObject>

namespace {

int startQtTimer(QObject& window, int milliseconds)
{
    return window.startTimer(milliseconds);
}

constexpr StartupSeams Defaults{startQtTimer, sock::startup};

StartupSeams current = Defaults;

} // namespace

const StartupSeams& startupSeams()
{
    return current;
}

void installStartupSeams(const StartupSeams& seams)
{
    current.startTimer = seams.startTimer != nullptr ? seams.startTimer : Defaults.startTimer;
    current.startSockets =
        seams.startSockets != nullptr ? seams.startSockets : Defaults.startSockets;
}
