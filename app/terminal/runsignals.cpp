#include "app/terminal/runsignals.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

constexpr int Caught[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe's end that the handler writes to; -1 while no StopSignals exists.
volatile sig_atomic_t signalPipe = -1;

void onSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a signal that stops the run: this one may go.
    [[maybe_unused]] const ssize_t put = ::write(signalPipe, &byte, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(std::function<void(int)> stopped) : m_stopped(std::move(stopped))
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    signalPipe = m_pipe[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readSignals(); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(Caught); ++i) {
        ::sigaction(Caught[i], &action, &m_saved[i]);
    }
}

StopSignals::~StopSignals()
{
    if (m_pipe[0] < 0) {
        return;
    }
    for (std::size_t i = 0; i < std::size(Caught); ++i) {
        ::sigaction(Caught[i], &m_saved[i], nullptr);
    }
    signalPipe = -1;
    m_notifier.reset();
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void StopSignals::readSignals()
{
    unsigned char byte = 0;
    if (::read(m_pipe[0], &byte, 1) == 1) {
        m_stopped(byte);
    }
}

SigpipeIgnored::SigpipeIgnored()
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &m_saved);
}

SigpipeIgnored::~SigpipeIgnored()
{
    ::sigaction(SIGPIPE, &m_saved, nullptr);
}
