#pragma once

// Where the lines of every subsystem go. The application installs its sinks while
// its main dialog exists; while none are installed the entry points do nothing.
class OutputSinks {
public:
    // The debug log only.
    virtual void traceLine(const char* text) = 0;
    // The transcript (and the debug log), without showing it yet.
    virtual void transcriptLine(const char* text) = 0;
    // Offers a host name to the name-server history.
    virtual void offerNameServer(const char* name) = 0;

protected:
    ~OutputSinks() = default;
};

// Installs the sinks of the main dialog; null when it is gone.
void installSinks(OutputSinks* sinks);
OutputSinks* installedSinks();

void traceLine(const char* text);
void transcriptLine(const char* text);
void offerNameServer(const char* name);
