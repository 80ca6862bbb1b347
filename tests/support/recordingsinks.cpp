#include "tests/support/recordingsinks.h"

#include <algorithm>

bool RecordingSinks::traced(const std::string& piece) const
{
    return std::any_of(traces.begin(), traces.end(),
                       [&](const std::string& line) { return line.find(piece) != line.npos; });
}

std::string RecordingSinks::lastTrace() const
{
    return traces.empty() ? "(no trace line)" : traces.back();
}

std::size_t RecordingSinks::traceIndex(int16_t id, const std::string& text) const
{
    const std::string prefix = std::to_string(id) + text;
    for (std::size_t i = 0; i < traces.size(); ++i) {
        if (traces[i].rfind(prefix, 0) == 0) {
            return i;
        }
    }
    return std::string::npos;
}
