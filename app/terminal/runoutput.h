#pragma once

#include <string>

// The standard output of a terminal run: the blocks of the questions that completed are
// gathered here and written together, with one write() for as many as have gathered, so
// that many blocks that complete at once cost one system call and no block waits in a
// buffer of the C library. The first failure ends every later write: the run then ends.
class RunOutput {
public:
    // Writes to the open descriptor `descriptor`, which it does not own.
    explicit RunOutput(int descriptor);

    // The text gathered and not written yet, to append blocks to.
    std::string& pending() { return m_pending; }
    // Writes all that is pending (waiting while a descriptor that does not block is full):
    // true when it was written, false (and nothing more is written) when a write failed.
    bool flush();
    // The system's error of the write that failed (EPIPE for a pipe that nobody reads any
    // more); 0 while none has.
    int failure() const { return m_failure; }

private:
    const int m_descriptor;
    std::string m_pending;
    int m_failure = 0;
};
