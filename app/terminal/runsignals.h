#pragma once

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

// The signals that stop a terminal run, caught for as long as this exists: SIGINT, SIGTERM
// and SIGHUP. Their handler only writes the signal's number to a pipe of its own (write()
// is async-signal-safe); the event loop reads it there and calls `stopped` with the number,
// so that the run ends in its own time. The actions they had come back at its end. At most
// one exists at a time. Where no pipe can be made, the signals keep their actions.
class StopSignals {
public:
    explicit StopSignals(std::function<void(int)> stopped);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    void readSignals();

    std::function<void(int)> m_stopped;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_saved[3] = {};
};

// SIGPIPE ignored for as long as this exists, so that writing to a pipe that nobody reads
// fails with EPIPE instead of ending the process; its action comes back at its end.
class SigpipeIgnored {
public:
    SigpipeIgnored();
    ~SigpipeIgnored();
    SigpipeIgnored(const SigpipeIgnored&) = delete;
    SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

private:
    struct sigaction m_saved = {};
};
