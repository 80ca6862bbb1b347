#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dns/engineseams.h"

// Where a run in the terminal writes: the answers' blocks to `out`, through its descriptor
// and never through its buffer (a stream without one, as one in memory, cannot be written
// to), the one-line errors and the progress count to `err`. The progress count is kept up
// to date only when `progress` is set (the program sets it when standard error is a
// terminal).
struct TerminalStreams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool progress = false;
};

class TerminalSession;

// Dromble in a terminal: looks up the questions of the command line (and of its -f
// files, read line by line as questions in flight complete, so that a run of any length
// takes the same memory) without a window, through the same engine and platform layer as
// the dialog, asking again for want of a reply, and writes each question's answer as one
// block when it completes (or, with --ordered, in the order of the questions): at once to
// a terminal, and to a pipe or a file together with the blocks that complete in the same
// turn of the event loop. SIGINT, SIGTERM or SIGHUP while the questions run end it once
// the blocks of the questions that completed are written; so does a pipe that nobody
// reads any more. Needs a QCoreApplication (or any Qt application object) for its posted
// messages and its one-second timer. Reads Dromble.ini and never writes it.
class TerminalRun {
public:
    // `arguments` are the command line's words after the program's name; `seams` are the
    // engine's, for tests.
    TerminalRun(std::vector<std::string> arguments, TerminalStreams streams,
                const EngineSeams& seams = {});
    ~TerminalRun();
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // Reads the arguments and Dromble.ini, opens the question files, starts the sockets
    // interface and resolves the name server, running the event loop until it is
    // resolved. False when the run ends here (the help, the version or a usage error,
    // with nothing sent); exitStatus() then holds the status.
    bool prepare();
    // Sends every question, runs the event loop until the last one has completed (or a
    // signal or a closed output ends the run) and stops the sockets interface; then the
    // run's summary line when standard error is a terminal or with --stats. Only after
    // prepare() returned true.
    void ask();
    // 0 when every question completed with the empty code, 1 when any completed
    // otherwise, a line of a question file was bad or the output could not be written, 2
    // for a usage error; 128 and the signal's number when SIGINT, SIGTERM or SIGHUP ended
    // the run, and 141 (128 + SIGPIPE, as for a process that SIGPIPE ends) when the output
    // was a pipe that nobody reads any more.
    int exitStatus() const;

private:
    std::unique_ptr<TerminalSession> m_session;
};

// Chooses Qt's own event loop over glib's for the application object made next (before
// it is made): it wakes once per turn of the loop, where glib's wakes once per posted
// message, and a run posts several for every question.
void chooseTerminalEventLoop();

// The program's terminal face: chooses the event loop, makes the core application and runs
// prepare() and ask() with standard output and standard error. Returns the exit status.
int runTerminal(int argc, char** argv);
