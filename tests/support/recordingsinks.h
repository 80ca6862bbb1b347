#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/sinks.h"

// Captures every trace line, transcript line and offered name while it exists, in place
// of the main dialog. It takes trace lines unless a test says otherwise.
class RecordingSinks final : public OutputSinks {
public:
    void traceLine(const char* text) override { traces.emplace_back(text); }
    bool takesTraceLines() const override { return takingTraces; }
    void transcriptLine(const char* text) override { lines.emplace_back(text); }
    void offerNameServer(const char* name) override { offered.emplace_back(name); }

    // True when some trace line contains `piece`.
    bool traced(const std::string& piece) const;
    // The last trace line, or a text that no trace line is when none was written: a test
    // that compares it fails instead of reading past an empty list.
    std::string lastTrace() const;
    // Index of the first trace line that begins with the id and `text`, or npos.
    std::size_t traceIndex(int16_t id, const std::string& text) const;

    std::vector<std::string> traces;
    std::vector<std::string> lines;
    std::vector<std::string> offered;
    bool takingTraces = true;

private:
    // The last member: installed once the records exist, uninstalled before they go.
    ScopedSinks m_installed{*this};
};
