/*
 * Forwards lines and names through one shared, unowned pointer to the installed sinks; the pointer
 * is read without locking.
 */
#include "core/sinks.h"

namespace {
OutputSinks* current = nullptr;
} // namespace

void installSinks(OutputSinks* sinks)
{
    current = sinks;
}

OutputSinks* installedSinks()
{
    return current;
}

void traceLine(const char* text)
{
    // This test also rules out null, so the call below can dereference directly.
    if (traceLinesTaken()) {
        current->traceLine(text);
    }
}

bool traceLinesTaken()
{
    return current != nullptr && current->takesTraceLines();
}

void transcriptLine(const char* text)
{
    if (current != nullptr) {
        current->transcriptLine(text);
    }
}

void offerNameServer(const char* name)
{
    if (current != nullptr) {
        current->offerNameServer(name);
    }
}
