#include "tests/support/pump.h"

#include <chrono>
#include <thread>

#include <QCoreApplication>

#include "tests/support/responder.h"

namespace {

// Each round lasts about a millisecond; the bound is generous on a loaded machine.
constexpr int PumpBound = 10000;

void pumpOnce()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    Responder::serveAll();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

bool pumpUntil(const std::function<bool()>& done)
{
    for (int round = 0; round < PumpBound; ++round) {
        if (done()) {
            return true;
        }
        pumpOnce();
    }
    return done();
}

void pumpRounds(int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        pumpOnce();
    }
}
