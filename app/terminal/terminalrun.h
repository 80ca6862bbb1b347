#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dns/engineseams.h"

// Where a run in the terminal writes: the transcript blocks to `out`, the one-line
// errors and the progress count to `err`. The progress count is kept up to date only
// when `progress` is set (the program sets it when standard error is a terminal).
struct TerminalStreams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool progress = false;
};

class TerminalSession;

// Dromble in a terminal: looks up the questions of the command line (and of its -f
// files) without a window, through the same engine and platform layer as the dialog,
// and writes each question's transcript lines as one block when it completes. Needs a
// QCoreApplication (or any Qt application object) for its posted messages and its
// one-second timer. Reads Dromble.ini and never writes it.
class TerminalRun {
public:
    // `arguments` are the command line's words after the program's name; `seams` are the
    // engine's, for tests.
    TerminalRun(std::vector<std::string> arguments, TerminalStreams streams,
                const EngineSeams& seams = {});
    ~TerminalRun();
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // Reads the arguments, Dromble.ini and the question files, starts the sockets
    // interface and resolves the name server, running the event loop until it is
    // resolved. False when the run ends here (the help, the version or a usage error,
    // with nothing sent); exitStatus() then holds the status.
    bool prepare();
    // Sends every question, runs the event loop until the last one has completed and
    // stops the sockets interface. Only after prepare() returned true.
    void ask();
    // 0 when every question completed with the empty code, 1 when any completed
    // otherwise or a line of a question file was bad, 2 for a usage error.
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
