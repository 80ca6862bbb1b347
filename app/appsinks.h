#pragma once

#include "app/transcript.h"
#include "core/sinks.h"

class NameServerList;

// The trace half of the sinks that the dialog and the terminal install: trace lines go to
// the debug log alone, and are taken only while it writes.
class LoggingSinks : public OutputSinks {
public:
    void traceLine(const char* text) override;
    bool takesTraceLines() const override;

protected:
    ~LoggingSinks() = default;
};

// The output sinks of the main dialog: trace lines go to the debug log, transcript lines
// to the transcript (and the log), offered names to the name-server history. The dialog
// owns one and installs it with installSinks while it exists.
class AppSinks final : public LoggingSinks {
public:
    AppSinks(ResultsView& view, NameServerList& nameServers);
    AppSinks(const AppSinks&) = delete;
    AppSinks& operator=(const AppSinks&) = delete;

    Transcript& transcript() { return m_transcript; }

    void transcriptLine(const char* text) override;
    void offerNameServer(const char* name) override;

private:
    Transcript m_transcript;
    NameServerList& m_nameServers;
};
