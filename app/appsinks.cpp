#include "app/appsinks.h"

#include "app/debuglog.h"
#include "app/history.h"

// The entry points are called from every subsystem; a missing text is taken as no line.

AppSinks::AppSinks(ResultsView& view, NameServerList& nameServers)
    : m_transcript(view), m_nameServers(nameServers)
{
}

void LoggingSinks::traceLine(const char* text)
{
    if (text != nullptr) {
        writeLog(text);
    }
}

bool LoggingSinks::takesTraceLines() const
{
    return logWrites();
}

void AppSinks::transcriptLine(const char* text)
{
    if (text != nullptr) {
        m_transcript.append(text);
    }
}

void AppSinks::offerNameServer(const char* name)
{
    if (name != nullptr) {
        addToHistory(m_nameServers, name);
    }
}
