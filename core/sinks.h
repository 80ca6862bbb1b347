#pragma once

#include "core/tracestream.h"

// Where the lines of every subsystem go. The application installs its sinks while
// its main dialog exists; while none are installed the entry points do nothing.
class OutputSinks {
public:
    // The debug log only.
    virtual void traceLine(const char* text) = 0;
    // False while trace lines would be dropped anyway: then none is formatted or handed
    // on. Every line is taken unless a sink says otherwise.
    virtual bool takesTraceLines() const { return true; }
    // The transcript (and the debug log), without showing it yet.
    virtual void transcriptLine(const char* text) = 0;
    // Offers a host name to the name-server history.
    virtual void offerNameServer(const char* name) = 0;

protected:
    ~OutputSinks() = default;
};

// Installs the sinks of the main dialog; null when it is gone.
void installSinks(OutputSinks* sinks);
// The sinks installed now, or null. For tests only: they check that the main dialog leaves
// none behind once it is gone, which no line can show; the program never asks.
OutputSinks* installedSinks();

// Installs the sinks for as long as it exists and leaves none installed when it goes, for
// sinks that live one scope: the stand-ins of the tests and the fuzz targets. (The main
// dialog installs and uninstalls its own at fixed points of its start and shutdown.)
class ScopedSinks {
public:
    explicit ScopedSinks(OutputSinks& sinks) { installSinks(&sinks); }
    ~ScopedSinks() { installSinks(nullptr); }
    ScopedSinks(const ScopedSinks&) = delete;
    ScopedSinks& operator=(const ScopedSinks&) = delete;
};

// Hands the line to the installed sinks while they take trace lines.
void traceLine(const char* text);
// True while sinks are installed and take trace lines.
bool traceLinesTaken();
// Formats one trace line and hands it on, only while trace lines are taken: `fill`
// inserts the line's pieces into the stream (the terminator follows), and never runs
// otherwise, so a line that nobody takes costs no formatting.
template <typename Fill> void trace(Fill fill)
{
    if (!traceLinesTaken()) {
        return;
    }
    TraceStream line;
    fill(line);
    line << TraceStream::ends;
    traceLine(line.text);
}
void transcriptLine(const char* text);
void offerNameServer(const char* name);
